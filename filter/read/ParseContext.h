#pragma once
// The parse context of one load: the flat element table that the document walk fills, the id and
// class tables that resolve references and class selectors, the style rules of the document's
// style sheets, the document version and the builder's use-expansion stack.
#include <cstddef>
#include <cstdint>

namespace AdvXMLParser {
class Document;
}
struct GroupScope;  // the builder's group scope (vector building side)
namespace svg {
struct LoadBudget;  // svg/LoadBudget.h
}

// Element type codes, one per element name the dispatch recognises.
enum ElementType : std::int32_t {
  kElementSvg = 0,
  kElementG = 1,
  kElementDefs = 2,
  kElementDesc = 3,
  kElementTitle = 4,
  kElementSymbol = 5,
  kElementUse = 6,
  kElementImage = 7,
  kElementSwitch = 8,
  kElementStyle = 9,
  kElementPath = 10,
  kElementRect = 11,
  kElementCircle = 12,
  kElementEllipse = 13,
  kElementLine = 14,
  kElementPolyline = 15,
  kElementPolygon = 16,
  kElementText = 17,
  kElementTspan = 18,
  kElementTref = 19,
  kElementTextPath = 20,
  kElementAltGlyph = 21,
  kElementAltGlyphDef = 22,
  kElementAltGlyphItem = 23,
  kElementGlyphRef = 24,
  kElementMarker = 25,
  kElementColorProfile = 26,
  kElementLinearGradient = 27,
  kElementRadialGradient = 28,
  kElementStop = 29,
  kElementPattern = 30,
  kElementClipPath = 31,
  kElementFont = 32,
  kElementGlyph = 33,
  kElementMissingGlyph = 34,
  kElementHkern = 35,
  kElementVkern = 36,
  kElementFontFace = 37,
  kElementFontFaceSrc = 38,
  kElementFontFaceUri = 39,
  kElementFontFaceFormat = 40,
  kElementFontFaceName = 41,
  kElementDefinitionSrc = 42,
  kElementDiv = 43,
  kElementP = 44,
  kElementSpan = 45,
  kElementRegion = 46,
  kElementBr = 47,
  kElementSolidColor = 48,
  kElementA = 49,
};
inline constexpr std::int32_t kElementTypeCount = 50;
// Read beyond the codes above, only when the load reads leniently.
inline constexpr std::int32_t kElementMask = 50;
// Read beyond the codes above, only when the load draws with full drawing: filter, and every
// filter primitive and light source (FilterPartRecord::part tells which).
inline constexpr std::int32_t kElementFilter = 51;
inline constexpr std::int32_t kElementFilterPart = 52;
inline constexpr std::int32_t kElementTypeCountWithExtras = 53;

struct ElementEntry {
  std::int32_t parentIndex;    // -1 for the root svg element
  std::int32_t childCount;     // indices used in childIndices
  std::int32_t childCapacity;  // slots allocated in childIndices
  std::int32_t* childIndices;  // owning; children with entries, in document order
  std::uint32_t renderFlag;    // 0 or 1, set by the walk
  // Owning pointer to the record of the element's own type (see read/ElementRecords.h),
  // allocated by the reader and released by the release routine of `elementType`.
  void* elementRecord;
  std::int32_t elementType;  // ElementType code, set first by the reader
};

struct IdEntry {
  std::int32_t elementIndex;
  char* id;  // owning; the attribute value trimmed at both ends
};

struct ClassEntry {
  std::int32_t elementCount;     // indices used in elementIndices
  std::int32_t elementCapacity;  // slots allocated in elementIndices
  std::int32_t* elementIndices;  // owning; elements naming the class, in reading order
  char* className;               // owning
};

struct StyleRule {
  char* elementName;   // owning or null
  char* className;     // owning or null
  char* declarations;  // owning; the rule body, trimmed
  StyleRule* next;     // owning or null
};

struct ParentSubstitution {
  std::int32_t elementIndex;     // the element that is substituted
  std::int32_t parentIndex;      // its own parentIndex
  std::int32_t substituteIndex;  // the index standing in for it during a use expansion
};

inline constexpr std::int32_t kSubstitutionStackSize = 1000;

struct ParseLookupIndex;  // hash indexes over the id and class tables (ParseContext.cpp)
struct ReadingState;      // lenient reading and diagnostics of the load (read/Reading.h)
struct InfoRecord;        // host records (svg/HostRecords.h)
struct LoadRecord;
namespace VectorKernel {
struct Document;
}

// What the SVG drawings shown as images of one load have taken so far, counted against its
// bounds: drawings built and bitmap pixels drawn, at every depth.
struct SvgImageBudget {
  std::int32_t drawings;
  double pixels;
};

// One SVG drawing shown as an image, in the chain of drawings that show one another.
struct SvgImageChain {
  const char* reference;       // the file it was read from; null for embedded data
  std::int32_t depth;          // 1 for an image of the host's drawing
  const SvgImageChain* outer;  // the drawing that shows the one showing it; null at depth 1
  SvgImageBudget* budget;      // the load's, kept by the host's drawing's context
};

struct ParseContext;
// Reads the SVG drawing `bytes` (`size` bytes) and builds it into `document` (initialised) as
// an image of the drawing `outer` reads: with the same host records, as leniently, and with
// `chain` (its own link first) as its imageChain. SUCCESS or the first failure.
using NestedDrawingBuilder = std::int32_t (*)(const char* bytes, std::size_t size,
                                              VectorKernel::Document* document,
                                              const ParseContext* outer, const SvgImageChain* chain,
                                              const InfoRecord* info, const LoadRecord* load);

struct ParseContext {
  std::int32_t elementCount;  // entries in elementTable; also the index of the element being read
  std::int32_t idCount;
  std::int32_t classCount;
  std::int32_t elementCapacity;
  std::int32_t idCapacity;
  std::int32_t classCapacity;
  double svgVersion;                    // version of the svg element read last; 1.1 by default
  AdvXMLParser::Document* xmlDocument;  // not owning; valid only while the walk runs
  ElementEntry* elementTable;           // owning
  ClassEntry* classTable;               // owning
  IdEntry* idTable;                     // owning
  GroupScope* scopeTop;                 // builder state
  std::int32_t scopeOpen;               // builder state
  std::int32_t currentParent;           // parent of the element being dispatched
  std::uint32_t rootPreserve;           // xml:space of the svg element read last (kXmlSpace*)
  StyleRule* ruleList;                  // owning; the rule read last first
  ParentSubstitution substitutionStack[kSubstitutionStackSize];  // builder state
  std::int32_t substitutionCount;
  // Lookup indexes kept beside the tables so that id and class lookups stay constant time on
  // large documents; the tables above remain the record of what was read.
  ParseLookupIndex* lookupIndex;  // owning
  // How the load reads; null (as CreateParseContext leaves it) reads the specified grammar and
  // reports nothing. Not owning; set by the load step for the walk.
  ReadingState* reading;
  // What the load may cost (elements, points, objects, time), shared with the builder; not
  // owning. Null reads without bounds.
  svg::LoadBudget* budget;
  // The SVG drawings shown as images that this drawing is drawn inside, innermost first; null for
  // a drawing loaded by the host. Not owning.
  const SvgImageChain* imageChain;
  // Builds SVG drawings shown as images; set by the load step, which reads drawings. Null: they
  // are left out.
  NestedDrawingBuilder buildNestedDrawing;
  // For the host's drawing: what its SVG images took (see imageChain->budget for the others).
  SvgImageBudget svgImageBudget;
  // The load draws with full drawing (kOptionFullDrawing): the readers may then keep values the
  // specified grammar refuses but full drawing shows (orient="auto-start-reverse").
  bool fullDrawing;
};

// Allocates a zeroed context with svgVersion 1.1. ERROR_INV_PARAMETER when `out` is null.
[[nodiscard]] std::int32_t CreateParseContext(ParseContext** out);
// Releases the element records, child lists, class and id tables, the rules, then the context.
void FreeParseContext(ParseContext* ctx);
// Releases the element table: each record through its type's release routine, then the lists.
void FreeElementTable(ParseContext* ctx);

// Makes room for one more entry at elementCount (zero-filled). SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t EnsureElementCapacity(ParseContext* ctx);
// Appends `childIndex` to the child list of entry `parentIndex`. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t AppendChildIndex(ParseContext* ctx, std::int32_t parentIndex,
                                            std::int32_t childIndex);

// Registers `value` (trimmed) as the id of the element being read; the first element keeps an id.
[[nodiscard]] std::int32_t RegisterId(ParseContext* ctx, const char* value);
// The same for entry `index`, read before (an element of another drawing read in after).
[[nodiscard]] std::int32_t RegisterIdAt(ParseContext* ctx, const char* value, std::int32_t index);
// The index of the element carrying the id `value` (trimmed), or -1.
std::int32_t FindElementById(const ParseContext* ctx, const char* value);
// Takes back the ids and class memberships the element being read registered, so that the
// entry it was read into can be read again or given to the next element.
void ForgetCurrentElement(ParseContext* ctx);
// Records the element being read under every class name of `value`.
[[nodiscard]] std::int32_t RegisterClasses(ParseContext* ctx, const char* value);
// Indices of the class entries that list the element being read, ascending (class table order),
// each once. Valid until the next element is read. Returns the count; `*entries` may be null.
std::int32_t ClassEntriesOfCurrentElement(const ParseContext* ctx, const std::int32_t** entries);

struct PathSegmentList;
// Reads path data as ParsePathData does, against the budget's points: ERROR_NO_MEMORY, with a
// diagnostic naming the object budget, for data with more segments than the budget leaves.
std::int32_t ReadPathDataInBudget(ParseContext* ctx, const char* value, PathSegmentList* list);

struct PresentationBlock;
// The presentation block of entry `index`, or null for -1 or a record without one.
PresentationBlock* ParentStyleBlock(ParseContext* ctx, std::int32_t index);
// The presentation block of the parent of the element being read, or null.
PresentationBlock* CurrentParentBlock(ParseContext* ctx);
