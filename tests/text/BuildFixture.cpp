/*
 * Turns SVG text into a vector document and lets tests look at the result in two ways. Loaded
 * parses and builds, then walks the document once and copies what it finds into plain structs,
 * which its query methods filter. Rendered draws a document into a pixel buffer of its own, for
 * checks on colour and ink. The string helpers at the end wrap a fragment in a complete SVG
 * document.
 */
#include "BuildFixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "builder/BuildContext.h"
#include "read/ParseContext.h"
#include "walk/Walk.h"

namespace buildtest {

namespace {

XY Copy(const vk::Point& p) { return XY{p.x, p.y}; }

TextObject CopyText(const vk::TextDesc& t) {
  TextObject out{};
  if (t.text) out.text = t.text;
  out.position = Copy(t.position);
  out.alignment = t.alignment;
  out.height = t.height;
  out.escapement = t.font.escapement;
  out.weight = t.font.weight;
  out.italic = t.font.italic;
  out.underline = t.font.underline;
  out.face = t.font.faceName;
  out.brushColour = t.brush.colour;
  out.penStyle = t.pen.style;
  return out;
}

RasterObject CopyRaster(const vk::RasterDesc& r) {
  return RasterObject{Copy(r.first), Copy(r.second), r.bitmap.width, r.bitmap.height,
                      r.bitmap.bitsPerPixel};
}

struct Collector {
  std::vector<Object>* out;
};

// Called by EnumObjects for each object. An object whose bounds or data cannot be read is still
// recorded, with those fields at their initial values.
std::int32_t Collect(vk::Document* document, const vk::EnumDescriptor* d, void* user) {
  auto* collector = static_cast<Collector*>(user);
  Object o{};
  o.ref = d->object;
  o.kind = d->kind;
  o.attributes = d->attributes;
  o.drawn = d->drawn;
  vk::Point lower{}, upper{};
  if (vk::GetObjectBounds(document, &d->object, &lower, &upper, 0) == SUCCESS) {
    o.lower = Copy(lower);
    o.upper = Copy(upper);
  }
  if (d->kind == vk::kKindText || d->kind == vk::kKindRaster) {
    vk::AnyObjectData data;
    std::memset(&data, 0, sizeof(data));
    if (vk::GetObjectData(document, &d->object, 0, &data) == SUCCESS) {
      if (d->kind == vk::kKindText) o.text = CopyText(data.text);
      if (d->kind == vk::kKindRaster) o.raster = CopyRaster(data.raster);
      // Only data that was read successfully is freed, and only after the wanted fields are copied
      // out.
      IgnoreCleanupResult(vk::FreeObjectData(d->kind, &data));
    }
  }
  collector->out->push_back(o);
  return 1;
}

}  // namespace

// The first stage to fail sets result_ and the later ones are skipped. The parse context is freed
// on success and failure alike, once BuildDocument has finished with it.
Loaded::Loaded(std::string_view svg, const InfoRecord* info, const LoadRecord* load) {
  ParseContext* parse = nullptr;
  result_ = CreateParseContext(&parse);
  if (result_ != SUCCESS) return;
  result_ = ParseSvgBuffer(parse, svg.data(), svg.size());
  if (result_ == SUCCESS) result_ = vk::InitDocument(&document_);
  if (result_ == SUCCESS) result_ = BuildDocument(&document_, parse, info, load);
  FreeParseContext(parse);
  Collector collector{&objects_};
  // The test is on the document, not on result_: after a failed parse InitDocument has not run,
  // while after a failed build there may be objects worth listing.
  if (document_.magic == vk::kDocumentMagic) {
    EXPECT_EQ(vk::EnumObjects(&document_, Collect, &collector, 0), SUCCESS);
  }
}

Loaded::~Loaded() { IgnoreCleanupResult(vk::FreeDocument(&document_)); }

std::vector<Object> Loaded::OfKind(std::int32_t kind) const {
  std::vector<Object> out;
  for (const Object& o : objects_)
    if (o.kind == kind) out.push_back(o);
  return out;
}

// Leaves out text objects that are not drawn; OfKind returns those too.
std::vector<std::u16string> Loaded::Texts() const {
  std::vector<std::u16string> out;
  for (const Object& o : objects_)
    if (o.kind == vk::kKindText && o.drawn) out.push_back(o.text.text);
  return out;
}

// Starts from opaque white, so whatever is not white afterwards was drawn. The view's stride is in
// bytes, 4 per pixel. The caller's document keeps the new viewport.
Rendered::Rendered(vk::Document* document, std::int32_t width, std::int32_t height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width * height), 0xFFFFFFFF) {
  document->viewport = RECT{0, 0, width, height};
  ImagingKernel::PixelView view{pixels_.data(), width, height, width * 4, false};
  EXPECT_EQ(vk::RenderToPixels(&view, document), SUCCESS);
}

// Drops the top byte, so colours compare as 24 bits. The position must lie inside the picture.
std::uint32_t Rendered::At(std::int32_t x, std::int32_t y) const {
  return pixels_[static_cast<std::size_t>(y * width_ + x)] & 0xFFFFFF;
}

// x1 and y1 are exclusive, and the area is clipped to the picture: in one 400 wide, x from 390 to
// 500 counts columns 390 to 399.
std::int32_t Rendered::Inked(std::int32_t x0, std::int32_t y0, std::int32_t x1,
                             std::int32_t y1) const {
  std::int32_t n = 0;
  for (std::int32_t y = std::max(0, y0); y < std::min(height_, y1); ++y)
    for (std::int32_t x = std::max(0, x0); x < std::min(width_, x1); ++x)
      if (At(x, y) != 0xFFFFFF) ++n;
  return n;
}

// The white rectangle comes before the body and is an object too, so counts of objects include it.
// The body is inserted as it stands, without escaping.
std::string FramedSvg(std::int32_t width, std::int32_t height, std::string_view body) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
         " width=\"" +
         w + "\" height=\"" + h + "\"><rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
         "\" fill=\"white\"/>" + std::string(body) + "</svg>";
}

std::string Svg(std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
         " width=\"400\" height=\"300\">" +
         std::string(body) + "</svg>";
}

}  // namespace buildtest
