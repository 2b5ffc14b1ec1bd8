// The build driver: visits the element table in index order (document pre-order), keeps the
// group scopes, resolves each element's properties, hands shapes, text and images to their
// builders, attaches clip paths, links and transforms, expands use elements, and finally sets up
// the document's view.
#include <algorithm>
#include <cstring>
#include <utility>

#include "Numeric.h"
#include "WinApi.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/BuildContext.h"
#include "builder/ClipMask.h"
#include "builder/FilterEffects.h"
#include "builder/FullDrawing.h"
#include "builder/ImageBuilder.h"
#include "builder/Markers.h"
#include "builder/Page.h"
#include "builder/Patterns.h"
#include "builder/Shapes.h"
#include "builder/Switches.h"
#include "builder/TransformOrigin.h"
#include "builder/UserSpace.h"
#include "builder/Viewports.h"
#include "builder/text/TextBuilder.h"
#include "read/Reading.h"

void FreeClipPaths(BuildContext* ctx);  // ClipPaths.cpp

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/BuildDriver";
constexpr std::uint32_t kObjectIndexTag = 0xAA55AA55;
constexpr std::int32_t kObjectIndexGrowth = 1000;
// The driver's stacks of open links and nested svgs grow 8 entries at a time.
constexpr svg::Growth kStackGrowth = svg::Growth::ByStep(8, 8);
// Copies a use expansion may build per element of the document: enough for any drawing, and a
// bound for documents whose uses nest each other exponentially.
constexpr std::int32_t kUseCopiesPerElement = 16;
constexpr std::int32_t kUseCopiesMinimum = 10000;
// Marker instances copy on top of what uses may: a long polyline marks every vertex.
constexpr std::int32_t kMarkerCopiesMinimum = 200000;

using VectorKernel::ObjectRef;

// A transform that moves the subtree of an a element or of a nested svg element. Inside a group
// it is composed into the open scope's matrix (so groups below it compose after it); outside any
// group it applies as a chain outside the elements' own lists.
struct SubtreeTransform {
  GroupScope* scope;                // the scope whose matrix the transform replaced, or null
  Matrix savedMatrix;               // that scope's matrix before
  TransformNode* chain;             // owning, or null
  const TransformNode* savedChain;  // the chain before
  bool chainInScope;                // the chain was begun while a scope was open
  bool tookChain;                   // the scope's matrix also took the active chain
};

// An a element whose subtree is being built.
struct ActiveLink {
  std::int32_t start;  // the a's entry
  std::int32_t end;    // one past the last entry of the a's subtree
  char* target;        // owning copy of the href
  SubtreeTransform transform;
};

// A nested svg element whose content is placed at its x and y (with full drawing: in its
// viewport).
// Read leniently, a switch is placed the same way (in its own transform, inside its ancestors')
// and shows one child.
struct PlacedSvg {
  std::int32_t start;  // the svg's entry
  std::int32_t end;    // one past the last entry of its subtree
  SubtreeTransform transform;
  bool viewport;                // full drawing: the svg's viewport is entered
  bool empty;                   // and it has no size: its content is hidden
  double savedViewportSize[2];  // the nearest viewport's size outside it
  bool isSwitch;
  std::int32_t shownChild;  // a switch: the child it shows, or -1
  // Lenient reading: a nested svg's own transform, outside the viewport's (begun first).
  SubtreeTransform own;
};

struct Driver {
  BuildContext* ctx;
  ParseContext* parse;
  std::int32_t* subtreeEnd;  // owning: one past the last descendant of each entry
  // owning: for each entry, the first entry of the subtree whose records are released once this
  // entry is built, or -1
  std::int32_t* releaseRoot;
  // With full drawing: the object index's count before each entry was handled, and after the
  // last (elementCount + 1 items), so that the objects built for a subtree (use copies too) are
  // known.
  std::int32_t* indexAt;  // owning
  ActiveLink* links;      // owning stack
  std::int32_t linkCount;
  std::int32_t linkCapacity;
  PlacedSvg* svgs;  // owning stack
  std::int32_t svgCount;
  std::int32_t svgCapacity;
  std::int64_t useBudget;  // elements a use expansion may still copy
  bool useBudgetReported;  // the warning that copies were left out was given
  // A chain of a's and nested svgs begun outside any group, taken into a scope's matrix (outside
  // what the scope composed) so that it acts after the scope's transforms, as in SVG. While it is
  // taken, `ctx->useChain` is empty so that the chain does not apply a second time.
  bool chainTaken;
  GroupScope* chainScope;               // the scope that took it when opened, or null
  const TransformNode* suspendedChain;  // the chain to give back when it is released
  std::int32_t chainsInScopes;          // active chains that were begun inside an open scope
  // Owning, one flag per entry, made when the first is set: the nested svg elements whose
  // children were added to an open scope's count.
  bool* countedSvgs;
  // Elements the marker instances may still copy, apart from what uses may, so that a long
  // polyline with markers leaves the uses of the drawing their copies.
  std::int64_t markerBudget;
  bool markerBudgetReported;  // the warning that marker copies were left out was given
  // Lenient reading: entries before this one belong to a child of a switch that the switch does
  // not show, and are not built.
  std::int32_t skipEnd;
};

bool IsCountedSvg(const Driver& d, std::int32_t index) {
  return d.countedSvgs && index >= 0 && d.countedSvgs[index];
}

[[nodiscard]] std::int32_t MarkCountedSvg(Driver* d, std::int32_t index) {
  if (!d->countedSvgs) {
    d->countedSvgs = svg::AllocZeroed<bool>(static_cast<std::size_t>(d->parse->elementCount),
                                            __LINE__, kModuleName);
    if (!d->countedSvgs) return ERROR_NO_MEMORY;
  }
  d->countedSvgs[index] = true;
  return SUCCESS;
}

ElementEntry& Entry(const Driver& d, std::int32_t i) { return d.parse->elementTable[i]; }

std::int32_t TypeOf(const Driver& d, std::int32_t i) {
  return i >= 0 && i < d.parse->elementCount ? Entry(d, i).elementType : -1;
}

const TransformNode* TransformOf(const Driver& d, std::int32_t i) {
  const CommonAttributes* c = ElementCommon(Entry(d, i).elementType, Entry(d, i).elementRecord);
  return c ? c->transform : nullptr;
}

// Once per element, as the walk reaches it: every build of it (its uses' copies too) then turns
// its transform about its origin.
std::int32_t ApplyOwnTransformOrigin(Driver* d, std::int32_t i) {
  const ElementEntry& e = Entry(*d, i);
  auto* common = const_cast<CommonAttributes*>(ElementCommon(e.elementType, e.elementRecord));
  if (!common) return SUCCESS;
  return ApplyTransformOrigin(d->ctx, d->parse, i, e.elementType, e.elementRecord,
                              &common->transform);
}

const char* ClipReferenceOf(const Driver& d, std::int32_t i) {
  const PresentationBlock* b = ParentStyleBlock(d.parse, i);
  return (b && b->clipPath.kind == kRefGiven) ? b->clipPath.id : nullptr;
}

[[nodiscard]] std::int32_t ComputeSubtreeEnds(Driver* d) {
  const std::int32_t n = d->parse->elementCount;
  d->subtreeEnd = static_cast<std::int32_t*>(SVG_ALLOC(n > 0 ? n : 1, sizeof(std::int32_t)));
  if (!d->subtreeEnd) return ERROR_NO_MEMORY;
  for (std::int32_t i = 0; i < n; ++i) d->subtreeEnd[i] = i + 1;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const std::int32_t p = Entry(*d, i).parentIndex;
    if (p >= 0 && p < i && d->subtreeEnd[p] < d->subtreeEnd[i]) d->subtreeEnd[p] = d->subtreeEnd[i];
  }
  return SUCCESS;
}

bool HoldsShapesInPlace(std::int32_t type) {
  return type == kElementSvg || type == kElementG || type == kElementA;
}

// Marks the records that nothing reads once their element is built, so that the records of a
// large drawing do not all live beside the document made from them: shapes, and texts with
// their spans, that stand in svg, g and a elements only. The records of use targets and
// everything below them stay (each expansion builds them again), texts stay in a document with
// a tref (it reads a text's content by id), and so does everything below defs, clipPath, marker,
// pattern, symbol or switch (built through references or on their own terms). The record of
// such an element and its subtree is released after the last entry of the subtree is built.
std::int32_t MarkReleasableRecords(Driver* d) {
  ParseContext* parse = d->parse;
  const std::int32_t n = parse->elementCount;
  const std::size_t items = n > 0 ? static_cast<std::size_t>(n) : 1;
  d->releaseRoot = static_cast<std::int32_t*>(SVG_ALLOC(items, sizeof(std::int32_t)));
  svg::TrackedBlock<std::uint8_t> target(
      svg::AllocZeroed<std::uint8_t>(items, __LINE__, kModuleName), kModuleName);
  svg::TrackedBlock<std::uint8_t> blocked(
      svg::AllocZeroed<std::uint8_t>(items, __LINE__, kModuleName), kModuleName);
  if (!d->releaseRoot || !target || !blocked) return ERROR_NO_MEMORY;
  bool anyTref = false;
  for (std::int32_t i = 0; i < n; ++i) {
    d->releaseRoot[i] = -1;
    const ElementEntry& e = Entry(*d, i);
    anyTref = anyTref || e.elementType == kElementTref;
    const auto* use =
        e.elementType == kElementUse ? static_cast<const UseRecord*>(e.elementRecord) : nullptr;
    const std::int32_t t = use && use->href ? FindElementById(parse, use->href) : -1;
    if (t >= 0) target[t] = 1;
  }
  // Entries come in document order, so a parent's mark is final before its children's.
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t p = Entry(*d, i).parentIndex;
    blocked[i] =
        target[i] || (p >= 0 && p < i && (blocked[p] || !HoldsShapesInPlace(TypeOf(*d, p))));
  }
  for (std::int32_t r = 0; r < n; ++r) {
    const std::int32_t type = Entry(*d, r).elementType;
    if (blocked[r] || !(IsShapeElement(type) || (type == kElementText && !anyTref))) continue;
    const std::int32_t end = d->subtreeEnd[r];
    bool targeted = false;
    for (std::int32_t k = r; k < end && !targeted; ++k) targeted = target[k] != 0;
    if (!targeted) d->releaseRoot[end - 1] = r;
  }
  return SUCCESS;
}

// After entry `i` is built: releases the records of the subtree that ends with it, if marked.
void ReleaseIfBuilt(Driver* d, std::int32_t i) {
  const std::int32_t root = d->releaseRoot[i];
  for (std::int32_t k = root; k >= 0 && k <= i; ++k) {
    ElementEntry& e = Entry(*d, k);
    ReleaseElementRecord(e.elementType, e.elementRecord);
    e.elementRecord = nullptr;
  }
}

// A copy of `head` followed by a copy of `tail`, in one block (released with FreeChain). Null
// on failure or when both are empty; *ok tells the two apart.
TransformNode* CopyChain(const TransformNode* head, const TransformNode* tail, bool* ok) {
  *ok = true;
  std::size_t count = 0;
  for (const TransformNode* list : {head, tail})
    for (const TransformNode* n = list; n; n = n->next) ++count;
  if (count == 0) return nullptr;
  auto* nodes = svg::AllocZeroed<TransformNode>(count, __LINE__, kModuleName);
  if (!nodes) {
    *ok = false;
    return nullptr;
  }
  std::size_t i = 0;
  for (const TransformNode* list : {head, tail}) {
    for (const TransformNode* n = list; n; n = n->next, ++i) {
      std::memcpy(nodes[i].values, n->values, sizeof(n->values));
      nodes[i].type = n->type;
      nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
    }
  }
  return nodes;
}

void FreeChain(TransformNode* chain) { SVG_FREE(chain); }

// ---------------------------------------------------------------------------------------------
// Links

[[nodiscard]] std::int32_t SetLink(Driver* d, const ObjectRef& object) {
  if (d->linkCount == 0 || object.objectId == 0) return SUCCESS;
  const char* target = d->links[d->linkCount - 1].target;
  VectorKernel::LinkRecord link;
  std::memset(&link, 0, sizeof(link));
  if (target && *target) {
    // At most 263 characters fit; the rest of a longer target is cut.
    const int n = MultiByteToWideChar(CP_UTF8, 0, target, -1, link.target,
                                      VectorKernel::kLinkTargetChars - 1);
    if (n <= 0) {
      svg::TrackedBlock<char16_t> wide(kModuleName);
      const int needed = MultiByteToWideChar(CP_UTF8, 0, target, -1, nullptr, 0);
      if (needed > 0) {
        wide.reset(static_cast<char16_t*>(SVG_ALLOC(needed, sizeof(char16_t))));
        if (!wide) return ERROR_NO_MEMORY;
        MultiByteToWideChar(CP_UTF8, 0, target, -1, wide.get(), needed);
        std::memcpy(link.target, wide.get(),
                    sizeof(char16_t) * (VectorKernel::kLinkTargetChars - 1));
      }
    }
    link.target[VectorKernel::kLinkTargetChars - 1] = 0;
  }
  return VectorKernel::SetObjectLink(d->ctx->document, &object, &link);
}

// Takes the active chain into `scope`'s matrix, outside what the matrix holds: the chain of an a
// or nested svg begun outside any group encloses every group of its subtree, so SVG applies the
// groups' transforms first. False when there is nothing to take, or when a chain begun inside a
// scope (which belongs inside that scope's matrix) is active.
bool TakeChain(Driver* d, GroupScope* scope) {
  BuildContext* ctx = d->ctx;
  if (!ctx->useChain || d->chainTaken || d->chainsInScopes > 0) return false;
  Matrix chain;
  ComposeTransformList(ctx->useChain, kIdentityMatrix, &chain);
  scope->matrix = MultiplyMatrix(chain, scope->matrix);
  d->chainTaken = true;
  d->suspendedChain = ctx->useChain;
  ctx->useChain = nullptr;
  return true;
}

// Gives the taken chain back to the elements that follow (whatever it has become meanwhile).
void ReleaseChain(Driver* d) {
  d->ctx->useChain = d->suspendedChain;
  d->chainTaken = false;
  d->chainScope = nullptr;
  d->suspendedChain = nullptr;
}

const SubtreeTransform kNoSubtreeTransform{nullptr, kIdentityMatrix, nullptr,
                                           nullptr, false,           false};

// Applies `list` to the subtree that follows: composed into `scope`'s matrix when one is given,
// else as a chain outside the current one. ERROR_NO_MEMORY when the chain cannot be copied.
[[nodiscard]] std::int32_t BeginSubtreeTransform(Driver* d, GroupScope* scope,
                                                 const TransformNode* list, SubtreeTransform* out) {
  BuildContext* ctx = d->ctx;
  *out = kNoSubtreeTransform;
  if (!list) return SUCCESS;
  if (scope) {
    out->scope = scope;
    out->savedMatrix = scope->matrix;
    out->tookChain = TakeChain(d, scope);
    ComposeTransformList(list, scope->matrix, &scope->matrix);
    return SUCCESS;
  }
  bool ok = true;
  out->chain = CopyChain(ctx->useChain, list, &ok);
  if (!ok) return ERROR_NO_MEMORY;
  out->savedChain = ctx->useChain;
  ctx->useChain = out->chain;
  out->chainInScope = d->parse->scopeTop != nullptr;
  if (out->chainInScope) ++d->chainsInScopes;
  return SUCCESS;
}

void EndSubtreeTransform(Driver* d, SubtreeTransform* transform) {
  if (transform->scope) transform->scope->matrix = transform->savedMatrix;
  if (transform->tookChain) ReleaseChain(d);
  if (transform->chain) {
    // A chain taken by a group that is still open comes back as the one outside it.
    if (d->chainTaken && d->suspendedChain == transform->chain)
      d->suspendedChain = transform->savedChain;
    else
      d->ctx->useChain = transform->savedChain;
    if (transform->chainInScope) --d->chainsInScopes;
    FreeChain(transform->chain);
  }
  *transform = kNoSubtreeTransform;
}

[[nodiscard]] std::int32_t LinkStart(Driver* d, std::int32_t i) {
  if (!SVG_GROW(&d->links, d->linkCount, &d->linkCapacity, kStackGrowth)) return ERROR_NO_MEMORY;
  const auto* a = static_cast<const AnchorRecord*>(Entry(*d, i).elementRecord);
  ActiveLink link{i, d->subtreeEnd[i], nullptr, {}};
  if (a && a->href) {
    const std::int32_t rc = CopyRange(a->href, std::strlen(a->href), &link.target);
    if (rc != SUCCESS) return rc;
  }
  const std::int32_t rc = BeginSubtreeTransform(d, d->parse->scopeTop,
                                                a ? a->common.transform : nullptr, &link.transform);
  if (rc != SUCCESS) {
    FreeString(&link.target);
    return rc;
  }
  d->links[d->linkCount++] = link;
  d->ctx->insideLink = 1;
  return SUCCESS;
}

// The content of the root svg moves with the root's own transform (RootTransformInUserSpace),
// as a chain outside everything built in it; read only leniently, drawn with full drawing.
[[nodiscard]] std::int32_t PlaceRootContent(Driver* d, std::int32_t i, const SvgRecord* svg) {
  if (!svg || !svg->common.transform) return SUCCESS;
  Matrix m;
  if (!RootTransformInUserSpace(d->ctx, d->parse, i, svg, &m)) {
    if (!d->ctx->full)
      ReportAboutEntry(d->parse, i, "svg", kDiagnosticWarning, ERROR_NOT_HANDLED,
                       "a transform on the outermost svg is drawn only with full drawing");
    return SUCCESS;
  }
  if (Entry(*d, i).childCount <= 0 || IsIdentity(m)) return SUCCESS;
  if (!SVG_GROW(&d->svgs, d->svgCount, &d->svgCapacity, kStackGrowth)) return ERROR_NO_MEMORY;
  TransformNode node{};
  node.type = kTransformMatrix;
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(node.values, values, sizeof values);
  PlacedSvg placed{i, d->subtreeEnd[i], {}, false, false, {0, 0}, false, -1, {}};
  const std::int32_t rc = BeginSubtreeTransform(d, nullptr, &node, &placed.own);
  if (rc == SUCCESS) d->svgs[d->svgCount++] = placed;
  return rc;
}

// The content of a nested svg element (any svg but the root) moves to the svg's x and y, the
// numbers as stored like the viewport SetupDocument reads. `inScope` tells whether the svg's
// children were added to the open scope's count: only then does that scope last through the
// whole subtree, so that its matrix may carry the move.
[[nodiscard]] std::int32_t PlaceNestedSvg(Driver* d, std::int32_t i, const SvgRecord* svg,
                                          bool inScope) {
  BuildContext* ctx = d->ctx;
  const ElementEntry& e = Entry(*d, i);
  if (i == 0 || e.parentIndex < 0) return PlaceRootContent(d, i, svg);
  if (!svg || e.childCount <= 0) return SUCCESS;
  const TransformNode* own = svg->common.transform;  // read only leniently
  if (!ctx->full && !own && svg->x.value == 0 && svg->y.value == 0) return SUCCESS;
  if (!SVG_GROW(&d->svgs, d->svgCount, &d->svgCapacity, kStackGrowth)) return ERROR_NO_MEMORY;
  TransformNode move{};
  move.type = kTransformTranslate;
  move.values[0] = svg->x.value;
  move.values[1] = svg->y.value;
  const TransformNode* list = &move;
  PlacedSvg placed{i, d->subtreeEnd[i], {}, false, false, {0, 0}, false, -1, {}};
  Viewport viewport{};
  GroupScope* scope = inScope ? d->parse->scopeTop : nullptr;
  // The svg's own transform places the viewport rectangle, and so its clip, as a whole.
  std::int32_t rc = BeginSubtreeTransform(d, scope, own, &placed.own);
  if (rc != SUCCESS) return rc;
  if (ctx->full) {
    viewport = NestedSvgViewport(ctx, svg);
    list = ViewportTransform(&viewport);
    // The clip begins in the space the viewport rectangle is given in: the svg's parent's,
    // moved by the svg's own transform.
    rc = BeginViewportClip(ctx, i, viewport);
  }
  if (rc == SUCCESS) rc = BeginSubtreeTransform(d, scope, list, &placed.transform);
  if (rc != SUCCESS) {
    EndSubtreeTransform(d, &placed.own);
    return rc;
  }
  if (ctx->full) {
    EnterViewport(ctx, viewport, placed.savedViewportSize);
    placed.viewport = true;
    placed.empty = viewport.empty;
    if (viewport.empty) ++ctx->emptyViewports;
  }
  d->svgs[d->svgCount++] = placed;
  return SUCCESS;
}

// The child switch `s` shows, or -1.
std::int32_t ShownSwitchChild(const Driver& d, std::int32_t s) {
  return ShownSwitchChildOf(d.parse, s);
}

// Read leniently, switch `i` is placed like a nested svg without a viewport, and its children
// count against the open scope like an a's, so that the scope's transforms reach what it shows.
[[nodiscard]] std::int32_t PlaceSwitch(Driver* d, std::int32_t i) {
  ParseContext* parse = d->parse;
  const ElementEntry& e = Entry(*d, i);
  if (!IsLenient(parse) || e.childCount <= 0) return SUCCESS;
  if (!SVG_GROW(&d->svgs, d->svgCount, &d->svgCapacity, kStackGrowth)) return ERROR_NO_MEMORY;
  const bool counted = parse->scopeOpen && parse->scopeTop;
  if (counted) {
    const std::int32_t rc = MarkCountedSvg(d, i);
    if (rc != SUCCESS) return rc;
    parse->scopeTop->remaining += e.childCount;
  }
  PlacedSvg placed{i,    d->subtreeEnd[i],        {}, false, false, {0, 0},
                   true, ShownSwitchChild(*d, i), {}};
  const std::int32_t rc = BeginSubtreeTransform(d, counted ? parse->scopeTop : nullptr,
                                                TransformOf(*d, i), &placed.transform);
  if (rc != SUCCESS) return rc;
  d->svgs[d->svgCount++] = placed;
  return SUCCESS;
}

// True when entry `i`, a child of switch `s`, is one the switch does not show.
bool HiddenBySwitch(const Driver& d, std::int32_t s, std::int32_t i) {
  if (!IsSwitchCandidate(TypeOf(d, i))) return false;
  for (std::int32_t k = d.svgCount - 1; k >= 0; --k)
    if (d.svgs[k].isSwitch && d.svgs[k].start == s) return d.svgs[k].shownChild != i;
  return false;
}

// Ends the links and nested svgs whose subtree ends before entry `next`, innermost first, each
// restoring what it changed. SUCCESS or the failure of ending a viewport's clip.
[[nodiscard]] std::int32_t EndSubtrees(Driver* d, std::int32_t next) {
  std::int32_t rc = SUCCESS;
  for (;;) {
    ActiveLink* link = d->linkCount > 0 ? &d->links[d->linkCount - 1] : nullptr;
    PlacedSvg* svg = d->svgCount > 0 ? &d->svgs[d->svgCount - 1] : nullptr;
    if (link && link->end > next) link = nullptr;
    if (svg && svg->end > next) svg = nullptr;
    if (!link && !svg) break;
    if (link && (!svg || link->start > svg->start)) {
      FreeString(&link->target);
      EndSubtreeTransform(d, &link->transform);
      --d->linkCount;
    } else {
      EndSubtreeTransform(d, &svg->transform);
      if (svg->viewport) {
        const std::int32_t ended = EndViewportClip(d->ctx, svg->start);
        if (rc == SUCCESS) rc = ended;
        LeaveViewport(d->ctx, svg->savedViewportSize);
        if (svg->empty) --d->ctx->emptyViewports;
      }
      EndSubtreeTransform(d, &svg->own);
      --d->svgCount;
    }
  }
  d->ctx->insideLink = d->linkCount > 0 ? 1 : 0;
  return rc;
}

void FreeSubtrees(Driver* d) {
  IgnoreCleanupResult(EndSubtrees(d, 0x7FFFFFFF));
  SVG_FREE(d->links);
  d->links = nullptr;
  d->linkCapacity = 0;
  SVG_FREE(d->svgs);
  d->svgs = nullptr;
  d->svgCapacity = 0;
}

// ---------------------------------------------------------------------------------------------
// Documents, groups and instances

[[nodiscard]] std::int32_t SetupDocument(BuildContext* ctx, const SvgRecord* svg) {
  if (svg) {
    ctx->viewportX = numeric::TruncateToInt32(svg->x.value);
    ctx->viewportY = numeric::TruncateToInt32(svg->y.value);
    ctx->viewportWidth = numeric::TruncateToInt32(svg->width.value);
    ctx->viewportHeight = numeric::TruncateToInt32(svg->height.value);
  }
  ctx->flip = 0;
  VectorKernel::LayerDesc layer;
  std::memset(&layer, 0, sizeof(layer));
  layer.size = VectorKernel::kLayerDescSize;
  layer.name[0] = u'0';
  layer.visible = 1;
  VectorKernel::LayerRef ref{};
  std::int32_t rc = VectorKernel::AddLayer(ctx->document, &layer, &ref, 4);
  if (rc == SUCCESS) rc = VectorKernel::SetActiveLayer(ctx->document, &ref);
  if (rc == SUCCESS) ctx->currentLayer = ref;
  return rc;
}

// An instance of `group`: in the layer, or inside `into` when that is given.
[[nodiscard]] std::int32_t AddGroupInstance(BuildContext* ctx, const VectorKernel::GroupRef& group,
                                            const VectorKernel::GroupRef* into) {
  VectorKernel::GroupInstanceDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindGroupInstance);
  if (rc != SUCCESS) return rc;
  d.scaleX = d.scaleY = d.scaleZ = 1.0;
  d.group = group;
  d.flags |= VectorKernel::kInstanceFlags;
  rc = ChargeObject(ctx, VectorKernel::kKindGroupInstance, &d);
  if (rc != SUCCESS) return rc;
  ObjectRef ref{};
  if (into) {
    rc = VectorKernel::AddObjectToGroup(ctx->document, into, VectorKernel::kKindGroupInstance, &d,
                                        &ref);
    return rc == SUCCESS ? NoteDrawingOrder(ctx, false, ref) : rc;
  }
  rc = VectorKernel::AddObject(ctx->document, nullptr, VectorKernel::kKindGroupInstance, &d, &ref);
  if (rc != SUCCESS) return rc;
  // The instance stands outside the group it shows, even while that group's scope ends.
  const std::int32_t inGroup = ctx->inGroup;
  ctx->inGroup = 0;
  rc = NoteDrawingOrder(ctx, true, ref);
  ctx->inGroup = inGroup;
  return rc;
}

[[nodiscard]] std::int32_t StartGroup(Driver* d, std::int32_t i, std::int32_t parentType) {
  BuildContext* ctx = d->ctx;
  ElementEntry& e = Entry(*d, i);
  auto* g = static_cast<GRecord*>(e.elementRecord);
  d->parse->scopeOpen = 1;
  GroupScope* enclosing = d->parse->scopeTop;
  GroupScope* scope = PushScope(d->parse, e.childCount, g ? g->common.transform : nullptr);
  if (!scope) return ERROR_NO_MEMORY;
  // Only a scope whose own matrix moves anything needs the chain inside it; below a plain g the
  // chain keeps acting on its own, so that the objects keep their kinds.
  if (!IsIdentity(scope->matrix) && TakeChain(d, scope)) d->chainScope = scope;
  if (parentType == kElementG && enclosing) {
    scope->group = enclosing->group;  // nested g elements share the outermost g's group
  } else {
    std::int32_t rc = ChargeObject(ctx, 0, nullptr);  // a group costs as much as an object
    if (rc == SUCCESS)
      rc = VectorKernel::AddGroup(ctx->document, &ctx->groupDescriptor, &scope->group, 4);
    if (rc != SUCCESS) return rc;
    if (g) std::memcpy(g->groupReference, &scope->group, sizeof(g->groupReference));
  }
  ctx->currentGroup = scope->group;
  scope->visible = g ? g->savedRenderFlag : 1;
  ctx->currentScope = scope;
  ctx->inGroup = 1;
  return SUCCESS;
}

// Pops the top scope, giving back the chain it took when it was opened.
void PopGroupScope(Driver* d) {
  GroupScope* scope = d->parse->scopeTop;
  if (d->chainScope && d->chainScope == scope) ReleaseChain(d);
  // A link or nested svg whose transform went into this scope's matrix may outlive the scope:
  // the scope counts only the entries of its g's own children and of the links and svgs among
  // them, not the grandchildren below a text or clipPath. Nothing is left to restore then.
  for (std::int32_t k = 0; k < d->linkCount; ++k)
    if (d->links[k].transform.scope == scope) d->links[k].transform.scope = nullptr;
  for (std::int32_t k = 0; k < d->svgCount; ++k)
    if (d->svgs[k].transform.scope == scope) d->svgs[k].transform.scope = nullptr;
  for (std::int32_t k = 0; k < d->svgCount; ++k)
    if (d->svgs[k].own.scope == scope) d->svgs[k].own.scope = nullptr;
  PopScope(d->parse);
}

// Closes every scope whose entries have all been built. The outermost g of a chain gets its
// instance in the layer; a g below another element than a g (a switch, a nested svg) made a group
// of its own, whose instance goes into the enclosing group so that its content is drawn too.
[[nodiscard]] std::int32_t EndScopes(Driver* d) {
  BuildContext* ctx = d->ctx;
  while (ctx->inGroup && ctx->currentScope && ctx->currentScope->remaining <= 0) {
    GroupScope* scope = ctx->currentScope;
    std::int32_t rc = SUCCESS;
    if (!scope->enclosing) {
      ctx->currentGroup = scope->group;
      if (scope->visible) rc = AddGroupInstance(ctx, scope->group, nullptr);
      if (rc == SUCCESS) rc = FinishDrawingOrder(ctx, scope->visible ? &scope->group : nullptr);
    } else if (scope->enclosing && scope->visible && !ctx->insideLink &&
               scope->group.groupId != 0 &&
               scope->group.groupId != scope->enclosing->group.groupId) {
      rc = AddGroupInstance(ctx, scope->group, &scope->enclosing->group);
    }
    if (rc != SUCCESS) return rc;
    PopGroupScope(d);
    ctx->inGroup = d->parse->scopeOpen;
    ctx->currentScope = d->parse->scopeOpen ? d->parse->scopeTop : nullptr;
    if (ctx->currentScope) ctx->currentGroup = ctx->currentScope->group;
  }
  return SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Elements

[[nodiscard]] std::int32_t BuildShapeMarkers(Driver* d, std::int32_t i);

// Build and transforms of the objects of shape element `i` (of the piece being built, when its
// paint order splits it); the use chain applies outside its own list.
[[nodiscard]] std::int32_t BuildShapeObjects(Driver* d, std::int32_t i, ObjectRef* first,
                                             ObjectRef* second) {
  BuildContext* ctx = d->ctx;
  ctx->objectMapped = 0;
  std::int32_t rc = BuildShapeElement(ctx, i, first, second);
  if (rc != SUCCESS) return rc;
  const TransformNode* list = TransformOf(*d, i);
  for (ObjectRef* ref : {first, second}) {
    if (ctx->objectMapped || !ref || ref->objectId == 0) continue;
    rc = ApplyObjectTransforms(ctx->document, ref, list);
    if (rc == SUCCESS) rc = ApplyObjectTransforms(ctx->document, ref, ctx->useChain);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// A shape element and (full drawing) its markers, in the order its paint-order gives
// (PlanShapePaints): the markers after the shape, before it, or between a piece with the paint
// painted first (its objects in `firstPiece`, two of them, when given) and one with the other.
[[nodiscard]] std::int32_t BuildShapeWithTransforms(Driver* d, std::int32_t i, ObjectRef* first,
                                                    ObjectRef* second,
                                                    ObjectRef* firstPiece = nullptr) {
  BuildContext* ctx = d->ctx;
  if (ctx->clipChild) return BuildShapeObjects(d, i, first, second);
  const ShapePaintPlan plan = PlanShapePaints(ctx, d->parse, i);
  std::int32_t rc = SUCCESS;
  if (plan.place == MarkersPlace::kAfterShape) {
    rc = BuildShapeObjects(d, i, first, second);
    return rc == SUCCESS ? BuildShapeMarkers(d, i) : rc;
  }
  if (plan.place == MarkersPlace::kBetweenPieces) {
    ObjectRef unused[2]{};
    ObjectRef* refs = firstPiece ? firstPiece : unused;
    SetShapePiece(ctx, plan.firstPiece);
    rc = BuildShapeObjects(d, i, &refs[0], &refs[1]);
    SetShapePiece(ctx, ObjectPaints::kBoth);
  }
  // The markers resolve their own content's properties: the shape's are resolved again after.
  if (rc == SUCCESS) rc = BuildShapeMarkers(d, i);
  if (rc == SUCCESS) rc = ResolveShapeAgain(ctx, d->parse, i);
  SetShapePiece(ctx, plan.lastPiece);
  if (rc == SUCCESS) rc = BuildShapeObjects(d, i, first, second);
  SetShapePiece(ctx, ObjectPaints::kBoth);
  return rc;
}

// Build and transforms of an image element; the use chain applies outside its own list.
[[nodiscard]] std::int32_t BuildImageWithTransforms(Driver* d, std::int32_t i, ObjectRef* first) {
  BuildContext* ctx = d->ctx;
  ctx->objectMapped = 0;
  auto* image = static_cast<ImageRecord*>(Entry(*d, i).elementRecord);
  std::int32_t rc = BuildImage(ctx, i, image, ctx->info, ctx->load, first);
  if (rc != SUCCESS || ctx->objectMapped) return rc;
  rc = ApplyObjectTransforms(ctx->document, first, TransformOf(*d, i));
  if (rc == SUCCESS) rc = ApplyObjectTransforms(ctx->document, first, ctx->useChain);
  return rc;
}

// Clips the element when its clip-path names a clipPath. SUCCESS when the element is to be built.
// Copies only the drawing shows are clipped by full drawing's clip groups alone: the records'
// clip paths would be objects of the document's own.
[[nodiscard]] std::int32_t Clip(Driver* d, std::int32_t i) {
  if (d->ctx->drawingOnly) return SUCCESS;
  const char* reference = ClipReferenceOf(*d, i);
  return reference ? StartClip(d->ctx, d->parse, reference) : SUCCESS;
}

[[nodiscard]] std::int32_t EndPendingClip(BuildContext* ctx) {
  if (!ctx->clipPending) return SUCCESS;
  ctx->clipPending = 0;
  return EndClip(ctx);
}

[[nodiscard]] std::int32_t ExpandUse(Driver* d, std::int32_t u);

// Builds child `c` of an element copied by a use, with `ctx->useChain` applying outside it.
[[nodiscard]] std::int32_t BuildReferencedChild(Driver* d, std::int32_t c, std::int32_t depth);

// The children of a g copied by a use: the g's list joins the chain for them. Read leniently, a
// copied switch is such a group of the one child it shows.
[[nodiscard]] std::int32_t BuildReferencedGroup(Driver* d, std::int32_t g, std::int32_t depth) {
  BuildContext* ctx = d->ctx;
  bool ok = true;
  const TransformNode* outer = ctx->useChain;
  const ElementEntry& e = Entry(*d, g);
  // An svg's own transform lies outside its viewport's, where BuildInViewport applies it.
  const TransformNode* own = e.elementType == kElementSvg ? nullptr : TransformOf(*d, g);
  TransformNode* chain = CopyChain(outer, own, &ok);
  if (!ok) return ERROR_NO_MEMORY;
  ctx->useChain = chain;
  std::int32_t rc = SUCCESS;
  const bool isSwitch = e.elementType == kElementSwitch;
  const std::int32_t shown = isSwitch ? ShownSwitchChild(*d, g) : -1;
  for (std::int32_t k = 0; k < e.childCount && rc == SUCCESS; ++k) {
    const std::int32_t c = e.childIndices[k];
    if (isSwitch && c != shown && IsSwitchCandidate(TypeOf(*d, c))) continue;
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = BuildReferencedChild(d, c, depth + 1);
  }
  ctx->useChain = outer;
  FreeChain(chain);
  return rc;
}

// The copies a use expansion may make are bounded by the document's size; the ones beyond are
// left out, and the load says so once, so a drawing cut short does not pass for a whole one.
void NoteUseCopiesLeftOut(Driver* d, std::int32_t index) {
  if (d->ctx->markerDepth > 0) {  // the marker instances' own bound (see markerBudget)
    if (d->markerBudgetReported) return;
    d->markerBudgetReported = true;
    ReportAboutEntry(d->parse, index, "marker", kDiagnosticWarning, ERROR_NO_MEMORY,
                     "marker copies beyond the marker copy limit left out");
    return;
  }
  if (d->useBudgetReported) return;
  d->useBudgetReported = true;
  ReportAboutEntry(d->parse, index, "use", kDiagnosticWarning, ERROR_NO_MEMORY,
                   "use copies beyond the use copy limit left out");
}

// With full drawing: the content of a symbol or svg `t` in `viewport`, which the chain reaches
// through the viewport's transform and, outside it, through `own` (a nested svg's own transform,
// read leniently).
[[nodiscard]] std::int32_t BuildInViewport(Driver* d, std::int32_t t, Viewport viewport,
                                           std::int32_t depth, const TransformNode* own = nullptr) {
  BuildContext* ctx = d->ctx;
  if (viewport.empty) return SUCCESS;  // a viewport of no size shows nothing
  bool ok = true;
  const TransformNode* outer = ctx->useChain;
  TransformNode* placed = own ? CopyChain(outer, own, &ok) : nullptr;
  if (!ok) return ERROR_NO_MEMORY;
  const TransformNode* rectangleSpace = own ? placed : outer;
  TransformNode* chain = CopyChain(rectangleSpace, ViewportTransform(&viewport), &ok);
  if (!ok) {
    FreeChain(placed);
    return ERROR_NO_MEMORY;
  }
  // The clip is begun and ended outside the viewport's transform, where its rectangle is given.
  ctx->useChain = rectangleSpace;
  std::int32_t rc = BeginViewportClip(ctx, t, viewport);
  if (rc == SUCCESS) {
    ctx->useChain = chain;
    double saved[2];
    EnterViewport(ctx, viewport, saved);
    rc = BuildReferencedGroup(d, t, depth);
    LeaveViewport(ctx, saved);
    ctx->useChain = rectangleSpace;
    const std::int32_t ended = EndViewportClip(ctx, t);
    if (rc == SUCCESS) rc = ended;
  }
  ctx->useChain = outer;
  FreeChain(chain);
  FreeChain(placed);
  return rc;
}

[[nodiscard]] std::int32_t BuildReferencedChild(Driver* d, std::int32_t c, std::int32_t depth) {
  BuildContext* ctx = d->ctx;
  if (const std::int32_t stop = BudgetStop(ctx); stop != SUCCESS) return stop;
  if (--d->useBudget < 0) {
    NoteUseCopiesLeftOut(d, c);
    return SUCCESS;
  }
  if (depth > d->parse->elementCount) return SUCCESS;
  const std::int32_t type = TypeOf(*d, c);
  std::int32_t rc = SUCCESS;
  if (ctx->full && type == kElementSvg) {
    // A nested svg in the copied content shows its children in its viewport.
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = Clip(d, c);
    const auto* svg = static_cast<const SvgRecord*>(Entry(*d, c).elementRecord);
    if (rc == SUCCESS && svg)
      rc = BuildInViewport(d, c, NestedSvgViewport(ctx, svg), depth, svg->common.transform);
  } else if (type == kElementG || (type == kElementSwitch && IsLenient(d->parse))) {
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = Clip(d, c);
    if (rc == SUCCESS) rc = BuildReferencedGroup(d, c, depth);
  } else if (ctx->full && type == kElementA) {
    // A link's content in the copy: the records never held it, so only the drawing shows it.
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = Clip(d, c);
    const std::int32_t drawingOnly = ctx->drawingOnly;
    ctx->drawingOnly = 1;
    if (rc == SUCCESS) rc = BuildReferencedGroup(d, c, depth);
    ctx->drawingOnly = drawingOnly;
  } else if (type == kElementUse) {
    rc = ExpandUse(d, c);
  } else if (IsShapeElement(type)) {
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = Clip(d, c);
    ObjectRef first{}, second{};
    if (rc == SUCCESS) rc = BuildShapeWithTransforms(d, c, &first, &second);
  } else if (type == kElementImage) {
    rc = ResolveProperties(ctx, d->parse, c);
    if (rc == SUCCESS) rc = Clip(d, c);
    ObjectRef image{};
    if (rc == SUCCESS) rc = BuildImageWithTransforms(d, c, &image);
  } else if (type == kElementText) {
    ObjectRef text{};
    ctx->objectMapped = 0;
    rc = BuildText(ctx, c, d->parse, &text);
    if (rc == SUCCESS && !ctx->objectMapped) {
      rc = ApplyObjectTransforms(ctx->document, &text, TransformOf(*d, c));
      if (rc == SUCCESS) rc = ApplyObjectTransforms(ctx->document, &text, ctx->useChain);
    }
  }
  const std::int32_t end = EndPendingClip(ctx);
  return rc != SUCCESS ? rc : end;
}

// True when element `t` is already being expanded, or contains the use `u` (a use of one of its
// own ancestors): expanding it again would never end.
bool ExpansionLoops(const Driver& d, std::int32_t t, std::int32_t u) {
  if (t <= u && u < d.subtreeEnd[t]) return true;
  for (std::int32_t j = 0; j < d.parse->substitutionCount; ++j)
    if (d.parse->substitutionStack[j].elementIndex == t) return true;
  return false;
}

// Builds copies of the element a use refers to. Failures of the copies end the expansion early
// but not the build.
[[nodiscard]] std::int32_t ExpandUseCopy(Driver* d, std::int32_t u) {
  BuildContext* ctx = d->ctx;
  ParseContext* parse = d->parse;
  auto* use = static_cast<UseRecord*>(Entry(*d, u).elementRecord);
  if (!use) return SUCCESS;
  const double x = ResolveGeometryLength(ctx, &use->x, kAxisHorizontal, kPercentPerAxis);
  ResolveGeometryLength(ctx, &use->width, kAxisHorizontal, kPercentPerAxis);
  const double y = ResolveGeometryLength(ctx, &use->y, kAxisVertical, kPercentPerAxis);
  ResolveGeometryLength(ctx, &use->height, kAxisVertical, kPercentPerAxis);
  if (!use->href) return SUCCESS;
  // An element of another file ("other.svg#id"): with full drawing the load step read it in
  // (and warned when it could not); the records hold no such copies.
  const bool otherFile = *use->href != '\0' && std::strchr(use->href, '#') != nullptr;
  if (otherFile && !ctx->full)
    ReportAboutEntry(parse, u, "use", kDiagnosticWarning, ERROR_UNSUPPORTED_ELEMENT,
                     "a use of an element of another file is not drawn");
  if (otherFile && use->otherFileTarget <= 0) return SUCCESS;
  // A use read from another file shows the elements of that file (otherFileTarget) first.
  const std::int32_t t =
      use->otherFileTarget > 0 ? use->otherFileTarget - 1 : FindElementById(parse, use->href);
  if (t < 0 || ExpansionLoops(*d, t, u)) return SUCCESS;
  if (parse->substitutionCount >= kSubstitutionStackSize) return SUCCESS;
  if (d->useBudget <= 0) {
    NoteUseCopiesLeftOut(d, u);
    return SUCCESS;
  }

  // The copies sit in the use's own transform, then its x and y, inside any outer chain.
  TransformNode translate{};
  translate.type = kTransformTranslate;
  translate.values[0] = x;
  translate.values[1] = y;
  bool ok = true;
  TransformNode* own = CopyChain(use->common.transform, &translate, &ok);
  if (!ok) return SUCCESS;
  const TransformNode* outer = ctx->useChain;
  TransformNode* chain = CopyChain(outer, own, &ok);
  FreeChain(own);
  if (!ok) return SUCCESS;

  std::int32_t rc = PushSubstitution(ctx, parse, t, u);
  if (rc != SUCCESS) {
    FreeChain(chain);
    return SUCCESS;
  }
  ctx->useChain = chain;
  rc = ResolveProperties(ctx, parse, t);
  const std::int32_t type = TypeOf(*d, t);
  if (rc == SUCCESS && ctx->full && (type == kElementSymbol || type == kElementSvg)) {
    const Viewport viewport = UsedViewport(ctx, use, type, Entry(*d, t).elementRecord);
    rc = BuildInViewport(d, t, viewport, 0, TransformOf(*d, t));
  } else if (rc == SUCCESS && type == kElementG) {
    rc = BuildReferencedGroup(d, t, 0);
  } else if (rc == SUCCESS && IsLenient(parse) && type == kElementSwitch) {
    // Read leniently, a use shows a switch as it shows a g.
    rc = BuildReferencedChild(d, t, 0);
  } else if (rc == SUCCESS && ctx->full && type == kElementUse) {
    // A use of a use: the records never held the copy, so only the drawing shows it.
    const std::int32_t drawingOnly = ctx->drawingOnly;
    ctx->drawingOnly = 1;
    rc = BuildReferencedChild(d, t, 0);
    ctx->drawingOnly = drawingOnly;
  } else if (rc == SUCCESS && ctx->full && type == kElementText) {
    rc = BuildReferencedChild(d, t, 0);
  } else if (rc == SUCCESS && IsShapeElement(type)) {
    --d->useBudget;
    ObjectRef first{}, second{};
    rc = BuildShapeWithTransforms(d, t, &first, &second);
  } else if (rc == SUCCESS && type == kElementImage) {
    --d->useBudget;
    ObjectRef image{};
    rc = BuildImageWithTransforms(d, t, &image);
  }
  ctx->useChain = outer;
  FreeChain(chain);
  PopSubstitution(ctx, parse);
  (void)rc;  // the copies' failures end only the expansion, unless a budget ended the load
  return BudgetStop(ctx);
}

// A host that asks where objects come from hears of a copy's objects as made for the use that
// shows them (the outermost one, for uses inside a copy): that is where they are drawn.
[[nodiscard]] std::int32_t ExpandUse(Driver* d, std::int32_t u) {
  BuildContext* ctx = d->ctx;
  const std::int32_t outer = ctx->notedUse;
  if (outer == 0) ctx->notedUse = u + 1;
  const std::int32_t rc = ExpandUseCopy(d, u);
  ctx->notedUse = outer;
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Markers

constexpr std::int32_t kDisplayNone = 16;

// Builds the children of the instance's marker again, placed by the instance, in the shape
// `host`'s coordinates (`list` its own transforms, the use chain what applies outside them).
// The records of what the marker holds keep the objects built where they stand as theirs.
[[nodiscard]] std::int32_t BuildMarkerInstance(Driver* d, std::int32_t host,
                                               const TransformNode* list,
                                               const MarkerInstance& instance) {
  BuildContext* ctx = d->ctx;
  ParseContext* parse = d->parse;
  if (MarkerInProgress(ctx, instance.marker)) return SUCCESS;
  TransformNode place{};
  place.type = kTransformMatrix;
  const Matrix& m = instance.content;
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(place.values, values, sizeof values);
  bool ok = true;
  TransformNode* own = CopyChain(list, &place, &ok);
  if (!ok) return ERROR_NO_MEMORY;
  const TransformNode* outer = ctx->useChain;
  TransformNode* chain = CopyChain(outer, own, &ok);
  FreeChain(own);
  if (!ok) return ERROR_NO_MEMORY;
  const std::int32_t from = instance.marker + 1, to = d->subtreeEnd[instance.marker];
  svg::TrackedBlock<std::int32_t> objects(
      static_cast<std::int32_t*>(SVG_ALLOC(to - from, sizeof(std::int32_t))), kModuleName);
  if (!objects) {
    FreeChain(chain);
    return ERROR_NO_MEMORY;
  }
  std::memcpy(objects.get(), ctx->elementObjects + from, sizeof(std::int32_t) * (to - from));
  // The shape's own pending clip must not end after the first child of the instance. The
  // records' clip paths unite and do not intersect: there a shape's own clip path clips its
  // markers, and only the markers of a shape without one are clipped to their viewport. The
  // instance's clip group, which the drawing uses instead, holds both.
  const std::int32_t clipPending = ctx->clipPending;
  ctx->clipPending = 0;
  const char* hostClip = clipPending ? ClipReferenceOf(*d, host) : nullptr;
  const bool viewportClip = instance.clip && !hostClip;
  std::int32_t outerClipGroup = 0;
  std::int32_t rc = BeginMarkerClipGroup(ctx, host, list, instance, &outerClipGroup);
  const bool recordsClip = rc == SUCCESS && viewportClip;
  if (recordsClip) rc = BeginMarkerClip(ctx, list, instance);
  const bool outermost = ctx->markerDepth == 0;
  if (outermost) std::swap(d->useBudget, d->markerBudget);
  ctx->markerFrames[ctx->markerDepth++] =
      MarkerFrame{instance.marker, host, parse->substitutionCount, -(++ctx->markerSerials)};
  ctx->useChain = chain;
  Viewport content{};
  content.contentWidth = instance.contentWidth;
  content.contentHeight = instance.contentHeight;
  double outerViewport[2];
  EnterViewport(ctx, content, outerViewport);
  const ElementEntry& marker = Entry(*d, instance.marker);
  for (std::int32_t k = 0; k < marker.childCount && rc == SUCCESS; ++k) {
    const std::int32_t c = marker.childIndices[k];
    rc = ResolveProperties(ctx, parse, c);
    if (rc == SUCCESS) rc = BuildReferencedChild(d, c, 1);
    // A child's own clip path ended the instance's clipping: it starts again for the next.
    if (rc == SUCCESS && ClipReferenceOf(*d, c) && k + 1 < marker.childCount) {
      ctx->useChain = outer;
      if (viewportClip) rc = BeginMarkerClip(ctx, list, instance);
      if (hostClip) {
        const std::int32_t attached = AttachClipPath(ctx, parse, hostClip);
        if (attached != 0) rc = attached;  // 0: no clipPath of that name (then none clipped)
      }
      ctx->useChain = chain;
    }
  }
  LeaveViewport(ctx, outerViewport);
  ctx->useChain = outer;
  EndMarkerClipGroup(ctx, outerClipGroup);
  --ctx->markerDepth;
  if (outermost) std::swap(d->useBudget, d->markerBudget);
  FreeChain(chain);
  std::memcpy(ctx->elementObjects + from, objects.get(), sizeof(std::int32_t) * (to - from));
  if (recordsClip) {
    const std::int32_t end = EndClip(ctx);
    if (rc == SUCCESS) rc = end;
  }
  ctx->clipPending = clipPending;
  // Like the copies of a use, an instance that cannot be built ends early but not the build,
  // unless memory or a budget of the load ran out.
  if (rc == ERROR_NO_MEMORY) return rc;
  return BudgetStop(ctx);
}

// The marker instances of shape `i`, whose properties were resolved last: none unless full
// drawing is on and the shape is drawn (shown where it stands or in a pattern's tile).
[[nodiscard]] std::int32_t BuildShapeMarkers(Driver* d, std::int32_t i) {
  BuildContext* ctx = d->ctx;
  // A shape that is not shown (display none on it or an ancestor, an empty viewport around it,
  // visibility hidden) shows no markers either, as browsers draw them.
  if (!ctx->full || !ctx->visible || ctx->style.display == kDisplayNone) return SUCCESS;
  if (ctx->markerContent && ctx->markerDepth == 0) return SUCCESS;
  if (ctx->renderFlag == 0 && !DrawnInPatternTile(ctx, i)) return SUCCESS;
  MarkerList<MarkerInstance> instances;
  std::int32_t rc = PlanMarkers(ctx, d->parse, i, &instances);
  const TransformNode* list = TransformOf(*d, i);
  for (std::int32_t k = 0; k < instances.count() && rc == SUCCESS; ++k)
    rc = BuildMarkerInstance(d, i, list, instances[k]);
  return rc;
}

// Gives every pattern tile the objects built for its pattern's subtree (copies made by uses in
// it too), in the order they were added. A pattern inside the subtree shows its own content in
// its own tile, so that content is left out.
[[nodiscard]] std::int32_t FillPatternTiles(Driver* d) {
  BuildContext* ctx = d->ctx;
  if (!d->indexAt) return SUCCESS;
  const auto* items = static_cast<const std::int32_t*>(ctx->objectIndex.items);
  for (std::int32_t k = 0; k < PatternTileCount(ctx); ++k) {
    std::int32_t element = -1, tile = 0;
    PatternTile(ctx, k, &element, &tile);
    const std::int32_t end = d->subtreeEnd[element];
    const std::int32_t most = d->indexAt[end] - d->indexAt[element + 1];
    if (most <= 0) continue;
    auto* ids = static_cast<std::int32_t*>(SVG_ALLOC(most, sizeof(std::int32_t)));
    if (!ids) return ERROR_NO_MEMORY;
    std::int32_t count = 0;
    for (std::int32_t j = element + 1; j < end;) {
      if (TypeOf(*d, j) == kElementPattern) {
        j = std::max(d->subtreeEnd[j], j + 1);
        continue;
      }
      for (std::int32_t i = d->indexAt[j]; i < d->indexAt[j + 1]; ++i)
        ids[count++] = items[2 * i + 1];
      ++j;
    }
    const std::int32_t rc = VectorKernel::SetPatternTileObjects(ctx->document, tile, ids, count);
    SVG_FREE(ids);
    if (rc == ERROR_NO_MEMORY) return rc;
  }
  return SUCCESS;
}

bool IsDrawnShape(std::int32_t type) { return IsShapeElement(type) || type == kElementImage; }

[[nodiscard]] std::int32_t BuildElement(Driver* d, std::int32_t i, std::int32_t type) {
  BuildContext* ctx = d->ctx;
  ParseContext* parse = d->parse;
  ElementEntry& e = Entry(*d, i);
  std::int32_t rc = SUCCESS;
  ObjectRef first{}, second{};
  ObjectRef firstPiece[2]{};  // the first piece of a shape its paint order splits
  switch (type) {
    case kElementSvg: {
      rc = ResolveProperties(ctx, parse, i);
      const auto* svg = static_cast<const SvgRecord*>(e.elementRecord);
      if (rc == SUCCESS) rc = SetupDocument(ctx, svg);
      if (rc == SUCCESS && e.parentIndex < 0) rc = SetPageFromRoot(ctx, svg);
      if (svg)
        parse->rootPreserve =
            svg->common.xmlSpace == kXmlSpacePreserve ? kXmlSpacePreserve : kXmlSpaceDefault;
      const bool counted = parse->scopeOpen && parse->scopeTop && e.childCount > 0;
      if (counted) {
        if (rc == SUCCESS) rc = MarkCountedSvg(d, i);
        if (rc != SUCCESS) return rc;
        parse->scopeTop->remaining += e.childCount;
      }
      if (rc == SUCCESS) rc = PlaceNestedSvg(d, i, svg, counted);
      return rc;
    }
    case kElementG:
      rc = ResolveProperties(ctx, parse, i);
      if (rc == SUCCESS) rc = StartGroup(d, i, TypeOf(*d, e.parentIndex));
      return rc;
    case kElementUse:
      rc = ResolveProperties(ctx, parse, i);
      if (rc == SUCCESS) rc = ExpandUse(d, i);
      return rc;
    case kElementText:
      ctx->objectMapped = 0;
      rc = BuildText(ctx, i, parse, &first);
      if (rc == SUCCESS && !ctx->objectMapped) {
        rc = ApplyObjectTransforms(ctx->document, &first, TransformOf(*d, i));
        if (rc == SUCCESS) rc = ApplyObjectTransforms(ctx->document, &first, ctx->useChain);
      }
      if (rc == SUCCESS) rc = SetLink(d, first);
      return rc;
    case kElementA:
      if (parse->scopeOpen && parse->scopeTop) parse->scopeTop->remaining += e.childCount;
      return LinkStart(d, i);
    case kElementSwitch:
      return PlaceSwitch(d, i);
    default:
      break;
  }
  if (!IsDrawnShape(type)) return SUCCESS;
  // An image in defs (or in a clipPath or pattern) is not drawn where it stands: a raster cannot
  // be hidden like the shapes there, so it appears only through the uses that refer to it. Full
  // drawing shows one inside a pattern through the pattern's tile.
  const bool tileOnly = type == kElementImage && e.renderFlag == 0 && ctx->full;
  if (type == kElementImage && e.renderFlag == 0 && !tileOnly) return SUCCESS;
  rc = ResolveProperties(ctx, parse, i);
  if (rc != SUCCESS) return rc;
  if (tileOnly && !BuildsTileOnlyImage(ctx, i)) return SUCCESS;
  // Clip paths would be objects of the document's own: an image only a tile shows is unclipped.
  if (!tileOnly) rc = Clip(d, i);
  if (rc != SUCCESS) return rc;
  if (type == kElementImage) {
    ctx->tileOnly = tileOnly;
    rc = BuildImageWithTransforms(d, i, &first);
    ctx->tileOnly = 0;
  } else {
    rc = BuildShapeWithTransforms(d, i, &first, &second, firstPiece);
  }
  for (const ObjectRef& piece : firstPiece)
    if (rc == SUCCESS) rc = SetLink(d, piece);
  if (rc == SUCCESS) rc = SetLink(d, first);
  if (rc == SUCCESS) rc = SetLink(d, second);
  return rc;
}

bool InsideElementOfType(const Driver& d, std::int32_t i, std::int32_t type) {
  for (std::int32_t p = Entry(d, i).parentIndex, steps = 0; p >= 0 && steps < d.parse->elementCount;
       p = Entry(d, p).parentIndex, ++steps)
    if (Entry(d, p).elementType == type) return true;
  return false;
}

[[nodiscard]] std::int32_t HandleEntry(Driver* d, std::int32_t i) {
  BuildContext* ctx = d->ctx;
  ParseContext* parse = d->parse;
  if (const std::int32_t stop = BudgetStop(ctx); stop != SUCCESS) return stop;
  if (i < d->skipEnd) return SUCCESS;  // below a child its switch does not show
  ElementEntry& e = Entry(*d, i);
  const std::int32_t parentType = TypeOf(*d, e.parentIndex);
  ctx->renderFlag = e.renderFlag;
  // With full drawing a marker's content shows only in the marker's instances.
  ctx->markerContent = ctx->full && InsideElementOfType(*d, i, kElementMarker) ? 1 : 0;
  // With full drawing a symbol's content shows only through uses: the records hide its shapes,
  // but keep its images shown where they stand.
  ctx->symbolContent = ctx->full && InsideElementOfType(*d, i, kElementSymbol) ? 1 : 0;
  // Children of a clipPath are built as clip members wherever the clipPath stands.
  ctx->clipChild = parentType == kElementClipPath ? 1 : 0;
  if (parse->scopeOpen) {
    if (parse->scopeTop && parse->scopeTop->remaining == 0) {
      PopGroupScope(d);
      if (!parse->scopeOpen) {
        const std::int32_t rc = FinishDrawingOrder(ctx, nullptr);
        if (rc != SUCCESS) return rc;
      }
      ctx->inGroup = parse->scopeOpen;
      if (parse->scopeOpen) {
        if (parentType != kElementG) ctx->currentGroup = parse->scopeTop->group;
        ctx->currentScope = parse->scopeTop;
      }
    }
    if (parse->scopeOpen) {
      if (e.renderFlag == 0 && parentType == kElementDefs) return SUCCESS;
      // Children of a g, of an a and of an svg nested in a scope count against the scope.
      if (parentType == kElementG || parentType == kElementA ||
          ((parentType == kElementSvg || parentType == kElementSwitch) &&
           IsCountedSvg(*d, e.parentIndex)))
        --parse->scopeTop->remaining;
    }
  }
  if (parentType == kElementSwitch && HiddenBySwitch(*d, e.parentIndex, i)) {
    d->skipEnd = d->subtreeEnd[i];
    std::int32_t rc = EndSubtrees(d, d->skipEnd);
    if (rc == SUCCESS) rc = EndScopes(d);
    return rc;
  }
  std::int32_t rc = parentType == kElementPattern ? NotePatternChild(ctx, e.parentIndex) : SUCCESS;
  if (rc == SUCCESS) rc = BuildElement(d, i, e.elementType);
  if (rc == SUCCESS) rc = EndSubtrees(d, i + 1);
  if (rc != SUCCESS) return rc;
  rc = EndScopes(d);
  if (rc != SUCCESS) return rc;
  return EndPendingClip(ctx);
}

void InitContext(BuildContext* ctx, VectorKernel::Document* document, ParseContext* parse,
                 const InfoRecord* info, const LoadRecord* load) {
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->document = document;
  ctx->strokeColour = 0;
  ctx->fillColour = 0xFFFFFF;
  ctx->pen.size = VectorKernel::kPenSize;
  ctx->pen.width = 1;
  ctx->pen.widthY = 1;
  ctx->pen.colour = ctx->strokeColour;
  ctx->brush.size = VectorKernel::kBrushSize;
  ctx->brush.colour = ctx->fillColour;
  ctx->fillMode = kFillModeEvenOdd;
  ctx->visible = 1;
  ctx->parse = parse;
  ctx->startMarker = VectorKernel::kNoStartMarker;
  ctx->groupDescriptor.size = VectorKernel::kGroupDescSize;
  const char16_t name[] = u"My Group";
  std::memcpy(ctx->groupDescriptor.name, name, sizeof(name));
  ctx->fontSize = -1;
  ctx->info = info;
  ctx->load = load;
}

}  // namespace

std::int32_t BuildDocument(VectorKernel::Document* document, ParseContext* parse,
                           const InfoRecord* info, const LoadRecord* load) {
  if (!document || !parse) return ERROR_INV_PARAMETER;
  BuildContext ctx;
  InitContext(&ctx, document, parse, info, load);
  parse->scopeOpen = 0;
  parse->scopeTop = nullptr;
  Driver d{};
  d.ctx = &ctx;
  d.parse = parse;
  d.useBudget =
      static_cast<std::int64_t>(parse->elementCount) * kUseCopiesPerElement + kUseCopiesMinimum;
  d.markerBudget = d.useBudget + kMarkerCopiesMinimum;
  std::int32_t rc =
      VectorKernel::ArrayInit(&ctx.objectIndex, 8, kObjectIndexGrowth, kObjectIndexTag);
  if (rc == SUCCESS) rc = ComputeSubtreeEnds(&d);
  if (rc == SUCCESS) rc = MarkReleasableRecords(&d);
  if (rc == SUCCESS) rc = AllocElementObjects(&ctx);
  if (rc == SUCCESS) rc = BeginFullDrawing(&ctx);
  if (rc == SUCCESS && ctx.full) {
    d.indexAt =
        static_cast<std::int32_t*>(SVG_ALLOC(parse->elementCount + 1, sizeof(std::int32_t)));
    if (!d.indexAt) rc = ERROR_NO_MEMORY;
  }
  for (std::int32_t i = 0; i < parse->elementCount && rc == SUCCESS; ++i) {
    if (d.indexAt) d.indexAt[i] = ctx.objectIndex.count;
    rc = ApplyOwnTransformOrigin(&d, i);
    if (rc == SUCCESS) rc = HandleEntry(&d, i);
    if (rc == SUCCESS) ReleaseIfBuilt(&d, i);
  }
  if (rc == SUCCESS && d.indexAt) d.indexAt[parse->elementCount] = ctx.objectIndex.count;
  if (rc == SUCCESS) rc = FillPatternTiles(&d);
  if (rc == SUCCESS) rc = FinishLayerOrders(&ctx);
  if (rc == SUCCESS) rc = FinishClipMask(&ctx, d.indexAt, d.subtreeEnd);
  if (rc == SUCCESS) rc = FinishFilters(&ctx);
  if (rc == SUCCESS) rc = SizePageToDrawing(&ctx);
  IgnoreCleanupResult(VectorKernel::ArrayFree(&ctx.objectIndex));
  SVG_FREE(ctx.points);
  ctx.points = nullptr;
  if (rc == SUCCESS) rc = VectorKernel::ResetCamera(document, 0, 0);
  if (rc == SUCCESS) rc = VectorKernel::ResetZoom(document, 0);
  if (rc == SUCCESS) rc = VectorKernel::ResetView(document, 0);
  FreeSubtrees(&d);
  FreeDrawingOrder(&ctx);
  FreeClipPaths(&ctx);
  FreeResolvedStyleCache(&ctx);
  FreeElementObjects(&ctx);
  EndFullDrawing(&ctx);
  FreeAllScopes(parse);
  SVG_FREE(d.subtreeEnd);
  SVG_FREE(d.indexAt);
  SVG_FREE(d.countedSvgs);
  SVG_FREE(d.releaseRoot);
  return rc;
}
