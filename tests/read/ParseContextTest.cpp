/*
 * Checks the parse context by calling its functions directly, without parsing any text. The
 * functions that register ids and classes take the current element from elementCount, so the tests
 * set that field by hand before each registration and then look at the tables or search them.
 * Allocation failures are injected through ImagingKernel and switched off again before the next
 * step, to show that a failed call leaves no half-built state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "ImagingKernel.h"
#include "read/ParseContext.h"

namespace {

// The array is returned by value, so a pointer from data() on the result holds only until the end
// of the full expression that made the call. A name is cut at 31 characters, leaving room for the
// terminator.
std::array<char, 32> Numbered(const char* prefix, std::uint64_t n) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "%s%llu", prefix, static_cast<unsigned long long>(n));
  return name;
}

// A context freed at the end of each test, with the element being read set by hand.
class ContextTest : public ::testing::Test {
 protected:
  // When creation fails, the test body is skipped but TearDown still runs, with ctx_ null, which
  // FreeParseContext has to accept.
  void SetUp() override { ASSERT_EQ(CreateParseContext(&ctx_), SUCCESS); }
  void TearDown() override { FreeParseContext(ctx_); }

  std::vector<std::int32_t> Indices(const ClassEntry& entry) {
    return {entry.elementIndices, entry.elementIndices + entry.elementCount};
  }

  ParseContext* ctx_ = nullptr;
};

TEST(ParseContextCreate, StartsAtVersionOneOneAndRefusesMissingOut) {
  EXPECT_EQ(CreateParseContext(nullptr), ERROR_INV_PARAMETER);
  ParseContext* ctx = nullptr;
  ASSERT_EQ(CreateParseContext(&ctx), SUCCESS);
  EXPECT_EQ(ctx->svgVersion, 1.1);
  EXPECT_EQ(ctx->elementCount, 0);
  EXPECT_EQ(ctx->ruleList, nullptr);
  FreeParseContext(ctx);
  FreeParseContext(nullptr);
}

// Fails the first and then the second allocation of the creation. In both rounds the out pointer
// must stay null, so the caller has nothing to free.
TEST(ParseContextCreate, AllocationFailureLeavesNothing) {
  for (std::uint64_t n = 1; n <= 2; ++n) {
    ParseContext* ctx = nullptr;
    ImagingKernel::FailNthAllocation(n);
    EXPECT_EQ(CreateParseContext(&ctx), ERROR_NO_MEMORY);
    EXPECT_EQ(ctx, nullptr);
    // Disarms the injection, so that allocations after this call are not hit.
    ImagingKernel::FailNthAllocation(0);
  }
}

// Registering the same id again for element 7 succeeds but changes nothing: one entry remains and
// still leads to 3. Surrounding white space is dropped both when storing and when searching, while
// case counts.
TEST_F(ContextTest, FirstElementWithAnIdKeepsIt) {
  ctx_->elementCount = 3;
  EXPECT_EQ(RegisterId(ctx_, "  logo\t"), SUCCESS);
  ctx_->elementCount = 7;
  EXPECT_EQ(RegisterId(ctx_, "logo"), SUCCESS);
  EXPECT_EQ(ctx_->idCount, 1);
  EXPECT_STREQ(ctx_->idTable[0].id, "logo");
  EXPECT_EQ(FindElementById(ctx_, "\nlogo "), 3);
  EXPECT_EQ(FindElementById(ctx_, "Logo"), -1);
  EXPECT_EQ(FindElementById(ctx_, "   "), -1);
}

TEST_F(ContextTest, BlankIdIsRefused) {
  EXPECT_EQ(RegisterId(ctx_, "   "), ERROR_BAD_VALUE);
  EXPECT_EQ(RegisterId(ctx_, ""), ERROR_BAD_VALUE);
  EXPECT_EQ(ctx_->idCount, 0);
}

TEST_F(ContextTest, ManyIdsStayFindable) {
  for (int i = 0; i < 5000; ++i) {
    ctx_->elementCount = i;
    ASSERT_EQ(RegisterId(ctx_, Numbered("id", i).data()), SUCCESS);
  }
  EXPECT_EQ(ctx_->idCount, 5000);
  // Steps of 97 sample the whole range, 0 to 4947, and the next line asks for the id just past the
  // last one registered.
  for (int i = 0; i < 5000; i += 97) EXPECT_EQ(FindElementById(ctx_, Numbered("id", i).data()), i);
  EXPECT_EQ(FindElementById(ctx_, "id5000"), -1);
}

TEST_F(ContextTest, ClassEntriesKeepFirstSeenOrderAndRepeats) {
  ctx_->elementCount = 1;
  ASSERT_EQ(RegisterClasses(ctx_, " a\tb  a "), SUCCESS);
  ctx_->elementCount = 2;
  ASSERT_EQ(RegisterClasses(ctx_, "b a"), SUCCESS);
  ASSERT_EQ(ctx_->classCount, 2);
  EXPECT_STREQ(ctx_->classTable[0].className, "a");
  EXPECT_STREQ(ctx_->classTable[1].className, "b");
  // Element 1 lists "a" twice and is stored twice; element 2 then adds one more, which gives 1, 1,
  // 2.
  EXPECT_EQ(Indices(ctx_->classTable[0]), (std::vector<std::int32_t>{1, 1, 2}));
  EXPECT_EQ(Indices(ctx_->classTable[1]), (std::vector<std::int32_t>{1, 2}));
  // The cascade sees each entry that lists the element once, in table order.
  const std::int32_t* entries = nullptr;
  // Element 2 is current and names b before a, yet the entries come back as 0 and 1.
  ASSERT_EQ(ClassEntriesOfCurrentElement(ctx_, &entries), 2);
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(entries[1], 1);
  ctx_->elementCount = 3;
  EXPECT_EQ(ClassEntriesOfCurrentElement(ctx_, &entries), 0);
}

TEST_F(ContextTest, ClassAllocationFailureAddsNoHalfEntry) {
  ctx_->elementCount = 0;
  ASSERT_EQ(RegisterClasses(ctx_, "first"), SUCCESS);
  for (std::uint64_t n = 1; n <= 3; ++n) {
    ImagingKernel::FailNthAllocation(n);
    // Each round uses a new name, c1 to c3, so a new entry has to be made instead of an old one
    // being extended.
    std::int32_t result = RegisterClasses(ctx_, Numbered("c", n).data());
    ImagingKernel::FailNthAllocation(0);
    // The call may need fewer than n allocations; then nothing failed and there is nothing to
    // check.
    if (result == SUCCESS) continue;
    EXPECT_EQ(result, ERROR_NO_MEMORY);
    for (std::int32_t i = 0; i < ctx_->classCount; ++i) {
      ASSERT_NE(ctx_->classTable[i].className, nullptr);
      EXPECT_GT(ctx_->classTable[i].elementCount, 0);
    }
  }
}

TEST_F(ContextTest, ChildListsAndElementTableGrowKeepingEntries) {
  for (int i = 0; i < 100; ++i) {
    // Capacity must be ensured before slot i is written, and the count goes up only afterwards.
    // The table is reached through ctx_ each time, since growing may move it.
    ASSERT_EQ(EnsureElementCapacity(ctx_), SUCCESS);
    ctx_->elementTable[i].parentIndex = i == 0 ? -1 : 0;
    ++ctx_->elementCount;
    if (i > 0) {
      ASSERT_EQ(AppendChildIndex(ctx_, 0, i), SUCCESS);
    }
  }
  EXPECT_EQ(ctx_->elementTable[0].childCount, 99);
  // The root is not its own child, so child i sits at position i - 1.
  for (int i = 1; i < 100; ++i) EXPECT_EQ(ctx_->elementTable[0].childIndices[i - 1], i);
  EXPECT_EQ(ctx_->elementTable[99].parentIndex, 0);
}

TEST_F(ContextTest, ParentStyleBlockOfRootIsNone) {
  EXPECT_EQ(ParentStyleBlock(ctx_, -1), nullptr);
}

}  // namespace
