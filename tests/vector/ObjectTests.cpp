// Objects: deep copies in and out, validation, ids, enumeration, links.
#include <gtest/gtest.h>

#include <cstring>

#include "ImagingKernel.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// Checks both directions: the header fields get their defaults, while a field set beforehand and a
// byte further on keep what they held. Callers may therefore fill in a body first and initialise
// the header afterwards. Null is refused with an error code.
TEST(VectorObjects, InitObjectDataWritesOnlyTheHeader) {
  vk::GroupInstanceDesc d;
  // A non-zero pattern is needed here, since over zeroed memory a call that cleared the whole
  // structure would look the same as one that touched the header alone.
  std::memset(&d, 0x5A, sizeof(d));
  d.scaleX = 1.0;
  ASSERT_EQ(vk::InitObjectData(&d), SUCCESS);
  EXPECT_EQ(d.header.size, 0);
  EXPECT_EQ(d.header.kind, 0);
  EXPECT_EQ(d.header.attributes, 0);
  EXPECT_EQ(d.header.startMarker, vk::kNoStartMarker);
  EXPECT_EQ(D(d.scaleX), 1.0);
  // Byte 32 stands for the body, so this check depends on the structure layout: the byte must lie
  // past the header and outside scaleX.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&d)[32], 0x5A);
  EXPECT_EQ(vk::InitObjectData(nullptr), ERROR_INV_PARAMETER);
}

// Every storable kind comes back as it went in, with its arrays as kernel copies.
TEST(VectorObjects, EveryKindIsStoredAndReadBack) {
  Doc doc;
  doc.AddLayer();
  std::vector<vk::Point> pts = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
  std::vector<std::uint8_t> types = {6, 2, 2, 3};
  std::u16string text = u"Hi";
  vk::PointDesc point{};
  EXPECT_EQ(vk::InitObjectData(&point), SUCCESS);
  // The header has to be filled after InitObjectData, which sets size and kind back to 0.
  point.header = {vk::kPointDescSize, vk::kKindPoint, {}, 0, -1};
  point.point = P(3, 4);
  point.pen = MakePen();
  vk::LineDesc line = Line(P(1, 2), P(3, 4));
  vk::RectDesc rect = Rect(P(1, 2), P(3, 4));
  vk::PolylineDesc polyline = Polyline(vk::kKindPolyline, pts);
  vk::PolylineDesc curve = Polyline(vk::kKindCurve, pts);
  vk::PolygonDesc polygon = Polygon(pts, MakeBrush(kRed), vk::kFillAlternate);
  vk::EllipseDesc ellipse = Ellipse(P(5, 5), 4, 2);
  vk::CircleDesc circle = Circle(P(5, 5), 3);
  vk::ArcDesc circularArc = Arc(vk::kKindCircularArc, P(0, 0), 5, 5, 0, 90);
  vk::ArcDesc arc = Arc(vk::kKindArc, P(0, 0), 5, 3, 0, 90);
  vk::ChordDesc chord = Chord(vk::kKindChord, P(0, 0), 5, 3, 0, 90);
  vk::ChordDesc pie = Chord(vk::kKindPie, P(0, 0), 5, 3, 0, 90);
  vk::PathDesc path = Path(pts, types);
  path.header.attributes = vk::kAttrEvenOdd | 0x400;  // unknown bits are kept
  // A marker of 7 differs from the -1 given to the point, so a header rebuilt from defaults
  // instead of copied would fail the comparison below.
  path.header.startMarker = 7;
  vk::TextDesc textDesc = Text(text, P(1, 1), 12);
  vk::PolylineDesc open = Polyline(vk::kKindOpenSpline, pts);
  vk::PolylineDesc closed = Polyline(vk::kKindClosedSpline, pts);
  // Adding through a header pointer works only while the header is the first member of every
  // description, so that both share one address.
  const vk::ObjectHeader* all[] = {
      &point.header,       &line.header,     &rect.header,    &polyline.header,
      &curve.header,       &polygon.header,  &ellipse.header, &circle.header,
      &circularArc.header, &arc.header,      &chord.header,   &pie.header,
      &path.header,        &textDesc.header, &open.header,    &closed.header};
  for (const vk::ObjectHeader* header : all) {
    vk::ObjectRef ref = doc.Add(header);
    vk::AnyObjectData data;
    // Kind 0 asks for the object in its stored form, and the header then tells which member of
    // data may be read.
    ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS) << header->kind;
    EXPECT_EQ(data.header.kind, header->kind);
    EXPECT_EQ(data.header.size, header->size);
    EXPECT_EQ(data.header.attributes, header->attributes);
    EXPECT_EQ(data.header.startMarker, header->startMarker);
    // The header checks above cover every kind, and this switch adds body checks for some of them.
    // Unequal pointers show that an array is a copy, and sampled elements show that its content
    // survived.
    switch (header->kind) {
      case vk::kKindPolyline:
      case vk::kKindCurve:
      case vk::kKindOpenSpline:
      case vk::kKindClosedSpline:
        ASSERT_EQ(data.polyline.count, 4);
        EXPECT_NE(static_cast<const void*>(data.polyline.points), pts.data());
        EXPECT_EQ(D(data.polyline.points[2].x), 10);
        break;
      case vk::kKindPolygon:
        EXPECT_EQ(data.polygon.fillMode, vk::kFillAlternate);
        EXPECT_EQ(data.polygon.brush.colour, kRed);
        EXPECT_EQ(D(data.polygon.points[3].y), 10);
        break;
      case vk::kKindPath:
        ASSERT_EQ(data.path.count, 4);
        EXPECT_EQ(data.path.types[3], 3);
        EXPECT_NE(static_cast<const void*>(data.path.types), types.data());
        break;
      case vk::kKindText:
        // Building a string from the bare pointer reads up to the terminator, so this also
        // requires the copied text to be terminated.
        EXPECT_EQ(std::u16string(data.text.text), text);
        EXPECT_NE(static_cast<const void*>(data.text.text), text.c_str());
        EXPECT_EQ(D(data.text.height), 12);
        EXPECT_EQ(data.text.font.faceName[0], u'A');
        break;
      case vk::kKindEllipse:
        EXPECT_EQ(D(data.ellipse.ry), 2);
        break;
      case vk::kKindChord:
        EXPECT_EQ(D(data.chord.sweep), 90);
        break;
      default:
        break;
    }
    // The arrays behind data belong to the caller after a successful read, so each pass has to
    // free them before the next one fetches another object.
    EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
  }
}

TEST(VectorObjects, AddCopiesSoTheCallerMayReuseItsArrays) {
  Doc doc;
  std::vector<vk::Point> pts = {P(0, 0), P(5, 5)};
  vk::PolylineDesc polyline = Polyline(vk::kKindPolyline, pts);
  vk::ObjectRef ref = doc.Add(&polyline);
  // The description was built over pts, so if the kernel had kept its pointer, the read below
  // would give 99 instead of 5.
  pts[1] = P(99, 99);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, vk::kKindPolyline, &data), SUCCESS);
  EXPECT_EQ(D(data.polyline.points[1].x), 5);
  IgnoreCleanupResult(vk::FreeObjectData(vk::kKindPolyline, &data));
}

// Each call breaks a single rule, so a refusal can be put down to that rule. The count at the end
// shows that no refused call left an object behind.
TEST(VectorObjects, MalformedDescriptionsAreRefused) {
  Doc doc;
  vk::RectDesc rect = Rect(P(0, 0), P(1, 1));
  vk::RectDesc wrongSize = rect;
  wrongSize.header.size = 100;
  vk::RectDesc kind16 = rect;
  // The header and the kind argument agree in this case, so it is the kind itself that is refused:
  // it can be reported for an object but not added as one.
  kind16.header.kind = vk::kKindNoOutline;
  std::vector<vk::Point> pts = {P(0, 0)};
  std::vector<std::uint8_t> types = {6};
  vk::PathDesc noTypes = Path(pts, types);
  noTypes.types = nullptr;
  vk::PathDesc negative = Path(pts, types);
  negative.count = -1;
  vk::ObjectRef ref{};
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindRectangle, &wrongSize, &ref),
            ERROR_INV_PARAMETER);
  // The rectangle is valid in itself; only the kind argument disagrees with its header.
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindLine, &rect, &ref), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindNoOutline, &kind16, &ref),
            ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindPath, &noTypes, &ref), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindPath, &negative, &ref), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindRectangle, nullptr, &ref),
            ERROR_INV_PARAMETER);
  // Starting at -1 proves that the 0 checked below was written by the call.
  std::int32_t count = -1;
  EXPECT_EQ(vk::GetObjectCount(doc.get(), &count), SUCCESS);
  EXPECT_EQ(count, 0);
}

// Objects go to a layer, a group, the layer again and then a second layer. Ids 1 to 4 and the
// visiting order both follow the sequence of adding, not the container.
TEST(VectorObjects, IdsAreUniqueAndEnumerationFollowsAddOrderAcrossContainers) {
  Doc doc;
  doc.AddLayer();
  vk::GroupRef group = doc.AddGroup();
  vk::RectDesc r = Rect(P(0, 0), P(1, 1));
  vk::CircleDesc c = Circle(P(0, 0), 1);
  std::vector<std::int32_t> added;
  added.push_back(doc.Add(&r).objectId);
  added.push_back(doc.AddToGroup(group, &c).objectId);
  added.push_back(doc.Add(&c).objectId);
  doc.AddLayer();
  added.push_back(doc.Add(&r).objectId);
  EXPECT_EQ(added, (std::vector<std::int32_t>{1, 2, 3, 4}));

  // State shared with the callback through the user pointer, as a lambda that converts to a plain
  // function pointer cannot capture. Ids start at 1, so the default stopAt of 0 matches no object
  // and the run goes to the end.
  struct Seen {
    std::vector<std::int32_t> ids, kinds, drawn;
    std::int32_t stopAt = 0, answer = 1;
  } seen;
  auto callback = [](vk::Document* document, const vk::EnumDescriptor* d, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->ids.push_back(d->object.objectId);
    s->kinds.push_back(d->kind);
    s->drawn.push_back(d->drawn);
    // Objects added by the callback are not visited in this enumeration.
    vk::RectDesc extra = Rect(P(0, 0), P(1, 1));
    // The first run visits four objects and adds four more. Were those visited too, each visit
    // would add another object and the run would not end. The null last argument shows that the
    // new reference need not be collected.
    EXPECT_EQ(vk::AddObject(document, nullptr, vk::kKindRectangle, &extra, nullptr), SUCCESS);
    return d->object.objectId == s->stopAt ? s->answer : 1;
  };
  ASSERT_EQ(vk::EnumObjects(doc.get(), callback, &seen, 0), SUCCESS);
  EXPECT_EQ(seen.ids, added);
  EXPECT_EQ(seen.kinds, (std::vector<std::int32_t>{3, 8, 8, 3}));
  EXPECT_EQ(seen.drawn, (std::vector<std::int32_t>{1, 0, 1, 1}));  // the group has no instance

  // 0 stops with SUCCESS, any other value stops with that value.
  for (std::int32_t answer : {0, -42}) {
    // A fresh record drops the ids of the run before, so the size checked below counts this run
    // alone.
    seen = Seen{};
    seen.stopAt = 2;
    seen.answer = answer;
    EXPECT_EQ(vk::EnumObjects(doc.get(), callback, &seen, 0), answer == 0 ? SUCCESS : answer);
    // Object 2 is recorded before its answer is looked at, so stopping there gives two ids, not
    // one.
    EXPECT_EQ(seen.ids.size(), 2u);
  }
}

// An object in a group counts as drawn only when a chain of instances leads from the page to that
// group. The hidden and clip cases show that an object placed directly can still be undrawn.
TEST(VectorObjects, DrawnFlagFollowsInstancesHiddenAndClipMembers) {
  Doc doc;
  doc.AddLayer();
  vk::GroupRef shown = doc.AddGroup(), nested = doc.AddGroup(), orphan = doc.AddGroup();
  vk::RectDesc r = Rect(P(0, 0), P(1, 1));
  vk::RectDesc hidden = r;
  hidden.header.attributes = vk::kAttrHidden;
  RectPath clip;
  MakeRectPath(clip, P(0, 0), P(1, 1), vk::kAttrClipPath);
  vk::ObjectRef inShown = doc.AddToGroup(shown, &r);
  vk::ObjectRef inNested = doc.AddToGroup(nested, &r);
  vk::ObjectRef inOrphan = doc.AddToGroup(orphan, &r);
  vk::ObjectRef hiddenRef = doc.Add(&hidden);
  vk::ObjectRef clipRef = doc.Add(&clip.desc);
  // No instance existed when the rectangles were added to their groups, so the flag cannot be
  // settled at that moment. The nested group becomes reachable only once the shown group gets its
  // own instance below.
  vk::GroupInstanceDesc nestedInstance = Instance(nested);
  doc.AddToGroup(shown, &nestedInstance);  // drawn through the shown group's instance
  doc.AddInstance(shown);
  struct Expect {
    vk::ObjectRef ref;
    std::int32_t drawn;
  } expects[] = {{inShown, 1}, {inNested, 1}, {inOrphan, 0}, {hiddenRef, 0}, {clipRef, 0}};
  for (const Expect& e : expects) {
    vk::ObjectInfo info{};
    ASSERT_EQ(vk::GetObjectInfo(doc.get(), &e.ref, &info), SUCCESS);
    EXPECT_EQ(info.drawn, e.drawn) << "object " << e.ref.objectId;
  }
}

// Asking for a path converts each shape to its outline. An object without one still gives SUCCESS,
// but with the no-outline kind and a count of 0, so callers must look at the returned kind before
// using the path.
TEST(VectorObjects, PathFormDataForEveryOutlineAndKind16WithoutOne) {
  Doc doc;
  vk::CircleDesc circle = Circle(P(0, 0), 10, MakeBrush(kRed));
  std::vector<vk::Point> pts = {P(0, 0), P(4, 0), P(4, 4)};
  vk::PolygonDesc polygon = Polygon(pts, MakeBrush(kGreen), vk::kFillAlternate);
  vk::RectDesc rect = Rect(P(0, 0), P(2, 3));
  vk::GroupRef group = doc.AddGroup();
  vk::GroupInstanceDesc instance = Instance(group);
  struct Case {
    const void* desc;
    // For the circle, 13 points are one start point plus four curves of three points each. The
    // polygon's alternate fill comes back as the even-odd attribute. The instance's lastType of -1
    // is a filler that is not compared.
    std::int32_t kind, count, lastType, attributes;
  } cases[] = {
      {&circle, vk::kKindPath, 13, 5, 0},
      {&polygon, vk::kKindPath, 3, 3, vk::kAttrEvenOdd},
      {&rect, vk::kKindPath, 4, 3, 0},
      {&instance, vk::kKindNoOutline, 0, -1, 0},
  };
  for (const Case& c : cases) {
    vk::ObjectRef ref = doc.Add(c.desc);
    vk::AnyObjectData data;
    ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, vk::kKindPath, &data), SUCCESS);
    EXPECT_EQ(data.header.kind, c.kind);
    EXPECT_EQ(data.path.count, c.count);
    // With a count of 0 there are no types to look at, and c.count - 1 would index before the
    // start of the array.
    if (c.count > 0) {
      EXPECT_EQ(data.path.types[0], vk::kPointMove);
      EXPECT_EQ(data.path.types[c.count - 1], c.lastType);
      EXPECT_EQ(data.header.attributes, c.attributes);
    }
    IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));
  }
  // The brush carries over; kinds that were never requested are refused.
  vk::ObjectRef ref = doc.Add(&circle);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, vk::kKindPath, &data), SUCCESS);
  EXPECT_EQ(data.path.brush.colour, kRed);
  // Released here because data is used again for the next call.
  IgnoreCleanupResult(vk::FreeObjectData(vk::kKindPath, &data));
  EXPECT_EQ(vk::GetObjectData(doc.get(), &ref, vk::kKindLine, &data), ERROR_INV_PARAMETER);
}

TEST(VectorObjects, FreeObjectDataGoesByTheDataItHolds) {
  // Data fetched as a path from a circle, released with the circle's kind, must still release
  // the path arrays (the leak check after the test would catch it).
  Doc doc;
  vk::CircleDesc circle = Circle(P(0, 0), 10);
  vk::ObjectRef ref = doc.Add(&circle);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, vk::kKindPath, &data), SUCCESS);
  // The kind argument names the circle that was stored, while data holds a path, so a release
  // guided by the argument alone would miss the point and type arrays.
  EXPECT_EQ(vk::FreeObjectData(vk::kKindCircle, &data), SUCCESS);
}

TEST(VectorObjects, FailedCopyOutReportsNoMemoryAndLeavesNothing) {
  Doc doc;
  std::u16string text = u"abc";
  vk::TextDesc t = Text(text, P(0, 0), 10);
  vk::ObjectRef ref = doc.Add(&t);
  vk::AnyObjectData data;
  // Armed only after the text has been stored, so the failure hits the copy going out and not the
  // one going in.
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), ERROR_NO_MEMORY);
  // Switched off at once, so that later allocations are not affected by the setting.
  ImagingKernel::FailNthAllocation(0);
  // A null pointer means that the failed call left the caller nothing to free, which is why no
  // FreeObjectData follows.
  EXPECT_EQ(static_cast<const void*>(data.text.text), nullptr);
}

TEST(VectorObjects, LinksAreCopiedAndCut) {
  Doc doc;
  vk::RectDesc r = Rect(P(0, 0), P(1, 1));
  vk::ObjectRef ref = doc.Add(&r);
  vk::LinkRecord link{};
  // Every character is filled, so the stored link has to give up its last one for a terminator:
  // the length read back is kLinkTargetChars - 1.
  for (int i = 0; i < vk::kLinkTargetChars; ++i) link.target[i] = u'a';  // no terminator
  ASSERT_EQ(vk::SetObjectLink(doc.get(), &ref, &link), SUCCESS);
  // Changing the caller's record after the call shows that the document kept a copy: the stored
  // link still begins with 'a'.
  link.target[0] = u'z';
  vk::LinkRecord stored{};
  ASSERT_EQ(vk::GetObjectLink(doc.get(), &ref, &stored), SUCCESS);
  EXPECT_EQ(stored.target[0], u'a');
  EXPECT_EQ(std::u16string(stored.target).size(), std::size_t(vk::kLinkTargetChars - 1));
  // One object has been added to this document, so an id of 99 matches nothing.
  vk::ObjectRef unknown{1, 1, 99};
  EXPECT_EQ(vk::SetObjectLink(doc.get(), &unknown, &link), ERROR_INV_PARAMETER);
}

TEST(VectorObjects, RasterKeepsItsOwnBitmapCopy) {
  Doc doc;
  ImagingKernel::BitmapRecord bitmap{};
  ASSERT_EQ(ImagingKernel::InitBitmap(&bitmap, 168, 4, 2, 24), SUCCESS);
  ASSERT_EQ(ImagingKernel::AllocateBitmap(&bitmap, 1), SUCCESS);
  EXPECT_EQ(ImagingKernel::FillBitmap(&bitmap, kRed), SUCCESS);
  vk::RasterDesc raster;
  // InitObjectData writes the header alone, so the rest of the structure has to be zeroed
  // separately, and size and kind are set after it.
  std::memset(&raster, 0, sizeof(raster));
  EXPECT_EQ(vk::InitObjectData(&raster), SUCCESS);
  raster.header.size = vk::kRasterDescSize;
  raster.header.kind = vk::kKindRaster;
  raster.first = P(0, 0);
  raster.second = P(8, -4);
  raster.bitmapBlockSize = vk::kRasterBitmapBlockSize;
  raster.bitmap = bitmap;
  vk::ObjectRef ref = doc.Add(&raster);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));  // the kernel holds its own copy
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  EXPECT_EQ(data.raster.bitmap.width, 4);
  EXPECT_EQ(D(data.raster.second.x), 8);
  EXPECT_EQ(D(data.raster.second.y), -4);
  // Four pixels of 24 bits take 4 * 3 = 12 bytes. The bitmap was filled with one colour, so it
  // does not matter which row is read.
  std::uint8_t row[12] = {};
  ASSERT_EQ(ImagingKernel::GetBitmapRow(&data.raster.bitmap, row, 1, 12), SUCCESS);
  EXPECT_EQ(row[2], 0xFF);  // B, G, R: red
  IgnoreCleanupResult(vk::FreeObjectData(vk::kKindRaster, &data));

  // An empty bitmap is accepted and draws nothing.
  vk::RasterDesc empty = raster;
  // The copied description still refers to the bitmap freed above, so its record must be cleared
  // before the object is added.
  std::memset(&empty.bitmap, 0, sizeof(empty.bitmap));
  doc.Add(&empty);
  Canvas canvas(8, 8);
  // The document holds both rasters by now, so the drawing covers the filled one as well as the
  // empty one.
  EXPECT_EQ(canvas.Draw(doc), SUCCESS);
}

// After a quarter turn the corners alone would also fit an unturned, stretched bitmap. The six
// numbers tell the two apart: they map a pixel column and row to x = m[0]*col + m[2]*row + m[4]
// and y = m[1]*col + m[3]*row + m[5].
TEST(VectorObjects, ARastersPlacementShowsWhatItsCornersCannot) {
  Doc doc;
  ImagingKernel::BitmapRecord bitmap{};
  ASSERT_EQ(ImagingKernel::InitBitmap(&bitmap, 168, 4, 2, 24), SUCCESS);
  ASSERT_EQ(ImagingKernel::AllocateBitmap(&bitmap, 1), SUCCESS);
  vk::RasterDesc raster;
  std::memset(&raster, 0, sizeof(raster));
  EXPECT_EQ(vk::InitObjectData(&raster), SUCCESS);
  raster.header.size = vk::kRasterDescSize;
  raster.header.kind = vk::kKindRaster;
  raster.first = P(10, 0);
  raster.second = P(18, -4);
  raster.bitmapBlockSize = vk::kRasterBitmapBlockSize;
  raster.bitmap = bitmap;
  vk::ObjectRef ref = doc.Add(&raster);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));
  double m[6] = {};
  ASSERT_EQ(vk::GetRasterPlacement(doc.get(), &ref, m), SUCCESS);
  // The 4 by 2 bitmap spans (10, 0) to (18, -4), which gives 8 / 4 = 2 per column and -4 / 2 = -2
  // per row. Column 4, row 2 lands on (18, -4), the second corner.
  const double upright[6] = {2, 0, 0, -2, 10, 0};  // pixels 2 units wide, rows going down
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], upright[i], 1e-12) << i;
  // A quarter turn counter-clockwise about the origin: the bitmap's x runs up the page.
  const vk::Point angles{0, 0, 90, 0};
  ASSERT_EQ(vk::RotateObject(doc.get(), &angles, &ref, nullptr, 1), SUCCESS);
  ASSERT_EQ(vk::GetRasterPlacement(doc.get(), &ref, m), SUCCESS);
  // The turn takes (x, y) to (-y, x): the column step (2, 0) becomes (0, 2), the row step (0, -2)
  // becomes (2, 0), and the origin (10, 0) moves to (0, 10).
  const double turned[6] = {0, 2, 2, 0, 0, 10};
  // A tolerance is used because the sine and cosine of a right angle need not come out as exact 1
  // and 0 in floating point.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], turned[i], 1e-12) << i;

  vk::RectDesc rect = Rect(P(0, 0), P(1, 1));
  vk::ObjectRef notRaster = doc.Add(&rect);
  EXPECT_EQ(vk::GetRasterPlacement(doc.get(), &notRaster, m), ERROR_INV_PARAMETER);
}

}  // namespace
}  // namespace vktest
