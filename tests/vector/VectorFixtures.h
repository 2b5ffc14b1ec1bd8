#pragma once
// Small builders for vector kernel tests: a document that frees itself, descriptions with a
// plain pen and brush, and a white bitmap to draw into and probe.
#include <cstdint>
#include <string>
#include <vector>

#include "VectorKernel.h"
#include "VectorSupport.h"

namespace vktest {

namespace vk = VectorKernel;

using svgtest::Gradient;
using svgtest::Hollow;
using svgtest::kBlack;
using svgtest::kBlue;
using svgtest::kGreen;
using svgtest::kRed;
using svgtest::kWhite;
using svgtest::MakeBrush;
using svgtest::MakePen;
using svgtest::NoPen;
using svgtest::P;

// A copy of a double read from a packed record: the test macros take their arguments by
// reference, and a reference to an under-aligned double is undefined behaviour.
inline double D(double value) { return value; }

// A document initialised on construction and freed on destruction.
class Doc {
 public:
  Doc();
  ~Doc();
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  vk::Document* get() { return &record_; }
  // Adds a layer named "0" and makes it active.
  vk::LayerRef AddLayer();
  vk::GroupRef AddGroup();
  // Adds to the active layer; fails the test when the add fails.
  vk::ObjectRef Add(const void* description);
  vk::ObjectRef AddToGroup(const vk::GroupRef& group, const void* description);
  vk::ObjectRef AddInstance(const vk::GroupRef& group);
  std::int32_t Kind(const vk::ObjectRef& ref);
  void Bounds(const vk::ObjectRef& ref, vk::Point& lower, vk::Point& upper);

 private:
  vk::Document record_{};
};

vk::LineDesc Line(vk::Point a, vk::Point b, vk::Pen pen = MakePen());
vk::RectDesc Rect(vk::Point a, vk::Point b, vk::Brush brush = MakeBrush(), vk::Pen pen = NoPen());
vk::EllipseDesc Ellipse(vk::Point c, double rx, double ry, vk::Brush brush = MakeBrush(),
                        vk::Pen pen = NoPen());
vk::CircleDesc Circle(vk::Point c, double r, vk::Brush brush = MakeBrush(), vk::Pen pen = NoPen());
vk::ArcDesc Arc(std::int32_t kind, vk::Point c, double rx, double ry, double start, double sweep);
vk::ChordDesc Chord(std::int32_t kind, vk::Point c, double rx, double ry, double start,
                    double sweep);
// Point-list kinds (4, 5, 6, 18, 19) keep a pointer to `points`, which must outlive the add.
vk::PolylineDesc Polyline(std::int32_t kind, std::vector<vk::Point>& points,
                          vk::Pen pen = MakePen());
vk::PolygonDesc Polygon(std::vector<vk::Point>& points, vk::Brush brush = MakeBrush(),
                        std::int32_t fillMode = vk::kFillWinding, vk::Pen pen = NoPen());
vk::PathDesc Path(std::vector<vk::Point>& points, std::vector<std::uint8_t>& types,
                  vk::Brush brush = MakeBrush(), vk::Pen pen = NoPen());
// A closed rectangle path (types 6, 2, 2, 3).
struct RectPath {
  std::vector<vk::Point> points;
  std::vector<std::uint8_t> types;
  vk::PathDesc desc;
};
void MakeRectPath(RectPath& out, vk::Point a, vk::Point b, std::int32_t attributes = 0);
vk::TextDesc Text(const std::u16string& text, vk::Point position, double height,
                  std::int32_t alignment = 0, const char16_t* face = u"Arial");
vk::GroupInstanceDesc Instance(const vk::GroupRef& group);

// An extension with no pen (of width `penWidth`) and an opaque solid brush of `colour`.
vk::ObjectExtension FilledExtension(std::uint32_t colour, double penWidth = 0);
// Sets the page (0, 0)-(w, h), which maps document (x, y) to page (x, h - y): document y up,
// page y down.
void SetPage(Doc& doc, double w, double h);

// A white 32-bit-per-pixel image drawn through RenderToDC, probed by pixel.
class Canvas {
 public:
  Canvas(std::int32_t width, std::int32_t height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // Sets the viewport to the whole canvas and draws (until `deadline` when one is given).
  std::int32_t Draw(Doc& doc, const ImagingKernel::Deadline* deadline = nullptr);
  std::vector<std::uint32_t> Pixels() const;
  std::uint32_t At(std::int32_t x, std::int32_t y) const;  // 0x00RRGGBB
  bool IsWhite(std::int32_t x, std::int32_t y) const { return At(x, y) == 0xFFFFFF; }
  // Distance of the pixel from a colour given as 0x00BBGGRR, summed over the channels.
  int DistanceTo(std::int32_t x, std::int32_t y, std::uint32_t bgr) const;
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  ImagingKernel::BitmapRecord bitmap_{};
  ImagingKernel::DeviceContext dc_ = nullptr;
};

// Pictures for the banded drawing: a document drawn onto kBandPictureSide x kBandPictureSide
// pixels (RGB, the top byte cleared), in bands on `threads` threads, or through one context that
// sees every row (nothing culled, each filter run where it stands); and the first pixel ("x, y")
// where two such pictures differ, empty when they are the same.
inline constexpr int kBandPictureSide = 256;
std::vector<std::uint32_t> DrawnInBands(Doc& doc, std::int32_t threads);
std::vector<std::uint32_t> DrawnWhole(Doc& doc);
std::string FirstDifference(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b);

}  // namespace vktest
