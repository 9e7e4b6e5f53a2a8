#!/usr/bin/env bash
# Draws the program's icons (src/ui/qt/icons/*.png) and the desktop entry's
# icon in the sizes of the icon theme (packaging/icons/NxN/mivo.png) with
# ImageMagick. Run once after changing a drawing; the PNGs are committed.
# packaging/icons/mivo.svg is the same open book, for the scalable size.
set -euo pipefail
cd "$(dirname "$0")/../src/ui/qt/icons"
S=48
# The program's icon, an open book, drawn on the 48-pixel grid and scaled.
book() { # size file
  local f
  f=$(awk "BEGIN { print $1 / 48 }")
  convert -size "$1x$1" xc:none -draw "scale $f,$f fill '#1F3A7A' roundrectangle 2,2 45,45 9,9 \
    fill '#F4EFE1' polygon 10,14 23,17 23,37 10,34 polygon 25,17 38,14 38,34 25,37" -define png:exclude-chunks=date,time "$2"
}
base() { # colour
  convert -size ${S}x${S} xc:none -fill "$1" -draw "roundrectangle 2,2 45,45 9,9" "$2"
}
base '#2F6DB5' load.png
convert load.png -stroke white -strokewidth 2 -fill none \
  -draw "rectangle 11,12 37,36" -draw "line 11,20 37,20" -draw "line 11,28 37,28" -draw "line 20,12 20,36" load.png
base '#2E8B57' elective.png
convert elective.png -stroke white -strokewidth 3 -fill none \
  -draw "polyline 11,17 14,20 19,13" -draw "polyline 11,30 14,33 19,26" \
  -strokewidth 2 -draw "line 23,17 37,17" -draw "line 23,30 37,30" elective.png
base '#1F3A7A' report_plan.png
convert report_plan.png -fill white -stroke none -draw "polygon 14,9 30,9 36,15 36,39 14,39" \
  -stroke '#1F3A7A' -strokewidth 2 -draw "line 18,20 32,20" -draw "line 18,26 32,26" -draw "line 18,32 28,32" report_plan.png
base '#8B1A1A' report_department.png
convert report_department.png -fill white -stroke none \
  -draw "rectangle 11,26 17,37" -draw "rectangle 21,17 27,37" -draw "rectangle 31,11 37,37" report_department.png
base '#8B1A1A' report_teacher.png
convert report_teacher.png -fill white -stroke none -draw "circle 24,17 24,10" \
  -draw "roundrectangle 12,28 36,40 6,6" report_teacher.png
base '#1F3A7A' reports.png
convert reports.png -stroke white -strokewidth 2 -fill none -draw "circle 24,24 24,11" \
  -draw "ellipse 24,24 6,13 0,360" -draw "line 11,24 37,24" reports.png
base '#9E2A2A' close.png
convert close.png -stroke white -strokewidth 4 -draw "line 15,15 33,33" -draw "line 33,15 15,33" close.png
book $S mivo.png
for n in 16 22 24 32 48 64 128 256; do
  mkdir -p "../../../../packaging/icons/${n}x${n}"
  book $n "../../../../packaging/icons/${n}x${n}/mivo.png"
done
