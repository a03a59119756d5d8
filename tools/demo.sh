#!/usr/bin/env bash
# The program against simulated RD210 units; run inside the lab (./rdcp demo does that).
#   tools/demo.sh <build dir> [--units N] [--xvfb]
# Unit n (1..N) is at 10.77.0.(9+n) with the login pair admin/admin.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 1 ] || { echo "usage: tools/demo.sh <build dir> [--units N] [--xvfb]" >&2; exit 2; }
build="$(cd "$1" && pwd)"; shift
units=1
while [ $# -gt 0 ]; do
    case "$1" in
        --units) units="${2:-}"; shift 2 ;;
        --units=*) units="${1#--units=}"; shift ;;
        --xvfb) shift ;; # the lab already chose the display
        *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ "$units" =~ ^[0-9]+$ ]] && [ "$units" -ge 1 ] && [ "$units" -le 20 ] \
    || { echo "demo: --units takes 1 to 20" >&2; exit 2; }
[ -n "${RDCP_LAB_UNITNS_PID:-}" ] || { echo "demo: run inside the lab (./rdcp demo)" >&2; exit 2; }

sim="$build/tools/rd210-sim/rd210-sim"
app="$build/RD Control Panel"
for f in "$sim" "$app"; do [ -x "$f" ] || { echo "demo: not built: $f" >&2; exit 1; }; done

tmp="${RDCP_LAB_TMP:-$(mktemp -d)}"
sock="$tmp/rd210-sim.sock"
log="$tmp/rd210-sim.log"
args=()
echo "Simulated units (account / password):"
for i in $(seq 1 "$units"); do
    ip="10.77.0.$((9 + i))"
    args+=(--unit "$ip,account=admin,password=admin")
    echo "  RD210 at $ip   admin / admin"
done

"$here/lab/in-units" "$sim" --control "$sock" "${args[@]}" >"$log" 2>&1 &
sim_pid=$!
stop_sim() {
    "$sim" --control "$sock" --send '{"cmd":"quit"}' >/dev/null 2>&1 || true
    for _ in $(seq 30); do kill -0 "$sim_pid" 2>/dev/null || return 0; sleep 0.1; done
    kill "$sim_pid" 2>/dev/null || true
}
desk_pids=()
stop_all() {
    stop_sim
    for p in "${desk_pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap stop_all EXIT

ready=0
for _ in $(seq 100); do
    kill -0 "$sim_pid" 2>/dev/null || break
    if curl -s -m 1 --noproxy '*' http://10.77.0.10/model | grep -q sys_name; then ready=1; break; fi
    sleep 0.1
done
if [ "$ready" != 1 ]; then
    echo "demo: the simulated unit did not come up:" >&2
    cat "$log" >&2
    exit 1
fi
echo "Control socket: $sock (works from any shell on this machine), for example"
echo "  $sim --control $sock --send '{\"cmd\":\"fault\",\"unit\":\"10.77.0.10\",\"name\":\"silent\",\"value\":true}'"
echo "  $sim --control $sock --send '{\"cmd\":\"record\",\"unit\":\"10.77.0.10\",\"type\":\"ws\"}'"
# On the lab's own display nothing else gives the window a frame or the
# program a tray; on the caller's desktop those are already there.
if [ "${RDCP_LAB_XVFB:-}" = 1 ]; then
    openbox >"$tmp/openbox.log" 2>&1 &
    desk_pids+=($!)
    trayer --edge bottom --align right --widthtype pixel --width 160 --heighttype pixel --height 32 \
        >"$tmp/trayer.log" 2>&1 &
    desk_pids+=($!)
    echo "Display: $DISPLAY (a virtual screen with openbox and a tray, reachable from this"
    echo "  machine, for example: DISPLAY=$DISPLAY import -window root shot.png)"
else
    echo "Display: $DISPLAY"
fi
echo "Starting RD Control Panel; the units stop when it exits (Exit in its tray menu,"
echo "  or Ctrl+C here)."

set +e
"$app"
rc=$?
exit $rc
