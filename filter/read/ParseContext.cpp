/*
 * Creates, fills and frees the ParseContext that carries the element, id, class and style rule
 * tables during reading. The element being read sits at position elementCount, one past the
 * counted ones, and RegisterId and RegisterClasses file names under that position. Both name
 * tables have a hash index that stores positions and not pointers, so a table can move when it
 * grows. ForgetCurrentElement takes back what was filed for the element being read, and so has to
 * run before elementCount advances. Class names and path segments are charged to the load budget.
 */
#include "read/ParseContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Ascii.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "grammar/PathData.h"
#include "read/ElementRecords.h"
#include "svg/LoadBudget.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";

// Small tables grow by their fixed step; large ones by half their size, so that filling a table
// costs linear time overall.
constexpr svg::Growth kElementGrowth = svg::Growth::ByStepOrHalf(10, 20);
constexpr svg::Growth kChildGrowth = svg::Growth::ByStepOrHalf(5, 10);
constexpr svg::Growth kIdGrowth = svg::Growth::ByStepOrHalf(10, 20);
constexpr svg::Growth kClassGrowth = svg::Growth::ByStepOrHalf(5, 10);
constexpr svg::Growth kClassIndicesGrowth = svg::Growth::ByStepOrHalf(10, 20);
constexpr svg::Growth kCurrentEntriesGrowth = svg::Growth::ByStepOrHalf(8, 8);

// The source need not be terminated, as the extra byte holds the terminator added here. Null means
// out of memory; otherwise the caller owns the copy.
char* CopyBytes(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(SVG_ALLOC(length + 1, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

struct Span {
  const char* text;
  std::size_t length;
};

// Cuts white space at both ends but keeps it inside: "  a b " gives the 3 characters "a b". A
// blank value gives length 0.
Span Trimmed(const char* value) {
  const char* begin = value;
  while (*begin && ascii::IsSpace(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && ascii::IsSpace(end[-1])) --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The second test rejects a longer name: span "ab" agrees with "abc" in 2 characters, but text[2]
// is 'c'. A shorter name already fails in strncmp, so text[span.length] is not read beyond its
// end.
bool SpanEquals(Span span, const char* text) {
  return std::strncmp(span.text, text, span.length) == 0 && text[span.length] == '\0';
}

std::uint32_t HashSpan(Span span) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < span.length; ++i) {
    hash ^= static_cast<unsigned char>(span.text[i]);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

// Open-addressing hash index from a name to its position in a table; slots hold position + 1.
struct StringIndex {
  std::int32_t* slots = nullptr;
  std::uint32_t capacity = 0;  // a power of two
  std::uint32_t used = 0;
};

// Speeds up name lookups in the tables of ParseContext and remembers which class entries name the
// element being read, so that these can be listed or undone without a scan of the class table.
struct ParseLookupIndex {
  StringIndex ids;
  StringIndex classes;
  // Class entries that list the element `currentElement`, in the order first named.
  std::int32_t currentElement = -1;
  std::int32_t currentCount = 0;
  std::int32_t currentCapacity = 0;
  std::int32_t* currentEntries = nullptr;
};

namespace {

// Finds the slot of `key`, or the empty slot where it belongs. `nameAt` gives the name of a
// table position.
template <class NameAt>
std::uint32_t FindSlot(const StringIndex& index, Span key, NameAt nameAt) {
  // The capacity must not be 0 here. As it is a power of two, the mask keeps the low bits of the
  // hash and wraps the probe from the last slot to the first. The loop ends because ReserveSlot
  // keeps at least half the slots empty.
  std::uint32_t mask = index.capacity - 1;
  for (std::uint32_t slot = HashSpan(key) & mask;; slot = (slot + 1) & mask) {
    std::int32_t entry = index.slots[slot];
    if (entry == 0 || SpanEquals(key, nameAt(entry - 1))) return slot;
  }
}

template <class NameAt>
std::int32_t LookupName(const StringIndex& index, Span key, NameAt nameAt) {
  if (index.capacity == 0) return -1;
  return index.slots[FindSlot(index, key, nameAt)] - 1;
}

// Makes room for one more name; rehashes the `count` names of the table when the index is more
// than half full.
template <class NameAt>
bool ReserveSlot(StringIndex& index, std::int32_t count, NameAt nameAt) {
  // With 64 slots the 32nd name still fits (32 * 2 = 64), while the 33rd gives 66 and doubles the
  // index to 128. An unused index has capacity 0 and starts at 64.
  if ((index.used + 1) * 2 <= index.capacity) return true;
  std::uint32_t newCapacity = index.capacity ? index.capacity * 2 : 64;
  auto* slots = svg::AllocZeroed<std::int32_t>(newCapacity, __LINE__, kModuleName);
  // The old slots are still in place at this point, so a failed allocation leaves the index
  // working.
  if (!slots) return false;
  SVG_FREE(index.slots);
  index.slots = slots;
  index.capacity = newCapacity;
  index.used = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const char* name = nameAt(i);
    index.slots[FindSlot(index, Span{name, std::strlen(name)}, nameAt)] = i + 1;
    ++index.used;
  }
  return true;
}

// The name must already stand in the table at `position`, be absent from the index and have had
// ReserveSlot called for it.
template <class NameAt>
void InsertName(StringIndex& index, std::int32_t position, NameAt nameAt) {
  const char* name = nameAt(position);
  index.slots[FindSlot(index, Span{name, std::strlen(name)}, nameAt)] = position + 1;
  ++index.used;
}

// Removes the name of table position `position` from the index, shifting the names after it
// back so that every lookup still finds its name.
template <class NameAt>
void RemoveName(StringIndex& index, std::int32_t position, NameAt nameAt) {
  if (index.capacity == 0) return;
  const char* name = nameAt(position);
  std::uint32_t mask = index.capacity - 1;
  std::uint32_t hole = FindSlot(index, Span{name, std::strlen(name)}, nameAt);
  if (index.slots[hole] != position + 1) return;
  index.slots[hole] = 0;
  --index.used;
  // Lookups stop at the first empty slot, so names further along the run could become unreachable
  // behind the new hole.
  for (std::uint32_t slot = (hole + 1) & mask; index.slots[slot] != 0; slot = (slot + 1) & mask) {
    const char* moved = nameAt(index.slots[slot] - 1);
    std::uint32_t home = HashSpan(Span{moved, std::strlen(moved)}) & mask;
    // The name may fill the hole when its home slot is not between the hole and its slot.
    bool between = hole <= slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
    // With the hole at 5 and a name in slot 7, home 6 or 7 stays, while home 4 or 5 moves to slot
    // 5 and slot 7 becomes the new hole. When the run wraps, say hole 62 and slot 1 of 64, homes
    // 63, 0 and 1 stay.
    if (between) continue;
    index.slots[hole] = index.slots[slot];
    index.slots[slot] = 0;
    hole = slot;
  }
}

void FreeLookupIndex(ParseLookupIndex* index) {
  if (!index) return;
  SVG_FREE(index->ids.slots);
  SVG_FREE(index->classes.slots);
  SVG_FREE(index->currentEntries);
  SVG_FREE(index);
}

ParseLookupIndex* NewLookupIndex() {
  auto* index = svg::AllocZeroed<ParseLookupIndex>(1, __LINE__, kModuleName);
  if (index) index->currentElement = -1;
  return index;
}

void FreeClassTable(ParseContext* ctx) {
  for (std::int32_t i = 0; i < ctx->classCount; ++i) {
    SVG_FREE(ctx->classTable[i].elementIndices);
    SVG_FREE(ctx->classTable[i].className);
  }
  SVG_FREE(ctx->classTable);
  ctx->classTable = nullptr;
  ctx->classCount = ctx->classCapacity = 0;
}

void FreeIdTable(ParseContext* ctx) {
  for (std::int32_t i = 0; i < ctx->idCount; ++i) SVG_FREE(ctx->idTable[i].id);
  SVG_FREE(ctx->idTable);
  ctx->idTable = nullptr;
  ctx->idCount = ctx->idCapacity = 0;
}

void FreeRuleList(ParseContext* ctx) {
  StyleRule* rule = ctx->ruleList;
  while (rule) {
    StyleRule* next = rule->next;
    SVG_FREE(rule->className);
    SVG_FREE(rule->elementName);
    SVG_FREE(rule->declarations);
    SVG_FREE(rule);
    rule = next;
  }
  ctx->ruleList = nullptr;
}

// Notes that class entry `entry` lists the element being read.
bool NoteCurrentClassEntry(ParseContext* ctx, std::int32_t entry) {
  ParseLookupIndex* index = ctx->lookupIndex;
  // The list belongs to one element at a time: the first class of a new element empties it and
  // keeps the memory for reuse.
  if (index->currentElement != ctx->elementCount) {
    index->currentElement = ctx->elementCount;
    index->currentCount = 0;
  }
  return SVG_GROW(&index->currentEntries, index->currentCount, &index->currentCapacity,
                  kCurrentEntriesGrowth)
             ? (index->currentEntries[index->currentCount++] = entry, true)
             : false;
}

// Appends the element being read to class entry `entry`.
[[nodiscard]] std::int32_t AppendToClassEntry(ParseContext* ctx, std::int32_t entry) {
  ClassEntry& cls = ctx->classTable[entry];
  // A repeated name, as in class="a a", adds the element to elementIndices twice but notes the
  // class entry once. Looking at the last index is enough, because the element being read is the
  // latest one appended.
  bool listedAlready =
      cls.elementCount > 0 && cls.elementIndices[cls.elementCount - 1] == ctx->elementCount;
  if (!SVG_GROW(&cls.elementIndices, cls.elementCount, &cls.elementCapacity, kClassIndicesGrowth))
    return ERROR_NO_MEMORY;
  if (!listedAlready && !NoteCurrentClassEntry(ctx, entry)) return ERROR_NO_MEMORY;
  cls.elementIndices[cls.elementCount++] = ctx->elementCount;
  return SUCCESS;
}

[[nodiscard]] std::int32_t AddClassEntry(ParseContext* ctx, Span name) {
  auto nameAt = [ctx](std::int32_t i) { return ctx->classTable[i].className; };
  ParseLookupIndex* index = ctx->lookupIndex;
  // This memory is obtained before the name goes into the index, so a failure up to that point
  // leaves no slot that refers to an uncounted entry.
  if (!SVG_GROW(&ctx->classTable, ctx->classCount, &ctx->classCapacity, kClassGrowth) ||
      !ReserveSlot(index->classes, ctx->classCount, nameAt) ||
      !SVG_GROW(&index->currentEntries, index->currentCount + 1, &index->currentCapacity,
                kCurrentEntriesGrowth))
    return ERROR_NO_MEMORY;
  ClassEntry& cls = ctx->classTable[ctx->classCount];
  cls.className = CopyBytes(name.text, name.length);
  if (!cls.className ||
      !SVG_GROW(&cls.elementIndices, 0, &cls.elementCapacity, kClassIndicesGrowth)) {
    // Not counted: the entry stays unused and zeroed.
    SVG_FREE(cls.className);
    cls = ClassEntry{};
    return ERROR_NO_MEMORY;
  }
  InsertName(index->classes, ctx->classCount, nameAt);
  ++ctx->classCount;
  return AppendToClassEntry(ctx, ctx->classCount - 1);
}

[[nodiscard]] std::int32_t RegisterClassName(ParseContext* ctx, Span name) {
  auto nameAt = [ctx](std::int32_t i) { return ctx->classTable[i].className; };
  std::int32_t entry = LookupName(ctx->lookupIndex->classes, name, nameAt);
  return entry >= 0 ? AppendToClassEntry(ctx, entry) : AddClassEntry(ctx, name);
}

}  // namespace

std::int32_t CreateParseContext(ParseContext** out) {
  if (!out) return ERROR_INV_PARAMETER;
  *out = nullptr;
  auto* ctx = svg::AllocZeroed<ParseContext>(1, __LINE__, kModuleName);
  if (!ctx) return ERROR_NO_MEMORY;
  ctx->lookupIndex = NewLookupIndex();
  if (!ctx->lookupIndex) {
    SVG_FREE(ctx);
    return ERROR_NO_MEMORY;
  }
  ctx->svgVersion = 1.1;
  ctx->substitutionCount = 0;
  *out = ctx;
  return SUCCESS;
}

void FreeElementTable(ParseContext* ctx) {
  // Covers the counted entries; the one at elementCount, still being read, is not released here.
  std::int32_t count = ctx->elementTable ? std::min(ctx->elementCount, ctx->elementCapacity) : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    ElementEntry& entry = ctx->elementTable[i];
    ReleaseElementRecord(entry.elementType, entry.elementRecord);
    entry.elementRecord = nullptr;
    SVG_FREE(entry.childIndices);
    entry.childIndices = nullptr;
  }
  SVG_FREE(ctx->elementTable);
  ctx->elementTable = nullptr;
  ctx->elementCount = ctx->elementCapacity = 0;
}

void FreeParseContext(ParseContext* ctx) {
  if (!ctx) return;
  FreeElementTable(ctx);
  FreeClassTable(ctx);
  FreeIdTable(ctx);
  FreeRuleList(ctx);
  FreeLookupIndex(ctx->lookupIndex);
  SVG_FREE(ctx);
}

// Makes room for the entry at elementCount. The table may move, so references to entries taken
// earlier must be fetched again.
std::int32_t EnsureElementCapacity(ParseContext* ctx) {
  return SVG_GROW(&ctx->elementTable, ctx->elementCount, &ctx->elementCapacity, kElementGrowth)
             ? SUCCESS
             : ERROR_NO_MEMORY;
}

std::int32_t AppendChildIndex(ParseContext* ctx, std::int32_t parentIndex,
                              std::int32_t childIndex) {
  ElementEntry& parent = ctx->elementTable[parentIndex];
  if (!SVG_GROW(&parent.childIndices, parent.childCount, &parent.childCapacity, kChildGrowth))
    return ERROR_NO_MEMORY;
  parent.childIndices[parent.childCount++] = childIndex;
  return SUCCESS;
}

std::int32_t RegisterId(ParseContext* ctx, const char* value) {
  if (!ctx || !value) return ERROR_INV_PARAMETER;
  Span id = Trimmed(value);
  if (id.length == 0) return ERROR_BAD_VALUE;
  auto nameAt = [ctx](std::int32_t i) { return ctx->idTable[i].id; };
  StringIndex& index = ctx->lookupIndex->ids;
  // The first element to use an id keeps it: if elements 3 and 7 both give "a", the second call
  // succeeds, changes nothing, and the id still leads to 3.
  if (LookupName(index, id, nameAt) >= 0) return SUCCESS;
  if (!SVG_GROW(&ctx->idTable, ctx->idCount, &ctx->idCapacity, kIdGrowth)) return ERROR_NO_MEMORY;
  if (!ReserveSlot(index, ctx->idCount, nameAt)) return ERROR_NO_MEMORY;
  IdEntry& entry = ctx->idTable[ctx->idCount];
  entry.id = CopyBytes(id.text, id.length);
  if (!entry.id) return ERROR_NO_MEMORY;
  entry.elementIndex = ctx->elementCount;
  InsertName(index, ctx->idCount, nameAt);
  ++ctx->idCount;
  return SUCCESS;
}

std::int32_t RegisterIdAt(ParseContext* ctx, const char* value, std::int32_t index) {
  if (!ctx || index < 0 || index >= ctx->elementCount) return ERROR_INV_PARAMETER;
  const std::int32_t count = ctx->elementCount;
  ctx->elementCount = index;  // RegisterId names the element being read
  const std::int32_t rc = RegisterId(ctx, value);
  // Put back whatever the result, since the other methods take elementCount for the element being
  // read.
  ctx->elementCount = count;
  return rc;
}

// Trims the value as RegisterId does, so that both agree on a name. The result may equal
// elementCount when the id belongs to the element still being read.
std::int32_t FindElementById(const ParseContext* ctx, const char* value) {
  if (!ctx || !value) return -1;
  Span id = Trimmed(value);
  if (id.length == 0) return -1;
  auto nameAt = [ctx](std::int32_t i) { return ctx->idTable[i].id; };
  std::int32_t entry = LookupName(ctx->lookupIndex->ids, id, nameAt);
  return entry >= 0 ? ctx->idTable[entry].elementIndex : -1;
}

void ForgetCurrentElement(ParseContext* ctx) {
  const std::int32_t current = ctx->elementCount;
  // Ids are registered in reading order, so the element's own are the last ones.
  auto idAt = [ctx](std::int32_t i) { return ctx->idTable[i].id; };
  while (ctx->idCount > 0 && ctx->idTable[ctx->idCount - 1].elementIndex == current) {
    // RemoveName reads the id through the table, so it must run before the string is freed.
    RemoveName(ctx->lookupIndex->ids, ctx->idCount - 1, idAt);
    --ctx->idCount;
    SVG_FREE(ctx->idTable[ctx->idCount].id);
    ctx->idTable[ctx->idCount] = IdEntry{};
  }
  ParseLookupIndex* index = ctx->lookupIndex;
  if (index->currentElement != current) return;
  for (std::int32_t i = 0; i < index->currentCount; ++i) {
    ClassEntry& cls = ctx->classTable[index->currentEntries[i]];
    // A loop, because a repeated class name lists the element more than once. The class entry
    // itself stays, perhaps with no elements left.
    while (cls.elementCount > 0 && cls.elementIndices[cls.elementCount - 1] == current)
      --cls.elementCount;
  }
  index->currentCount = 0;
  index->currentElement = -1;
}

std::int32_t RegisterClasses(ParseContext* ctx, const char* value) {
  if (!ctx || !value) return ERROR_INV_PARAMETER;
  const char* p = value;
  while (*p) {
    while (*p && ascii::IsSpace(*p)) ++p;
    const char* start = p;
    while (*p && !ascii::IsSpace(*p)) ++p;
    if (p == start) continue;
    // Every name takes an entry of the class tables: it counts as an object read, so that a long
    // list cannot take memory without bound.
    if (svg::ReadPointsLeft(ctx->budget) < svg::kPointsPerObject)
      return svg::StopForObjects(ctx->budget);
    svg::CountReadPoints(ctx->budget, svg::kPointsPerObject);
    std::int32_t result = RegisterClassName(ctx, Span{start, static_cast<std::size_t>(p - start)});
    if (result != SUCCESS) return result;
  }
  return SUCCESS;
}

std::int32_t ClassEntriesOfCurrentElement(const ParseContext* ctx, const std::int32_t** entries) {
  ParseLookupIndex* index = ctx->lookupIndex;
  if (index->currentElement != ctx->elementCount || index->currentCount == 0) {
    if (entries) *entries = nullptr;
    return 0;
  }
  // Puts the entries in class table order, the order in which the names were first seen: for
  // class="b a" with a at 0 and b at 1 the result is 0, 1. The array belongs to the index and can
  // change with the next class registered.
  std::sort(index->currentEntries, index->currentEntries + index->currentCount);
  if (entries) *entries = index->currentEntries;
  return index->currentCount;
}

PresentationBlock* ParentStyleBlock(ParseContext* ctx, std::int32_t index) {
  if (!ctx || index < 0 || index >= ctx->elementCount) return nullptr;
  const ElementEntry& entry = ctx->elementTable[index];
  return RecordPresentationBlock(entry.elementType, entry.elementRecord);
}

// The entry at elementCount must already exist with its parentIndex set, though it is not counted
// yet. A parentIndex of -1 gives null.
PresentationBlock* CurrentParentBlock(ParseContext* ctx) {
  if (!ctx || !ctx->elementTable || ctx->elementCount < 0) return nullptr;
  return ParentStyleBlock(ctx, ctx->elementTable[ctx->elementCount].parentIndex);
}

std::int32_t ReadPathDataInBudget(ParseContext* ctx, const char* value, PathSegmentList* list) {
  svg::LoadBudget* budget = ctx ? ctx->budget : nullptr;
  const std::int64_t left = svg::ReadPointsLeft(budget);
  const std::int32_t before = list ? list->count : 0;
  // The cap is a total for the list, so segments already there are added: 10 present and 100
  // points left give 110. The comparison avoids an overflow when the points left are close to
  // INT64_MAX.
  const std::int64_t cap = left > INT64_MAX - before ? INT64_MAX : before + left;
  const std::int32_t rc = ParsePathData(value, list, cap);
  if (!list) return rc;
  svg::CountReadPoints(budget, list->count - before);
  // ERROR_NO_MEMORY may come from reaching the cap. With 100 points left, 100 new segments count
  // as a budget stop, while after 40 the error is passed on as it is.
  if (rc == ERROR_NO_MEMORY && list->count - before >= left) return svg::StopForObjects(budget);
  return rc;
}
