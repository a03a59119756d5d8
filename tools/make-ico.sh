#!/bin/sh
# Renders the application logo at the usual Windows icon sizes and packs them
# into packaging/rd-control-panel.ico (referenced by packaging/rdcontrolpanel.rc).
# Run it again after changing resources/resource/logo_RD_Control_Panel.svg and
# commit the result. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/resources/resource/logo_RD_Control_Panel.svg"
out="$root/packaging/rd-control-panel.ico"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
set --
for s in 16 24 32 48 64 256; do
    rsvg-convert -w "$s" -h "$s" -o "$tmp/$s.png" "$svg"
    set -- "$@" "$tmp/$s.png"
done
convert "$@" "$out"
echo "wrote $out"
