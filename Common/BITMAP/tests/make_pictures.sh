#!/usr/bin/env bash
# Writes the test pictures into DIR with ImageMagick's convert: bitmap files of every header form
# and bit depth the panel may be given, each with the RGB pixels convert itself reads from it
# (NAME.rgb, 8 bits a channel, rows top-down), so that tests can compare their reading with an
# outside tool's. Fails loudly when convert is missing or writes nothing.
#   make_pictures.sh DIR
set -euo pipefail
dir=${1:?usage: make_pictures.sh DIR}
if ! command -v convert >/dev/null 2>&1; then
  echo "make_pictures.sh: ImageMagick's convert is missing (Debian package imagemagick); the bitmap tests need it" >&2
  exit 1
fi
mkdir -p "$dir"
cd "$dir"

# 37 x 13: an odd width, so every bit depth has padded rows; colours in both directions.
convert -size 37x13 gradient:red-blue \
  -fill yellow -draw 'rectangle 3,2 10,8' -fill green -draw 'line 12,0 30,12' -fill white -draw 'point 0,0' \
  base.png

make() {  # NAME ARGS... (the last argument is the output, FORMAT:NAME.bmp or NAME.bmp)
  local name=$1; shift
  convert base.png "$@"
  [ -s "$name.bmp" ] || { echo "make_pictures.sh: convert wrote no $name.bmp" >&2; exit 1; }
  convert "$name.bmp" -depth 8 "rgb:$name.rgb"
}

make bmp3_1   -monochrome -type Bilevel BMP3:bmp3_1.bmp
make bmp3_4   -colors 16 -type Palette -compress None BMP3:bmp3_4.bmp
make bmp3_8   -colors 200 -type Palette -compress None BMP3:bmp3_8.bmp
make bmp3_24  -type TrueColor BMP3:bmp3_24.bmp
make bmp3_rle -colors 200 -type Palette -compress RLE BMP3:bmp3_rle.bmp
make bmp2_1   -monochrome -type Bilevel BMP2:bmp2_1.bmp
make bmp2_4   -colors 16 -type Palette BMP2:bmp2_4.bmp
make bmp2_8   -colors 200 -type Palette BMP2:bmp2_8.bmp
make bmp2_24  -type TrueColor BMP2:bmp2_24.bmp
make default    default.bmp
make default_4  -colors 16 default_4.bmp
make default_32 -alpha set -channel A -evaluate set 50% +channel default_32.bmp
rm -f base.png
touch pictures.stamp
