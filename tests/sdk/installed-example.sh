#!/usr/bin/env bash
# Installs the build into a staging folder, then builds the C example host (examples/host)
# against the installed package twice, with pkg-config and with CMake's find_package, and runs
# both and the installed svgfilter on examples/demo.svg.
# usage: installed-example.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
work="$build/sdk-check"
stage="$work/stage"
demo="$source/examples/demo.svg"
fail() {
  echo "installed-example: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$stage" > "$work/install.log"

pc="$(find "$stage" -name svgfilter.pc)"
[ -n "$pc" ] || fail "no svgfilter.pc installed"
export PKG_CONFIG_PATH="$(dirname "$pc")"
version="$(pkg-config --modversion svgfilter)"
major="${version%%.*}"
libdir="$(pkg-config --variable=libdir svgfilter)"
module="$(pkg-config --variable=module svgfilter)"

# Libraries with a soname of the major version, the module in a folder of its own.
for lib in "$libdir/libimaging.so" "$libdir/libvector.so" "$libdir/libsvgfilter-images.so" \
  "$libdir/libsvgfilter-host.so" "$module"; do
  [ -f "$lib.$version" ] || fail "$lib.$version is not installed"
  soname="$(readelf -d "$lib.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$soname" = "$(basename "$lib").$major" ] || fail "$lib has the soname '$soname'"
done
[ ! -e "$stage/bin/libsvg.so" ] || fail "the module is installed beside svgfilter"
[ -f "$stage/share/man/man1/svgfilter.1" ] || fail "no manual page installed"
if readelf -d "$stage/bin/svgfilter" "$module" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "installed binaries still look for libraries in the build tree"
fi

# The installed svgfilter finds the installed module.
[ "$("$stage/bin/svgfilter" --version)" = "svgfilter $version" ] || fail "svgfilter --version"
info="$("$stage/bin/svgfilter" info "$demo" --json)" || fail "installed svgfilter: $info"
size="$(echo "$info" | sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\).*/\1 x \2/p')"

# The installed C++ headers stand on their own.
echo '#include "svg/EntryPoints.h"
int main() { InfoRecord info{}; return info.requestedWidth; }' > "$work/headers.cpp"
c++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror $(pkg-config --cflags svgfilter) "$work/headers.cpp"

# The example host, built both ways.
warnings="-pedantic -Wall -Wextra -Werror"
cc -std=c99 $warnings "$source/examples/host/host.c" $(pkg-config --cflags svgfilter) \
  -DSVGFILTER_MODULE="\"$module\"" $(pkg-config --libs svgfilter-images svgfilter-host) -ldl \
  -Wl,-rpath,"$libdir" \
  -o "$work/svghost-pkgconfig"
generator=()
if command -v ninja > /dev/null; then generator=(-G Ninja); fi
cmake -S "$source/examples/host" -B "$work/svghost-cmake" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_C_FLAGS="$warnings" > "$work/cmake.log" ||
  fail "configuring the example failed: $(cat "$work/cmake.log")"
cmake --build "$work/svghost-cmake" > "$work/build.log" ||
  fail "building the example failed: $(cat "$work/build.log")"

by_pkgconfig="$("$work/svghost-pkgconfig" "$demo")"
by_cmake="$("$work/svghost-cmake/svghost" "$demo")"
echo "pkg-config build: $by_pkgconfig"
echo "CMake build:      $by_cmake"
[[ "$by_pkgconfig" =~ ^[0-9]+\ x\ [0-9]+,\ checksum\ [0-9a-f]{8}$ ]] || fail "unexpected output"
[ "$by_pkgconfig" = "$by_cmake" ] || fail "the two builds disagree"
[ "${by_pkgconfig%%,*}" = "$size" ] || fail "svgfilter info says $size"

# The checksum follows the drawing, and a refusal is reported with its result code.
for colour in red blue; do
  sed "s/#ff9d00/$colour/g" "$demo" > "$work/$colour.svg"
done
red="$("$work/svghost-cmake/svghost" "$work/red.svg")"
blue="$("$work/svghost-cmake/svghost" "$work/blue.svg")"
[ "$red" != "$blue" ] || fail "a red and a blue square give the same checksum"
echo "not a drawing" > "$work/text.svg"
if "$work/svghost-cmake/svghost" "$work/text.svg" 2> "$work/refused.txt"; then
  fail "a file that is not SVG was read"
fi
grep -q "text.svg: ERROR_" "$work/refused.txt" || fail "refusal: $(cat "$work/refused.txt")"

# A drawing given as bytes draws as the same file does.
by_stdin="$("$work/svghost-cmake/svghost" - < "$demo")"
[ "$by_stdin" = "$by_cmake" ] || fail "from standard input: $by_stdin"

# Embedded PNG and JPEG images are drawn through the installed image services: each one changes
# the picture of a page that is otherwise blank.
fixtures="$source/tests/sdk/fixtures"
page() {
  # The filter as specified reads files of 256 bytes and more, and images by xlink:href.
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<!-- A page of 64 x 32 pixels: a grey background and the images named on the command line. -->'
  echo '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'
  echo '     width="64" height="32"><rect width="64" height="32" fill="#eeeeee"/>'
  for image in "$@"; do
    echo "<image x=\"${image%%:*}\" y=\"0\" width=\"32\" height=\"32\" xlink:href=\"data:image/${image##*.};base64,$(base64 -w0 "$fixtures/${image#*:}")\"/>"
  done
  echo '</svg>'
}
page > "$work/blank.svg"
page 0:blue.png > "$work/png.svg"
page 32:blue.jpg > "$work/jpeg.svg"
sed -i 's/image\/jpg/image\/jpeg/' "$work/jpeg.svg"
blank="$("$work/svghost-cmake/svghost" "$work/blank.svg")"
for kind in png jpeg; do
  drawn="$("$work/svghost-cmake/svghost" "$work/$kind.svg")" || fail "$kind: $drawn"
  [ "$drawn" != "$blank" ] || fail "the embedded $kind image was not drawn"
done
echo "installed-example: ok"
