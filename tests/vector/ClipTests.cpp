// Clip paths: which objects a clip applies to, across layers and groups, and its drawn edge.
#include <gtest/gtest.h>

#include "VectorFixtures.h"

namespace vktest {
namespace {

std::int32_t ClipCount(Doc& doc, const vk::ObjectRef& ref) {
  vk::ObjectInfo info{};
  EXPECT_EQ(vk::GetObjectInfo(doc.get(), &ref, &info), SUCCESS);
  return info.clipCount;
}

// The empty clip path that ends clipping: attribute 16 and no points.
vk::ObjectRef AddEmptyClip(Doc& doc) {
  std::vector<vk::Point> none;
  std::vector<std::uint8_t> noTypes;
  vk::PathDesc empty = Path(none, noTypes, Hollow(), NoPen());
  empty.header.attributes = vk::kAttrClipPath;
  return doc.Add(&empty);
}

vk::ObjectRef AddClip(Doc& doc, vk::Point a, vk::Point b) {
  RectPath clip;
  MakeRectPath(clip, a, b, vk::kAttrClipPath);
  return doc.Add(&clip.desc);
}

// The clipping sequence of a referring element: mark, clip paths each followed by a restore of
// the mark, the element, then the end: mark, restore, empty clip path.
TEST(VectorClip, ClipPathsAddedSinceTheMarkClipWhatFollowsUntilTheEnd) {
  Doc doc;
  doc.AddLayer();
  vk::GroupRef group = doc.AddGroup();
  vk::RectDesc r = Rect(P(0, 0), P(10, 10));
  // Definitions: clip paths without a mark clip nothing.
  AddClip(doc, P(0, 0), P(5, 5));
  vk::ObjectRef afterDefinition = doc.Add(&r);
  vk::ClipState state{};
  ASSERT_EQ(vk::GetClipState(doc.get(), &state), SUCCESS);
  AddClip(doc, P(0, 0), P(5, 5));
  ASSERT_EQ(vk::SetClipState(doc.get(), &state), SUCCESS);
  AddClip(doc, P(5, 5), P(10, 10));
  ASSERT_EQ(vk::SetClipState(doc.get(), &state), SUCCESS);
  vk::ObjectRef clippedInGroup = doc.AddToGroup(group, &r);  // clipping follows add order
  vk::ObjectRef instance = doc.AddInstance(group);           // instances are never clipped
  vk::ClipState end{};
  ASSERT_EQ(vk::GetClipState(doc.get(), &end), SUCCESS);
  ASSERT_EQ(vk::SetClipState(doc.get(), &end), SUCCESS);
  vk::ObjectRef afterEnd = doc.Add(&r);
  AddEmptyClip(doc);
  vk::ObjectRef afterEmpty = doc.Add(&r);
  EXPECT_EQ(ClipCount(doc, afterDefinition), 0);
  EXPECT_EQ(ClipCount(doc, clippedInGroup), 2);
  EXPECT_EQ(ClipCount(doc, instance), 0);
  EXPECT_EQ(ClipCount(doc, afterEnd), 0);
  EXPECT_EQ(ClipCount(doc, afterEmpty), 0);
}

TEST(VectorClip, CopiesAddedAfterTheMarkClipWithoutARestore) {
  Doc doc;
  vk::RectDesc r = Rect(P(0, 0), P(10, 10));
  vk::ClipState state{};
  ASSERT_EQ(vk::GetClipState(doc.get(), &state), SUCCESS);
  vk::ObjectRef clip = AddClip(doc, P(0, 0), P(5, 5));
  vk::ObjectRef first = doc.Add(&r), second = doc.Add(&r);
  std::int32_t ids[2] = {}, count = 0;
  ASSERT_EQ(vk::GetObjectClip(doc.get(), &second, ids, 2, &count), SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ids[0], clip.objectId);
  EXPECT_EQ(ClipCount(doc, first), 1);
  // A path without points that is not a clip path does not end the clipping.
  std::vector<vk::Point> none;
  std::vector<std::uint8_t> noTypes;
  vk::PathDesc emptyPath = Path(none, noTypes);
  doc.Add(&emptyPath);
  EXPECT_EQ(ClipCount(doc, doc.Add(&r)), 1);
  AddEmptyClip(doc);
  EXPECT_EQ(ClipCount(doc, doc.Add(&r)), 0);
  // Each new mark starts a new set: earlier clip paths no longer count.
  ASSERT_EQ(vk::GetClipState(doc.get(), &state), SUCCESS);
  AddClip(doc, P(0, 0), P(1, 1));
  EXPECT_EQ(ClipCount(doc, doc.Add(&r)), 1);
}

TEST(VectorClip, StatesFromAnotherDocumentAreRefused) {
  Doc doc, other;
  vk::ClipState state{};
  ASSERT_EQ(vk::GetClipState(other.get(), &state), SUCCESS);
  EXPECT_EQ(vk::SetClipState(doc.get(), &state), ERROR_INV_PARAMETER);
  vk::ClipState garbage{};
  EXPECT_EQ(vk::SetClipState(doc.get(), &garbage), ERROR_INV_PARAMETER);
}

TEST(VectorClip, DrawsOnlyInsideTheUnionOfItsClipPaths) {
  Doc doc;
  vk::RectDesc frame = Rect(P(0, 0), P(100, 100), Hollow());
  doc.Add(&frame);
  vk::ClipState state{};
  EXPECT_EQ(vk::GetClipState(doc.get(), &state), SUCCESS);
  AddClip(doc, P(0, 0), P(40, 100));  // left strip
  // The right strip runs the other way round: the union still holds both.
  RectPath reversed;
  MakeRectPath(reversed, P(100, 0), P(60, 100), vk::kAttrClipPath);
  doc.Add(&reversed.desc);
  vk::RectDesc red = Rect(P(0, 0), P(100, 100), MakeBrush(kRed));
  doc.Add(&red);
  AddEmptyClip(doc);
  vk::CircleDesc after = Circle(P(50, 90), 5, MakeBrush(kBlue));
  doc.Add(&after);
  Canvas canvas(100, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_EQ(canvas.DistanceTo(20, 50, kRed), 0);
  EXPECT_EQ(canvas.DistanceTo(80, 50, kRed), 0);
  EXPECT_TRUE(canvas.IsWhite(50, 50));  // between the strips
  EXPECT_TRUE(canvas.IsWhite(42, 50));  // just outside the left edge
  EXPECT_EQ(canvas.DistanceTo(37, 50, kRed), 0);
  EXPECT_EQ(canvas.DistanceTo(50, 10, kBlue), 0);  // after the empty clip path: not clipped
}

}  // namespace
}  // namespace vktest
