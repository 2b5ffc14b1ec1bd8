#!/usr/bin/env bash
# Makes a gallery of a few small files and opens its page in headless Chromium (installed by
# scripts/install-deps.sh): every picture the page names loads. The files: a drawing, the same
# drawing changed in a subfolder under a name HTML must escape, one that svgfilter refuses (a
# stand-in svgfilter refuses it, so the case does not hang on what the filter accepts) and one
# that is not SVG at all, and one the stand-in draws larger than its natural size. Also checks the
# order (worst first), the summary and the refusal, the sizes the pictures are drawn at (natural,
# or both with the aspect kept in one box when the natural sizes differ), and that the page
# reports a picture that is gone.
# usage: gallery-check.sh BIN_DIR WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source="$(cd "$here/../.." && pwd)"
bin="$1"
work="$2"
fail() {
  echo "gallery-check: $*" >&2
  exit 1
}
browser="$(command -v chromium || true)"
[ -n "$browser" ] || fail "chromium is not installed (scripts/install-deps.sh installs it)"

rm -rf "$work"
mkdir -p "$work/drawings/sub"
small='<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">
  <!-- a small drawing for the gallery check, long enough for the format test to read -->
  <rect x="10" y="10" width="100" height="60" fill="#3060c0"/>
  <circle cx="60" cy="40" r="20" fill="#f0c020" stroke="#000" stroke-width="2"/>
</svg>'
echo "$small" > "$work/drawings/plain.svg"
echo "${small//#3060c0/none}" > "$work/drawings/sub/a&b <c>.svg"
echo "$small" > "$work/drawings/refuse-me.svg"
echo "this is not a drawing" > "$work/drawings/not-a-drawing.svg"
echo "${small//width=\"120\" height=\"80\"/width=\"120.4\" height=\"80.3\"}" > "$work/drawings/zoom-me.svg"

mkdir -p "$work/bin"
ln -s "$bin/pixel-match" "$work/bin/pixel-match"
cat > "$work/bin/svgfilter" << STANDIN
#!/usr/bin/env bash
for argument; do
  case "\$argument" in
    *refuse-me.svg) echo "\$argument: ERROR_BAD_VALUE (-776)" >&2; exit 1 ;;
    *zoom-me.svg) zoom=1 ;;
    -w) zoom=0; break ;;
  esac
done
[ "\${zoom:-0}" = 0 ] || set -- "\$@" --zoom 1.5
exec "$bin/svgfilter" "\$@"
STANDIN
chmod +x "$work/bin/svgfilter"

"$source/scripts/gallery" --bin "$work/bin" --out "$work/gallery" --jobs 2 "$work/drawings" \
  2> "$work/gallery.log" || fail "the gallery failed: $(cat "$work/gallery.log")"
page="$work/gallery/index.html"

# The rows: all files, worst first (the refusal first, the file neither draws last), the
# refusal with its reason, names escaped.
rows="$(grep -c '<tr data-match=' "$page")"
[ "$rows" = 5 ] || fail "$rows rows for 5 files"
keys="$(sed -n 's/.*<tr data-match="\([^"]*\)".*/\1/p' "$page")"
[ "$keys" = "$(sort -g <<< "$keys")" ] || fail "rows are not worst first: $keys"
grep -q 'data-status="refused".*refuse-me.svg.*ERROR_BAD_VALUE (-776)' "$page" ||
  fail "the refusal is not shown"
grep -q 'data-status="neither".*not-a-drawing.svg' "$page" || fail "the file that is not SVG"
[ "$(head -n 1 <<< "$keys")" = -1 ] && [ "$(tail -n 1 <<< "$keys")" = 3 ] ||
  fail "the refusal is not first or the file that is not SVG not last: $keys"
grep -q 'drawings/sub/a&amp;b &lt;c&gt;.svg' "$page" || fail "a file name is not escaped"
grep -q '5 files: 3 compared, 1 refused by svgfilter, 1 not drawn' "$page" ||
  fail "the summary does not count the files"
grep -q '1 of the compared files were drawn so' "$page" || fail "the summary does not count sizes"
# A fractional page at its natural size on both sides; the zoomed one in the larger box.
grep -q 'plain.svg.*120 x 80, natural' "$page" || fail "plain.svg is not drawn at its natural size"
grep -q 'zoom-me.svg.*aspect kept in 182 x 122 (natural: ours 182 x 122, rsvg-convert 121 x 81)' \
  "$page" || fail "zoom-me.svg is not drawn into one box: $(grep -o 'zoom-me.svg.*' "$page")"

# Opens the page and reads the marks its script leaves on the body once everything loaded.
loaded() {
  timeout 180 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --virtual-time-budget=10000 --dump-dom "file://$page" \
    2> "$work/chromium.log" | grep -o '<body[^>]*>' ||
    fail "no page body: $(cat "$work/chromium.log")"
}
named="$(grep -o '<img src="[^"]*"' "$page" | wc -l)"
[ "$named" = 10 ] || fail "$named pictures named: 3 for each file compared, 1 for the refused"
body="$(loaded)"
[[ "$body" == *"data-pictures=\"$named\""* ]] || fail "the browser saw other pictures: $body"
[[ "$body" == *'data-broken-pictures="0"'* ]] || fail "pictures did not load: $body"

rm "$(ls "$work"/gallery/pictures/*-difference.png | head -n 1)"
body="$(loaded)"
[[ "$body" == *'data-broken-pictures="1"'* ]] || fail "a missing picture went unnoticed: $body"
echo "gallery-check: ok"
