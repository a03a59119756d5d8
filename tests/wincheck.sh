#!/usr/bin/env bash
# Compiles each Windows platform file with mingw-w64 (syntax and types only).
set -euo pipefail
cxx="$1"; shift
rc=0
for f in "$@"; do
    if "$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -DUNICODE -D_UNICODE "$f"; then
        echo "ok   $f"
    else
        echo "FAIL $f"; rc=1
    fi
done
exit $rc
