#pragma once
// Text laid out as a browser lays it out, for full drawing: the characters of all runs of a text
// element (its own, its tspans' and its trefs') are placed one after another by the advances of
// their fonts, measured by the vector kernel; x, y, dx, dy and rotate lists apply per character
// from the innermost element that gives a value; each text chunk (begun by an absolute position)
// is moved by its text-anchor; letter-spacing, word-spacing and baseline-shift move characters;
// font-family lists fall back per character. The result is one text piece (an extension of the
// kernel's objects) for each stretch of characters that the kernel places the same way, or one
// per character where rotation, spacing or a position breaks the stretch.
#include <cstdint>
#include <string_view>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"
#include "builder/text/TextObjects.h"
#include "read/ParseContext.h"

// True when the text element at `textIndex` is laid out here (full drawing, horizontal writing).
bool UsesTextLayout(const BuildContext* ctx, const ParseContext* parse, std::int32_t textIndex);

// The layout of one text element beside its specified build. LayOut places the characters of
// the text's runs (the runs of CollectTextRuns); the specified build then makes its objects and
// tells the plan about them (TextAddSink); Attach gives each run's first object the run's text
// pieces (VectorKernel::SetObjectTextPieces) and every other object of the text none, so that
// the objects keep their records and draw the text as laid out. `last` is the text's last
// object, which the build driver transforms after the build.
class TextLayoutPlan final : public TextAddSink {
 public:
  TextLayoutPlan(BuildContext* ctx, ParseContext* parse, std::int32_t textIndex);
  ~TextLayoutPlan();
  TextLayoutPlan(const TextLayoutPlan&) = delete;
  TextLayoutPlan& operator=(const TextLayoutPlan&) = delete;

  [[nodiscard]] std::int32_t LayOut(std::string_view content);
  void RunStarts(std::int32_t run) override;
  [[nodiscard]] std::int32_t ObjectAdded(const VectorKernel::ObjectRef& ref, bool mapped) override;
  [[nodiscard]] std::int32_t Attach(const VectorKernel::ObjectRef& last);

  class Impl;

 private:
  Impl* impl_;  // owning, tracked; null when it could not be made
};

// The computed font size of entry `index` in user units: its font-size resolved against its
// parent's computed size (em, ex and percentages), inherited when it repeats its parent's value.
double ComputedFontSize(BuildContext* ctx, const ParseContext* parse, std::int32_t index);

// The fill box of the text element at `textIndex` in its own user space, laid out as it will be
// drawn but without adding anything to the document: the union of its glyph cells, each the
// character's advance wide and its face's ascent and descent high (turned with the character).
// `*measured` is false for text laid out otherwise (vertical writing, along a path, not laid
// out here) or that places nothing. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t MeasureTextCells(BuildContext* ctx, ParseContext* parse,
                                            std::int32_t textIndex, Bounds* box, bool* measured);
