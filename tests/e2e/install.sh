#!/usr/bin/env bash
# The program as a user gets it: `cmake --install` into a temporary prefix, and
# the Debian package made by CPack unpacked into a throw-away root. Each copy
# must have the standard layout and a valid desktop entry, and, started from
# that entry's command line with Japanese as the stored language, must show
# its main window in Japanese, with the translations from its own data folder
# and the window class the entry names.
#   install.sh BUILD_DIR
set -euo pipefail
build="$1"
if [ "${RDCP_LAB:-}" != 1 ]; then
    echo "SKIPPED: the program broadcasts on start; run this test in the lab (./rdcp test)"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/rdcp-install.XXXXXX")"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "PASS $*"; }

# The installed tree under PREFIX (/usr for the package).
check_layout() {
    local prefix="$1" f
    for f in bin/rd-control-panel \
             share/applications/rd-control-panel.desktop \
             share/icons/hicolor/scalable/apps/rd-control-panel.svg \
             share/icons/hicolor/16x16/apps/rd-control-panel.png \
             share/icons/hicolor/48x48/apps/rd-control-panel.png \
             share/icons/hicolor/256x256/apps/rd-control-panel.png \
             share/rd-control-panel/Language/RDControlPanel.qm \
             share/rd-control-panel/Language/RDControlPanel_en.qm \
             share/rd-control-panel/Language/RDControlPanel_zh.qm \
             share/rd-control-panel/Language/RDControlPanel_ja.qm \
             share/metainfo/example.rdcontrolpanel.RDControlPanel.metainfo.xml \
             share/man/man1/rd-control-panel.1.gz \
             share/doc/rd-control-panel/copyright; do
        [ -e "$prefix/$f" ] || fail "$prefix: $f is missing"
    done
    [ -x "$prefix/bin/rd-control-panel" ] || fail "$prefix: the executable is not executable"
    local size
    for size in 16 22 24 32 48 64 128 256; do
        [ "$(identify -format %wx%h "$prefix/share/icons/hicolor/${size}x$size/apps/rd-control-panel.png")" \
            = "${size}x$size" ] || fail "$prefix: the ${size}x$size icon has another size"
    done
    [ ! -e "$prefix/bin/Language" ] || fail "$prefix: translations next to the executable in bin/"
    local entry="$prefix/share/applications/rd-control-panel.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    local key
    for key in Categories Icon StartupWMClass Exec; do
        grep -q "^$key=." "$entry" || fail "$entry has no $key"
    done
    [ "$(sed -n 's/^Icon=//p' "$entry")" = rd-control-panel ] || fail "the entry's icon is not the installed one"
    local meta="$prefix/share/metainfo/example.rdcontrolpanel.RDControlPanel.metainfo.xml"
    appstreamcli validate --no-net "$meta" || fail "appstreamcli validate rejects $meta"
    grep -q '<launchable type="desktop-id">rd-control-panel.desktop</launchable>' "$meta" \
        || fail "the metainfo does not launch the installed desktop entry"
    # The installed Japanese file translates the first page's heading.
    lconvert -i "$prefix/share/rd-control-panel/Language/RDControlPanel_ja.qm" -o "$work/ja.ts" \
        || fail "the installed Japanese translation cannot be read"
    grep -A1 '<source>Pair your RD210</source>' "$work/ja.ts" | grep -q 'ペアリング' \
        || fail "the installed Japanese translation lacks the first page's heading"
    pass "layout and desktop entry under $prefix"
}

# Top-level windows titled "RD Control Panel", mapped and at least 1000 pixels
# wide (the splash is narrower): their ids.
main_windows() {
    local id
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "RD Control Panel": (.*/\1/p'); do
        local info
        info="$(xwininfo -id "$id")"
        echo "$info" | grep -q "Map State: IsViewable" || continue
        [ "$(echo "$info" | sed -n 's/^ *Width: //p')" -ge 1000 ] && echo "$id"
    done
    return 0
}

# Starts the copy under PREFIX the way the menu does: the entry's Exec line,
# with PREFIX/bin first on the PATH, and the stored language 2 (Japanese).
start_from_entry() {
    local prefix="$1" name="$2"
    local home="$work/$name"
    mkdir -p "$home/data/RD Control Panel" "$home/config" "$home/cache"
    printf '[General]\nkey_launch_device_language=2\n' >"$home/data/RD Control Panel/settings.ini"
    local exec_line
    exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/rd-control-panel.desktop")"
    PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_CACHE_HOME="$home/cache" QT_LOGGING_RULES='qt.*=false' \
        sh -c "exec $exec_line" >"$home/log" 2>&1 </dev/null &
    app_pid=$!
}

check_running_copy() {
    local prefix="$1" name="$2" entry="$1/share/applications/rd-control-panel.desktop"
    local log="$work/$name/log" ids="" i
    for i in $(seq 150); do
        ids="$(main_windows)"
        [ -n "$ids" ] && break
        kill -0 "$app_pid" 2>/dev/null || { cat "$log"; fail "$name: the program ended before showing its window"; }
        sleep 0.2
    done
    [ -n "$ids" ] || { cat "$log"; fail "$name: no main window within 30 s"; }
    [ "$(echo "$ids" | wc -l)" = 1 ] || fail "$name: more than one main window"

    # Our own copy, not a leftover: the window belongs to the started process.
    local exe
    exe="$(readlink "/proc/$app_pid/exe")"
    [ "$exe" = "$(readlink -f "$prefix/bin/rd-control-panel")" ] || fail "$name: started $exe"

    local wmclass want
    wmclass="$(xprop -id "$ids" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')"
    want="$(sed -n 's/^StartupWMClass=//p' "$entry")"
    [ "$wmclass" = "$want" ] || fail "$name: window class \"$wmclass\", the entry says \"$want\""

    local folder
    folder="$(readlink -f "$prefix/share/rd-control-panel/Language")"
    grep -qF "Language package path: \"$folder\"" "$log" || { cat "$log"; fail "$name: translations not taken from $folder"; }
    grep -q "langLoaded ja-JP" "$log" || { cat "$log"; fail "$name: the stored language was not applied"; }
    grep -q "langLoaded true" "$log" || { cat "$log"; fail "$name: the Japanese translation did not load"; }
    [ -n "${RDCP_INSTALL_SHOT:-}" ] && import -window root "$RDCP_INSTALL_SHOT-$name.png"
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
    pass "$name: started from its menu entry, window in Japanese, class \"$wmclass\""
}

# cmake --install into a temporary prefix.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
check_layout "$prefix"
start_from_entry "$prefix" prefix
check_running_copy "$prefix" prefix

# The Debian package, unpacked into a throw-away root.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/deb/rd-control-panel_*.deb)"
# Made again from the same tree: the same bytes.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb2" >"$work/cpack2.log" 2>&1 \
    || { cat "$work/cpack2.log"; fail "cpack (again)"; }
cmp "$deb" "$work/deb2/$(basename "$deb")" || fail "two cpack runs of one build give different packages"
pass "package reproducible"
depends="$(dpkg-deb -f "$deb" Depends)"
for pkg in libqt5webenginewidgets5 libqt5websockets5 libqt5webchannel5 libsecret-1-0 libsodium23 libxcb-record0; do
    echo "$depends" | grep -q "\b$pkg\b" || fail "the package does not depend on $pkg: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = rd-control-panel ] || fail "package name"
pass "package $(basename "$deb"): depends on $depends"
# Errors and warnings fail; --pedantic infos are listed only.
command -v lintian >/dev/null || fail "lintian is not installed (./rdcp deps --test)"
lintian --pedantic --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings on $(basename "$deb")"
pass "lintian: no errors or warnings"
dpkg-deb -x "$deb" "$work/root"
# Debian's hardening, as hardening-check sees it; control-flow marks cannot be
# had on Debian 12, whose C library's start files carry none.
command -v hardening-check >/dev/null || fail "hardening-check is not installed (./rdcp deps --test)"
hardening-check --nocfprotection "$work/root/usr/bin/rd-control-panel" || fail "hardening-check"
pass "hardening-check"
# The installed command's help names it as it was started.
"$work/root/usr/bin/rd-control-panel" --help | head -n1 | grep -q '^Usage: rd-control-panel \[' \
    || fail "--help does not name rd-control-panel"
check_layout "$work/root/usr"
start_from_entry "$work/root/usr" package
check_running_copy "$work/root/usr" package
echo "3 passed, 0 failed"
