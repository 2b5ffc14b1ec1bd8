#pragma once
// Loads an SVG text through the reader and the builder into a vector document and copies what
// the document holds into plain values (the kernel's records are packed, so their doubles are
// read into aligned copies before any comparison).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VectorKernel.h"
#include "svg/HostRecords.h"

namespace buildtest {

namespace vk = VectorKernel;

struct XY {
  double x;
  double y;
};

struct TextObject {
  std::u16string text;
  XY position;
  std::int32_t alignment;
  double height;
  std::int32_t escapement;
  std::int32_t weight;
  std::int32_t italic;
  std::int32_t underline;
  std::u16string face;
  std::uint32_t brushColour;
  std::int32_t penStyle;
};

struct RasterObject {
  XY first;
  XY second;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bitsPerPixel;
};

struct Object {
  vk::ObjectRef ref;
  std::int32_t kind;
  std::int32_t attributes;
  std::int32_t drawn;
  XY lower;  // GetObjectBounds
  XY upper;
  TextObject text;      // kind 14
  RasterObject raster;  // kind 15
};

// The document of one load; freed on destruction.
class Loaded {
 public:
  // Parses `svg` and builds it; `info` or `load` (at most one) carries the host's services.
  explicit Loaded(std::string_view svg, const InfoRecord* info = nullptr,
                  const LoadRecord* load = nullptr);
  ~Loaded();
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  std::int32_t result() const { return result_; }
  vk::Document* document() { return &document_; }
  // Every object in add order.
  const std::vector<Object>& objects() const { return objects_; }
  // The objects of one kind, in add order.
  std::vector<Object> OfKind(std::int32_t kind) const;
  // The texts of the drawn text objects, in add order.
  std::vector<std::u16string> Texts() const;

 private:
  vk::Document document_{};
  std::int32_t result_ = 0;
  std::vector<Object> objects_;
};

// A white image of width x height pixels with the document drawn into it so that document
// coordinates (x, y) of the SVG land on pixel (x, y): the document must hold a frame that
// spans exactly (0, 0) to (width, height) (see FramedSvg).
class Rendered {
 public:
  Rendered(vk::Document* document, std::int32_t width, std::int32_t height);
  // 0x00RRGGBB of pixel (x, y).
  std::uint32_t At(std::int32_t x, std::int32_t y) const;
  // Pixels in the box that are not white.
  std::int32_t Inked(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const;

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint32_t> pixels_;
};

// An svg document of the given size whose first element is a white rectangle covering it, so
// that rendering maps user units one to one onto pixels; `body` follows it.
std::string FramedSvg(std::int32_t width, std::int32_t height, std::string_view body);

// A plain svg document around `body`.
std::string Svg(std::string_view body);

}  // namespace buildtest
