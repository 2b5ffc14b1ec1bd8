#!/bin/sh
# Writes the four heavy drawings of bench_heavy (shapes, curves, texts, gradients) into a folder,
# for whole-process timings of svgfilter and other renderers on the same files, e.g.
#   bench/heavy.sh /tmp/heavy
#   /usr/bin/time -v build/release/bin/svgfilter render /tmp/heavy/shapes.svg -o /tmp/x.png \
#     -w 1024 -h 1024 --threads 1
#   rsvg-convert -w 1024 -h 1024 /tmp/heavy/shapes.svg -o /tmp/y.png
set -eu
out=${1:?usage: bench/heavy.sh OUT_FOLDER}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}/release
if [ ! -x "$build/bin/heavy_drawings" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target heavy_drawings
fi
"$build/bin/heavy_drawings" "$out"
