#!/usr/bin/env bash
# A user's build needs no network: from a copy of the source tree (no
# node_modules), the page libraries install from the npm cache with the
# network gone, and a tree without them stops at configure time with the
# line naming ./rdcp deps, writing nothing into the source tree.
#   offlinebuild.sh SOURCE_DIR NPM_CACHE
set -euo pipefail
src="$1" cache="$2"
if [ "${RDCP_LAB:-}" != 1 ]; then
    echo "SKIPPED: needs the lab's network namespace, which has no way out (./rdcp test)"
    exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/rdcp-offline.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "PASS $*"; }

# What a clone holds: tracked files and new ones not ignored.
tree="$work/tree"
mkdir "$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard \
    | tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree" || fail "copying the tree"
[ ! -e "$tree/resources/web-libs/node_modules" ] || fail "the copy holds node_modules"

# Without the libraries: one line naming the command, and the source tree unchanged.
before="$(cd "$tree" && find . | sort | md5sum)"
if cmake -S "$tree" -B "$work/b1" >"$work/configure.log" 2>&1; then
    fail "configure passed without the page libraries"
fi
grep -q 'The page libraries (jQuery, Bootstrap) are missing: run ./rdcp deps' "$work/configure.log" \
    || { cat "$work/configure.log"; fail "no line naming ./rdcp deps"; }
[ "$(cd "$tree" && find . | sort | md5sum)" = "$before" ] || fail "configure wrote into the source tree"
pass "without the page libraries configure stops with the line naming ./rdcp deps"

# The lab has no route out: npm gets the exact versions from its cache, or fails.
(cd "$tree/resources/web-libs" && npm ci --offline --cache "$cache" --no-audit --no-fund --ignore-scripts --loglevel=error) \
    >"$work/npm.log" 2>&1 || { cat "$work/npm.log"; fail "npm ci --offline (is the cache filled? ./rdcp deps)"; }
nm="$tree/resources/web-libs/node_modules"
[ "$(node -p "require('$nm/jquery/package.json').version")" = 3.6.0 ] || fail "jQuery is not 3.6.0"
[ "$(node -p "require('$nm/bootstrap/package.json').version")" = 5.2.2 ] || fail "Bootstrap is not 5.2.2"
[ ! -e "$nm/@popperjs" ] || fail "Popper was installed beside the Bootstrap bundle"
cmake -S "$tree" -B "$work/b2" -DRDCP_BUILD_TESTS=OFF >"$work/configure2.log" 2>&1 \
    || { cat "$work/configure2.log"; fail "configure with the libraries from the cache"; }
cmake --build "$work/b2" --target rdcp_images >"$work/build.log" 2>&1 \
    || { cat "$work/build.log"; fail "copying the page libraries into the build tree"; }
[ -s "$work/b2/resources/weblibs/assets/js/jquery-3.6.0.min.js" ] || fail "jQuery was not copied into the build"
pass "the page libraries from the npm cache with no network, and the build bundles them"
echo "2 passed, 0 failed"
