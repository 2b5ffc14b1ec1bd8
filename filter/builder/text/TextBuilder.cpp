#include "builder/text/TextBuilder.h"

#include <cstring>

#include "Ascii.h"
#include "base/Tracked.h"
#include "builder/text/TextEncoding.h"
#include "builder/text/TextLayout.h"
#include "builder/text/TextObjects.h"
#include "builder/text/TextRuns.h"
#include "read/ElementRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/TextBuilder";

bool IsLineBreakOrTab(char c) { return c != ' ' && ascii::IsSpace(c); }

// A run made only of tabs and line breaks (layout between tags) makes nothing.
bool OnlyLineBreaks(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsLineBreakOrTab(c)) return false;
  return true;
}

template <class Record>
Record* RecordAt(ParseContext* parse, std::int32_t index) {
  return static_cast<Record*>(parse->elementTable[index].elementRecord);
}

// Decoded run text in a buffer of the builder. Character references become their characters
// in every run, whoever owns it.
class RunText {
 public:
  RunText() : block_(kModuleName) {}
  // Room for runs of up to `bytes` bytes. SUCCESS or ERROR_NO_MEMORY.
  [[nodiscard]] std::int32_t Reserve(std::size_t bytes) {
    if (bytes + 1 <= capacity_) return SUCCESS;
    block_.reset(static_cast<char*>(SVG_ALLOC(bytes + 1, 1)));
    capacity_ = block_ ? bytes + 1 : 0;
    return block_ ? SUCCESS : ERROR_NO_MEMORY;
  }
  std::string_view Decode(std::string_view raw) {
    length_ = DecodeCharacterReferences(raw, block_.get());
    return view();
  }
  // In preserve mode tabs and line breaks are drawn as spaces.
  void LineBreaksToSpaces() {
    for (std::size_t i = 0; i < length_; ++i)
      if (IsLineBreakOrTab(block_[i])) block_[i] = ' ';
  }
  std::string_view view() const { return std::string_view(block_.get(), length_); }

 private:
  svg::TrackedBlock<char> block_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
};

// The work of one BuildText call.
class TextBuild {
 public:
  TextBuild(BuildContext* ctx, ParseContext* parse, std::int32_t textIndex,
            VectorKernel::ObjectRef* out, TextAddSink* sink)
      : ctx_(ctx),
        parse_(parse),
        textIndex_(textIndex),
        text_(RecordAt<TextRecord>(parse, textIndex)),
        out_(out),
        maker_(ctx),
        sink_(sink) {
    maker_.SetSink(sink);
  }

  [[nodiscard]] std::int32_t Run(std::string_view content);

 private:
  [[nodiscard]] std::int32_t StartPen();
  [[nodiscard]] std::int32_t OwnRun(std::string_view raw);
  [[nodiscard]] std::int32_t TspanRun(std::int32_t owner, std::string_view raw);
  [[nodiscard]] std::int32_t TrefRun(std::int32_t owner);
  [[nodiscard]] std::int32_t TrefText(std::int32_t entry);
  [[nodiscard]] std::int32_t PrepareRun(const PresentationBlock& block, std::int32_t xmlSpace);

  BuildContext* ctx_;
  ParseContext* parse_;
  std::int32_t textIndex_;
  TextRecord* text_;
  VectorKernel::ObjectRef* out_;
  TextObjectMaker maker_;
  TextAddSink* sink_;  // null unless full drawing lays the text out
  RunText run_;
  PenPosition pen_{0, 0};
  bool textRunPlaced_ = false;  // the text's first dx and dy have been used
};

std::int32_t TextBuild::Run(std::string_view content) {
  TextRunList runs;
  std::int32_t rc = CollectTextRuns(parse_, textIndex_, content, &runs);
  if (rc == SUCCESS) rc = run_.Reserve(content.size());
  if (rc == SUCCESS) rc = StartPen();
  for (std::int32_t i = 0; rc == SUCCESS && i < runs.count(); ++i) {
    const ::TextRun& run = runs[i];
    const std::string_view raw = content.substr(run.textStart, run.textLength);
    if (sink_) sink_->RunStarts(i);
    if (OnlyLineBreaks(raw)) continue;
    if (run.ownerType == kRunText)
      rc = OwnRun(raw);
    else if (run.owner < 0)
      continue;  // an item whose element has no entry
    else if (run.ownerType == kRunTspan)
      rc = TspanRun(run.owner, raw);
    else
      rc = TrefRun(run.owner);
  }
  return rc;
}

// The pen starts at the text's x and y. (The flattened content always begins with a run of the
// text itself, so this is where its first run would put it; doing it up front keeps it when
// that run is skipped.)
std::int32_t TextBuild::StartPen() {
  const std::int32_t rc = ResolveProperties(ctx_, parse_, textIndex_);
  if (rc != SUCCESS) return rc;
  pen_.x = ResolveLength(ctx_, &text_->x, kAxisHorizontal, kPercentPerAxis);
  pen_.y = ResolveLength(ctx_, &text_->y, kAxisVertical, kPercentPerAxis);
  return SUCCESS;
}

// Clip path and whitespace of a run that makes objects.
std::int32_t TextBuild::PrepareRun(const PresentationBlock& block, std::int32_t xmlSpace) {
  if (block.clipPath.kind == kRefGiven && block.clipPath.id) {
    const std::int32_t rc = StartClip(ctx_, parse_, block.clipPath.id);
    if (rc != SUCCESS) return rc;
  }
  if (parse_->rootPreserve == kXmlSpacePreserve || xmlSpace == kXmlSpacePreserve)
    run_.LineBreaksToSpaces();
  return SUCCESS;
}

std::int32_t TextBuild::OwnRun(std::string_view raw) {
  std::int32_t rc = ResolveProperties(ctx_, parse_, textIndex_);
  if (rc != SUCCESS) return rc;
  const std::string_view decoded = run_.Decode(raw);
  if (decoded.empty() || decoded == " ") return SUCCESS;
  rc = PrepareRun(text_->block, text_->common.xmlSpace);
  if (rc != SUCCESS) return rc;
  const bool firstRun = !textRunPlaced_;
  textRunPlaced_ = true;
  return maker_.MakeForText(textIndex_, text_, run_.view(), firstRun, &pen_, out_);
}

std::int32_t TextBuild::TspanRun(std::int32_t owner, std::string_view raw) {
  std::int32_t rc = ResolveProperties(ctx_, parse_, owner);
  if (rc != SUCCESS) return rc;
  auto* tspan = RecordAt<TspanRecord>(parse_, owner);
  if (!tspan || run_.Decode(raw).empty()) return SUCCESS;
  rc = PrepareRun(tspan->block, tspan->common.xmlSpace);
  if (rc == SUCCESS)
    rc = maker_.MakeForTspan(owner, tspan, run_.view(), text_->common.transform, &pen_, out_);
  if (rc != SUCCESS) return rc;
  if (IsVerticalWritingMode(tspan->block.writingMode)) {
    if (tspan->x.count >= 1) pen_.x = tspan->x.lengths[tspan->x.count - 1].value;
    if (tspan->dx.count >= 1) pen_.x += tspan->dx.lengths[tspan->dx.count - 1].value;
  } else {
    // A single y places the tspan's own object only; a list of positions moves the pen on.
    if (tspan->y.count >= 2) pen_.y = tspan->y.lengths[tspan->y.count - 1].value;
    if (tspan->dy.count >= 2) pen_.y += tspan->dy.lengths[tspan->dy.count - 1].value;
  }
  return SUCCESS;
}

std::int32_t TextBuild::TrefRun(std::int32_t owner) {
  std::int32_t rc = ResolveProperties(ctx_, parse_, owner);
  if (rc != SUCCESS) return rc;
  const auto* tref = RecordAt<TrefRecord>(parse_, owner);
  if (!tref || !tref->href) return SUCCESS;
  for (std::int32_t i = 0; rc == SUCCESS && i < parse_->idCount; ++i) {
    const IdEntry& id = parse_->idTable[i];
    if (!id.id || std::strcmp(id.id, tref->href) != 0) continue;
    if (id.elementIndex < 0 || id.elementIndex >= parse_->elementCount) continue;
    if (parse_->elementTable[id.elementIndex].elementType != kElementText) continue;
    rc = TrefText(id.elementIndex);
    if (rc != SUCCESS) return rc;
    auto* record = RecordAt<TrefRecord>(parse_, owner);
    if (run_.view().empty()) continue;
    rc = PrepareRun(record->block, record->common.xmlSpace);
    if (rc == SUCCESS) rc = maker_.MakeForTref(owner, record, run_.view(), &pen_, out_);
    if (rc != SUCCESS) return rc;
    const bool vertical = IsVerticalWritingMode(record->block.writingMode);
    const PositionList& along = vertical ? record->x : record->y;
    const PositionList& shift = vertical ? record->dx : record->dy;
    double& coordinate = vertical ? pen_.x : pen_.y;
    if (along.count >= 1) coordinate = along.lengths[along.count - 1].value;
    if (shift.count >= 1) coordinate += shift.lengths[shift.count - 1].value;
  }
  return rc;
}

// The character data of the text element `entry` as the document gives it (all its runs,
// tspans included, character references decoded), whether that element was built already or
// not; into run_.
std::int32_t TextBuild::TrefText(std::int32_t entry) {
  const auto* source = RecordAt<TextRecord>(parse_, entry);
  if (!source || !source->content) {
    run_.Decode("");
    return SUCCESS;
  }
  const std::string_view content(source->content);
  svg::TrackedBlock<char> joined(static_cast<char*>(SVG_ALLOC(content.size() + 1, 1)), kModuleName);
  if (!joined) return ERROR_NO_MEMORY;
  const std::int32_t length = JoinRunTexts(content, joined.get());
  const std::int32_t rc = run_.Reserve(static_cast<std::size_t>(length));
  if (rc != SUCCESS) return rc;
  run_.Decode(std::string_view(joined.get(), static_cast<std::size_t>(length)));
  return SUCCESS;
}

}  // namespace

std::int32_t BuildText(BuildContext* ctx, std::int32_t textIndex, ParseContext* parse,
                       VectorKernel::ObjectRef* out) {
  if (!ctx || !parse || textIndex < 0 || textIndex >= parse->elementCount)
    return ERROR_INV_PARAMETER;
  const auto* text = RecordAt<TextRecord>(parse, textIndex);
  if (!text || !text->content || text->content[0] == '\0') return SUCCESS;
  const std::string_view content(text->content);
  if (!UsesTextLayout(ctx, parse, textIndex)) {
    TextBuild build(ctx, parse, textIndex, out, nullptr);
    return build.Run(content);
  }
  // Full drawing: the objects as specified, drawing the text as laid out.
  TextLayoutPlan plan(ctx, parse, textIndex);
  std::int32_t rc = plan.LayOut(content);
  if (rc != SUCCESS) return rc;
  VectorKernel::ObjectRef last{};
  TextBuild build(ctx, parse, textIndex, &last, &plan);
  rc = build.Run(content);
  if (rc == SUCCESS) rc = plan.Attach(last);
  if (out && last.objectId != 0) *out = last;
  return rc;
}
