#pragma once
// Cutting the flattened content of a text element into runs. The content is a sequence of
// "<STRING>" text "</STRING>" items of the text itself, "<TSPAN>" ... "</TSPAN>" items holding
// the flattened content of a tspan child (nested the same way) and "<TREF></TREF>" items; the
// text between "<STRING>" and "</STRING>" never holds "<".
#include <cstdint>
#include <string_view>

#include "base/TrackedArray.h"

struct ParseContext;

inline constexpr std::int32_t kRunText = 17;  // the run belongs to the text element itself
inline constexpr std::int32_t kRunTspan = 18;
inline constexpr std::int32_t kRunTref = 19;

struct TextRun {
  std::int32_t owner;      // element index of the text, tspan or tref owning the run; -1 none
  std::int32_t ownerType;  // kRunText, kRunTspan or kRunTref
  std::int32_t offset;     // byte offset of the run's "<STRING>" or "<TREF>" in the content
  std::int32_t textStart;  // byte offset of the run's text (tref runs: no text)
  std::int32_t textLength;
};

// The runs of one text element in document order, in tracked memory.
class TextRunList {
 public:
  TextRunList();

  std::int32_t count() const { return runs_.count(); }
  const TextRun& operator[](std::int32_t i) const { return runs_[i]; }
  // SUCCESS or ERROR_NO_MEMORY.
  [[nodiscard]] std::int32_t Append(const TextRun& run) { return runs_.Append(run); }

 private:
  svg::TrackedArray<TextRun> runs_;
};

// Cuts `content`, the flattened content of the text element at `textIndex`, into runs. A string
// run belongs to the innermost tspan item around it, else to the text; the k-th tspan item (by
// the position of its "<TSPAN>") is the k-th tspan whose content the text's flattening took in
// (the tspan children of the text and, recursively, of those tspans, in document order). The
// k-th tref item likewise belongs to the k-th such tref. A run whose tspan or tref has no entry
// is kept with owner -1 and makes nothing. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t CollectTextRuns(const ParseContext* parse, std::int32_t textIndex,
                                           std::string_view content, TextRunList* runs);

// Where a textPath child of a text stands among the text's runs.
struct TextPathPlace {
  std::int32_t element;    // the textPath's entry
  std::int32_t beforeRun;  // index of the first run after it (the run count: none); -1 unknown
};

// The textPath children of the text at `textIndex`, in document order, with their places among
// `runs` (CollectTextRuns of the same `content`). The flattened content keeps no mark of the
// elements it leaves out, so a place is known only where the content tells it: between two
// tspans or trefs with no character data between them, or where the character data between
// them comes in exactly one more item than the elements left out there have (each element then
// split two of them; a predefined entity reference, which also splits an item, makes it
// unknown). SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t PlaceTextPaths(const ParseContext* parse, std::int32_t textIndex,
                                          std::string_view content, const TextRunList& runs,
                                          svg::TrackedArray<TextPathPlace>* places);

// The character data of a flattened content: the texts of all its STRING items, joined in
// order, without the markup. Written to `out` (room for content.size() + 1 bytes), zero-ended;
// returns the length.
[[nodiscard]] std::int32_t JoinRunTexts(std::string_view content, char* out);
