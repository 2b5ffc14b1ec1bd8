#!/bin/sh
# Whole-process wall time and peak memory of `svgfilter render` to PNG, as a user runs it, for
# each drawing at each size and thread count, e.g.
#   bench/heavy.sh /tmp/heavy
#   bench/peak.sh "1024 8000" "1 15" /tmp/heavy/*.svg
# SVGFILTER names another build's binary to compare with (default: this tree's release build).
set -eu
sizes=${1:?usage: bench/peak.sh SIZES THREADS DRAWING...}
threads=${2:?usage: bench/peak.sh SIZES THREADS DRAWING...}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
svgfilter=${SVGFILTER:-$root/build/release/bin/svgfilter}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-28s %6s %7s %8s %9s\n' drawing size threads wall_s peak_MiB
for drawing in "$@"; do
  for size in $sizes; do
    for t in $threads; do
      /usr/bin/time -f '%e %M' "$svgfilter" render "$drawing" -o "$out/x.png" \
        -w "$size" -h "$size" --threads "$t" 2>&1 >/dev/null | tail -n 1 |
        awk -v d="$(basename "$drawing")" -v s="$size" -v t="$t" \
          '{ printf "%-28s %6s %7s %8s %9.1f\n", d, s, t, $1, $2 / 1024 }'
    done
  done
done
