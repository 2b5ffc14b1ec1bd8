/*
 * Builds documents, object descriptors and canvases for the vector tests, and turns what is drawn
 * into plain pixel arrays that tests can compare. A test fills a descriptor with one of the
 * builder functions, hands it to a Doc, then renders that Doc through a Canvas or through one of
 * the whole-picture functions. Builders that take a vector or a string store only a pointer to the
 * caller's data, so that data must stay alive and unmoved while the descriptor is in use. Failing
 * kernel calls are mostly reported as test expectations here, so callers seldom check for them.
 */
#include "VectorFixtures.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VectorCairo.h"
#include "WinApi.h"

namespace vktest {

// EXPECT rather than ASSERT, because ASSERT returns from the enclosing function and does not
// compile in a constructor or in a function that returns a value.
Doc::Doc() { EXPECT_EQ(vk::InitDocument(&record_), SUCCESS); }
Doc::~Doc() { IgnoreCleanupResult(vk::FreeDocument(&record_)); }

// The new layer also becomes the active one, so a test that wants an earlier layer active must
// select it again.
vk::LayerRef Doc::AddLayer() {
  vk::LayerDesc layer{};
  layer.size = vk::kLayerDescSize;
  layer.name[0] = u'0';
  layer.visible = 1;
  vk::LayerRef ref{};
  EXPECT_EQ(vk::AddLayer(&record_, &layer, &ref, 4), SUCCESS);
  EXPECT_EQ(vk::SetActiveLayer(&record_, &ref), SUCCESS);
  return ref;
}

vk::GroupRef Doc::AddGroup() {
  vk::GroupDesc group{};
  group.size = vk::kGroupDescSize;
  // sizeof of the literal counts bytes and includes the terminator: 9 units of 2 bytes, 18 in all.
  std::memcpy(group.name, u"My Group", sizeof(u"My Group"));
  vk::GroupRef ref{};
  EXPECT_EQ(vk::AddGroup(&record_, &group, &ref, 4), SUCCESS);
  return ref;
}

// The kind is read through the pointer, so the description must begin with an ObjectHeader whose
// kind is already set, as the builders below leave it.
vk::ObjectRef Doc::Add(const void* description) {
  auto* header = static_cast<const vk::ObjectHeader*>(description);
  vk::ObjectRef ref{};
  EXPECT_EQ(vk::AddObject(&record_, nullptr, header->kind, description, &ref), SUCCESS);
  return ref;
}

vk::ObjectRef Doc::AddToGroup(const vk::GroupRef& group, const void* description) {
  auto* header = static_cast<const vk::ObjectHeader*>(description);
  vk::ObjectRef ref{};
  EXPECT_EQ(vk::AddObjectToGroup(&record_, &group, header->kind, description, &ref), SUCCESS);
  return ref;
}

vk::ObjectRef Doc::AddInstance(const vk::GroupRef& group) {
  vk::GroupInstanceDesc instance = Instance(group);
  return Add(&instance);
}

std::int32_t Doc::Kind(const vk::ObjectRef& ref) {
  vk::ObjectInfo info{};
  EXPECT_EQ(vk::GetObjectInfo(&record_, &ref, &info), SUCCESS);
  return info.kind;
}

void Doc::Bounds(const vk::ObjectRef& ref, vk::Point& lower, vk::Point& upper) {
  EXPECT_EQ(vk::GetObjectBounds(&record_, &ref, &lower, &upper, 0), SUCCESS);
}

using svgtest::Described;

vk::LineDesc Line(vk::Point a, vk::Point b, vk::Pen pen) {
  auto d = Described<vk::LineDesc>(vk::kKindLine);
  d.first = a;
  d.second = b;
  d.pen = pen;
  return d;
}

vk::RectDesc Rect(vk::Point a, vk::Point b, vk::Brush brush, vk::Pen pen) {
  auto d = Described<vk::RectDesc>(vk::kKindRectangle);
  d.first = a;
  d.second = b;
  d.pen = pen;
  d.brush = brush;
  return d;
}

vk::EllipseDesc Ellipse(vk::Point c, double rx, double ry, vk::Brush brush, vk::Pen pen) {
  auto d = Described<vk::EllipseDesc>(vk::kKindEllipse);
  d.centre = c;
  d.rx = rx;
  d.ry = ry;
  d.pen = pen;
  d.brush = brush;
  return d;
}

vk::CircleDesc Circle(vk::Point c, double r, vk::Brush brush, vk::Pen pen) {
  auto d = Described<vk::CircleDesc>(vk::kKindCircle);
  d.centre = c;
  d.radius = r;
  d.pen = pen;
  d.brush = brush;
  return d;
}

vk::ArcDesc Arc(std::int32_t kind, vk::Point c, double rx, double ry, double start, double sweep) {
  auto d = Described<vk::ArcDesc>(kind);
  d.centre = c;
  d.pen = MakePen();
  d.rx = rx;
  d.ry = ry;
  d.startAngle = start;
  d.sweep = sweep;
  return d;
}

vk::ChordDesc Chord(std::int32_t kind, vk::Point c, double rx, double ry, double start,
                    double sweep) {
  auto d = Described<vk::ChordDesc>(kind);
  d.centre = c;
  d.pen = MakePen();
  d.brush = MakeBrush(kRed);
  d.rx = rx;
  d.ry = ry;
  d.startAngle = start;
  d.sweep = sweep;
  return d;
}

// The vector is taken by non-const reference, which keeps temporaries out; growing it after this
// call may move the points and leave the descriptor dangling.
vk::PolylineDesc Polyline(std::int32_t kind, std::vector<vk::Point>& points, vk::Pen pen) {
  auto d = Described<vk::PolylineDesc>(kind);
  d.points = points.data();
  d.count = static_cast<std::int32_t>(points.size());
  d.pen = pen;
  return d;
}

vk::PolygonDesc Polygon(std::vector<vk::Point>& points, vk::Brush brush, std::int32_t fillMode,
                        vk::Pen pen) {
  auto d = Described<vk::PolygonDesc>(vk::kKindPolygon);
  d.points = points.data();
  d.count = static_cast<std::int32_t>(points.size());
  d.pen = pen;
  d.brush = brush;
  d.fillMode = fillMode;
  return d;
}

// The count comes from the points alone, so types must hold at least as many entries.
vk::PathDesc Path(std::vector<vk::Point>& points, std::vector<std::uint8_t>& types, vk::Brush brush,
                  vk::Pen pen) {
  auto d = Described<vk::PathDesc>(vk::kKindPath);
  d.points = points.data();
  d.count = static_cast<std::int32_t>(points.size());
  d.types = types.data();
  d.pen = pen;
  d.brush = brush;
  return d;
}

// The descriptor points into the vectors of the same RectPath, so a copied RectPath still refers
// to the original's storage. Corners run a, along x, b, back along x: (0,0) and (10,5) give (0,0),
// (10,0), (10,5), (0,5), and the last point carries the close flag.
void MakeRectPath(RectPath& out, vk::Point a, vk::Point b, std::int32_t attributes) {
  out.points = {a, P(b.x, a.y), b, P(a.x, b.y)};
  out.types = {vk::kPointMove, vk::kPointLine, vk::kPointLine, vk::kPointLine | vk::kPointClose};
  out.desc =
      Path(out.points, out.types, attributes & vk::kAttrClipPath ? Hollow() : MakeBrush(), NoPen());
  // Set after the assignment above, which replaces the whole descriptor, header included.
  out.desc.header.attributes = attributes;
}

vk::TextDesc Text(const std::u16string& text, vk::Point position, double height,
                  std::int32_t alignment, const char16_t* face) {
  auto d = Described<vk::TextDesc>(vk::kKindText);
  d.position = position;
  d.text = const_cast<char16_t*>(text.c_str());
  d.alignment = alignment;
  d.height = height;
  d.pen = NoPen();
  d.brush = MakeBrush(kBlack);
  d.fontSize = vk::kFontRecordSize;
  d.font.charSet = 1;
  // Stops one short of the array size to keep room for a terminator; a longer face name is cut
  // silently.
  for (int i = 0; face[i] != 0 && i < vk::kFaceNameChars - 1; ++i) d.font.faceName[i] = face[i];
  return d;
}

vk::GroupInstanceDesc Instance(const vk::GroupRef& group) {
  vk::GroupInstanceDesc d;
  std::memset(&d, 0, sizeof(d));
  d.scaleX = d.scaleY = d.scaleZ = 1.0;
  EXPECT_EQ(vk::InitObjectData(&d), SUCCESS);
  // Size and kind are written after InitObjectData, so these values stand whatever that call puts
  // in the header.
  d.header.size = vk::kGroupInstanceDescSize;
  d.header.kind = vk::kKindGroupInstance;
  d.group = group;
  d.flags = vk::kInstanceFlags;
  return d;
}

vk::ObjectExtension FilledExtension(std::uint32_t colour, double penWidth) {
  vk::ObjectExtension e{};
  e.size = vk::kObjectExtensionSize;
  e.flags = vk::kExtensionPen | vk::kExtensionBrush;
  e.opacity = 1;
  e.pen.style = vk::kPenNone;
  e.pen.width = penWidth;
  e.pen.alpha = 1;
  e.pen.miterLimit = 4;
  e.brush.style = vk::kBrushSolid;
  e.brush.colour = colour;
  e.brush.alpha = 1;
  return e;
}

void SetPage(Doc& doc, double w, double h) {
  vk::PageRecord page{};
  page.size = vk::kPageRecordSize;
  page.width = w;
  page.height = h;
  // Flips y, since pages run upwards and pixels downwards: with h = 100, the point (10, 20) lands
  // at (10, 80).
  const double m[6] = {1, 0, 0, -1, 0, h};
  std::copy(m, m + 6, page.matrix);
  ASSERT_EQ(vk::SetDocumentPage(doc.get(), &page), SUCCESS);
}

Canvas::Canvas(std::int32_t width, std::int32_t height) : width_(width), height_(height) {
  EXPECT_EQ(
      ImagingKernel::InitBitmap(&bitmap_, ImagingKernel::kBitmapRecordSize, width, height, 24),
      SUCCESS);
  EXPECT_EQ(ImagingKernel::AllocateBitmap(&bitmap_, 1), SUCCESS);
  dc_ = ImagingKernel::CreateBitmapDC(&bitmap_);
  EXPECT_NE(dc_, nullptr);
  EXPECT_EQ(ImagingKernel::FillBitmap(&bitmap_, 0xFFFFFF), SUCCESS);
}

Canvas::~Canvas() {
  // The device context was created on the bitmap, so it goes first.
  ImagingKernel::DeleteBitmapDC(dc_);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap_));
}

// Viewport, view and pan are set afresh on each call, so drawing one document on canvases of
// different sizes does not carry over the earlier view. The render status is returned unchecked,
// which lets a test expect a failure or a passed deadline.
std::int32_t Canvas::Draw(Doc& doc, const ImagingKernel::Deadline* deadline) {
  SetRect(&doc.get()->viewport, 0, 0, width_, height_);
  EXPECT_EQ(vk::ResetView(doc.get(), 0), SUCCESS);
  vk::Point pan{};
  EXPECT_EQ(vk::SetPan(doc.get(), &pan), SUCCESS);
  return deadline ? vk::RenderToDCUntil(dc_, doc.get(), 1, deadline)
                  : vk::RenderToDC(dc_, doc.get(), 1);
}

// Copies row by row to drop padding: stride is in bytes and a pixel takes 4, so a stride of 256
// steps 64 pixels even when the width is 60. The top byte is kept as it is, unlike in At.
std::vector<std::uint32_t> Canvas::Pixels() const {
  ImagingKernel::PixelView view{};
  if (!ImagingKernel::GetDCPixels(dc_, &view)) return {};
  std::vector<std::uint32_t> pixels;
  for (std::int32_t y = 0; y < view.height; ++y)
    pixels.insert(pixels.end(), view.pixels + y * (view.stride / 4),
                  view.pixels + y * (view.stride / 4) + view.width);
  return pixels;
}

std::uint32_t Canvas::At(std::int32_t x, std::int32_t y) const {
  ImagingKernel::PixelView view{};
  if (!ImagingKernel::GetDCPixels(dc_, &view) || x < 0 || y < 0 || x >= view.width ||
      y >= view.height) {
    // The 0 returned here also reads as black, so the recorded failure is what tells a bad probe
    // from a black pixel.
    ADD_FAILURE() << "probe outside the canvas: " << x << ", " << y;
    return 0;
  }
  return view.pixels[y * (view.stride / 4) + x] & 0xFFFFFF;
}

// Sums the channel differences, from 0 to 765. The expected colour has red in its low byte while
// the pixel has it in bits 16 to 23, so 0x0000FF means red, and against a white pixel gives 0 +
// 255 + 255 = 510.
int Canvas::DistanceTo(std::int32_t x, std::int32_t y, std::uint32_t bgr) const {
  std::uint32_t rgb = At(x, y);
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return std::abs(r - int(bgr & 0xFF)) + std::abs(g - int((bgr >> 8) & 0xFF)) +
         std::abs(b - int((bgr >> 16) & 0xFF));
}

std::vector<std::uint32_t> DrawnInBands(Doc& doc, std::int32_t threads) {
  constexpr int side = kBandPictureSide;
  std::vector<std::uint32_t> pixels(side * side, 0xFFFFFFFF);
  ImagingKernel::PixelView view{pixels.data(), side, side, side * 4, false};
  EXPECT_EQ(vk::RenderToPixelsOnThreads(&view, doc.get(), threads), SUCCESS) << threads;
  // The top byte carries no colour; clearing it here and in DrawnWhole lets the two results be
  // compared directly.
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

std::vector<std::uint32_t> DrawnWhole(Doc& doc) {
  constexpr int side = kBandPictureSide;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_t* cr = cairo_create(surface);
  // A new image surface starts as zeros, which is black in RGB24, so white is painted first to
  // match the background of DrawnInBands.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const vk::DrawTarget target{side, side, 0, nullptr};
  EXPECT_EQ(vk::DrawToCairo(cr, doc.get(), &target), SUCCESS);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(surface);
  std::vector<std::uint32_t> pixels(side * side);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      pixels[y * side + x] =
          reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  // The data pointer belongs to the surface, so the pixels are copied out before this.
  cairo_surface_destroy(surface);
  return pixels;
}

// Gives the first mismatch as "x, y", or an empty string when all pixels agree; index 2 * side + 5
// becomes "5, 2". Only the length of a is walked, so b must be at least as long.
std::string FirstDifference(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return std::to_string(i % kBandPictureSide) + ", " + std::to_string(i / kBandPictureSide);
  return {};
}

}  // namespace vktest
