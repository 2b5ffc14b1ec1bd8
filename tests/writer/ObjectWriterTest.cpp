// The object writers: every object kind through a save, and the pen, brush and font conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "WriterFixtures.h"

namespace {
using namespace writertest;
using VectorKernel::Pen;

// --- Every kind through a save ---

// Each document starts with a line from (0, 0) to (100, 100) that fixes the output frame for
// every case (y becomes 100 - y, no scaling), and a hidden copy of it that is not written.
struct KindCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and use
  // only letters, digits and underscores.
  const char* name;
  // Runs inside the test on an empty document and must add the frame first, because the test
  // strips the frame line from the front of the output.
  std::function<void(TestDocument&)> build;
  std::string expected;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

void Frame100(TestDocument& doc) {
  doc.AddLine(P(0, 0), P(100, 100));
  doc.AddLine(P(0, 0), P(100, 100), MakePen(), VectorKernel::kAttrHidden);
}

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, AreWrittenAsTheirElement) {
  TestDocument doc;
  GetParam().build(doc);
  std::int32_t result = 0;
  std::string objects = ObjectText(SaveToText(doc.get(), &result));
  EXPECT_EQ(result, SUCCESS);
  const std::string frame =
      "\t<line x1=\"0\" y1=\"100\" x2=\"100\" y2=\"0\" stroke=\"#000000\" stroke-width=\"1\" "
      "/>\r\n";
  // Fatal on a mismatch: the next substr would throw if the text were shorter than the frame.
  ASSERT_EQ(objects.substr(0, frame.size()), frame);
  EXPECT_EQ(objects.substr(frame.size()), GetParam().expected);
}

// The attributes of a default MakePen() pen, with the space the writer puts after each attribute.
// It is text, unlike the colour svgtest::kBlack, which the Circle case therefore names in full.
const char* kBlack = "stroke=\"#000000\" stroke-width=\"1\" ";

// Works for descriptions that share the points, count and pen members. The kind is a separate
// argument because SplineDesc serves both the open and the closed spline. The list is copied to a
// vector since the elements of an initializer_list are const and the description wants a plain
// pointer; the vector lives only until the add has returned.
template <class Desc>
void AddWithPoints(TestDocument& doc, std::int32_t kind, std::initializer_list<Point> points,
                   const Pen& pen = MakePen()) {
  std::vector<Point> list(points);
  Desc desc{};
  desc.points = list.data();
  desc.count = static_cast<std::int32_t>(list.size());
  desc.pen = pen;
  doc.Add(kind, desc);
}

void AddPolygon(TestDocument& doc, std::int32_t fillMode) {
  Point points[] = {P(10, 10), P(90, 10), P(50, 80)};
  VectorKernel::PolygonDesc polygon{};
  polygon.points = points;
  polygon.count = 3;
  polygon.pen = MakePen();
  polygon.brush = MakeBrush(0x0000FF);
  polygon.fillMode = fillMode;
  doc.Add(VectorKernel::kKindPolygon, polygon);
}

// Points and types run in parallel, one type for each point, and `count` comes from the points
// alone, so both lists must have the same length. In the cases below 6 starts a figure, 2 draws a
// line, 4 belongs to a curve, and 3 and 5 do the same as 2 and 4 but also close the figure.
void AddPath(TestDocument& doc, std::initializer_list<Point> points,
             std::initializer_list<std::uint8_t> types, std::int32_t attributes = 0) {
  std::vector<Point> p(points);
  std::vector<std::uint8_t> t(types);
  VectorKernel::PathDesc path{};
  path.points = p.data();
  path.count = static_cast<std::int32_t>(p.size());
  path.types = t.data();
  path.pen = MakePen();
  path.brush = Hollow();
  doc.Add(VectorKernel::kKindPath, path, attributes);
}

void AddRect(TestDocument& doc, Point a, Point b) {
  VectorKernel::RectDesc rect{};
  rect.first = a;
  rect.second = b;
  rect.pen = MakePen(0x00FF00, 2);
  // Three different bytes make a swapped channel visible: 0x123456 becomes #563412.
  rect.brush = MakeBrush(0x123456);
  doc.Add(VectorKernel::kKindRectangle, rect);
}

// For the corners (10, 80) and (40, 40): x is the smaller 10, y is 100 - 80 = 20 from the larger
// document y, and the size is 30 by 40.
const std::string kRect =
    "\t<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"#563412\" stroke=\"#00FF00\" "
    "stroke-width=\"2\" />\r\n";

INSTANTIATE_TEST_SUITE_P(
    ObjectWriter, Kinds,
    ::testing::Values(
        KindCase{"Point",
                 [](TestDocument& d) {
                   Frame100(d);
                   // A point has no element of its own and is written as a circle of radius 0, at
                   // y = 100 - 40 = 60. No fill is expected, only the pen, whose 0xFF0000 is blue.
                   VectorKernel::PointDesc point{};
                   point.point = P(30, 40);
                   point.pen = MakePen(0xFF0000);
                   d.Add(VectorKernel::kKindPoint, point);
                 },
                 "\t<circle cx=\"30\" cy=\"60\" r=\"0\" stroke=\"#0000FF\" stroke-width=\"1\" "
                 "/>\r\n"},
        KindCase{"RectangleTopLeftFirst",
                 [](TestDocument& d) {
                   Frame100(d);
                   AddRect(d, P(10, 80), P(40, 40));
                 },
                 kRect},
        KindCase{"RectangleBottomRightFirst",
                 [](TestDocument& d) {
                   Frame100(d);
                   AddRect(d, P(40, 40), P(10, 80));
                 },
                 kRect},
        KindCase{"RectangleOtherDiagonal",
                 [](TestDocument& d) {
                   Frame100(d);
                   // Neither corner is the page's top left here, so x has to come from one point
                   // and y from the other.
                   AddRect(d, P(10, 40), P(40, 80));
                 },
                 kRect},
        KindCase{"Polyline",
                 [](TestDocument& d) {
                   Frame100(d);
                   AddWithPoints<VectorKernel::PolylineDesc>(d, VectorKernel::kKindPolyline,
                                                             {P(0, 0), P(10, 20), P(30, 5)});
                 },
                 std::string("\t<polyline points=\"0, 100, 10, 80, 30, 95\" fill=\"none\" ") +
                     kBlack + "/>\r\n"},
        KindCase{"Curve",
                 [](TestDocument& d) {
                   Frame100(d);
                   AddWithPoints<VectorKernel::CurveDesc>(
                       d, VectorKernel::kKindCurve, {P(0, 0), P(10, 50), P(40, 50), P(50, 0)});
                 },
                 std::string("\t<path d=\"M0,100 C10,50 40,50 50,100 \" fill=\"none\" ") + kBlack +
                     "/>\r\n"},
        KindCase{"CurveShortOfFourPoints",
                 [](TestDocument& d) {
                   Frame100(d);
                   // Three points cannot complete a cubic segment, so no element is written, yet
                   // the save succeeds; a polyline of one point makes it fail instead.
                   AddWithPoints<VectorKernel::CurveDesc>(d, VectorKernel::kKindCurve,
                                                          {P(0, 0), P(10, 50), P(40, 50)});
                 },
                 ""},
        KindCase{"PolygonAlternate",
                 [](TestDocument& d) {
                   Frame100(d);
                   AddPolygon(d, VectorKernel::kFillAlternate);
                 },
                 std::string("\t<polygon points=\"10, 90, 90, 90, 50, 20\" fill=\"#FF0000\" "
                             "fill-rule=\"evenodd\" ") +
                     kBlack + "/>\r\n"},
        KindCase{"PolygonWinding",
                 [](TestDocument& d) {
                   Frame100(d);
                   // Winding is SVG's default, nonzero, so no fill-rule is written; only the
                   // alternate case has one.
                   AddPolygon(d, VectorKernel::kFillWinding);
                 },
                 std::string("\t<polygon points=\"10, 90, 90, 90, 50, 20\" fill=\"#FF0000\" ") +
                     kBlack + "/>\r\n"},
        KindCase{"Ellipse",
                 [](TestDocument& d) {
                   Frame100(d);
                   VectorKernel::EllipseDesc e{};
                   e.centre = P(50, 60);
                   e.rx = 20;
                   e.ry = 10;
                   e.pen = MakePen();
                   e.brush = Hollow();
                   d.Add(VectorKernel::kKindEllipse, e);
                 },
                 std::string("\t<ellipse cx=\"50\" cy=\"40\" rx=\"20\" ry=\"10\" fill=\"none\" ") +
                     kBlack + "/>\r\n"},
        KindCase{"Circle",
                 [](TestDocument& d) {
                   Frame100(d);
                   VectorKernel::CircleDesc c{};
                   c.centre = P(50, 60);
                   c.radius = 7.5;
                   // The width of 3 must not appear: a pen of style none gives a stroke of none
                   // and nothing more.
                   c.pen = MakePen(svgtest::kBlack, 3, VectorKernel::kPenNone);
                   c.brush = MakeBrush(svgtest::kBlack, VectorKernel::kBrushHatched,
                                       VectorKernel::kHatchCross);
                   d.Add(VectorKernel::kKindCircle, c);
                 },
                 "\t<circle cx=\"50\" cy=\"40\" r=\"7.5\" fill=\"url(#brushCross)\" "
                 "stroke=\"none\" />\r\n"},
        KindCase{
            "PathMoveLineLineClose",
            [](TestDocument& d) {
              Frame100(d);
              // Type 3 draws its line and then closes: (20, 20) is not the start, so L20,80 is
              // written before the Z.
              AddPath(d, {P(10, 10), P(20, 10), P(20, 20)}, {6, 2, 3});
            },
            std::string("\t<path d=\"M10,90 L20,90 L20,80 Z\" fill=\"none\" ") + kBlack + "/>\r\n"},
        // The close draws the line back to the start: the line itself is not written again.
        KindCase{
            "PathClosingLineToTheStart",
            [](TestDocument& d) {
              Frame100(d);
              AddPath(d, {P(10, 10), P(20, 10), P(20, 20), P(10, 10)}, {6, 2, 2, 3});
            },
            std::string("\t<path d=\"M10,90 L20,90 L20,80 Z\" fill=\"none\" ") + kBlack + "/>\r\n"},
        KindCase{"PathCurveClosedAndPointWithoutCommand",
                 [](TestDocument& d) {
                   Frame100(d);
                   // The point of type 0 is passed over without a command. The two points of type
                   // 4 and the one of type 5 then make a single C, and the 5 adds the Z: (10, 0),
                   // (10, 10) and (0, 10) give 10,100 10,90 0,90.
                   AddPath(d, {P(0, 0), P(1, 1), P(10, 0), P(10, 10), P(0, 10)}, {6, 0, 4, 4, 5});
                 },
                 std::string("\t<path d=\"M0,100 C10,100 10,90 0,90 Z\" fill=\"none\" ") + kBlack +
                     "/>\r\n"},
        KindCase{"PathCurveCutShort",
                 [](TestDocument& d) {
                   Frame100(d);
                   // Two curve points are left without a third, so the C is dropped and the path
                   // ends after the line. With no Z the space after the last pair stays.
                   AddPath(d, {P(0, 0), P(5, 5), P(10, 0), P(10, 10)}, {6, 2, 4, 4});
                 },
                 std::string("\t<path d=\"M0,100 L5,95 \" fill=\"none\" ") + kBlack + "/>\r\n"},
        KindCase{
            "PathEvenOdd",
            [](TestDocument& d) {
              Frame100(d);
              // A path takes its fill rule from the object's attributes, where a polygon has a
              // fillMode in its description.
              AddPath(d, {P(10, 10), P(20, 10), P(20, 20)}, {6, 2, 3}, VectorKernel::kAttrEvenOdd);
            },
            std::string("\t<path d=\"M10,90 L20,90 L20,80 Z\" fill=\"none\" "
                        "fill-rule=\"evenodd\" ") +
                kBlack + "/>\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Kinds whose outline comes from the kernel's conversions: the path's shape is the kernel's, the
// element and its paint are the writer's.
struct ConvertedCase {
  const char* name;
  std::function<void(TestDocument&)> build;
  // Searched for anywhere in the element. It begins at the end of the path data, so a leading Z
  // before the quote also requires the figure to be closed.
  const char* paint;
};

void PrintTo(const ConvertedCase& c, std::ostream* os) { *os << c.name; }

class ConvertedKinds : public ::testing::TestWithParam<ConvertedCase> {};

// These documents have no frame line: the coordinates are not compared, only the start of the
// element, its paint and that there is just one.
TEST_P(ConvertedKinds, AreWrittenAsPaths) {
  TestDocument doc;
  GetParam().build(doc);
  std::int32_t result = 0;
  std::string objects = ObjectText(SaveToText(doc.get(), &result));
  EXPECT_EQ(result, SUCCESS);
  ASSERT_EQ(objects.rfind("\t<path d=\"M", 0), 0u) << objects;
  EXPECT_NE(objects.find(GetParam().paint), std::string::npos) << objects;
  EXPECT_EQ(objects.find("\r\n"), objects.size() - 2) << "one element: " << objects;
}

template <class Desc>
void AddArc(TestDocument& doc, std::int32_t kind) {
  Desc arc{};
  arc.centre = P(50, 50);
  arc.rx = 40;
  arc.ry = kind == VectorKernel::kKindCircularArc ? 40 : 20;
  arc.startAngle = 0;
  arc.sweep = 120;
  arc.pen = MakePen(0x0000FF);
  // Discarded at compile time for ArcDesc, so a description without a brush still compiles.
  if constexpr (std::is_same_v<Desc, VectorKernel::ChordDesc>) arc.brush = MakeBrush(0x00FF00);
  doc.Add(kind, arc);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectWriter, ConvertedKinds,
    ::testing::Values(
        ConvertedCase{"CircularArc",
                      [](TestDocument& d) {
                        AddArc<VectorKernel::ArcDesc>(d, VectorKernel::kKindCircularArc);
                      },
                      "\" fill=\"none\" stroke=\"#FF0000\" "},
        ConvertedCase{
            "Arc",
            [](TestDocument& d) { AddArc<VectorKernel::ArcDesc>(d, VectorKernel::kKindArc); },
            "\" fill=\"none\" stroke=\"#FF0000\" "},
        ConvertedCase{
            "Chord",
            [](TestDocument& d) { AddArc<VectorKernel::ChordDesc>(d, VectorKernel::kKindChord); },
            "Z\" fill=\"#00FF00\" stroke=\"#FF0000\" "},
        ConvertedCase{
            "Pie",
            [](TestDocument& d) { AddArc<VectorKernel::ChordDesc>(d, VectorKernel::kKindPie); },
            "Z\" fill=\"#00FF00\" stroke=\"#FF0000\" "},
        ConvertedCase{"OpenSpline",
                      [](TestDocument& d) {
                        AddWithPoints<VectorKernel::SplineDesc>(
                            d, VectorKernel::kKindOpenSpline,
                            {P(0, 0), P(30, 40), P(60, 0), P(90, 40)}, MakePen(0x0000FF));
                      },
                      "\" fill=\"none\" stroke=\"#FF0000\" "},
        ConvertedCase{"ClosedSpline",
                      [](TestDocument& d) {
                        // The same points as the open spline. The paint text matches with or
                        // without a Z before the quote, so closing is not checked here.
                        AddWithPoints<VectorKernel::SplineDesc>(
                            d, VectorKernel::kKindClosedSpline,
                            {P(0, 0), P(30, 40), P(60, 0), P(90, 40)}, MakePen(0x0000FF));
                      },
                      "\" fill=\"none\" stroke=\"#FF0000\" "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- What the document does not draw is not written ---

// A group whose one member is a line from (0, 0) to (30, 30); `memberRef` may be null.
void AddGroupOfOneLine(TestDocument& doc, VectorKernel::GroupRef* groupRef,
                       VectorKernel::ObjectRef* memberRef) {
  VectorKernel::GroupDesc group{};
  group.size = VectorKernel::kGroupDescSize;
  ASSERT_EQ(VectorKernel::AddGroup(doc.get(), &group, groupRef, 4), SUCCESS);
  VectorKernel::LineDesc member{};
  // Done before the header, end point and pen are set, so nothing it writes can undo them. `first`
  // is left as it is and stands for (0, 0).
  EXPECT_EQ(VectorKernel::InitObjectData(&member), SUCCESS);
  member.header.size = VectorKernel::kLineDescSize;
  member.header.kind = VectorKernel::kKindLine;
  member.second = P(30, 30);
  member.pen = MakePen();
  ASSERT_EQ(VectorKernel::AddObjectToGroup(doc.get(), groupRef, VectorKernel::kKindLine, &member,
                                           memberRef),
            SUCCESS);
}

// Only the red line may appear. Its y1 of 10 also shows that the frame comes from this line alone:
// the hidden line to 20 or the group member to 30 would have made it larger.
TEST(ObjectWriter, SkipsHiddenClipAndUninstancedGroupMembers) {
  TestDocument doc;
  doc.AddLine(P(0, 0), P(10, 10), MakePen(0x0000FF));
  doc.AddLine(P(0, 0), P(20, 20), MakePen(), VectorKernel::kAttrHidden);
  AddPath(doc, {P(0, 0), P(5, 0), P(5, 5)}, {6, 2, 3}, VectorKernel::kAttrClipPath);
  // End the clipping again, so the next objects are not clipped.
  VectorKernel::PathDesc endClip{};
  doc.Add(VectorKernel::kKindPath, endClip, VectorKernel::kAttrClipPath);
  VectorKernel::GroupRef groupRef{};
  VectorKernel::ObjectRef memberRef{};
  // A failed ASSERT in the helper only leaves the helper; this wrapper makes it end the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(AddGroupOfOneLine(doc, &groupRef, &memberRef));
  std::string objects = ObjectText(SaveToText(doc.get()));
  EXPECT_EQ(objects,
            "\t<line x1=\"0\" y1=\"10\" x2=\"10\" y2=\"0\" stroke=\"#FF0000\" "
            "stroke-width=\"1\" />\r\n");
}

// A group's members are drawn where an instance stands; the instance itself writes nothing.
TEST(ObjectWriter, InstancedGroupMembersAreWrittenOnceAndTheInstanceNotAtAll) {
  TestDocument doc;
  VectorKernel::GroupRef groupRef{};
  ASSERT_NO_FATAL_FAILURE(AddGroupOfOneLine(doc, &groupRef, nullptr));
  VectorKernel::GroupInstanceDesc instance{};
  instance.group = groupRef;
  instance.flags = VectorKernel::kInstanceFlags;
  // The zeroed description has a scale of 0. With 1, and no offset, the member keeps its own
  // coordinates, so the frame is 30 high and y1 is 30.
  instance.scaleX = instance.scaleY = instance.scaleZ = 1;
  doc.Add(VectorKernel::kKindGroupInstance, instance);
  EXPECT_EQ(ObjectText(SaveToText(doc.get())),
            "\t<line x1=\"0\" y1=\"30\" x2=\"30\" y2=\"0\" stroke=\"#000000\" "
            "stroke-width=\"1\" />\r\n");
}

// --- Text ---

struct TextInput {
  // The defaults are the Plain case; the others change only the members they test.
  const char16_t* text = u"Hi";
  // May be negative. The output drops the sign and the fraction: -12.7 becomes 12.
  double height = 12;
  std::int32_t alignment = 0;
  // In tenths of a degree, counter-clockwise: 900 is written as a rotation of -90, and 3600, a
  // whole turn, as no rotation at all.
  std::int32_t escapement = 0;
  // Written only when it is a whole hundred: 700 appears, 650 and 0 do not.
  std::int32_t weight = 0;
  // A percentage matched to a stretch keyword: 75 is condensed, and 140, between expanded at 125
  // and extra-expanded at 150, becomes expanded. 0 writes nothing.
  std::int32_t width = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  const char16_t* face = u"Serif";
};

std::string SavedText(const TextInput& input) {
  TestDocument doc;
  Frame100(doc);
  // The description only points at the characters, so this copy has to outlive both adds.
  std::u16string text(input.text);
  VectorKernel::TextDesc desc{};
  desc.position = P(20, 30);
  desc.text = text.data();
  desc.alignment = input.alignment;
  desc.height = input.height;
  desc.pen = NoPen();
  desc.brush = MakeBrush(0x0000FF);
  desc.fontSize = VectorKernel::kFontRecordSize;
  desc.font.escapement = input.escapement;
  desc.font.weight = input.weight;
  desc.font.width = input.width;
  desc.font.italic = input.italic;
  desc.font.underline = input.underline;
  std::u16string face(input.face);
  // Copies the terminator as well, 12 bytes for the five letters of Serif. Nothing here checks the
  // length, so the face of a new case must fit in faceName.
  std::memcpy(desc.font.faceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
  doc.Add(VectorKernel::kKindText, desc, VectorKernel::kAttrHidden);  // keeps the frame fixed
  doc.Add(VectorKernel::kKindText, desc);
  std::string objects = ObjectText(SaveToText(doc.get()));
  return objects.substr(objects.find("\r\n") + 2);  // past the frame line
}

struct TextCase {
  const char* name;
  TextInput input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, AreWrittenWithTheirFontAndContent) {
  EXPECT_EQ(SavedText(GetParam().input), GetParam().expected);
}

// Joins what the text cases share: the position (20, 100 - 30 = 70), a red fill and no stroke.
// `attributes` are those written between y and fill and must end with a space; `content` has to be
// escaped already.
std::string TextElement(const std::string& attributes, const std::string& content,
                        const char* anchor = "start") {
  return "\t<text x=\"20\" y=\"70\" " + attributes + "fill=\"#FF0000\" stroke=\"none\" " +
         "text-anchor=\"" + anchor + "\" >" + content + "</text>\r\n";
}

// Lets a case start from the defaults and name only what differs. The returned copy stays valid
// because the pointers inside refer to string literals.
TextInput With(std::function<void(TextInput&)> change) {
  TextInput input;
  change(input);
  return input;
}

// Text is written in Latin-1: U+00E9 stays the single byte E9, while U+20AC, above that range,
// becomes a decimal reference to 8364. The quotes in a family name must be escaped or they would
// end the attribute. The last two cases combine flags in the alignment, and the anchor has to be
// picked out of the combination.
INSTANTIATE_TEST_SUITE_P(
    ObjectWriter, Texts,
    ::testing::Values(
        TextCase{"Plain", TextInput{},
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi")},
        TextCase{"MarkupIsEscaped", With([](TextInput& s) { s.text = u"a&b <c>"; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "a&amp;b &lt;c&gt;")},
        TextCase{"BeyondLatin1BecomesReferences",
                 With([](TextInput& s) { s.text = u"\u00E9\u20AC"; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "\xE9&#8364;")},
        TextCase{"NegativeHeight", With([](TextInput& s) { s.height = -12.7; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi")},
        TextCase{"FamilyIsEscaped", With([](TextInput& s) { s.face = u"A&\"B\""; }),
                 TextElement("font-family=\"A&amp;&quot;B&quot;\" font-size=\"12\" ", "Hi")},
        TextCase{"Styles", With([](TextInput& s) {
                   s.weight = 700;
                   s.italic = 1;
                   s.underline = 1;
                 }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" text-decoration=\"underline\" "
                             "font-style=\"italic\" font-weight=\"700\" ",
                             "Hi")},
        TextCase{"WidthIsItsStretchKeyword", With([](TextInput& s) { s.width = 75; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" font-stretch=\"condensed\" ",
                             "Hi")},
        TextCase{
            "WidthBetweenKeywordsTakesTheNarrower", With([](TextInput& s) { s.width = 140; }),
            TextElement("font-family=\"Serif\" font-size=\"12\" font-stretch=\"expanded\" ", "Hi")},
        TextCase{"WeightNotAHundredIsLeftOut", With([](TextInput& s) { s.weight = 650; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi")},
        // Counter-clockwise in the document is clockwise-negative on the page, about the text's
        // own position.
        TextCase{"RotatedAboutItsPosition", With([](TextInput& s) { s.escapement = 900; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" transform=\"rotate(-90, 20, "
                             "70)\" ",
                             "Hi")},
        TextCase{"HalfTurn", With([](TextInput& s) { s.escapement = 1800; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" transform=\"rotate(-180, 20, "
                             "70)\" ",
                             "Hi")},
        TextCase{"WholeTurnIsNoRotation", With([](TextInput& s) { s.escapement = 3600; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi")},
        TextCase{"AnchorEnd", With([](TextInput& s) { s.alignment = 8 | 1; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi", "end")},
        TextCase{"AnchorMiddle", With([](TextInput& s) { s.alignment = 0x20 | 4 | 2; }),
                 TextElement("font-family=\"Serif\" font-size=\"12\" ", "Hi", "middle")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Pen, brush and font conversions ---

struct PenCase {
  const char* name;
  // The low digit picks the line style; 0x100 to 0x300 add a cap and 0x1000 to 0x3000 a join.
  std::int32_t style;
  std::int32_t width;
  // Multiplies a wide pen: 4 at 0.5 gives 2, while a width of 1 stays 1. The product is cut, not
  // rounded, to one decimal: 32 * 0.08 = 2.56 gives 2.5.
  double scale;
  const char* expected;
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

class Pens : public ::testing::TestWithParam<PenCase> {};

// Works on the conversion alone, without a document: the writer's buffer holds just these
// attributes, so the whole text is compared. The colour 0x0080FF comes out as #FF8000.
TEST_P(Pens, BecomeStrokeAttributes) {
  svg::SVGWriter writer;
  ASSERT_EQ(writer.Create(), SUCCESS);
  const PenCase& c = GetParam();
  writer.WriteStroke(svg::PenToStroke(MakePen(0x0080FF, c.width, c.style), c.scale));
  EXPECT_STREQ(writer.GetText(), c.expected);
}

// Style none drops width, cap and join along with the colour. Style 7 is none of the known dash
// patterns and falls back to a solid line, with no stroke-dasharray, and a width of 0 leaves
// stroke-width out.
INSTANTIATE_TEST_SUITE_P(
    ObjectWriter, Pens,
    ::testing::Values(
        PenCase{"NoneWithAWidth", 5, 8, 1, "stroke=\"none\" "},
        PenCase{"NoneWithCapAndJoin", 5 | 0x100 | 0x1000, 1, 1, "stroke=\"none\" "},
        PenCase{"ThinPenIsNotScaled", 0, 1, 0.5, "stroke=\"#FF8000\" stroke-width=\"1\" "},
        PenCase{"WidePenIsScaled", 0, 4, 0.5, "stroke=\"#FF8000\" stroke-width=\"2\" "},
        PenCase{"TruncatedToOneDecimal", 0, 32, 0.08, "stroke=\"#FF8000\" stroke-width=\"2.5\" "},
        PenCase{"ZeroWidthHasNoWidth", 0, 0, 1, "stroke=\"#FF8000\" "},
        PenCase{"Dash", 1, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" stroke-dasharray=\"5, 5\" "},
        PenCase{"Dot", 2, 1, 1, "stroke=\"#FF8000\" stroke-width=\"1\" stroke-dasharray=\"2, 2\" "},
        PenCase{"DashDot", 3, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" stroke-dasharray=\"5, 3, 2, 3\" "},
        PenCase{"DashDotDot", 4, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" stroke-dasharray=\"5, 3, 2, 3, 2, 3\" "},
        PenCase{"OtherStylesAreSolid", 7, 1, 1, "stroke=\"#FF8000\" stroke-width=\"1\" "},
        PenCase{"SquareCapBevelJoin", 0x100 | 0x1000, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" stroke-linecap=\"square\" "
                "stroke-linejoin=\"bevel\" "},
        PenCase{"ButtCapMiterJoin", 0x200 | 0x2000, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" stroke-linecap=\"butt\" "
                "stroke-linejoin=\"miter\" "},
        PenCase{"RoundCapAndJoinAreLeftOut", 0x300 | 0x3000, 1, 1,
                "stroke=\"#FF8000\" stroke-width=\"1\" "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct BrushCase {
  const char* name;
  VectorKernel::Brush brush;
  const char* expected;
};

void PrintTo(const BrushCase& c, std::ostream* os) { *os << c.name; }

class Brushes : public ::testing::TestWithParam<BrushCase> {};

TEST_P(Brushes, BecomeFillAttributes) {
  svg::SVGWriter writer;
  ASSERT_EQ(writer.Create(), SUCCESS);
  writer.WriteFill(svg::BrushToFill(GetParam().brush));
  EXPECT_STREQ(writer.GetText(), GetParam().expected);
}

// Its first colour 0x000001 must not read as the hollow style.
VectorKernel::Brush GradientBrush() { return Gradient(0x000001, 0x00FF00, 0); }

// With style 2 the last argument picks one of six patterns, 0 to 5. An unknown hatch such as 9, or
// an unknown style such as 7, falls back to the brush colour, so 0xFF gives #FF0000. A gradient is
// reduced to its first colour: 0x000001 has 1 in the red byte and gives #010000.
INSTANTIATE_TEST_SUITE_P(
    ObjectWriter, Brushes,
    ::testing::Values(
        BrushCase{"Solid", MakeBrush(0x00FF00), "fill=\"#00FF00\" "},
        BrushCase{"Hollow", MakeBrush(0x00FF00, VectorKernel::kBrushHollow), "fill=\"none\" "},
        BrushCase{"Horizontal", MakeBrush(0xFF, 2, 0), "fill=\"url(#brushHorz)\" "},
        BrushCase{"Vertical", MakeBrush(0xFF, 2, 1), "fill=\"url(#brushVert)\" "},
        BrushCase{"Forward", MakeBrush(0xFF, 2, 2), "fill=\"url(#brushDiagForward)\" "},
        BrushCase{"Backward", MakeBrush(0xFF, 2, 3), "fill=\"url(#brushDiagBack)\" "},
        BrushCase{"Cross", MakeBrush(0xFF, 2, 4), "fill=\"url(#brushCross)\" "},
        BrushCase{"DiagonalCross", MakeBrush(0xFF, 2, 5), "fill=\"url(#brushDiagCross)\" "},
        BrushCase{"UnknownHatchIsAColour", MakeBrush(0xFF, 2, 9), "fill=\"#FF0000\" "},
        BrushCase{"OtherStyleIsAColour", MakeBrush(0xFF, 7), "fill=\"#FF0000\" "},
        BrushCase{"GradientGivesItsFirstColour", GradientBrush(), "fill=\"#010000\" "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The error is the save's own result, and no object text is left.
TEST(ObjectWriter, PolylineOfOnePointIsRefused) {
  TestDocument doc;
  AddWithPoints<VectorKernel::PolylineDesc>(doc, VectorKernel::kKindPolyline, {P(5, 5)});
  std::int32_t result = 0;
  std::string objects = ObjectText(SaveToText(doc.get(), &result));
  EXPECT_EQ(result, ERROR_INV_PARAMETER);
  EXPECT_EQ(objects, "");
}

}  // namespace
