#!/usr/bin/env bash
# Draws the main window's background picture (our own drawing): the window
# gradient, top-left to bottom-right, with soft glows in the program's colours
# and a faint dot grid. The root view shows it at 30 % over the window colour;
# that blend is done here, once, so the picture is opaque and the window draws
# it as a plain copy (a software renderer blending a window-sized picture at
# every caret blink costs several times the rest of the frame). The drawing
# goes through the JPEG it was first saved as, so the baked picture keeps the
# look the window had when it blended that JPEG itself.
#
#     tools/background-picture/make-background.sh OUT.jpg
set -euo pipefail
out="${1:?usage: make-background.sh OUT.jpg}"
w=1280
h=800
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

convert -size ${w}x${h} xc: -sparse-color Barycentric "0,0 #1A1A1A ${w},${h} #1E2429" "$tmp/base.png"

# The glows: drawn on black, blurred, then added (screen) onto the base.
convert -size ${w}x${h} xc:black \
  -fill '#A33B3C' -draw "ellipse 210,660 450,260 0,360" \
  -fill '#0B8F99' -draw "ellipse 1100,120 380,210 0,360" \
  -fill '#3B1FA3' -draw "ellipse 690,450 260,160 0,360" \
  -blur 0x120 -evaluate multiply 0.65 "$tmp/glow.png"

# The dot grid: one dot every 28 px.
convert -size 28x28 xc:black -fill '#C45C5D' -draw "circle 14,14 15.5,14" -evaluate multiply 0.6 "$tmp/dot.png"
convert -size ${w}x${h} tile:"$tmp/dot.png" "$tmp/dots.png"

convert "$tmp/base.png" "$tmp/glow.png" -compose screen -composite \
  "$tmp/dots.png" -compose screen -composite \
  -strip -quality 82 -sampling-factor 4:2:0 "$tmp/drawn.jpg"

# 30 % of the drawing over the window colour (Theme.windowBackground), saved
# with full colour resolution and little loss: the result differs from the
# blend done at run time by about half a level on average.
convert -size ${w}x${h} xc:'#1A1A1A' "$tmp/drawn.jpg" -compose blend -define compose:args=30 -composite \
  -strip -quality 95 -sampling-factor 4:4:4 "$out"
