// The growable arrays over the tracked allocator: growth, zero-fill, labels, failure and
// ownership. The shared test main checks that no block outlives a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ImagingKernel.h"
#include "base/TrackedArray.h"

namespace {
// OwnBlocks picks blocks by this label. SVG_GROW is handed no label, yet the tests expect to find
// its blocks under this one.
constexpr const char16_t* kModuleName = u"Tests/TrackedArray";

using svg::Growth;

// A record as the readers keep one: a pointer, a count and a capacity.
struct Record {
  std::int32_t* items = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  // The record owns its block, so a test must not copy one: both copies would free the same
  // pointer.
  ~Record() { ImagingKernel::FreeTracked(items, __LINE__, kModuleName); }
};

// The live blocks labelled by this file, oldest first.
std::vector<ImagingKernel::LiveBlock> OwnBlocks() {
  std::vector<ImagingKernel::LiveBlock> own;
  for (const auto& b : ImagingKernel::LiveBlocks())
    if (b.module == kModuleName) own.push_back(b);
  // The label test reads own[0] and own[1] as first and second allocated, so the order is fixed
  // here by serial instead of relying on the order of LiveBlocks.
  std::sort(own.begin(), own.end(),
            [](const auto& a, const auto& b) { return a.serial < b.serial; });
  return own;
}

TEST(Growth, NextCapacityFollowsTheRuleAndTheLimit) {
  struct Case {
    const char* name;
    Growth growth;
    std::int32_t capacity, needed, grown;
  };
  // Step-or-half adds the larger of the step and half the capacity: 10 gives 10 + 20 = 30, 100
  // gives 100 + 50 = 150. A result past the limit is refused with -1, not cut down to it: in the
  // default limit case the need itself is still 9 below the limit, but the grown capacity would
  // pass it.
  const Case cases[] = {
      {"doubling starts at first", Growth::Doubling(16), 0, 1, 16},
      {"doubling doubles", Growth::Doubling(16), 16, 17, 32},
      {"doubling reaches a larger need", Growth::Doubling(1), 4, 11, 11},
      {"step adds the step", Growth::ByStep(10, 20), 1000, 1001, 1020},
      {"step or half adds the step while small", Growth::ByStepOrHalf(10, 20), 10, 11, 30},
      {"step or half adds half when large", Growth::ByStepOrHalf(10, 20), 100, 101, 150},
      {"exact gives what is needed", Growth::Exact(), 7, 9, 9},
      {"the limit is reachable", Growth::Doubling(16).WithLimit(32), 16, 17, 32},
      {"past the limit", Growth::Doubling(16).WithLimit(32), 32, 33, -1},
      {"past the default limit", Growth::ByStepOrHalf(10, 20), svg::kTrackedArrayLimit - 10,
       svg::kTrackedArrayLimit - 9, -1},
      {"a huge capacity does not overflow", Growth::Doubling(16), INT32_MAX - 1, INT32_MAX, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(svg::GrownCapacity(c.capacity, c.needed, c.growth), c.grown) << c.name;
}

TEST(GrowTracked, KeepsItemsAndZeroFillsWhatItAdds) {
  Record r;
  std::vector<std::int32_t> capacities;
  for (std::int32_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(SVG_GROW(&r.items, r.count, &r.capacity, Growth::ByStepOrHalf(5, 10))) << i;
    // A changed capacity marks a growth. The zero check belongs here, before the new slots are
    // written.
    if (capacities.empty() || capacities.back() != r.capacity) {
      capacities.push_back(r.capacity);
      // The fresh allocator fills with a pattern: every slot past the count must read zero.
      for (std::int32_t k = r.count; k < r.capacity; ++k) ASSERT_EQ(r.items[k], 0) << k;
    }
    // The values are never zero, so an item lost to the zero-fill cannot pass for a kept one.
    r.items[r.count++] = i * 7 + 1;
  }
  // Starts at 5, then adds 10 while half is smaller (5, 15, 25), then half rounded down: 25 + 12 =
  // 37, 37 + 18 = 55, 55 + 27 = 82, 82 + 41 = 123.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{5, 15, 25, 37, 55, 82, 123}));
  for (std::int32_t i = 0; i < r.count; ++i) ASSERT_EQ(r.items[i], i * 7 + 1) << i;
}

TEST(GrowTracked, NullItemsCountAsEmptyWhateverTheCapacitySays) {
  Record r;
  r.capacity = 50;  // stale: nothing is allocated
  // The null pointer overrides the stale 50: growth starts over at the first size, 10, where
  // trusting the capacity would leave the array without a block.
  ASSERT_TRUE(SVG_GROW(&r.items, 0, &r.capacity, Growth::ByStep(10, 20)));
  ASSERT_NE(r.items, nullptr);
  EXPECT_EQ(r.capacity, 10);
}

TEST(GrowTracked, BlocksCarryTheCallersLabel) {
  Record r;
  // The call must stay on the very next line; anything put between the two breaks the expected
  // number.
  const std::int32_t line = __LINE__ + 1;
  ASSERT_TRUE(SVG_GROW(&r.items, 0, &r.capacity, Growth::Doubling(4)));
  auto own = OwnBlocks();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].line, line);
  // The block is sized by the capacity of 4, not by the one item asked for.
  EXPECT_EQ(own[0].size, 4 * sizeof(std::int32_t));

  // As above, the next line must follow directly. The array's block carries the line where the
  // array is constructed, not that of the append which allocates it.
  const std::int32_t arrayLine = __LINE__ + 1;
  svg::TrackedArray<double> list(kModuleName, Growth::Doubling(2));
  ASSERT_TRUE(list.TryAppend(1.5));
  own = OwnBlocks();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[1].line, arrayLine);
  EXPECT_EQ(own[1].size, 2 * sizeof(double));
}

TEST(GrowTracked, FailedAllocationLeavesTheArrayAsItWas) {
  Record r;
  // An exact reserve leaves no spare slot, so once three items are stored the next growth has to
  // allocate.
  ASSERT_TRUE(SVG_RESERVE(&r.items, 3, &r.capacity, Growth::Exact()));
  for (std::int32_t i = 0; i < 3; ++i) r.items[r.count++] = 40 + i;
  std::int32_t* before = r.items;

  ImagingKernel::FailNthAllocation(1);
  EXPECT_FALSE(SVG_GROW(&r.items, r.count, &r.capacity, Growth::Doubling(4)));
  // Shows that the refusal came from the injected failure and not from the growth rule.
  EXPECT_TRUE(ImagingKernel::InjectedFailureHappened());
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(r.items, before);
  EXPECT_EQ(r.capacity, 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(r.items[i], 40 + i);

  // With no earlier block to keep, a failed first growth must leave the record null and at
  // capacity 0.
  Record empty;
  ImagingKernel::FailNthAllocation(1);
  EXPECT_FALSE(SVG_GROW(&empty.items, 0, &empty.capacity, Growth::Doubling(4)));
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(empty.items, nullptr);
  EXPECT_EQ(empty.capacity, 0);
}

TEST(GrowTracked, TheLimitRefusesWithoutAllocating) {
  Record r;
  const Growth growth = Growth::Doubling(2).WithLimit(4);
  for (std::int32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(SVG_GROW(&r.items, r.count, &r.capacity, growth));
    r.items[r.count++] = i;
  }
  // Doubling from 2 has reached the limit of 4. An unchanged allocation count shows that the fifth
  // item is refused before the allocator is asked.
  const std::uint64_t allocations = ImagingKernel::AllocationCount();
  EXPECT_FALSE(SVG_GROW(&r.items, r.count, &r.capacity, growth));
  EXPECT_EQ(ImagingKernel::AllocationCount(), allocations);
  EXPECT_EQ(r.capacity, 4);
  // A negative count is refused as well, whatever room there is.
  EXPECT_FALSE(SVG_GROW(&r.items, -1, &r.capacity, growth));
}

TEST(TrackedArray, AppendsReportFailureAndKeepTheItems) {
  svg::TrackedArray<std::int32_t> list(kModuleName, Growth::Doubling(2));
  ASSERT_EQ(list.Append(1), SUCCESS);
  ASSERT_TRUE(list.TryAppend(2));
  // The array is full at 2, so this append must grow. Append and TryAppend each get their own
  // injected failure.
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(list.Append(3), ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(1);
  EXPECT_FALSE(list.TryAppend(3));
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.capacity(), 2);
  // The same append succeeds once the injection is off, doubling the capacity from 2 to 4.
  ASSERT_EQ(list.Append(3), SUCCESS);
  EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.end()),
            (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(list.capacity(), 4);
  EXPECT_EQ(list[3], 0);  // grown slots read zero
}

TEST(TrackedArray, ClearKeepsTheBlockForTheNextItems) {
  svg::TrackedArray<std::int32_t> list(kModuleName, Growth::Doubling(4));
  for (std::int32_t i = 0; i < 4; ++i) ASSERT_EQ(list.Append(i), SUCCESS);
  std::int32_t* block = list.data();
  list.Clear();
  EXPECT_TRUE(list.empty());
  // Counted after the first fill: four more items fit the kept capacity of 4, so the count must
  // not move.
  const std::uint64_t allocations = ImagingKernel::AllocationCount();
  for (std::int32_t i = 0; i < 4; ++i) ASSERT_EQ(list.Append(10 + i), SUCCESS);
  EXPECT_EQ(ImagingKernel::AllocationCount(), allocations);
  EXPECT_EQ(list.data(), block);
  EXPECT_EQ(list[0], 10);
}

TEST(TrackedArray, ReleaseHandsTheBlockToItsNewOwner) {
  Record r;
  {
    svg::TrackedArray<std::int32_t> list(kModuleName, Growth::ByStep(3, 3));
    for (std::int32_t i = 0; i < 5; ++i) ASSERT_EQ(list.Append(i), SUCCESS);
    // Count and capacity are read before release, which resets both to 0.
    r.count = list.count();
    r.capacity = list.capacity();
    r.items = list.release();
    EXPECT_EQ(list.data(), nullptr);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
  }
  // The array is gone; the block lives on in the record, which frees it.
  ASSERT_EQ(OwnBlocks().size(), 1u);
  EXPECT_EQ(r.count, 5);
  // Five items at a step of 3 take two growths: 3, then 6.
  EXPECT_EQ(r.capacity, 6);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(r.items[i], i);
}

TEST(TrackedArray, MovesOwnershipAndFreesWhatItReplaces) {
  svg::TrackedArray<std::int32_t> a(kModuleName);
  ASSERT_EQ(a.Append(7), SUCCESS);
  svg::TrackedArray<std::int32_t> b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.count(), 0);
  ASSERT_EQ(b.count(), 1);
  EXPECT_EQ(b[0], 7);

  svg::TrackedArray<std::int32_t> c(kModuleName);
  ASSERT_EQ(c.Append(8), SUCCESS);
  c = std::move(b);  // c's own block must be freed, not leaked
  // Two blocks were live before the assignment, b's and c's; only the one holding 7 may remain.
  EXPECT_EQ(OwnBlocks().size(), 1u);
  ASSERT_EQ(c.count(), 1);
  EXPECT_EQ(c[0], 7);
  // The moved-from array still works.
  ASSERT_EQ(a.Append(9), SUCCESS);
  EXPECT_EQ(a[0], 9);
}

}  // namespace
