#!/bin/sh
# Writes the two filter drawings of the filter speed figures into a folder, at 2048 x 2048, for
# whole-process timings of svgfilter and other renderers on the same files:
#   blurred-shapes.svg  100 shapes, each blurred through a filter of its own element
#   page-blur.svg       a full page of shapes blurred as one layer
# e.g.
#   bench/filters.sh /tmp/filters
#   /usr/bin/time -v build/release/bin/svgfilter render /tmp/filters/page-blur.svg \
#     -o /tmp/x.png --threads 1
#   RAYON_NUM_THREADS=1 rsvg-convert /tmp/filters/page-blur.svg -o /tmp/y.png
# The drawings come from fixed arithmetic (no random numbers), so every run writes the same bytes.
set -eu
out=${1:?usage: bench/filters.sh OUT_FOLDER}
mkdir -p "$out"

# 100 shapes on a 10 x 10 grid of 204.8-pixel cells, circles and rounded squares in turn, each in
# a colour of its own and blurred by a deviation from 4 to 13.
awk 'BEGIN {
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2048\" height=\"2048\" viewBox=\"0 0 2048 2048\">"
  print "<rect width=\"2048\" height=\"2048\" fill=\"#f4f1ea\"/>"
  print "<defs>"
  for (i = 0; i < 10; i++)
    printf "<filter id=\"b%d\"><feGaussianBlur stdDeviation=\"%d\"/></filter>\n", i, 4 + i
  print "</defs>"
  for (i = 0; i < 100; i++) {
    row = int(i / 10); col = i % 10
    cx = col * 204.8 + 102.4; cy = row * 204.8 + 102.4
    colour = sprintf("#%02x%02x%02x", (i * 37) % 256, (i * 91 + 64) % 256, (255 - i * 23 % 256))
    if (i % 2 == 0)
      printf "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"64\" fill=\"%s\" filter=\"url(#b%d)\"/>\n", cx, cy, colour, i % 10
    else
      printf "<rect x=\"%.1f\" y=\"%.1f\" width=\"128\" height=\"128\" rx=\"16\" fill=\"%s\" filter=\"url(#b%d)\"/>\n", cx - 64, cy - 64, colour, i % 10
  }
  print "</svg>"
}' > "$out/blurred-shapes.svg"

# A gradient page with 60 shapes over it, all in one group blurred by a deviation of 12: the
# filter runs once over the whole 2048 x 2048 page.
awk 'BEGIN {
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2048\" height=\"2048\" viewBox=\"0 0 2048 2048\">"
  print "<defs>"
  print "<linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#1d3b6f\"/><stop offset=\"1\" stop-color=\"#e8a33c\"/></linearGradient>"
  print "<filter id=\"page\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"><feGaussianBlur stdDeviation=\"12\"/></filter>"
  print "</defs>"
  print "<g filter=\"url(#page)\">"
  print "<rect width=\"2048\" height=\"2048\" fill=\"url(#sky)\"/>"
  for (i = 0; i < 60; i++) {
    x = (i * 331) % 1900; y = (i * 197) % 1900; r = 40 + (i * 13) % 120
    colour = sprintf("#%02x%02x%02x", (i * 53) % 256, (i * 29 + 100) % 256, (i * 71 + 30) % 256)
    printf "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"%s\" fill-opacity=\"0.8\"/>\n", x + 74, y + 74, r, colour
  }
  print "</g>"
  print "</svg>"
}' > "$out/page-blur.svg"

for f in blurred-shapes page-blur; do
  printf '%s  %s bytes\n' "$out/$f.svg" "$(wc -c < "$out/$f.svg" | tr -d ' ')"
done
