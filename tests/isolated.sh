#!/usr/bin/env bash
# Runs one test with data, config and cache folders of its own, so tests never
# see each other's settings.ini, autostart entries or single-instance server.
set -euo pipefail
base="$(mktemp -d "${TMPDIR:-/tmp}/rdcp-test.XXXXXX")"
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/data" "$base/config" "$base/cache"
export XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" XDG_CACHE_HOME="$base/cache"
# Marks every process this test starts, so it counts only its own among the
# machine's processes (the lab shares the process list with the host).
export RDCP_TEST_RUN="$base"
# A fatal signal fails the test whether or not gdb is installed: QtTest's stack
# dump runs gdb from the signal handler, and meanwhile the main thread may end
# the run with exit 0 (a signal raised on another thread). RDCP_TEST_STACK_DUMP=1
# keeps the dump for a person looking into a crash.
[ -n "${RDCP_TEST_STACK_DUMP:-}" ] || export QTEST_DISABLE_STACK_DUMP=1
"$@"
