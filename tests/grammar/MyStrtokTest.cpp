// The nestable tokenizer.
#include <gtest/gtest.h>

#include <string>

#include "ImagingKernel.h"
#include "grammar/MyStrtok.h"

namespace {

// The tokenizer's state outlives a single test, so the destructor frees it, even after a failed
// assertion, and each test starts clean.
class MyStrtokTest : public ::testing::Test {
 protected:
  ~MyStrtokTest() override { MyStrtokFree(); }
};

std::string Token(const char* t) { return t ? t : "<none>"; }

TEST_F(MyStrtokTest, SplitsInPlaceSkippingDelimiterRuns) {
  // An array, not a literal, because the tokenizer writes terminators into the text.
  char text[] = ";;a;;bc;";
  EXPECT_EQ(Token(MyStrtok(text, ";")), "a");
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "bc");
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "<none>");
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "<none>");
}

TEST_F(MyStrtokTest, NestedTokenizationResumesTheOuterOne) {
  char outer[] = "a;b";
  char inner[] = "x,y";
  EXPECT_EQ(Token(MyStrtok(outer, ";")), "a");
  EXPECT_EQ(Token(MyStrtok(inner, ",")), "x");
  EXPECT_EQ(Token(MyStrtok(nullptr, ",")), "y");
  // Two nulls drop the current tokenization and return to the one around it, without giving a
  // token.
  EXPECT_EQ(MyStrtok(nullptr, nullptr), nullptr);
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "b");
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "<none>");
}

TEST_F(MyStrtokTest, DeepNestingGrowsTheStack) {
  constexpr int kDepth = 250;
  // These strings own the text that the saved positions point into, so they must stay unmoved
  // until the unwinding ends.
  std::string texts[kDepth];
  for (int i = 0; i < kDepth; ++i) texts[i] = std::to_string(i) + ";rest" + std::to_string(i);
  for (int i = 0; i < kDepth; ++i)
    EXPECT_EQ(Token(MyStrtok(texts[i].data(), ";")), std::to_string(i));
  // Each step leaves level i and reads the rest of level i - 1; the loop stops before the
  // outermost level, which has nothing around it.
  for (int i = kDepth - 1; i > 0; --i) {
    EXPECT_EQ(MyStrtok(nullptr, nullptr), nullptr);
    EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "rest" + std::to_string(i - 1));
  }
}

TEST_F(MyStrtokTest, ResetForgetsSavedPositions) {
  char outer[] = "a;b";
  char inner[] = "x";
  MyStrtok(outer, ";");
  MyStrtok(inner, ";");
  MyStrtokReset();
  EXPECT_EQ(MyStrtok(nullptr, nullptr), nullptr);
  EXPECT_EQ(Token(MyStrtok(nullptr, ";")), "<none>") << "nothing is left to resume";
}

// A nested tokenization whose saved position cannot be stored must not start: the outer one
// would otherwise be lost. The failure is remembered for the caller to report.
TEST_F(MyStrtokTest, StartThatCannotSaveThePositionIsRefusedAndRemembered) {
  char outer[] = "a;b";
  char inner[] = "x;y";
  EXPECT_EQ(Token(MyStrtok(outer, ";")), "a");
  EXPECT_FALSE(MyStrtokFailed());
  MyStrtokFree();  // the next start must grow the stack again
  EXPECT_EQ(Token(MyStrtok(outer, ";")), "a");
  // With the start on outer this makes 100, so the next start has to allocate, and that allocation
  // is made to fail.
  for (int i = 0; i < 99; ++i) MyStrtok(inner, ";");  // fill the first stack step
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(MyStrtok(inner, ";"), nullptr);
  EXPECT_TRUE(MyStrtokFailed());
  // Reset also clears the remembered failure, so a caller must ask for it beforehand.
  MyStrtokReset();
  EXPECT_FALSE(MyStrtokFailed());
}

}  // namespace
