// A save in a process whose locale has a decimal comma writes the text a save under the "C"
// locale writes: numbers with a decimal point, which every reader accepts.
#include <gtest/gtest.h>

#include <string>

#include "CommaLocale.h"
#include "WholeLoad.h"
#include "WriterFixtures.h"

namespace {
using namespace writertest;
using svgtest::CommaLocale;

// A line from (0, 0) to (100, 100) that fixes the output frame (y becomes 100 - y, no scaling),
// then a line and a circle with fractions in every coordinate.
void AddFractions(TestDocument& doc) {
  doc.AddLine(P(0, 0), P(100, 100));
  doc.AddLine(P(10.75, 20.25), P(33.5, 90.125));
  VectorKernel::CircleDesc circle{};
  circle.centre = P(50.5, 60.25);
  circle.pen = MakePen();
  circle.brush = MakeBrush();
  circle.radius = 10.5;
  doc.Add(VectorKernel::kKindCircle, circle);
}

TEST(CommaLocale, SavesTheTextOfTheCLocale) {
  TestDocument reference;
  AddFractions(reference);
  std::int32_t result = 0;
  const std::string expected = SaveToText(reference.get(), &result);
  ASSERT_EQ(result, SUCCESS);

  CommaLocale comma;
  ASSERT_TRUE(comma.active());
  TestDocument doc;
  AddFractions(doc);
  const std::string saved = SaveToText(doc.get(), &result);
  ASSERT_EQ(result, SUCCESS);
  EXPECT_EQ(saved, expected);
  EXPECT_NE(saved.find("<line x1=\"10.75\" y1=\"79.75\" x2=\"33.5\" y2=\"9.875\" "),
            std::string::npos)
      << ObjectText(saved);
  EXPECT_NE(saved.find("<circle cx=\"50.5\" cy=\"39.75\" r=\"10.5\" "), std::string::npos)
      << ObjectText(saved);

  // Read back under the same locale, the saved numbers keep their fractions.
  svgtest::LoadedDocument loaded(saved, false);
  ASSERT_EQ(loaded.result(), SUCCESS);
  const auto drawn = loaded.Drawn();  // the frame, the line and the circle
  ASSERT_EQ(drawn.size(), 3u);
  ASSERT_EQ(drawn[1].kind, VectorKernel::kKindLine);
  EXPECT_DOUBLE_EQ(drawn[1].points[0].x, 10.75);
  EXPECT_DOUBLE_EQ(drawn[1].points[1].y, -9.875);
  ASSERT_EQ(drawn[2].kind, VectorKernel::kKindCircle);
  EXPECT_DOUBLE_EQ(drawn[2].radius, 10.5);
}

}  // namespace
