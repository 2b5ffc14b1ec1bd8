#!/usr/bin/env bash
# The filter's layers are kept apart by include roots (filter/CMakeLists.txt). A quoted include is
# looked up beside the including file first, which no include root can stop, so every include of
# the filter's own headers names its folder: a bare name that is a neighbour of the including
# file, or a path that climbs with "..", would reach past the layers.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  while IFS= read -r match; do
    line=${match%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<< "${match#*:}")
    if [[ "$target" == *..* ]]; then
      echo "$file:$line: #include \"$target\" climbs out of its folder; name the header's folder"
      status=1
    elif [[ "$target" != */* && -e "$dir/$target" ]]; then
      rooted=${dir#filter/}
      echo "$file:$line: #include \"$target\" finds its neighbour; write \"${rooted#records/}/$target\""
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files 'filter/*.h' 'filter/*.cpp' 'filter/**/*.h' 'filter/**/*.cpp' | sort -u)
exit $status
