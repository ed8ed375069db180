#!/bin/sh
# Draws assets/images/app_logo.png (256x256) with ImageMagick: a rounded
# square in the console's accent gradient with a dark "V".
set -eu
out="${1:-$(dirname "$0")/../assets/images/app_logo.png}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 gradient:'#4EE6A8-#5B8DEF' -rotate -90 "$tmp/grad.png"
convert -size 256x256 xc:none -fill white -draw "roundrectangle 0,0,255,255,64,64" "$tmp/mask.png"
convert "$tmp/grad.png" "$tmp/mask.png" -compose CopyOpacity -composite \
  -fill '#081018' -stroke none -draw "polygon 72,70 104,70 128,150 152,70 184,70 140,190 116,190" \
  -depth 8 "PNG32:$out"
