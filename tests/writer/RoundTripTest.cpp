// A file read, saved and read again gives the same drawing; saved files are well-formed,
// namespace-correct XML in the encoding they declare.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "WholeLoad.h"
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

// A drawn object as the comparison sees it, its points moved by (-dx, -dy). Rectangles and rasters
// give their corners in a fixed order, since a save may write them the other way round.
Shown ShownOf(const svgtest::ObjectCopy& o, double dx, double dy) {
  Shown s;
  s.kind = o.kind;
  auto add = [&](const Point& p) {
    s.coordinates.push_back(p.x - dx);
    s.coordinates.push_back(p.y - dy);
  };
  auto addCorners = [&] {
    add(P(std::fmin(o.first.x, o.second.x), std::fmin(o.first.y, o.second.y)));
    add(P(std::fmax(o.first.x, o.second.x), std::fmax(o.first.y, o.second.y)));
  };
  switch (o.kind) {
    case VectorKernel::kKindRectangle:
    case VectorKernel::kKindRaster:
      addCorners();
      break;
    case VectorKernel::kKindEllipse:
      add(o.centre);
      s.coordinates.push_back(o.rx);
      s.coordinates.push_back(o.ry);
      break;
    case VectorKernel::kKindCircle:
      add(o.centre);
      s.coordinates.push_back(o.radius);
      break;
    case VectorKernel::kKindText:
      add(o.position);
      break;
    default:  // line ends, polyline, polygon and path points
      for (const Point& p : o.points) add(p);
      break;
  }
  if (o.kind == VectorKernel::kKindPolygon) s.coordinates.push_back(o.fillMode);
  if (o.kind == VectorKernel::kKindPath)
    s.coordinates.insert(s.coordinates.end(), o.types.begin(), o.types.end());
  using namespace VectorKernel;
  const auto among = [&](std::initializer_list<std::int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), o.kind) != kinds.end();
  };
  const bool outlined = among({kKindLine, kKindRectangle, kKindPolyline, kKindPolygon, kKindEllipse,
                               kKindCircle, kKindPath});
  const bool filled =
      among({kKindRectangle, kKindPolygon, kKindEllipse, kKindCircle, kKindPath, kKindText});
  if (outlined) {
    s.penColour = o.pen.colour;
    s.penStyle = o.pen.style;
    s.penWidth = o.pen.width;
  }
  if (filled) {
    s.brushStyle = o.brush.style;
    s.brushColour = o.brush.colour;
  }
  s.text = o.text;
  s.height = o.height;
  s.face = o.face;
  s.rasterWidth = o.rasterWidth;
  s.rasterHeight = o.rasterHeight;
  s.rasterBits = o.rasterBits;
  s.rasterPixels = o.rasterPixels;
  return s;
}

std::vector<Shown> Drawn(VectorKernel::Document* document, double dx, double dy) {
  std::int32_t result = 0;
  std::vector<Shown> shown;
  for (const auto& o : svgtest::CopyObjects(document, &result))
    if (o.descriptor.drawn) shown.push_back(ShownOf(o, dx, dy));
  EXPECT_EQ(result, SUCCESS);
  return shown;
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
  text.pen = NoPen();
  text.brush = MakeBrush();
  text.fontSize = VectorKernel::kFontRecordSize;
  std::memcpy(text.font.faceName, u"A\"B&<C>\u0416", sizeof u"A\"B&<C>\u0416");
  doc.Add(VectorKernel::kKindText, text);
  ImagingKernel::BitmapRecord bitmap{};
  imagefixtures::FillBitmap(&bitmap, 3, 3, 24);
  doc.AddRaster(P(0, 3), P(3, 0), bitmap);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));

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
