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
"$@"
