#include "builder/text/TextRuns.h"

#include "ResultCodes.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "read/ParseContext.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/TextRuns";

constexpr std::string_view kStringStart = "<STRING>";
constexpr std::string_view kStringEnd = "</STRING>";
constexpr std::string_view kTspanStart = "<TSPAN>";
constexpr std::string_view kTspanEnd = "</TSPAN>";
constexpr std::string_view kTrefStart = "<TREF>";

// A stack of 32-bit values in tracked memory.
class IndexList {
 public:
  IndexList() = default;
  IndexList(const IndexList&) = delete;
  IndexList& operator=(const IndexList&) = delete;
  ~IndexList() { SVG_FREE(items_); }
  std::int32_t count() const { return count_; }
  std::int32_t operator[](std::int32_t i) const { return items_[i]; }
  [[nodiscard]] std::int32_t Push(std::int32_t value) {
    if (!SVG_GROW(&items_, count_, &capacity_, svg::Growth::Doubling(16))) return ERROR_NO_MEMORY;
    items_[count_++] = value;
    return SUCCESS;
  }
  std::int32_t Pop() { return items_[--count_]; }

 private:
  std::int32_t* items_ = nullptr;  // owning
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// The tspans and trefs whose content the flattening of the text took in, each in document
// order: the tspan and tref children of the text and, recursively, of those tspans.
struct FlattenedChildren {
  IndexList tspans;
  IndexList trefs;
};

[[nodiscard]] std::int32_t CollectFlattenedChildren(const ParseContext* parse,
                                                    std::int32_t textIndex,
                                                    FlattenedChildren* out) {
  // Pre-order walk with an explicit stack of (element, next child) pairs.
  IndexList stack;
  std::int32_t rc = stack.Push(textIndex);
  if (rc == SUCCESS) rc = stack.Push(0);
  while (rc == SUCCESS && stack.count() > 0) {
    const std::int32_t next = stack.Pop();
    const std::int32_t element = stack.Pop();
    const ElementEntry& entry = parse->elementTable[element];
    if (next >= entry.childCount) continue;
    rc = stack.Push(element);
    if (rc == SUCCESS) rc = stack.Push(next + 1);
    const std::int32_t child = entry.childIndices[next];
    if (rc != SUCCESS || child < 0 || child >= parse->elementCount) continue;
    const std::int32_t type = parse->elementTable[child].elementType;
    if (type == kElementTref) rc = out->trefs.Push(child);
    if (type != kElementTspan) continue;
    rc = out->tspans.Push(child);
    if (rc == SUCCESS) rc = stack.Push(child);
    if (rc == SUCCESS) rc = stack.Push(0);
  }
  return rc;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view token) {
  return text.substr(at, token.size()) == token;
}

std::int32_t OwnerAt(const IndexList& list, std::int32_t ordinal) {
  return ordinal < list.count() ? list[ordinal] : -1;
}

// An item of the text's own level of its flattened content: a string of its own, or the item
// of a tspan or tref child.
struct LevelItem {
  std::size_t offset;
  bool child;
  bool afterReference;  // a string that opens with a predefined entity reference's character
};

bool OpensWithEntityReference(std::string_view content, std::size_t textStart) {
  for (std::string_view reference : {"&#38;", "&#60;", "&#62;", "&#34;", "&#39;"})
    if (StartsWith(content, textStart, reference)) return true;
  return false;
}

[[nodiscard]] std::int32_t CollectLevelItems(std::string_view content,
                                             svg::TrackedArray<LevelItem>* items) {
  std::int32_t depth = 0;
  std::int32_t rc = SUCCESS;
  for (std::size_t i = 0; rc == SUCCESS && i < content.size();) {
    if (StartsWith(content, i, kStringStart)) {
      const std::size_t textStart = i + kStringStart.size();
      if (depth == 0)
        rc = items->Append(LevelItem{i, false, OpensWithEntityReference(content, textStart)});
      const std::size_t end = content.find(kStringEnd, textStart);
      i = end == std::string_view::npos ? content.size() : end + kStringEnd.size();
    } else if (StartsWith(content, i, kTspanStart)) {
      if (depth++ == 0) rc = items->Append(LevelItem{i, true, false});
      i += kTspanStart.size();
    } else if (StartsWith(content, i, kTspanEnd)) {
      if (depth > 0) --depth;
      i += kTspanEnd.size();
    } else if (StartsWith(content, i, kTrefStart)) {
      if (depth == 0) rc = items->Append(LevelItem{i, true, false});
      i += kTrefStart.size();
    } else {
      ++i;
    }
  }
  return rc;
}

// The index of the first run at or after `offset` of the content.
std::int32_t RunAtOrAfter(const TextRunList& runs, std::size_t offset) {
  std::int32_t r = 0;
  while (r < runs.count() && static_cast<std::size_t>(runs[r].offset) < offset) ++r;
  return r;
}

}  // namespace

TextRunList::TextRunList() : runs_(kModuleName, svg::Growth::Doubling(8)) {}

// One pass over the tokens in order: the runs come out sorted by offset, and the tspan items
// still open at a run (a stack, so nested tspans pair with their own end tags) name its owner.
std::int32_t CollectTextRuns(const ParseContext* parse, std::int32_t textIndex,
                             std::string_view content, TextRunList* runs) {
  FlattenedChildren children;
  std::int32_t rc = CollectFlattenedChildren(parse, textIndex, &children);
  IndexList openTspans;
  std::int32_t tspanOrdinal = 0;
  std::int32_t trefOrdinal = 0;
  std::size_t i = 0;
  while (rc == SUCCESS && i < content.size()) {
    if (content[i] != '<') {
      ++i;
    } else if (StartsWith(content, i, kStringStart)) {
      const std::size_t textStart = i + kStringStart.size();
      std::size_t end = content.find(kStringEnd, textStart);
      if (end == std::string_view::npos) end = content.size();
      TextRun run{textIndex, kRunText, static_cast<std::int32_t>(i),
                  static_cast<std::int32_t>(textStart), static_cast<std::int32_t>(end - textStart)};
      if (openTspans.count() > 0) {
        run.owner = OwnerAt(children.tspans, openTspans[openTspans.count() - 1]);
        run.ownerType = kRunTspan;
      }
      rc = runs->Append(run);
      i = end + kStringEnd.size();
    } else if (StartsWith(content, i, kTspanStart)) {
      rc = openTspans.Push(tspanOrdinal++);
      i += kTspanStart.size();
    } else if (StartsWith(content, i, kTspanEnd)) {
      if (openTspans.count() > 0) openTspans.Pop();
      i += kTspanEnd.size();
    } else if (StartsWith(content, i, kTrefStart)) {
      const auto offset = static_cast<std::int32_t>(i);
      rc = runs->Append(TextRun{OwnerAt(children.trefs, trefOrdinal++), kRunTref, offset, 0, 0});
      i += kTrefStart.size();
    } else {
      ++i;
    }
  }
  return rc;
}

// The children of the text and its level items go side by side: the k-th tspan or tref child is
// the k-th child item. Between two of them (a gap) lie the other children, textPaths among them,
// and the strings of the gap, whose count tells whether each left-out child split two strings.
std::int32_t PlaceTextPaths(const ParseContext* parse, std::int32_t textIndex,
                            std::string_view content, const TextRunList& runs,
                            svg::TrackedArray<TextPathPlace>* places) {
  svg::TrackedArray<LevelItem> items(kModuleName);
  std::int32_t rc = CollectLevelItems(content, &items);
  const ElementEntry& text = parse->elementTable[textIndex];
  std::int32_t item = 0;  // the first item of the current gap
  for (std::int32_t c = 0; rc == SUCCESS && c < text.childCount;) {
    // The gap: children up to the next tspan or tref, items up to the next child item.
    std::int32_t childEnd = c;
    auto flattened = [&](std::int32_t k) {
      const std::int32_t type = parse->elementTable[text.childIndices[k]].elementType;
      return type == kElementTspan || type == kElementTref;
    };
    while (childEnd < text.childCount && !flattened(childEnd)) ++childEnd;
    std::int32_t itemEnd = item;
    while (itemEnd < items.count() && !items[itemEnd].child) ++itemEnd;
    const std::int32_t strings = itemEnd - item;
    bool splits = strings == childEnd - c + 1;
    for (std::int32_t k = item + 1; splits && k < itemEnd; ++k) splits = !items[k].afterReference;
    const std::size_t gapEnd = itemEnd < items.count() ? items[itemEnd].offset : content.size();
    for (std::int32_t k = c; rc == SUCCESS && k < childEnd; ++k) {
      const std::int32_t child = text.childIndices[k];
      if (parse->elementTable[child].elementType != kElementTextPath) continue;
      std::int32_t before = -1;
      if (strings == 0)
        before = RunAtOrAfter(runs, gapEnd);
      else if (splits)
        before = RunAtOrAfter(runs, items[item + (k - c) + 1].offset);
      rc = places->Append(TextPathPlace{child, before});
    }
    c = childEnd + 1;  // past the tspan or tref, whose item ends the gap
    item = itemEnd + 1;
  }
  return rc;
}

std::int32_t JoinRunTexts(std::string_view content, char* out) {
  std::size_t n = 0;
  std::size_t i = content.find(kStringStart);
  while (i != std::string_view::npos) {
    const std::size_t textStart = i + kStringStart.size();
    std::size_t end = content.find(kStringEnd, textStart);
    if (end == std::string_view::npos) end = content.size();
    content.copy(out + n, end - textStart, textStart);
    n += end - textStart;
    i = end >= content.size() ? std::string_view::npos : content.find(kStringStart, end);
  }
  out[n] = 0;
  return static_cast<std::int32_t>(n);
}
