// Text elements built into text objects: runs, owners, the pen, fonts, rotations and modes.
#include <gtest/gtest.h>

#include "BuildFixture.h"

namespace {

using buildtest::Loaded;
using buildtest::Object;
using buildtest::Svg;
namespace vk = VectorKernel;

std::vector<Object> TextObjects(const Loaded& doc) { return doc.OfKind(vk::kKindText); }

TEST(BuildText, PlacesASimpleTextTurnedOverInArial) {
  Loaded doc(Svg("<text x=\"10\" y=\"20\">Hello</text>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto texts = TextObjects(doc);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text.text, u"Hello");
  EXPECT_DOUBLE_EQ(texts[0].text.position.x, 10);
  EXPECT_DOUBLE_EQ(texts[0].text.position.y, -20);
  EXPECT_EQ(texts[0].text.face, u"Arial");
  EXPECT_DOUBLE_EQ(texts[0].text.height, 12);
  EXPECT_EQ(texts[0].text.alignment, 8);
}

}  // namespace
