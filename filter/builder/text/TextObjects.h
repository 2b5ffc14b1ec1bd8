#pragma once
// Text objects (vector kind 14) of one run: the three variants for runs of a text element, of a
// tspan and of a tref. Each makes one object for the run, or one per character when the owner
// gives more than one position or rotation, and advances the pen along the writing direction.
//
// The pen is kept in the element's own user space (y down), whatever transforms place the
// objects: the advance of an object is measured on its untransformed description, so runs in a
// translated or rotated group follow each other as they do outside it.
#include <cstdint>
#include <string_view>

#include "builder/BuildContext.h"
#include "read/ElementRecords.h"

struct PenPosition {
  double x;
  double y;
};

class TextMeasure;     // TextObjects.cpp
struct TextPlacement;  // how the objects of a run reach the document
struct PositionLists;  // the position and rotate lists of a tspan or tref

// Told of the objects of a text as they are added (full drawing's text layout). The layout
// (TextLayout.h) uses this file's maker and font records, so it listens through this interface
// instead of being called by name: a text's objects are made the same way with a sink or
// without one (null when the text is not laid out), and this file never needs the layout.
class TextAddSink {
 public:
  virtual void RunStarts(std::int32_t run) = 0;
  [[nodiscard]] virtual std::int32_t ObjectAdded(const VectorKernel::ObjectRef& ref,
                                                 bool mapped) = 0;

 protected:
  ~TextAddSink() = default;
};

// Per-build state of the text objects: the measuring document, made on first use.
class TextObjectMaker {
 public:
  explicit TextObjectMaker(BuildContext* ctx);
  ~TextObjectMaker();
  TextObjectMaker(const TextObjectMaker&) = delete;
  TextObjectMaker& operator=(const TextObjectMaker&) = delete;

  // A run of the text element itself. `text` is the decoded run text; `firstRun` tells the first
  // run of the text, which alone takes the text's first dx and dy in single mode.
  [[nodiscard]] std::int32_t MakeForText(std::int32_t index, TextRecord* record,
                                         std::string_view text, bool firstRun, PenPosition* pen,
                                         VectorKernel::ObjectRef* out);
  // A run of a tspan; `textTransform` is the enclosing text element's transform list.
  [[nodiscard]] std::int32_t MakeForTspan(std::int32_t index, TspanRecord* record,
                                          std::string_view text, const TransformNode* textTransform,
                                          PenPosition* pen, VectorKernel::ObjectRef* out);
  // A tref with the character data it refers to. Always added directly: no group matrix or
  // transform list reaches tref objects.
  [[nodiscard]] std::int32_t MakeForTref(std::int32_t index, TrefRecord* record,
                                         std::string_view text, PenPosition* pen,
                                         VectorKernel::ObjectRef* out);

  // Full drawing: an object of its own for text the specified build does not place (a
  // textPath's), at (x, y) of the text's user space, with the paints ResolveProperties left for
  // `index`; added directly, without transforms, and not told to the sink.
  [[nodiscard]] std::int32_t MakeUnplaced(const PresentationBlock& block, char16_t* text, double x,
                                          double y, double height, VectorKernel::ObjectRef* out);
  // Full drawing: `sink` is told of every object added from now on (null: none).
  void SetSink(TextAddSink* sink) { sink_ = sink; }

 private:
  [[nodiscard]] std::int32_t MakeForPositioned(const PositionLists& lists, PresentationBlock* block,
                                               std::int32_t variant, std::string_view text,
                                               const TextPlacement& placement, PenPosition* pen,
                                               VectorKernel::ObjectRef* out);
  // Adds one object and gives the extent of its untransformed description.
  [[nodiscard]] std::int32_t Place(const TextPlacement& placement, VectorKernel::TextDesc* desc,
                                   VectorKernel::Point* lower, VectorKernel::Point* upper,
                                   VectorKernel::ObjectRef* out);

  BuildContext* ctx_;
  TextMeasure* measure_;  // owning, null until needed
  TextAddSink* sink_ = nullptr;
};

// The font record of a text object from a resolved presentation block, as the text objects of the
// specified build fill it.
void FillTextFont(const PresentationBlock& block, VectorKernel::FontRecord* font);

// True for the vertical writing modes "tb-rl" and "tb".
bool IsVerticalWritingMode(std::int32_t writingMode);
