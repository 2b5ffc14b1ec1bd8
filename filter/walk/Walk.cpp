#include "walk/Walk.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "base/Tracked.h"
#include "grammar/Values.h"
#include "read/ElementRecords.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "read/css/StyleSheet.h"
#include "read/elements/FilterReaders.h"
#include "read/elements/FontReaders.h"
#include "read/elements/PaintServerReaders.h"
#include "read/elements/ShapeReaders.h"
#include "read/elements/StructureReaders.h"
#include "read/elements/TextReaders.h"
#include "svg/LoadBudget.h"
#include "xml/Elements.h"
#include "xml/Reader.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil/Walk";

using AdvXMLParser::Element;
using ElementReader = std::int32_t (*)(ParseContext*, const Element*);

constexpr std::int32_t kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2;

// Set while the walk runs over a tree that ParseAndWalk owns and deletes right after: each
// subtree is then deleted as soon as it is walked, so the tree's memory goes to the records made
// from it instead of both living together.
thread_local bool discardWalkedSubtrees = false;

[[nodiscard]] std::int32_t ReadPolyline(ParseContext* ctx, const Element* e) {
  return ReadPolyElement(ctx, e, false);
}
[[nodiscard]] std::int32_t ReadPolygon(ParseContext* ctx, const Element* e) {
  return ReadPolyElement(ctx, e, true);
}
[[nodiscard]] std::int32_t ReadHkern(ParseContext* ctx, const Element* e) {
  return ReadKernElement(ctx, e, false);
}
[[nodiscard]] std::int32_t ReadVkern(ParseContext* ctx, const Element* e) {
  return ReadKernElement(ctx, e, true);
}
[[nodiscard]] std::int32_t ReadFontFaceUri(ParseContext* ctx, const Element* e) {
  return ReadFontFaceUriElement(ctx, e, kElementFontFaceUri);
}
[[nodiscard]] std::int32_t ReadDefinitionSrc(ParseContext* ctx, const Element* e) {
  return ReadFontFaceUriElement(ctx, e, kElementDefinitionSrc);
}

struct DispatchEntry {
  std::string_view name;
  ElementReader reader;
  bool onlyInOneOne;  // recognised only while the document's version is 1.1
};

// Sorted by name (byte order, names compared exactly) for the binary search of FindReader.
constexpr DispatchEntry kDispatchTable[] = {
    {"a", ReadAElement, false},
    {"altGlyph", ReadAltGlyphElement, false},
    {"altGlyphDef", ReadAltGlyphDefElement, false},
    {"altGlyphItem", ReadAltGlyphItemElement, false},
    {"br", ReadBrElement, true},
    {"circle", ReadCircleElement, false},
    {"clipPath", ReadClipPathElement, false},
    {"color-profile", ReadColorProfileElement, false},
    {"definition-src", ReadDefinitionSrc, false},
    {"defs", ReadDefsElement, false},
    {"desc", ReadDescElement, false},
    {"div", ReadDivElement, true},
    {"ellipse", ReadEllipseElement, false},
    {"feBlend", ReadFilterPartElement, false},
    {"feColorMatrix", ReadFilterPartElement, false},
    {"feComponentTransfer", ReadFilterPartElement, false},
    {"feComposite", ReadFilterPartElement, false},
    {"feConvolveMatrix", ReadFilterPartElement, false},
    {"feDiffuseLighting", ReadFilterPartElement, false},
    {"feDisplacementMap", ReadFilterPartElement, false},
    {"feDistantLight", ReadFilterPartElement, false},
    {"feDropShadow", ReadFilterPartElement, false},
    {"feFlood", ReadFilterPartElement, false},
    {"feFuncA", ReadFilterPartElement, false},
    {"feFuncB", ReadFilterPartElement, false},
    {"feFuncG", ReadFilterPartElement, false},
    {"feFuncR", ReadFilterPartElement, false},
    {"feGaussianBlur", ReadFilterPartElement, false},
    {"feImage", ReadFilterPartElement, false},
    {"feMerge", ReadFilterPartElement, false},
    {"feMergeNode", ReadFilterPartElement, false},
    {"feMorphology", ReadFilterPartElement, false},
    {"feOffset", ReadFilterPartElement, false},
    {"fePointLight", ReadFilterPartElement, false},
    {"feSpecularLighting", ReadFilterPartElement, false},
    {"feSpotLight", ReadFilterPartElement, false},
    {"feTile", ReadFilterPartElement, false},
    {"feTurbulence", ReadFilterPartElement, false},
    {"filter", ReadFilterPartElement, false},
    {"font", ReadFontElement, false},
    {"font-face", ReadFontFaceElement, false},
    {"font-face-format", ReadFontFaceFormatElement, false},
    {"font-face-name", ReadFontFaceNameElement, false},
    {"font-face-src", ReadFontFaceSrcElement, false},
    {"font-face-uri", ReadFontFaceUri, false},
    {"g", ReadGElement, false},
    {"glyph", ReadGlyphElement, false},
    {"glyphRef", ReadGlyphRefElement, false},
    {"hkern", ReadHkern, false},
    {"image", ReadImageElement, false},
    {"line", ReadLineElement, false},
    {"linearGradient", ReadLinearGradientElement, false},
    {"marker", ReadMarkerElement, false},
    {"mask", ReadMaskElement, false},
    {"missing-glyph", ReadMissingGlyphElement, false},
    {"p", ReadPElement, true},
    {"path", ReadPathElement, false},
    {"pattern", ReadPatternElement, false},
    {"polygon", ReadPolygon, false},
    {"polyline", ReadPolyline, false},
    {"radialGradient", ReadRadialGradientElement, false},
    {"rect", ReadRectElement, false},
    {"region", ReadRegionElement, true},
    {"solidColor", ReadSolidColorElement, true},
    {"span", ReadSpanElement, true},
    {"stop", ReadStopElement, false},
    {"style", ReadStyleElement, false},
    {"svg", ReadSvgElement, false},
    {"switch", ReadSwitchElement, false},
    {"symbol", ReadSymbolElement, false},
    {"text", ReadTextElement, false},
    {"textPath", ReadTextPathElement, false},
    {"title", ReadTitleElement, false},
    {"tref", ReadTrefElement, false},
    {"tspan", ReadTspanElement, false},
    {"use", ReadUseElement, false},
    {"vkern", ReadVkern, false},
};
static_assert(std::ranges::adjacent_find(kDispatchTable, std::ranges::greater_equal{},
                                         &DispatchEntry::name) == std::ranges::end(kDispatchTable),
              "kDispatchTable must be sorted by name, each name once");

// The reader of element `name`, or null when no reader takes it (in this version).
const DispatchEntry* FindReader(std::string_view name, double svgVersion) {
  const DispatchEntry* entry =
      std::ranges::lower_bound(kDispatchTable, name, std::ranges::less{}, &DispatchEntry::name);
  if (entry == std::ranges::end(kDispatchTable) || entry->name != name) return nullptr;
  if (entry->onlyInOneOne && svgVersion != 1.1) return nullptr;
  return entry;
}

// The render flag of an element before its reader runs.
std::uint32_t RenderFlagOf(const ParseContext* ctx, const char* name, std::uint32_t renderIn,
                           std::int32_t parentIndex) {
  if (std::strcmp(name, "defs") == 0 || std::strcmp(name, "clipPath") == 0 ||
      std::strcmp(name, "pattern") == 0 || std::strcmp(name, "mask") == 0 ||
      std::strcmp(name, "filter") == 0)
    return 0;
  if (std::strcmp(name, "path") == 0) {
    if (parentIndex == -1) return 1;
    std::int32_t parentType = ctx->elementTable[parentIndex].elementType;
    if (parentType != kElementDefs && parentType != kElementPattern && parentType != kElementMask)
      return 1;
  }
  return renderIn;
}

// The size of `file` from its start, leaving the position at `start`; -1 when unknown.
std::int32_t MeasureFile(ImagingKernel::FileHandle file, std::int32_t start) {
  if (ImagingKernel::SeekFile(file, -1, kSeekEnd) < 0) return -1;
  char last = 0;
  if (ImagingKernel::ReadFile(file, &last, 1) != 1) return -1;
  std::int32_t size = ImagingKernel::SeekFile(file, 0, kSeekCurrent);
  if (ImagingKernel::SeekFile(file, start, kSeekSet) < 0) return -1;
  return size;
}

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXLinkNamespace = "http://www.w3.org/1999/xlink";

// Lenient reading reads references in attribute values and namespaces as XML requires. The
// element budget and the deadline bound every reading.
AdvXMLParser::ParseOptions XmlOptionsOf(const ParseContext* ctx) {
  AdvXMLParser::ParseOptions options;
  if (const svg::LoadBudget* budget = ctx->budget) {
    options.maxElements = budget->maxElements;
    options.maxAttributes = budget->maxAttributes;
    if (budget->deadline.IsSet()) options.deadline = &budget->deadline;
  }
  if (!IsLenient(ctx)) return options;
  options.decodeAttributeReferences = true;
  options.expandMarkupEntities = true;
  options.elementNamespace = kSvgNamespace;
  options.linkNamespace = kXLinkNamespace;
  options.linkPrefix = "xlink";
  return options;
}

void ReportSyntaxError(ParseContext* ctx, const AdvXMLParser::ParsingException& error) {
  if (!ctx->reading) return;
  svg::DiagnosticReport report;
  report.code = ERROR_FILE_FORMAT;
  report.line = error.GetLine();
  report.column = error.GetColumn();
  report.reason = AdvXMLParser::DescribeParsingError(error.GetCode());
  ctx->reading->sink->Error(report);
}

// The result of a parsing error: the stop of a budget the reader reached, else
// ERROR_FILE_FORMAT (reported as a syntax error).
std::int32_t ParsingErrorResult(ParseContext* ctx, const AdvXMLParser::ParsingException& error) {
  if (error.GetCode() == AdvXMLParser::kErrorTooManyElements)
    return svg::StopForElements(ctx->budget);
  if (error.GetCode() == AdvXMLParser::kErrorTooManyAttributes)
    return svg::StopForAttributes(ctx->budget);
  if (error.GetCode() == AdvXMLParser::kErrorDeadline) return svg::StopForDeadline(ctx->budget);
  ReportSyntaxError(ctx, error);
  return ERROR_FILE_FORMAT;
}

// The refusal of a root element that is not an svg element.
std::int32_t RefuseRoot(ParseContext* ctx, const Element* root) {
  const std::string_view name = root->GetName();
  const std::size_t colon = name.find(':');
  const bool prefixed = colon != std::string_view::npos && name.substr(colon + 1) == "svg";
  const char* reason = root->InForeignNamespace() ? "root element of another namespace"
                       : prefixed                 ? "root element svg with a namespace prefix"
                                                  : "root element is not svg";
  ReportRefusal(ctx, root, ERROR_ROOT_NOT_SVG, reason);
  return ERROR_ROOT_NOT_SVG;
}

// The children of `root` as children of entry `parent`, not drawn where they stand.
[[nodiscard]] std::int32_t WalkChildrenBelow(ParseContext* ctx, const Element* root,
                                             std::int32_t parent) {
  const auto first = root->ElementsBegin();
  for (auto it = first; it < root->ElementsEnd(); ++it) {
    if (AppendChildIndex(ctx, parent, ctx->elementCount) != SUCCESS) return ERROR_NO_MEMORY;
    ctx->currentParent = parent;
    if (ctx->reading) ctx->reading->nextIsFirstChild = it == first;
    const std::int32_t result = WalkElement(ctx, *it, 0, parent);
    if (result != SUCCESS) return result;
  }
  return SUCCESS;
}

// Runs the XML reader over `buffer` and walks the document it yields: the whole of it, or with
// `below` an entry, only the children of its root, below that entry.
[[nodiscard]] std::int32_t ParseAndWalk(ParseContext* ctx, const char* buffer, std::size_t size,
                                        std::int32_t below = -1) {
  const FullNumberGrammar numbers(IsLenient(ctx));
  const LenientValueGrammar values(IsLenient(ctx));
  AdvXMLParser::ParseOptions options = XmlOptionsOf(ctx);
  // A drawing read after another shares the load's element budget with it.
  if (below >= 0 && ctx->budget) {
    const std::int64_t left = ctx->budget->maxElements - ctx->elementCount;
    if (left <= 0) return svg::StopForElements(ctx->budget);
    options.maxElements = left;
  }
  AdvXMLParser::BeginWhitespaceModes();
  std::int32_t result = SUCCESS;
  try {
    AdvXMLParser::Parser parser;
    std::unique_ptr<AdvXMLParser::Document> document = parser.Parse(buffer, size, options);
    const Element* root = document->RootElement();
    if (root->IsNull()) {
      result = ERROR_NO_ROOT;
      ReportRefusal(ctx, nullptr, result, "no root element");
    } else {
      ctx->xmlDocument = document.get();
      const bool svgRoot = root->GetName() == "svg" && !root->InForeignNamespace();
      discardWalkedSubtrees = true;
      // The user's sheet is read before the walk but its rules follow the document's.
      if (svgRoot && below < 0) result = AddUserStyleSheet(ctx);
      if (result == SUCCESS)
        result = !svgRoot     ? RefuseRoot(ctx, root)
                 : below >= 0 ? WalkChildrenBelow(ctx, root, below)
                              : WalkElement(ctx, root, 1, -1);
    }
  } catch (const AdvXMLParser::ParsingException& error) {
    result = ParsingErrorResult(ctx, error);
  } catch (const std::bad_alloc&) {
    result = ERROR_NO_MEMORY;
  } catch (const AdvXMLParser::Exception&) {
    result = ERROR_FILE_FORMAT;
  }
  // The document is gone: nothing may reach it through the context any more.
  discardWalkedSubtrees = false;
  ctx->xmlDocument = nullptr;
  AdvXMLParser::EndWhitespaceModes();
  return result;
}

}  // namespace

std::int32_t ParseSvgBuffer(ParseContext* ctx, const char* buffer, std::size_t size) {
  if (!ctx || !buffer) return ERROR_INV_PARAMETER;
  ctx->xmlDocument = nullptr;
  return ParseAndWalk(ctx, buffer, size);
}

std::int32_t ParseSvgBufferBelow(ParseContext* ctx, const char* buffer, std::size_t size,
                                 std::int32_t parentIndex) {
  if (!ctx || !buffer || parentIndex < 0 || parentIndex >= ctx->elementCount)
    return ERROR_INV_PARAMETER;
  ctx->xmlDocument = nullptr;
  return ParseAndWalk(ctx, buffer, size, parentIndex);
}

std::int32_t ParseSvgDocument(ParseContext* ctx, ImagingKernel::FileHandle file) {
  if (!ctx) return ERROR_INV_PARAMETER;
  ctx->xmlDocument = nullptr;
  std::int32_t start = ImagingKernel::SeekFile(file, 0, kSeekCurrent);
  if (start < 0) return ERROR_FILE_READ;
  std::int32_t size = MeasureFile(file, start);
  if (size < 0) return ERROR_FILE_READ;
  svg::TrackedBlock<char> buffer(
      svg::AllocZeroed<char>(static_cast<std::size_t>(size) + 1, __LINE__, kModuleName),
      kModuleName);
  if (!buffer) return ERROR_NO_MEMORY;
  std::int32_t read = ImagingKernel::ReadFile(file, buffer.get(), size);
  if (read <= 0) return ERROR_FILE_READ;
  return ParseAndWalk(ctx, buffer.get(), static_cast<std::size_t>(read));
}

namespace {
// Lenient reading: the element on the walked path while it and its subtree are read, for the
// selectors of the style sheets. Throws std::bad_alloc.
class WalkedPathStep {
 public:
  WalkedPathStep(ParseContext* ctx, const Element* element)
      : reading_(IsLenient(ctx) ? ctx->reading : nullptr) {
    if (!reading_) return;
    reading_->walked.push_back({element, reading_->nextIsFirstChild});
    reading_->nextIsFirstChild = true;
  }
  ~WalkedPathStep() {
    if (reading_) reading_->walked.pop_back();
  }
  WalkedPathStep(const WalkedPathStep&) = delete;
  WalkedPathStep& operator=(const WalkedPathStep&) = delete;

 private:
  ReadingState* reading_;
};
}  // namespace

namespace {
// Tells a host that asked where objects come from about the element just read into `index`:
// only the host's own drawing, not an SVG drawing shown as an image.
void NoteElement(const ParseContext* ctx, const Element* element, std::int32_t index,
                 std::int32_t parentIndex) {
  const FilterOptions* options = ctx->reading ? ctx->reading->sink->Options() : nullptr;
  if (!options || !options->elementNotes || ctx->imageChain) return;
  const AdvXMLParser::Attribute* id = element->FindAttribute("id");
  const AdvXMLParser::String idText = id ? id->TextContent() : AdvXMLParser::String();
  const std::int32_t line =
      ctx->xmlDocument ? ctx->xmlDocument->LocationOf(element->GetSourceOffset()).line : 0;
  const ElementNote note{index, parentIndex, 0, line, element->GetName().c_str(), idText.c_str()};
  options->elementNotes(options->diagnosticsContext, &note);
}
}  // namespace

std::int32_t WalkElement(ParseContext* ctx, const Element* element, std::uint32_t renderIn,
                         std::int32_t parentIndex) {
  // A budget a reader reached ends the walk even when the reader went on.
  if (const std::int32_t stop = svg::CheckDeadline(ctx->budget); stop != SUCCESS) return stop;
  if (IsLenient(ctx) && element->InForeignNamespace()) {
    Warn(ctx, element, nullptr, {}, {}, ERROR_UNSUPPORTED_ELEMENT, "element of another namespace");
    if (parentIndex != -1) --ctx->elementTable[ctx->currentParent].childCount;
    return SUCCESS;
  }
  const WalkedPathStep step(ctx, element);
  const char* name = element->GetName().c_str();
  std::uint32_t render = RenderFlagOf(ctx, name, renderIn, parentIndex);
  if (EnsureElementCapacity(ctx) != SUCCESS) return ERROR_NO_MEMORY;
  std::int32_t index = ctx->elementCount;
  ctx->elementTable[index] = ElementEntry{};
  ctx->elementTable[index].renderFlag = render;
  ctx->elementTable[index].parentIndex = parentIndex;
  std::int32_t result = DispatchElement(ctx, element);
  if (std::strcmp(name, "g") == 0 && result != ERROR_UNSUPPORTED_ELEMENT) {
    ElementEntry& entry = ctx->elementTable[index];
    if (auto* record = static_cast<GRecord*>(entry.elementRecord))
      record->savedRenderFlag = entry.renderFlag;
    entry.renderFlag = 1;
    render = 1;
  }
  if (result == ERROR_UNSUPPORTED_ELEMENT) {
    if (parentIndex != -1) --ctx->elementTable[ctx->currentParent].childCount;
    return SUCCESS;
  }
  if (result != SUCCESS) return result;
  if (ctx->budget && ctx->budget->stopped != SUCCESS) return ctx->budget->stopped;
  NoteElement(ctx, element, index, parentIndex);
  // Children before this position are deleted (when the walk discards what it has walked).
  auto kept = element->GetChildren().cbegin();
  const auto first = element->ElementsBegin();
  for (auto it = first; it < element->ElementsEnd(); ++it) {
    if (AppendChildIndex(ctx, index, ctx->elementCount) != SUCCESS) return ERROR_NO_MEMORY;
    ctx->currentParent = index;
    if (ctx->reading) ctx->reading->nextIsFirstChild = it == first;
    result = WalkElement(ctx, *it, render, index);
    if (result != SUCCESS) return result;
    // The readers keep copies of what they took; the tree is the walk's own (see above). The
    // text and comments before the element go too: they would keep their chunk of node memory.
    if (!discardWalkedSubtrees) continue;
    for (; kept <= it.base(); ++kept) const_cast<Element*>(element)->DiscardChild(kept);
  }
  return SUCCESS;
}

namespace {

std::int32_t CallReader(const DispatchEntry* entry, ParseContext* ctx, const Element* element) {
  try {
    return entry->reader(ctx, element);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
}

// Gives back what reading the element into entry elementCount made, so that the entry can be
// read again or left to the next element.
void UndoReading(ParseContext* ctx) {
  ElementEntry& entry = ctx->elementTable[ctx->elementCount];
  ReleaseElementRecord(entry.elementType, entry.elementRecord);
  entry.elementRecord = nullptr;
  entry.elementType = 0;
  ForgetCurrentElement(ctx);
}

// Returned by ReadElement for an element that lenient reading leaves out with its subtree.
constexpr std::int32_t kLeaveOut = 0x40000002;

// Lenient reading of an element that lacks a required attribute: a stop reads its offset as 0,
// any other element is left out.
std::int32_t ReadWithoutRequired(ParseContext* ctx, const Element* element) {
  const std::int32_t type = ctx->elementTable[ctx->elementCount].elementType;
  const char* required = LenientRequiredAttributesOf(type);
  if (type == kElementStop) {
    WarnAboutCurrent(ctx, required, {}, ERROR_MISSING_ATTRIBUTE, "missing offset read as 0");
    return SUCCESS;
  }
  Warn(ctx, element, nullptr, required, {}, ERROR_MISSING_ATTRIBUTE,
       *required ? "missing required attribute: element left out" : "element left out");
  UndoReading(ctx);
  return kLeaveOut;
}

// The reader of `entry` with diagnostics and, when the load reads leniently, the element read
// again without each attribute it refused until it refuses none.
std::int32_t ReadElement(const DispatchEntry* entry, ParseContext* ctx, const Element* element) {
  ReadingState& reading = *ctx->reading;
  reading.element = element;
  reading.pass = 0;
  reading.absent.clear();
  reading.refusal = ReadingState::Refusal{};
  std::int32_t result = CallReader(entry, ctx, element);
  for (std::size_t absent = 0;
       reading.lenient && result != ERROR_NO_MEMORY && reading.absent.size() > absent;) {
    absent = reading.absent.size();
    UndoReading(ctx);
    ++reading.pass;
    result = CallReader(entry, ctx, element);
  }
  if (reading.lenient && result != SUCCESS && result != ERROR_NO_MEMORY)
    result = ReadWithoutRequired(ctx, element);
  if (result == SUCCESS && ctx->elementTable[ctx->elementCount].elementType == kElementImage)
    KeepPlaceOfEntry(ctx, element);
  if (result == kLeaveOut) return result;
  if (result == ERROR_MISSING_ATTRIBUTE) {
    reading.refusal = ReadingState::Refusal{};
    const std::int32_t type = ctx->elementTable[ctx->elementCount].elementType;
    RememberRefusal(ctx, nullptr, RequiredAttributesOf(type), {}, "missing required attribute");
  }
  // A budget the reader reached has reported itself.
  const bool budgetStopped = ctx->budget && ctx->budget->stopped != SUCCESS;
  if (result != SUCCESS && !budgetStopped)
    ReportRefusal(ctx, element, result,
                  result == ERROR_NO_MEMORY ? "out of memory" : "element refused");
  return result;
}

}  // namespace

std::int32_t DispatchElement(ParseContext* ctx, const Element* element) {
  AdvXMLParser::SetSvgSpacePreserve(ctx->rootPreserve == kXmlSpacePreserve);
  const DispatchEntry* entry = FindReader(element->GetName().c_str(), ctx->svgVersion);
  // The mask element is read only leniently; the specified reading does not know it.
  if (entry && entry->reader == ReadMaskElement && !IsLenient(ctx)) entry = nullptr;
  // Filters are drawn only with full drawing; without it they stay unknown.
  if (entry && entry->reader == ReadFilterPartElement && !ctx->fullDrawing) entry = nullptr;
  if (!entry) {
    if (IsLenient(ctx))
      Warn(ctx, element, nullptr, {}, {}, ERROR_UNSUPPORTED_ELEMENT, "element not read");
    return ERROR_UNSUPPORTED_ELEMENT;
  }
  std::int32_t result =
      ctx->reading ? ReadElement(entry, ctx, element) : CallReader(entry, ctx, element);
  if (result == kLeaveOut) return ERROR_UNSUPPORTED_ELEMENT;
  ++ctx->elementCount;
  return result;
}
