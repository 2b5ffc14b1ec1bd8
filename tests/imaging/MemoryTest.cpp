// Tracked memory, memory handles and the object tracker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ImagingKernel.h"

namespace ik = ImagingKernel;

namespace {

// Two modules let a test tell blocks apart by origin and see a block change its module on
// reallocation.
constexpr const char16_t* kModuleA = u"Tests/MemoryA";
constexpr const char16_t* kModuleB = u"Tests/MemoryB";

// The live block created from `module` at `line`, if there is exactly one.
std::optional<ik::LiveBlock> FindBlock(const char16_t* module, std::int32_t line) {
  std::optional<ik::LiveBlock> found;
  int matches = 0;
  for (const auto& b : ik::LiveBlocks()) {
    if (b.module == module && b.line == line) {
      found = b;
      ++matches;
    }
  }
  // Two matches also give nullopt, so a stale entry left beside a new one fails the test and does
  // not hide behind it.
  return matches == 1 ? found : std::nullopt;
}

TEST(TrackedMemory, RegistryListsEachLiveBlockByModuleLineAndSize) {
  // Counts are compared with this starting value, since blocks from elsewhere in the process may
  // already be live.
  std::size_t before = ik::LiveBlockCount();
  void* a = ik::AllocTracked(3, 8, 101, kModuleA);
  void* b = ik::AllocTrackedBlock(1, 5, 202, kModuleB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ik::LiveBlockCount(), before + 2);

  auto blockA = FindBlock(kModuleA, 101);
  auto blockB = FindBlock(kModuleB, 202);
  ASSERT_TRUE(blockA && blockB);
  // The registry holds the product of count and element size: 3 times 8 is 24 for the first block,
  // 1 times 5 is 5 for the second.
  EXPECT_EQ(blockA->size, 24u);
  EXPECT_EQ(blockB->size, 5u);
  // Serials grow in order of allocation, so the block made first has the lower one.
  EXPECT_LT(blockA->serial, blockB->serial);

  // The line given here is that of the free, 103, while the entry was made at 101: the block is
  // found by its address, not by its line.
  ik::FreeTracked(a, 103, kModuleA);
  EXPECT_FALSE(FindBlock(kModuleA, 101));
  EXPECT_TRUE(FindBlock(kModuleB, 202));
  ik::FreeTracked(b, 203, kModuleB);
  EXPECT_EQ(ik::LiveBlockCount(), before);
}

TEST(TrackedMemory, FreshBlocksAreNotZeroedSoMissingZeroFillShows) {
  auto* p = static_cast<unsigned char*>(ik::AllocTracked(16, 1, __LINE__, kModuleA));
  ASSERT_NE(p, nullptr);
  // One nonzero byte among the 16 is enough, so the test does not tie the kernel to a particular
  // fill value.
  EXPECT_TRUE(std::any_of(p, p + 16, [](unsigned char c) { return c != 0; }));
  ik::FreeTracked(p, __LINE__, kModuleA);
}

TEST(TrackedMemory, OverflowingCountTimesSizeFailsWithoutABlock) {
  std::size_t before = ik::LiveBlockCount();
  // The true product does not fit in size_t; it would wrap round to SIZE_MAX - 3. The call must
  // notice this and return null.
  EXPECT_EQ(ik::AllocTracked(SIZE_MAX / 2, 4, __LINE__, kModuleA), nullptr);
  // Nothing is multiplied here, but the size is so near the limit that adding more than 8 bytes to
  // it would wrap.
  EXPECT_EQ(ik::ReallocTracked(nullptr, SIZE_MAX - 8, __LINE__, kModuleA), nullptr);
  EXPECT_EQ(ik::LiveBlockCount(), before);
}

TEST(TrackedMemory, ReallocKeepsContentsAndRetagsTheBlock) {
  auto* p = static_cast<char*>(ik::ReallocTracked(nullptr, 4, 10, kModuleA));  // null allocates
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcd", 4);
  // Growing from 4 to 4096 bytes may move the block, so p must not be used after this succeeds; q
  // takes over ownership.
  auto* q = static_cast<char*>(ik::ReallocTracked(p, 4096, 20, kModuleB));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
  auto block = FindBlock(kModuleB, 20);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size, 4096u);
  EXPECT_FALSE(FindBlock(kModuleA, 10));
  ik::FreeTracked(q, __LINE__, kModuleB);
}

TEST(TrackedMemory, FailedReallocLeavesTheOldBlockValidAndRegistered) {
  auto* p = static_cast<char*>(ik::AllocTracked(1, 8, 30, kModuleA));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "12345678", 8);
  // This arms the very next allocation to fail. A reallocation of an existing block counts as an
  // allocation, so it is the one hit.
  ik::FailNthAllocation(1);
  EXPECT_EQ(ik::ReallocTracked(p, 1 << 20, 31, kModuleA), nullptr);
  EXPECT_TRUE(ik::InjectedFailureHappened());
  // As with the standard realloc, a failure leaves the old block with the caller, who still has to
  // free it.
  EXPECT_EQ(std::memcmp(p, "12345678", 8), 0);
  auto block = FindBlock(kModuleA, 30);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size, 8u);
  ik::FreeTracked(p, __LINE__, kModuleA);
}

TEST(TrackedMemory, FreeOfNullDoesNothing) {
  std::size_t before = ik::LiveBlockCount();
  // Callers depend on this: the cleanup in FaultInjection frees its whole array, with the failed
  // entry still null in it.
  ik::FreeTracked(nullptr, __LINE__, kModuleA);
  EXPECT_EQ(ik::LiveBlockCount(), before);
}

// --- Fault injection ---

struct FaultCase {
  // Counting starts at 1, because FailNthAllocation takes 0 as the request to switch off.
  std::uint64_t n;  // which allocation from now fails
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << "allocation " << c.n; }

class FaultInjection : public ::testing::TestWithParam<FaultCase> {};

// Every allocating entry counts, the chosen one alone fails, and the switch fires only once.
TEST_P(FaultInjection, OnlyTheNthAllocationFailsAndOnlyOnce) {
  const std::uint64_t n = GetParam().n;
  ik::FailNthAllocation(n);
  // The count is read after arming and before the first allocation, so the difference below covers
  // just the entries of this test.
  std::uint64_t start = ik::AllocationCount();
  void* blocks[4] = {};
  ik::MemoryHandle handle = nullptr;
  blocks[0] = ik::AllocTracked(1, 8, __LINE__, kModuleA);
  blocks[1] = ik::AllocTrackedBlock(1, 8, __LINE__, kModuleA);
  blocks[2] = ik::ReallocTracked(nullptr, 8, __LINE__, kModuleA);
  handle = ik::AllocMemoryHandle(8, __LINE__, kModuleA);  // two allocations: header and data
  blocks[3] = ik::AllocTracked(1, 8, __LINE__, kModuleA);
  // Failed attempts count as well. With n = 4 the header fails, its data is never asked for, and
  // the last block is number 5; with any other n all six are attempted.
  EXPECT_EQ(ik::AllocationCount() - start, n == 4 ? 5u : 6u);  // no data without a header

  // The order here is the order of the calls, which puts the handle at index 3 and blocks[3] at
  // index 4.
  bool failed[5] = {!blocks[0], !blocks[1], !blocks[2], !handle, !blocks[3]};
  // Allocation n lands in entry: 1, 2, 3 -> blocks 0..2; 4, 5 -> the handle; 6 -> blocks[3].
  int expectedFailure = n <= 3 ? static_cast<int>(n) - 1 : n <= 5 ? 3 : 4;
  // With n = 5 the header succeeds and the data fails, yet the caller still sees a null handle, so
  // 4 and 5 share index 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(failed[i], i == expectedFailure) << "entry " << i;
  EXPECT_TRUE(ik::InjectedFailureHappened());

  // The switch has fired by now, so this allocation must succeed without anything being disarmed.
  void* after = ik::AllocTracked(1, 8, __LINE__, kModuleA);
  EXPECT_NE(after, nullptr);
  // Whatever failed is null here, and both the block free and the handle free accept null.
  for (void* b : blocks) ik::FreeTracked(b, __LINE__, kModuleA);
  ik::FreeTracked(after, __LINE__, kModuleA);
  ik::FreeMemoryHandle(handle, __LINE__, kModuleA);
}

// Six values cover each of the six allocations made when nothing fails; adding an entry to the
// test means adding a case here.
INSTANTIATE_TEST_SUITE_P(EveryPosition, FaultInjection,
                         ::testing::Values(FaultCase{1}, FaultCase{2}, FaultCase{3}, FaultCase{4},
                                           FaultCase{5}, FaultCase{6}));

TEST(FaultInjectionSwitch, ZeroSwitchesItOffBeforeItFires) {
  ik::FailNthAllocation(1);
  // Without this the allocation below would be the first one counted, and would fail.
  ik::FailNthAllocation(0);
  void* p = ik::AllocTracked(1, 1, __LINE__, kModuleA);
  EXPECT_NE(p, nullptr);
  // The flag speaks for the latest arming, so a failure injected by an earlier test must not show
  // here.
  EXPECT_FALSE(ik::InjectedFailureHappened());
  ik::FreeTracked(p, __LINE__, kModuleA);
}

// --- Plain memory operations ---

TEST(MemoryOperations, CompareCopyAndSet) {
  EXPECT_EQ(ik::CompareMemory("abc", "abc", 3), 0);
  EXPECT_NE(ik::CompareMemory("abc", "abd", 3), 0);
  // A length of 2 stops before the differing third byte.
  EXPECT_EQ(ik::CompareMemory("abc", "abd", 2), 0);
  EXPECT_EQ(ik::CompareMemory(nullptr, nullptr, 0), 0);

  char overlap[] = "0123456789";
  // Copying byte by byte from the front would read bytes it had just overwritten and give
  // 0101010189.
  ik::CopyMemory(overlap + 2, overlap, 6);  // forward overlap must not smear
  EXPECT_STREQ(overlap, "0101234589");
  // The source is now 234589, the last six characters of the previous result; the final four bytes
  // are outside the target and stay 4589.
  ik::CopyMemory(overlap, overlap + 4, 6);  // backward overlap
  EXPECT_STREQ(overlap, "2345894589");

  char bytes[6] = "xxxxx";
  // Only indexes 1 to 3 are set; the x left on each side shows that the fill neither starts early
  // nor runs on.
  ik::SetMemory(bytes + 1, 'y', 3);
  EXPECT_STREQ(bytes, "xyyyx");
}

// --- Memory handles ---

TEST(MemoryHandles, LockGivesTheSameDataUntilTheHandleIsFreed) {
  std::size_t before = ik::LiveBlockCount();
  ik::MemoryHandle h = ik::AllocMemoryHandle(10, __LINE__, kModuleA);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ik::GetMemoryHandleSize(h), 10u);
  auto* data = static_cast<char*>(ik::LockMemoryHandle(h));
  ASSERT_NE(data, nullptr);
  // Nine characters and the NUL fill the 10 bytes exactly.
  std::memcpy(data, "handle-ok", 10);
  ik::UnlockMemoryHandle(h);
  // Unlocking does not give up the data: a second lock finds what was written under the first.
  EXPECT_STREQ(static_cast<char*>(ik::LockMemoryHandle(h)), "handle-ok");
  ik::UnlockMemoryHandle(h);
  ik::UnlockMemoryHandle(h);  // one unlock too many is ignored
  ik::FreeMemoryHandle(h, __LINE__, kModuleA);
  // The handle took two allocations, header and data, so the count returns to its start only if
  // the free releases both.
  EXPECT_EQ(ik::LiveBlockCount(), before);
}

TEST(MemoryHandles, NullHandleIsRefusedEverywhere) {
  EXPECT_EQ(ik::LockMemoryHandle(nullptr), nullptr);
  EXPECT_EQ(ik::GetMemoryHandleSize(nullptr), 0u);
  // Neither this call nor the free below returns anything, so coming back from them is the whole
  // check.
  ik::UnlockMemoryHandle(nullptr);
  ik::FreeMemoryHandle(nullptr, __LINE__, kModuleA);
}

// --- Object tracker ---

TEST(ObjectTracker, ReportsObjectsUntilUntrackedAndCountsUnknownUntracks) {
  // The tracker is handed plain addresses, so locals serve as well as heap objects.
  int object = 0, array[3] = {};
  ik::TrackObject(ik::kTrackedObject, &object, 40, kModuleA);
  ik::TrackObject(ik::kTrackedArray, array, 41, kModuleB);
  auto objects = ik::LiveObjects();
  auto find = [&](const void* p) {
    return std::find_if(objects.begin(), objects.end(),
                        [&](const ik::LiveObject& o) { return o.object == p; });
  };
  // The search must succeed before its result is dereferenced below.
  ASSERT_NE(find(&object), objects.end());
  EXPECT_EQ(find(&object)->kind, ik::kTrackedObject);
  EXPECT_EQ(find(&object)->line, 40);
  EXPECT_EQ(find(array)->kind, ik::kTrackedArray);
  EXPECT_EQ(find(array)->module, kModuleB);

  std::size_t live = ik::LiveObjectCount();
  ik::UntrackObject(ik::kTrackedObject, &object, 42, kModuleA);
  EXPECT_EQ(ik::LiveObjectCount(), live - 1);
  EXPECT_EQ(ik::UnknownUntrackCount(), 0u);

  ik::UntrackObject(ik::kTrackedObject, &object, 43, kModuleA);  // already untracked
  int stranger = 0;
  ik::UntrackObject(ik::kTrackedObject, &stranger, 44, kModuleA);  // never tracked
  // The repeated untrack and the untrack of a stranger each add one.
  EXPECT_EQ(ik::UnknownUntrackCount(), 2u);

  ik::UntrackObject(ik::kTrackedArray, array, 45, kModuleB);
  // The counter is shared by all tests in the process, and others expect it to start at zero, so
  // each test that raises it must clear it.
  ik::ResetUnknownUntrackCount();
  EXPECT_EQ(ik::UnknownUntrackCount(), 0u);
}

// Many objects at neighbouring and colliding addresses, untracked in an order that punches holes
// into probe runs: every remaining object must still be found, and every removed one gone.
TEST(ObjectTracker, KeepsEveryEntryFindableThroughGrowthAndRemovals) {
  constexpr int kCount = 5000;
  constexpr int kColliding = 64;  // addresses 64 KiB apart share a home slot in small tables
  std::vector<char> arena(kCount * 16);
  std::vector<char> far(kColliding * 65536);
  std::vector<const void*> objects;
  for (int i = 0; i < kCount; ++i) {
    // 7919 and 5000 share no factor, so the product modulo 5000 visits every slot once, in
    // scattered order: 0, 2919, 838 and so on, each times 16 bytes. No address is tracked twice.
    objects.push_back(&arena[(i * 7919) % kCount * 16]);
    // One far object goes in after every 70th near one until there are 64, so colliding addresses
    // are mixed in with the rest. The total is 5064.
    if (i % 70 == 0 && i / 70 < kColliding) objects.push_back(&far[i / 70 * 65536]);
  }
  const int total = static_cast<int>(objects.size());
  std::size_t before = ik::LiveObjectCount();
  for (const void* p : objects) ik::TrackObject(ik::kTrackedObject, p, 1, kModuleA);
  EXPECT_EQ(ik::LiveObjectCount(), before + total);
  // The first pass removes every third object, 1688 in all, and so opens holes among the 3376 that
  // stay.
  for (int i = 0; i < total; i += 3) ik::UntrackObject(ik::kTrackedObject, objects[i], 2, kModuleA);
  EXPECT_EQ(ik::UnknownUntrackCount(), 0u);
  for (int i = 0; i < total; ++i) {
    if (i % 3 == 0) continue;
    // Each remaining object is looked up by being untracked; one cut off behind a hole would count
    // as unknown.
    ik::UntrackObject(ik::kTrackedObject, objects[i], 3, kModuleA);
  }
  EXPECT_EQ(ik::UnknownUntrackCount(), 0u) << "an entry was lost by a removal";
  EXPECT_EQ(ik::LiveObjectCount(), before);
  // The first object removed must really be gone, so untracking it again has to count as unknown.
  ik::UntrackObject(ik::kTrackedObject, objects[0], 4, kModuleA);
  EXPECT_EQ(ik::UnknownUntrackCount(), 1u);
  ik::ResetUnknownUntrackCount();
}

// The tracker packs module, line and kind beside each object: they must come back as given, with
// lines past the field's range clamped.
TEST(ObjectTracker, ReportsModuleLineAndKindOfEveryObject) {
  const char16_t* modules[] = {kModuleA, kModuleB, u"Common/Third"};
  int objects[30] = {};
  // Lines run from 65530 to 65559. Those up to i = 5 fit and come back unchanged; from i = 6,
  // which is 65536, they come back as 65535.
  for (int i = 0; i < 30; ++i)
    ik::TrackObject(i % 2 ? ik::kTrackedArray : ik::kTrackedObject, &objects[i], 65530 + i,
                    modules[i % 3]);
  int seen = 0;
  for (const auto& o : ik::LiveObjects()) {
    for (int i = 0; i < 30; ++i) {
      if (o.object != &objects[i]) continue;
      ++seen;
      EXPECT_EQ(o.module, modules[i % 3]);
      EXPECT_EQ(o.kind, i % 2 ? ik::kTrackedArray : ik::kTrackedObject);
      EXPECT_EQ(o.line, std::min(65530 + i, 0xFFFF));
    }
  }
  // The checks in the loop run only for entries that are found, so this count is what catches a
  // missing or doubled one.
  EXPECT_EQ(seen, 30);
  // Half of these were tracked as arrays, yet none counts as unknown: the address decides the
  // match, not the kind.
  for (int i = 0; i < 30; ++i) ik::UntrackObject(ik::kTrackedObject, &objects[i], 1, kModuleA);
  EXPECT_EQ(ik::UnknownUntrackCount(), 0u);
}

// Objects whose entry lives in a link beside them count and list like the table's, in both
// directions of a list whose middle is removed first; untracking a link twice is an unknown
// untrack, not a broken list.
TEST(ObjectTracker, LinkedObjectsCountListAndLeaveLikeTheOthers) {
  // The tracker is given only the link and reports the address just past it as the object, so
  // value has to follow link directly.
  struct Linked {
    ik::ObjectLink link;
    int value;
  };
  // The list runs through these locals, so all three links must be untracked before the function
  // returns.
  Linked linked[3] = {};
  const std::size_t before = ik::LiveObjectCount();
  // This is read just before tracking, because the three links take consecutive serials starting
  // here.
  const std::uint64_t firstSerial = ik::NextSerial();
  for (int i = 0; i < 3; ++i)
    ik::TrackLinkedObject(&linked[i].link, i == 1 ? ik::kTrackedArray : ik::kTrackedObject,
                          70000 + i, i == 2 ? kModuleB : kModuleA);
  EXPECT_EQ(ik::LiveObjectCount(), before + 3);
  int seen = 0;
  for (const auto& o : ik::LiveObjects()) {
    for (int i = 0; i < 3; ++i) {
      if (o.object != &linked[i].value) continue;
      ++seen;
      EXPECT_EQ(o.kind, i == 1 ? ik::kTrackedArray : ik::kTrackedObject);
      EXPECT_EQ(o.module, i == 2 ? kModuleB : kModuleA);
      EXPECT_EQ(o.line, 0xFFFF);  // clamped like the table's lines
      EXPECT_EQ(o.serial, firstSerial + static_cast<std::uint64_t>(i));
    }
  }
  EXPECT_EQ(seen, 3);

  // Taking out the middle link first makes its two neighbours join up; removing them afterwards
  // shows that the joined list still works.
  ik::UntrackLinkedObject(&linked[1].link);
  EXPECT_EQ(ik::LiveObjectCount(), before + 2);
  ik::UntrackLinkedObject(&linked[1].link);  // already untracked
  EXPECT_EQ(ik::UnknownUntrackCount(), 1u);
  ik::UntrackLinkedObject(&linked[2].link);
  ik::UntrackLinkedObject(&linked[0].link);
  EXPECT_EQ(ik::LiveObjectCount(), before);
  for (const auto& o : ik::LiveObjects())
    for (const auto& l : linked) EXPECT_NE(o.object, &l.value);
  // A linked object has no entry in the table, so this lookup by address finds nothing and says so
  // through its result.
  EXPECT_FALSE(ik::UntrackObjectIfTracked(&linked[0].value));
  EXPECT_EQ(ik::UnknownUntrackCount(), 1u) << "a failed table lookup counts nothing";
  ik::ResetUnknownUntrackCount();
}

}  // namespace
