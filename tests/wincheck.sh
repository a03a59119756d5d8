#!/usr/bin/env bash
# The Windows side, compiled with mingw-w64, syntax and types only:
#   wincheck.sh CXX WIN32-FILES... [--qt QT-CXX FLAGS-FILE SOURCES...]
# The Win32 layer files (*_win.cpp) alone, with the standard library; then,
# after --qt, every program source of a Windows build with Qt's headers, the
# generated form headers and the build's definitions (FLAGS-FILE, one argument
# a line). Debian's Qt headers are configured for Linux: this proves that the
# Windows branches parse and type-check, not that they work or link there.
set -euo pipefail
cxx="$1"; shift
rc=0
while [ $# -gt 0 ] && [ "$1" != "--qt" ]; do
    f="$1"; shift
    if "$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -DUNICODE -D_UNICODE "$f"; then
        echo "ok   $f"
    else
        echo "FAIL $f"; rc=1
    fi
done
[ $# -gt 0 ] || exit $rc
shift
qtcxx="$1" flags="$2"; shift 2
args=()
while IFS= read -r a || [ -n "$a" ]; do
    [ -z "$a" ] && continue
    # Qt's and the system's headers as system headers: their warnings are not ours.
    case "$a" in
        -I/usr/*) args+=(-isystem "${a#-I}") ;;
        *) args+=("$a") ;;
    esac
done < "$flags"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
check() {
    local f="$1" log="$out/$(echo "$1" | tr / _).log"
    if "$qtcxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -DUNICODE -D_UNICODE "${args[@]}" "$f" >"$log" 2>&1; then
        echo "ok   (Qt) $f"
    else
        echo "FAIL (Qt) $f"; cat "$log"; return 1
    fi
}
# A few at a time: each file takes Qt's headers in whole.
running=0
for f in "$@"; do
    check "$f" &
    running=$((running + 1))
    if [ "$running" -ge 4 ]; then
        wait -n || rc=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || rc=1
    running=$((running - 1))
done
echo "$# program sources checked with Qt's headers (syntax and types only)"
exit $rc
