// A file read, saved and read again gives the same drawing; saved files are well-formed,
// namespace-correct XML in the encoding they declare.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "WriterFixtures.h"
#include "svg/EntryPoints.h"

namespace {
using namespace writertest;
namespace fs = std::filesystem;

std::int32_t LoadInto(const fs::path& file, VectorKernel::Document* document) {
  std::u16string name = svgtest::WidePath(file);
  LoadRecord load{};
  load.fileName = name.c_str();
  load.loadMode = 1;
  load.targetDocument = document;
  load.loadImageFromMemory = HostServices::LoadImageFromMemory;
  return fltLoad(&load);
}

std::int32_t SaveFile(VectorKernel::Document* document, const fs::path& file) {
  std::u16string name = svgtest::WidePath(file);
  SaveRecord save = HostSaveRecord(document);
  save.fileName = name.c_str();
  return fltSave(&save);
}

// What a drawn object shows, with its points moved by (dx, dy).
struct Shown {
  std::int32_t kind = 0;
  std::vector<double> coordinates;
  std::uint32_t penColour = 0;
  std::int32_t penStyle = 0;
  std::int32_t penWidth = 0;
  std::int32_t brushStyle = -1;
  std::uint32_t brushColour = 0;
  std::u16string text;
  double height = 0;
  std::u16string face;
  std::int32_t rasterWidth = 0, rasterHeight = 0, rasterBits = 0;
  std::uint64_t rasterPixels = 0;  // a hash of the pixel rows
};

std::uint64_t HashPixels(const ImagingKernel::BitmapRecord& bitmap) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.bytesPerLine));
  std::uint64_t hash = 1469598103934665603ull;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    ImagingKernel::GetBitmapRow(&bitmap, row.data(), y, bitmap.bytesPerLine);
    for (std::uint8_t byte : row) hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

struct Collector {
  double dx = 0, dy = 0;
  std::vector<Shown> shown;
};

void AddPoints(Shown* s, const Point* points, std::int32_t count, const Collector& c) {
  for (std::int32_t i = 0; i < count; ++i) {
    s->coordinates.push_back(points[i].x - c.dx);
    s->coordinates.push_back(points[i].y - c.dy);
  }
}

void TakePen(Shown* s, const VectorKernel::Pen& pen) {
  s->penColour = pen.colour;
  s->penStyle = pen.style;
  s->penWidth = pen.width;
}

void TakeBrush(Shown* s, const VectorKernel::Brush& brush) {
  s->brushStyle = brush.style;
  s->brushColour = brush.colour;
}

std::int32_t Collect(VectorKernel::Document* document, const VectorKernel::EnumDescriptor* object,
                     void* user) {
  auto* c = static_cast<Collector*>(user);
  if (!object->drawn) return 1;
  VectorKernel::AnyObjectData data{};
  if (VectorKernel::GetObjectData(document, &object->object, object->kind, &data) != SUCCESS)
    return 1;
  Shown s;
  s.kind = data.header.kind;
  switch (s.kind) {
    case VectorKernel::kKindLine:
      AddPoints(&s, &data.line.first, 1, *c);
      AddPoints(&s, &data.line.second, 1, *c);
      TakePen(&s, data.line.pen);
      break;
    case VectorKernel::kKindRectangle: {
      const Point& a = data.rect.first;
      const Point& b = data.rect.second;
      Point corners[2] = {P(std::fmin(a.x, b.x), std::fmin(a.y, b.y)),
                          P(std::fmax(a.x, b.x), std::fmax(a.y, b.y))};
      AddPoints(&s, corners, 2, *c);
      TakePen(&s, data.rect.pen);
      TakeBrush(&s, data.rect.brush);
      break;
    }
    case VectorKernel::kKindPolyline:
      AddPoints(&s, data.polyline.points, data.polyline.count, *c);
      TakePen(&s, data.polyline.pen);
      break;
    case VectorKernel::kKindPolygon:
      AddPoints(&s, data.polygon.points, data.polygon.count, *c);
      TakePen(&s, data.polygon.pen);
      TakeBrush(&s, data.polygon.brush);
      s.coordinates.push_back(data.polygon.fillMode);
      break;
    case VectorKernel::kKindEllipse:
      AddPoints(&s, &data.ellipse.centre, 1, *c);
      s.coordinates.push_back(double{data.ellipse.rx});  // copied: the field is packed
      s.coordinates.push_back(double{data.ellipse.ry});
      TakePen(&s, data.ellipse.pen);
      TakeBrush(&s, data.ellipse.brush);
      break;
    case VectorKernel::kKindCircle:
      AddPoints(&s, &data.circle.centre, 1, *c);
      s.coordinates.push_back(double{data.circle.radius});
      TakePen(&s, data.circle.pen);
      TakeBrush(&s, data.circle.brush);
      break;
    case VectorKernel::kKindPath:
      AddPoints(&s, data.path.points, data.path.count, *c);
      for (std::int32_t i = 0; i < data.path.count; ++i)
        s.coordinates.push_back(data.path.types[i]);
      TakePen(&s, data.path.pen);
      TakeBrush(&s, data.path.brush);
      break;
    case VectorKernel::kKindText:
      AddPoints(&s, &data.text.position, 1, *c);
      s.text = data.text.text;
      s.height = data.text.height;
      s.face = data.text.font.faceName;
      TakeBrush(&s, data.text.brush);
      break;
    case VectorKernel::kKindRaster: {
      // The saved image stands in defs at (0, 0); the nested svg around its use places it.
      const Point& a = data.raster.first;
      const Point& b = data.raster.second;
      Point corners[2] = {P(std::fmin(a.x, b.x), std::fmin(a.y, b.y)),
                          P(std::fmax(a.x, b.x), std::fmax(a.y, b.y))};
      AddPoints(&s, corners, 2, *c);
      s.rasterWidth = data.raster.bitmap.width;
      s.rasterHeight = data.raster.bitmap.height;
      s.rasterBits = data.raster.bitmap.bitsPerPixel;
      s.rasterPixels = HashPixels(data.raster.bitmap);
      break;
    }
    default:
      break;
  }
  VectorKernel::FreeObjectData(data.header.kind, &data);
  c->shown.push_back(s);
  return 1;
}

std::vector<Shown> Drawn(VectorKernel::Document* document, double dx, double dy) {
  Collector c;
  c.dx = dx;
  c.dy = dy;
  EXPECT_EQ(VectorKernel::EnumObjects(document, Collect, &c, 0), SUCCESS);
  return c.shown;
}

TEST(RoundTrip, ReadSaveReadGivesTheSameDrawing) {
  svgtest::TempDir dir;
  TestDocument first;
  ASSERT_EQ(LoadInto("roundtrip.svg", first.get()), SUCCESS);
  auto saved = dir.path() / "saved.svg";
  ASSERT_EQ(SaveFile(first.get(), saved), SUCCESS);
  TestDocument second;
  ASSERT_EQ(LoadInto(saved, second.get()), SUCCESS);

  // The save puts the top of the drawing at y 0 (and its left edge at 0 when it reaches left of
  // 0); the drawing is smaller than the scale limit, so nothing else moves.
  Point lower{}, upper{};
  ASSERT_EQ(VectorKernel::GetDocumentBounds(first.get(), &lower, &upper), SUCCESS);
  std::vector<Shown> before = Drawn(first.get(), std::fmin(lower.x, 0), upper.y);
  std::vector<Shown> after = Drawn(second.get(), 0, 0);
  ASSERT_GE(before.size(), 9u);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "object " << i << " kind " << before[i].kind);
    const Shown& a = before[i];
    const Shown& b = after[i];
    EXPECT_EQ(b.kind, a.kind);
    ASSERT_EQ(b.coordinates.size(), a.coordinates.size());
    for (std::size_t k = 0; k < a.coordinates.size(); ++k)
      EXPECT_NEAR(b.coordinates[k], a.coordinates[k],
                  1e-3 * std::fmax(1, std::fabs(a.coordinates[k])));
    EXPECT_EQ(b.penColour, a.penColour);
    EXPECT_EQ(b.penStyle, a.penStyle);
    EXPECT_EQ(b.penWidth, a.penWidth);
    EXPECT_EQ(b.brushStyle, a.brushStyle);
    EXPECT_EQ(b.brushColour, a.brushColour);
    EXPECT_TRUE(b.text == a.text);
    EXPECT_EQ(b.height, a.height);
    EXPECT_TRUE(b.face == a.face);
    EXPECT_EQ(b.rasterWidth, a.rasterWidth);
    EXPECT_EQ(b.rasterHeight, a.rasterHeight);
    EXPECT_EQ(b.rasterBits, a.rasterBits);
    EXPECT_EQ(b.rasterPixels, a.rasterPixels);
  }
}

// --- Well-formed, namespace-correct XML ---

struct XmlDocument {
  xmlDocPtr doc = nullptr;
  ~XmlDocument() { xmlFreeDoc(doc); }
};

void NoXmlMessages(void*, const char*, ...) {}

// Parses strictly: any well-formedness or namespace error makes the parse fail.
bool ParseStrictly(const std::string& text, XmlDocument* out, std::string* error) {
  xmlSetGenericErrorFunc(nullptr, NoXmlMessages);
  out->doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "saved.svg", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlErrorPtr last = xmlGetLastError();
  if (last && last->level >= XML_ERR_ERROR) {
    *error = last->message ? last->message : "error";
    xmlResetLastError();
    return false;
  }
  return out->doc != nullptr;
}

// Every attribute named href must be bound to the XLink namespace, every element to SVG.
void CheckNamespaces(xmlNodePtr node, int* hrefs) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    ASSERT_NE(node->ns, nullptr) << node->name;
    EXPECT_STREQ(reinterpret_cast<const char*>(node->ns->href), "http://www.w3.org/2000/svg");
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      if (std::strcmp(reinterpret_cast<const char*>(a->name), "href") != 0) continue;
      ++*hrefs;
      ASSERT_NE(a->ns, nullptr);
      EXPECT_STREQ(reinterpret_cast<const char*>(a->ns->href), "http://www.w3.org/1999/xlink");
    }
    CheckNamespaces(node->children, hrefs);
  }
}

std::string TextOf(xmlNodePtr node, const char* element) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE &&
        std::strcmp(reinterpret_cast<const char*>(node->name), element) == 0) {
      xmlChar* content = xmlNodeGetContent(node);
      std::string text = reinterpret_cast<const char*>(content);
      xmlFree(content);
      return text;
    }
    std::string inner = TextOf(node->children, element);
    if (!inner.empty()) return inner;
  }
  return {};
}

TEST(SavedXml, IsWellFormedWithBoundNamespacesWhateverTheTextHolds) {
  svgtest::TempDir dir;
  ScopedTmpDir tmp(dir.path() / "tmp");
  TestDocument doc;
  VectorKernel::TextDesc text{};
  // Markup, a character beyond ISO-8859-1, one beyond the BMP, a control character and a
  // stray surrogate: none may break the file.
  std::u16string words = u"<a href=\"x\">&amp; \u20AC \U0001F600 \u0001 ";
  words.push_back(static_cast<char16_t>(0xDC00));
  text.position = P(10, 40);
  text.text = words.data();
  text.height = 12;
  text.pen = MakePen(VectorKernel::kPenNone);
  text.brush = MakeBrush();
  text.fontSize = VectorKernel::kFontRecordSize;
  std::memcpy(text.font.faceName, u"A\"B&<C>\u0416", sizeof u"A\"B&<C>\u0416");
  doc.Add(VectorKernel::kKindText, text);
  ImagingKernel::BitmapRecord bitmap{};
  imagefixtures::FillBitmap(&bitmap, 3, 3, 24);
  doc.AddRaster(P(0, 3), P(3, 0), bitmap);
  ImagingKernel::FreeBitmap(&bitmap);

  for (std::int32_t format : {svg::kFormatEmbeddedImages, 0}) {
    SCOPED_TRACE(format);
    // A folder name with markup characters reaches the image reference and the desc text.
    fs::path folder = dir.path() / (format ? "embed&<x>" : "files&<x>");
    fs::create_directory(folder);
    std::u16string name = svgtest::WidePath(folder / "drawing.svg");
    SaveRecord save = HostSaveRecord(doc.get());
    ASSERT_EQ(svg::SaveSvgFile(doc.get(), name.c_str(), format, &save), SUCCESS);
    std::string file = svgtest::ReadWholeFile(folder / "drawing.svg");
    XmlDocument xml;
    std::string error;
    ASSERT_TRUE(ParseStrictly(file, &xml, &error)) << error;
    int hrefs = 0;
    CheckNamespaces(xmlDocGetRootElement(xml.doc), &hrefs);
    EXPECT_GE(hrefs, 1);
    // The text reads back with every character that XML can hold (as UTF-8 from libxml2).
    EXPECT_EQ(TextOf(xmlDocGetRootElement(xml.doc), "text"),
              "<a href=\"x\">&amp; \xE2\x82\xAC \xF0\x9F\x98\x80  \xEF\xBF\xBD");
    if (format == 0) {
      EXPECT_NE(TextOf(xmlDocGetRootElement(xml.doc), "desc").find("svg"), std::string::npos);
    }
  }
}

}  // namespace
