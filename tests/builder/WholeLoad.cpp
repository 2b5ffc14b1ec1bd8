/*
 * Turns an SVG text into a loaded document and a plain copy of what the vector kernel holds for
 * it. LoadedDocument writes the text to a temporary file, runs fltInfo on it and, when that
 * succeeds, has CopyObjects enumerate the document with Collect as the callback. Collect fetches
 * one object's data, copies it with its arrays into an ObjectCopy and gives the kernel's data
 * back, so the copies own what they hold. The option and markup helpers at the end supply the
 * inputs for such loads.
 */
#include "WholeLoad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace svgtest {

// Puts an XML comment of spaces before the last closing svg tag, so the root element and its
// drawing stay the same. A text of 120 bytes gets 180 spaces and the 7 characters of the comment
// marks, 307 bytes in all.
std::string Padded(const std::string& svg) {
  if (svg.size() >= 300) return svg;
  const std::size_t end = svg.rfind("</svg>");
  const std::string pad = "<!--" + std::string(300 - svg.size(), ' ') + "-->";
  if (end == std::string::npos) return svg + pad;
  return svg.substr(0, end) + pad + svg.substr(end);
}

namespace {

// Xors in each byte and then multiplies, so the order of the bytes counts; the unsigned product
// wraps modulo 2^64. The size is not mixed in, which is why Collect records width, height and bit
// depth beside the hash.
std::uint64_t HashPixels(const ImagingKernel::BitmapRecord& bitmap) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.bytesPerLine));
  std::uint64_t hash = 1469598103934665603ull;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    EXPECT_EQ(ImagingKernel::GetBitmapRow(&bitmap, row.data(), y, bitmap.bytesPerLine), SUCCESS);
    for (std::uint8_t byte : row) hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

void CopyGradient(const VectorKernel::GradientPaint* g, bool* has, VectorKernel::GradientPaint* out,
                  std::vector<VectorKernel::GradientStop>* stops) {
  *has = g != nullptr;
  if (!g) return;
  *out = *g;
  // The kernel's stop array goes away with the object data, so the copy's pointer is cleared and
  // the stops are kept in the vector; stopCount keeps its value.
  out->stops = nullptr;
  stops->assign(g->stops, g->stops + g->stopCount);
}

void CopyExtension(const VectorKernel::ObjectExtension* e, ObjectCopy* c) {
  c->hasExtension = e != nullptr;
  if (!e) return;
  c->extension = *e;
  // The record was copied whole, pointers included. They are cleared here because Collect frees
  // the object data right after this call; the arrays are read through `e`, which still has them.
  c->extension.pen.dashes = nullptr;
  c->extension.pen.gradient = nullptr;
  c->extension.brush.gradient = nullptr;
  c->extension.textPieces = nullptr;
  for (std::int32_t i = 0; e->textPieces && i < e->textPieceCount; ++i) {
    VectorKernel::TextPiece piece = e->textPieces[i];
    // The text is taken by its length, before the piece's pointer is cleared. Both vectors grow
    // together, so pieceTexts[i] belongs to pieces[i].
    c->pieceTexts.emplace_back(piece.text, piece.text + piece.length);
    piece.text = nullptr;
    c->pieces.push_back(piece);
  }
  if (e->pen.dashes) c->dashes.assign(e->pen.dashes, e->pen.dashes + e->pen.dashCount);
  CopyGradient(e->pen.gradient, &c->hasStrokeGradient, &c->strokeGradient, &c->strokeStops);
  CopyGradient(e->brush.gradient, &c->hasFillGradient, &c->fillGradient, &c->fillStops);
}

// Adds one entry per enumerated object, even when its data cannot be fetched: the entry then keeps
// the descriptor's kind and attributes, with default geometry and paint.
std::int32_t Collect(VectorKernel::Document* document, const VectorKernel::EnumDescriptor* d,
                     void* user) {
  auto* out = static_cast<std::vector<ObjectCopy>*>(user);
  ObjectCopy c;
  c.descriptor = *d;
  c.kind = d->kind;
  c.attributes = d->attributes;
  EXPECT_EQ(VectorKernel::GetObjectInfo(document, &d->object, &c.info), SUCCESS);
  VectorKernel::AnyObjectData data;
  std::memset(&data, 0, sizeof(data));
  if (VectorKernel::GetObjectData(document, &d->object, 0, &data) == SUCCESS) {
    switch (data.header.kind) {
      case VectorKernel::kKindLine:
        c.pen = data.line.pen;
        c.points = {data.line.first, data.line.second};
        break;
      case VectorKernel::kKindRectangle:
        c.pen = data.rect.pen;
        c.brush = data.rect.brush;
        c.first = data.rect.first;
        c.second = data.rect.second;
        break;
      case VectorKernel::kKindPolyline:
        c.pen = data.polyline.pen;
        c.points.assign(data.polyline.points, data.polyline.points + data.polyline.count);
        break;
      case VectorKernel::kKindPolygon:
        c.pen = data.polygon.pen;
        c.brush = data.polygon.brush;
        c.fillMode = data.polygon.fillMode;
        c.points.assign(data.polygon.points, data.polygon.points + data.polygon.count);
        break;
      case VectorKernel::kKindEllipse:
        c.pen = data.ellipse.pen;
        c.brush = data.ellipse.brush;
        c.centre = data.ellipse.centre;
        c.rx = data.ellipse.rx;
        c.ry = data.ellipse.ry;
        break;
      case VectorKernel::kKindCircle:
        c.pen = data.circle.pen;
        c.brush = data.circle.brush;
        c.centre = data.circle.centre;
        c.radius = data.circle.radius;
        break;
      case VectorKernel::kKindPath:
        c.pen = data.path.pen;
        c.brush = data.path.brush;
        // A path without points leaves both vectors empty; otherwise types[i] describes points[i].
        if (data.path.count > 0) {
          c.points.assign(data.path.points, data.path.points + data.path.count);
          c.types.assign(data.path.types, data.path.types + data.path.count);
        }
        break;
      case VectorKernel::kKindText:
        c.pen = data.text.pen;
        c.brush = data.text.brush;
        c.position = data.text.position;
        // A string cannot be assigned from a null pointer, so an object without text keeps the
        // empty one.
        if (data.text.text) c.text = data.text.text;
        c.face = data.text.font.faceName;
        c.height = data.text.height;
        break;
      case VectorKernel::kKindRaster:
        c.first = data.raster.first;
        c.second = data.raster.second;
        c.rasterWidth = data.raster.bitmap.width;
        c.rasterHeight = data.raster.bitmap.height;
        c.rasterBits = data.raster.bitmap.bitsPerPixel;
        c.rasterPixels = HashPixels(data.raster.bitmap);
        break;
      default:
        break;
    }
    CopyExtension(data.header.extension.data, &c);
    // Must come after the copying above, the pixel hash and the extension included, since these
    // read memory that belongs to `data`.
    IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
  }
  VectorKernel::LinkRecord link;
  if (VectorKernel::GetObjectLink(document, &d->object, &link) == SUCCESS) c.link = link.target;
  std::int32_t ids[16];
  std::int32_t count = 0;
  // The count is capped at the array's size: a reported 20 would copy the first 16 ids and no
  // more.
  if (VectorKernel::GetObjectClip(document, &d->object, ids, 16, &count) == SUCCESS)
    c.clips.assign(ids, ids + (count < 16 ? count : 16));
  out->push_back(std::move(c));
  return 1;
}

}  // namespace

// The vector travels through the enumeration as the user pointer that Collect casts back, so both
// must agree on its type.
std::vector<ObjectCopy> CopyObjects(VectorKernel::Document* document, std::int32_t* result) {
  std::vector<ObjectCopy> out;
  const std::int32_t rc = VectorKernel::EnumObjects(document, Collect, &out, 0);
  if (result) *result = rc;
  return out;
}

// The info record points at this object's own members, which have to outlive the load; this is
// also why the class cannot be copied. The file is closed whether or not fltInfo succeeds, and
// objects_ stays empty unless there is both success and a document.
LoadedDocument::LoadedDocument(const std::string& svg, bool pad, const FilterOptions* options) {
  const auto path = dir_.Write("doc.svg", pad ? Padded(svg) : svg);
  const std::u16string wide = WidePath(path);
  info_.file = ImagingKernel::OpenFile(wide.c_str(), ImagingKernel::kOpenReadFlags,
                                       ImagingKernel::kOpenReadPermission);
  info_.fileInfo = &fileInfo_;
  info_.infoDataSlot = &holder_;
  info_.resolution = &resolution_;
  info_.sizeMode = 1;
  if (options) info_.options = *options;
  result_ = fltInfo(&info_);
  IgnoreCleanupResult(ImagingKernel::CloseFile(info_.file));
  if (result_ == SUCCESS && document()) objects_ = CopyObjects(document());
}

// Tests for the data rather than the result, so whatever a failed load left in the holder is freed
// too.
LoadedDocument::~LoadedDocument() {
  if (holder_.infoData) IgnoreCleanupResult(fltFreeData(holder_.infoData, 0));
}

VectorKernel::Document* LoadedDocument::document() const {
  return holder_.infoData ? holder_.infoData->document : nullptr;
}

// Returns copies in add order. A reference into an unnamed result lasts only until the end of the
// full expression, so keep the vector when using its elements later.
std::vector<ObjectCopy> LoadedDocument::Drawn() const {
  std::vector<ObjectCopy> out;
  for (const auto& o : objects_)
    if (o.descriptor.drawn && o.kind != VectorKernel::kKindGroupInstance) out.push_back(o);
  return out;
}

std::vector<ObjectCopy> LoadedDocument::OfKind(std::int32_t kind) const {
  std::vector<ObjectCopy> out;
  for (const auto& o : objects_)
    if (o.kind == kind) out.push_back(o);
  return out;
}

namespace {

FilterOptions WithFlags(std::uint32_t flags) {
  FilterOptions o{};
  o.flags = flags;
  return o;
}

}  // namespace

// The static is built once and lives until the program ends, so the pointer may be kept and shared
// between loads.
const FilterOptions* FullDrawingOptions() {
  static const FilterOptions options = WithFlags(kOptionFullDrawing);
  return &options;
}

const FilterOptions* LenientFullDrawingOptions() {
  static const FilterOptions options = WithFlags(kOptionFullDrawing | kOptionLenient);
  return &options;
}

// Both arguments are pasted in unescaped, so they must already be valid markup; `size` may carry
// further root attributes such as viewBox or transform. The XML declaration has to stay at the
// very start of the text.
std::string SvgDocument(const std::string& body, const std::string& size) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         size + ">\n" + body + "\n</svg>\n";
}

}  // namespace svgtest
