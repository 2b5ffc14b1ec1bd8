// Documents: lifetime, bounds of what is drawn, units, raster fitting, layers, groups, arrays.
#include <gtest/gtest.h>

#include "ImagingKernel.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// Follows a document record from set-up to release and checks what it reports about its contents.
// The tests fill documents through the fixture helpers, then ask for bounds, fitted raster sizes,
// layers and group members, and try records and references that do not belong. The last tests
// cover the growable array on its own. Live object counts and injected allocation failures are
// state of the imaging kernel shared by all tests, so counts are compared with a starting value
// and injection is switched off again.
TEST(VectorDocument, InitKeepsCallerFieldsAndFreeReleasesEverything) {
  vk::Document record{};
  record.loadFlags = 0x2002;
  record.renderOption = 1;
  record.viewport = RECT{1, 2, 3, 4};
  // Taken before the document exists, so the later checks measure only what this record adds and
  // gives back.
  std::size_t objectsBefore = ImagingKernel::LiveObjectCount();
  ASSERT_EQ(vk::InitDocument(&record), SUCCESS);
  EXPECT_EQ(record.loadFlags, 0x2002);
  EXPECT_EQ(record.renderOption, 1);
  EXPECT_EQ(record.viewport.right, 3);
  EXPECT_GT(ImagingKernel::LiveObjectCount(), objectsBefore);  // the document state is tracked

  std::u16string text = u"Hello";
  vk::TextDesc t = Text(text, P(0, 0), 12);
  vk::RectDesc r = Rect(P(0, 0), P(10, 10));
  // Both a text and a rectangle are added, so the count after freeing also covers what objects
  // hold, not just the empty document.
  EXPECT_EQ(vk::AddObject(&record, nullptr, vk::kKindText, &t, nullptr), SUCCESS);
  EXPECT_EQ(vk::AddObject(&record, nullptr, vk::kKindRectangle, &r, nullptr), SUCCESS);
  ASSERT_EQ(vk::FreeDocument(&record), SUCCESS);
  EXPECT_EQ(ImagingKernel::LiveObjectCount(), objectsBefore);
  EXPECT_EQ(record.loadFlags, 0x2002);
  // A freed (or never initialised) record is refused by every call and freed again harmlessly.
  vk::Point lower, upper;
  // The record still has its caller fields at this point, so those alone do not make it a live
  // document.
  EXPECT_EQ(vk::GetDocumentBounds(&record, &lower, &upper), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::FreeDocument(&record), SUCCESS);
}

TEST(VectorDocument, CopiedRecordIsNotTakenForTheLiveOne) {
  Doc doc;
  // The copy has the same field values as the live record and is refused all the same. A live
  // record must therefore stay where it was initialised and be passed by pointer.
  vk::Document copy = *doc.get();
  vk::Point lower, upper;
  EXPECT_EQ(vk::GetDocumentBounds(&copy, &lower, &upper), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::FreeDocument(&copy), SUCCESS);  // no effect on the original
  EXPECT_EQ(vk::GetDocumentBounds(doc.get(), &lower, &upper), SUCCESS);
}

TEST(VectorDocument, ViewCallsSucceedOnAnEmptyDocument) {
  Doc doc;
  EXPECT_EQ(vk::ResetCamera(doc.get(), 0, 0), SUCCESS);
  EXPECT_EQ(vk::ResetZoom(doc.get(), 0), SUCCESS);
  EXPECT_EQ(vk::ResetView(doc.get(), 0), SUCCESS);
  // The corners start at 1 so that the zeros checked below prove that the call wrote them.
  vk::Point lower{1, 1, 0, 0}, upper{1, 1, 0, 0};
  EXPECT_EQ(vk::GetDocumentBounds(doc.get(), &lower, &upper), SUCCESS);
  EXPECT_EQ(D(lower.x), 0);
  EXPECT_EQ(D(upper.y), 0);
  vk::UnitRecord units{};
  EXPECT_EQ(vk::GetDocumentUnits(doc.get(), &units), SUCCESS);
  EXPECT_EQ(units.code, vk::kUnitPixel);
}

TEST(VectorDocument, BoundsCoverDrawnObjectsOnly) {
  Doc doc;
  doc.AddLayer();
  // The corners are given out of order in y, -20 before -60. The bounds must sort them, which is
  // why the lower y is expected to be -60.
  vk::RectDesc drawn = Rect(P(10, -20), P(40, -60));
  vk::RectDesc hidden = Rect(P(-500, -500), P(500, 500));
  hidden.header.attributes = vk::kAttrHidden;
  RectPath clip;
  // The clip path, the hidden rectangle and the lone group's circle all reach far beyond the drawn
  // rectangle, so counting any of them would change the bounds visibly.
  MakeRectPath(clip, P(-900, -900), P(900, 900), vk::kAttrClipPath);
  vk::GroupRef lonely = doc.AddGroup();  // a group without an instance is not drawn
  vk::CircleDesc member = Circle(P(1000, 1000), 5);
  doc.Add(&drawn);
  doc.Add(&hidden);
  doc.Add(&clip.desc);
  doc.AddToGroup(lonely, &member);
  vk::Point lower, upper;
  ASSERT_EQ(vk::GetDocumentBounds(doc.get(), &lower, &upper), SUCCESS);
  EXPECT_DOUBLE_EQ(D(lower.x), 10);
  EXPECT_DOUBLE_EQ(D(lower.y), -60);
  EXPECT_DOUBLE_EQ(D(upper.x), 40);
  EXPECT_DOUBLE_EQ(D(upper.y), -20);

  // An instance brings the group's members in, at the instance's place.
  vk::GroupInstanceDesc instance = Instance(lonely);
  // The member circle at (1000, 1000) with radius 5 moves to the origin and covers -5 to 5. Joined
  // with the rectangle's 10 to 40, x now runs from -5 to 40.
  instance.insertion = P(-1000, -1000);
  doc.Add(&instance);
  ASSERT_EQ(vk::GetDocumentBounds(doc.get(), &lower, &upper), SUCCESS);
  EXPECT_DOUBLE_EQ(D(lower.x), -5);
  EXPECT_DOUBLE_EQ(D(upper.x), 40);
}

// In mode 0 the smaller of the two scales wins. For 200 x 100 in 640 x 480 these are 3.2 and 4.8,
// so the result is 640 x 320. A drawing without height gives no usable ratio and leaves the size
// alone.
TEST(VectorDocument, FitRasterSizeKeepsTheDrawingsAspect) {
  struct Case {
    double w, h;
    std::int32_t mode, inW, inH, outW, outH;
  } cases[] = {
      {200, 100, 0, 640, 480, 640, 320},  // wide drawing: height shrinks
      {100, 200, 0, 640, 480, 240, 480},  // tall drawing: width shrinks
      {200, 100, 1, 640, 480, 640, 480},  // mode 1 keeps the size
      {200, 0, 0, 640, 480, 640, 480},    // flat drawing: unchanged
  };
  for (const Case& c : cases) {
    Doc doc;
    vk::RectDesc r = Rect(P(0, 0), P(c.w, c.h));
    doc.Add(&r);
    std::int32_t w = c.inW, h = c.inH;
    ASSERT_EQ(vk::FitRasterSize(doc.get(), c.mode, &w, &h), SUCCESS);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " mode " << c.mode;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " mode " << c.mode;
  }
}

TEST(VectorDocument, LayersAndGroupsAreRecorded) {
  Doc doc;
  vk::LayerRef first = doc.AddLayer();
  vk::RectDesc r = Rect(P(0, 0), P(1, 1));
  vk::ObjectRef a = doc.Add(&r);
  vk::LayerRef second = doc.AddLayer();
  vk::ObjectRef b = doc.Add(&r);
  vk::GroupRef group = doc.AddGroup();
  vk::ObjectRef c = doc.AddToGroup(group, &r);
  EXPECT_EQ(a.containerId, first.layerId);
  EXPECT_EQ(b.containerId, second.layerId);
  EXPECT_EQ(c.containerKind, vk::kContainerGroup);
  std::int32_t count = 0, ids[4] = {};
  ASSERT_EQ(vk::GetGroupMembers(doc.get(), &group, ids, 4, &count), SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ids[0], c.objectId);
  vk::LayerDesc layer{};
  ASSERT_EQ(vk::GetLayer(doc.get(), 1, nullptr, &layer), SUCCESS);
  EXPECT_EQ(layer.name[0], u'0');
  EXPECT_EQ(layer.name[1], 0);

  // Bad descriptions and references are refused.
  vk::LayerDesc wrongSize{};
  // The size field of a description is checked, so it has to be set correctly before the call.
  wrongSize.size = 100;
  vk::LayerRef out{};
  EXPECT_EQ(vk::AddLayer(doc.get(), &wrongSize, &out, 4), ERROR_INV_PARAMETER);
  // The serial is right and only the layer id is unknown. The call on the other document below is
  // the opposite case, with a real reference that carries the wrong document's serial.
  vk::LayerRef unknown{99, first.documentSerial};
  EXPECT_EQ(vk::SetActiveLayer(doc.get(), &unknown), ERROR_INV_PARAMETER);
  Doc other;
  EXPECT_EQ(vk::SetActiveLayer(other.get(), &first), ERROR_INV_PARAMETER);
}

TEST(VectorDocument, ObjectsWithoutALayerGoToALayerMadeOnDemand) {
  Doc doc;
  vk::RectDesc r = Rect(P(0, 0), P(1, 1));
  // No layer has been added yet, so this add has to create one.
  doc.Add(&r);
  std::int32_t layers = 0;
  ASSERT_EQ(vk::GetLayerCount(doc.get(), &layers), SUCCESS);
  EXPECT_EQ(layers, 1);
  // An unknown group adds to the active layer instead of failing.
  vk::GroupRef none{};
  vk::ObjectRef ref = doc.AddToGroup(none, &r);
  EXPECT_EQ(ref.containerKind, vk::kContainerLayer);
}

TEST(VectorArray, AppendsGrowAndKeepItems) {
  vk::KernelArray array;
  ASSERT_EQ(vk::ArrayInit(&array, 8, 3, 0xAA55AA55), SUCCESS);
  EXPECT_EQ(array.tag, 0xAA55AA55u);
  EXPECT_EQ(array.count, 0);
  for (std::int32_t i = 0; i < 10; ++i) {
    std::int32_t item[2] = {i, i * 10};
    // On success the return value is the index of the new item, so the first append gives 0.
    // Failures come back as error codes through the same value.
    ASSERT_EQ(vk::ArrayAppend(&array, item, 8), i);
  }
  EXPECT_EQ(array.count, 10);
  EXPECT_EQ(array.itemSize, 8);
  auto* items = static_cast<std::int32_t*>(array.items);
  // Each item is two integers, so item 7 starts at integer 14 and its second half, 7 * 10, is at
  // 15. It was written before the last appends and must survive them.
  EXPECT_EQ(items[2 * 7 + 1], 70);
  std::int32_t item[2] = {};
  EXPECT_EQ(vk::ArrayAppend(&array, item, 4), ERROR_INV_PARAMETER);  // wrong item size
  ASSERT_EQ(vk::ArrayFree(&array), SUCCESS);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.items, nullptr);
}

TEST(VectorArray, FailedGrowthKeepsTheItems) {
  vk::KernelArray array;
  // The array is set up for one item, so the second append has to allocate.
  ASSERT_EQ(vk::ArrayInit(&array, 4, 1, 0), SUCCESS);
  std::int32_t value = 7;
  ASSERT_EQ(vk::ArrayAppend(&array, &value, 4), 0);
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(vk::ArrayAppend(&array, &value, 4), ERROR_NO_MEMORY);
  // Injection is switched off at once, so that no later allocation fails by accident.
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(array.count, 1);
  EXPECT_EQ(*static_cast<std::int32_t*>(array.items), 7);
  IgnoreCleanupResult(vk::ArrayFree(&array));
}

}  // namespace
}  // namespace vktest
