#!/usr/bin/env bash
# The Windows test programs under Wine, with one throw-away prefix per test run
# (making one takes several seconds, so the tests share it):
#   run.sh setup FOLDER          make the prefix in FOLDER
#   run.sh cleanup FOLDER        stop its server and remove it
#   run.sh FOLDER program.exe    run one test program in it
# Inside the lab the prefix lives in the lab's own temporary folder, which the
# lab removes when it ends; FOLDER is used elsewhere.
set -euo pipefail

wine="$(command -v wine || command -v wine64 || true)"
[ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; }
server="$(command -v wineserver || true)"
[ -n "$server" ] || for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    [ -x "$s" ] && { server="$s"; break; }
done
if [ -z "$wine" ] || [ -z "$server" ]; then
    echo "SKIPPED: Wine is not installed, so the Windows layers cannot run here"
    echo "         (Debian: apt-get install --no-install-recommends wine wine64, as ./rdcp deps does)"
    exit 77
fi

mode=run
case "${1:-}" in setup|cleanup) mode="$1"; shift ;; esac
folder="${RDCP_LAB_TMP:-$1}"; shift
export WINEPREFIX="$folder/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No prompts for the .NET and HTML engines, which the tests do not use.
export WINEDLLOVERRIDES="mscoree,mshtml="

case "$mode" in
setup)
    [ -n "${DISPLAY:-}" ] || { echo "Wine needs an X display: run the tests in the lab (./rdcp test)"; exit 1; }
    "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$folder"
    start=$(date +%s)
    "$wine" wineboot -i >"$folder/wineboot.log" 2>&1 || { cat "$folder/wineboot.log"; exit 1; }
    "$server" -w
    # Kept for the tests that follow, not forever should the cleanup never run.
    "$server" -p30 </dev/null >/dev/null 2>&1
    echo "prefix $WINEPREFIX made in $(( $(date +%s) - start )) s ($("$wine" --version 2>/dev/null))"
    ;;
cleanup)
    "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
run)
    [ -d "$WINEPREFIX" ] || { echo "no Wine prefix at $WINEPREFIX: the wine_prefix_setup test makes it"; exit 1; }
    [ -n "${DISPLAY:-}" ] || { echo "Wine needs an X display: run the tests in the lab (./rdcp test)"; exit 1; }
    # Wine's own background processes inherit the output and outlive the
    # program while the server persists: give them a file, not CTest's pipe.
    out="$(mktemp "$folder/output.XXXXXX")"
    rc=0
    "$wine" "$@" >"$out" 2>&1 || rc=$?
    cat "$out"
    rm -f "$out"
    exit $rc
    ;;
esac
