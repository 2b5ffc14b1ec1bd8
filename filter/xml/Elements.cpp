#include "xml/Elements.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SVG_XML_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define SVG_XML_ASAN 1
#endif
#ifdef SVG_XML_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "Ascii.h"
#include "ImagingKernel.h"

namespace AdvXMLParser {
namespace {

constexpr const char16_t* kModuleName = u"Common/Parser/Elements";

// The five null nodes. Their storage is static, so their addresses are known before they are
// constructed: a node built during static initialisation may already point at NullElement.
struct UnnamedComment : Comment {
  UnnamedComment() : Comment("", "", nullptr) {}
};
struct UnnamedCData : CData {
  UnnamedCData() : CData("", "", nullptr) {}
};
struct NullNodes {
  Element element{"", nullptr};
  Attribute attribute{"", nullptr};
  UnnamedComment comment;
  Pi pi{"", "", nullptr};
  UnnamedCData cdata;
};
NullNodes nullNodes;

thread_local bool svgSpacePreserve = false;

}  // namespace

void* AllocateTracked(std::size_t bytes) {
  void* block = ImagingKernel::AllocTracked(1, bytes, __LINE__, kModuleName);
  if (!block) throw std::bad_alloc();
  return block;
}

void FreeTracked(void* block) noexcept { ImagingKernel::FreeTracked(block, __LINE__, kModuleName); }

// ---------------------------------------------------------------------------------------------
// Node memory. A parse creates hundreds of thousands of nodes that all die together, so while a
// NodeArenaScope is active they are carved one after another from chunks, with the strings and
// lists they own: one tracked block per few hundred nodes, and neighbouring nodes at
// neighbouring addresses. Every node is preceded by a 32-byte prefix naming its chunk (null for a
// node in a block of its own) and holding its tracker entry; every string or list by a 16-byte
// one. A chunk counts the pieces carved from it and not yet freed, and is freed when the count
// reaches 0 once it is no longer the scope's current chunk.

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kPrefixBytes = 32;

// While a chunk is current, its count holds kCurrentBias less the pieces freed since, and the
// pieces carved are counted apart without an atomic operation; retiring the chunk folds them in.
constexpr std::size_t kCurrentBias = std::size_t{1} << 48;

struct alignas(16) NodeChunk {
  std::atomic<std::size_t> references;
  std::size_t used;    // bytes carved so far, header included
  std::size_t carved;  // pieces carved so far
};

// The current-chunk field of this thread's innermost NodeArenaScope, or null.
thread_local void** activeChunk = nullptr;
// The memory AllocateNodeMemory handed out last on this thread: the node constructed there
// links its tracker entry into its prefix. A node elsewhere (the null nodes, one on the stack)
// has no prefix and is kept in the tracker's table.
thread_local const void* nodeWithPrefix = nullptr;

std::size_t RoundUp16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }
std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Under AddressSanitizer a deleted node's memory stays poisoned until its chunk is freed, so a use
// after deletion is still caught although the chunk lives on.
void Poison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef SVG_XML_ASAN
  ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}
void Unpoison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef SVG_XML_ASAN
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

// The prefix in front of every node: its chunk, and its entry in the object tracker, linked
// there instead of kept in the tracker's table (nodes are made by the million). The link ends
// where the node begins, as the tracker expects.
struct NodePrefix {
  NodeChunk* chunk;  // null for a node in a block of its own
  ImagingKernel::ObjectLink link;
};
static_assert(sizeof(NodePrefix) == kPrefixBytes);

void ReleaseReferences(NodeChunk* chunk, std::size_t count) noexcept {
  if (chunk->references.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  Unpoison(chunk, kChunkBytes);
  FreeTracked(chunk);
}
// One piece of the chunk is freed.
void Release(NodeChunk* chunk) noexcept { ReleaseReferences(chunk, 1); }
// The chunk stops being current: what remains is the pieces carved and not yet freed.
void Retire(NodeChunk* chunk) noexcept { ReleaseReferences(chunk, kCurrentBias - chunk->carved); }

// The prefix in front of every string and list carved from a chunk or kept in a block of its own.
// Pieces need no more than 8-byte alignment (TrackedAllocator checks), so they are carved at
// 8-byte steps; the size comes back with the piece when it is freed.
struct PiecePrefix {
  NodeChunk* chunk;  // null for a block of its own
};
constexpr std::size_t kPiecePrefixBytes = 8;
static_assert(sizeof(PiecePrefix) == kPiecePrefixBytes);

// `need` bytes of the current chunk at a multiple of `align` (a new chunk when it has no room);
// the caller writes the prefix at the start of what it gets.
char* CarveFromChunk(void*& current, std::size_t need, std::size_t align) {
  auto* chunk = static_cast<NodeChunk*>(current);
  if (chunk) chunk->used = (chunk->used + align - 1) & ~(align - 1);
  if (!chunk || chunk->used + need > kChunkBytes) {
    // Not filled: every piece is written by its constructor or its container before it is read.
    void* block = ImagingKernel::AllocTrackedUnfilled(1, kChunkBytes, __LINE__, kModuleName);
    if (!block) throw std::bad_alloc();
    auto* fresh = new (block) NodeChunk{};
    fresh->references.store(kCurrentBias, std::memory_order_relaxed);
    fresh->used = sizeof(NodeChunk);
    fresh->carved = 0;
    if (chunk) Retire(chunk);
    current = chunk = fresh;
  }
  char* at = reinterpret_cast<char*>(chunk) + chunk->used;
  chunk->used += need;
  ++chunk->carved;
  return at;
}

NodeChunk* ChunkOf(void* current) { return static_cast<NodeChunk*>(current); }

}  // namespace

void* AllocateNodeMemory(std::size_t bytes) {
  std::size_t need = kPrefixBytes + RoundUp16(bytes);
  void* node;
  if (activeChunk && need <= kChunkBytes / 4) {
    char* at = CarveFromChunk(*activeChunk, need, 16);
    new (at) NodePrefix{ChunkOf(*activeChunk), {}};
    node = at + kPrefixBytes;
  } else {
    char* block = static_cast<char*>(AllocateTracked(need));
    new (block) NodePrefix{nullptr, {}};
    node = block + kPrefixBytes;
  }
  nodeWithPrefix = node;
  return node;
}

void FreeNodeMemory(void* node, std::size_t bytes) noexcept {
  if (!node) return;
  if (nodeWithPrefix == node) nodeWithPrefix = nullptr;
  char* at = static_cast<char*>(node) - kPrefixBytes;
  NodeChunk* chunk = reinterpret_cast<NodePrefix*>(at)->chunk;
  if (!chunk) return FreeTracked(at);
  Poison(at, kPrefixBytes + RoundUp16(bytes));
  Release(chunk);
}

void* AllocatePieceMemory(std::size_t bytes) {
  if (bytes > SIZE_MAX - kPiecePrefixBytes - 7) throw std::bad_alloc();
  const std::size_t need = kPiecePrefixBytes + RoundUp8(bytes);
  char* at;
  if (activeChunk && need <= kChunkBytes / 4) {
    // Counted like a block of its own, so that fault injection reaches every string and list.
    if (!ImagingKernel::CountCarvedAllocation()) throw std::bad_alloc();
    at = CarveFromChunk(*activeChunk, need, 8);
    new (at) PiecePrefix{ChunkOf(*activeChunk)};
  } else {
    at = static_cast<char*>(AllocateTracked(need));
    new (at) PiecePrefix{nullptr};
  }
  return at + kPiecePrefixBytes;
}

void FreePieceMemory(void* piece, std::size_t bytes) noexcept {
  if (!piece) return;
  char* at = static_cast<char*>(piece) - kPiecePrefixBytes;
  NodeChunk* chunk = reinterpret_cast<PiecePrefix*>(at)->chunk;
  if (!chunk) return FreeTracked(at);
  Poison(at, kPiecePrefixBytes + RoundUp8(bytes));
  Release(chunk);
}

NodeArenaScope::NodeArenaScope() : saved_(activeChunk) { activeChunk = &current_; }

NodeArenaScope::~NodeArenaScope() {
  if (current_) Retire(static_cast<NodeChunk*>(current_));
  activeChunk = saved_;
}

// ---------------------------------------------------------------------------------------------
// Text operations.

namespace {
// Appends `s` to `out` with every run of whitespace replaced by one space.
void AppendCollapsed(String& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (ascii::IsSpace(s[i])) {
      out.push_back(' ');
      while (i < s.size() && ascii::IsSpace(s[i])) ++i;
      continue;
    }
    std::size_t runEnd = i;
    while (runEnd < s.size() && !ascii::IsSpace(s[runEnd])) ++runEnd;
    out.append(s.data() + i, runEnd - i);
    i = runEnd;
  }
}
}  // namespace

String CollapseWhitespace(std::string_view s) {
  String out;
  out.reserve(s.size());
  AppendCollapsed(out, s);
  return out;
}

String TrimWhitespace(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && ascii::IsSpace(s[first])) ++first;
  while (last > first && ascii::IsSpace(s[last - 1])) --last;
  return String(s.substr(first, last - first));
}

// ---------------------------------------------------------------------------------------------
// Node.

namespace {
// Nodes kept in the tracker's table, the null nodes aside.
std::atomic<std::size_t> nodesInTable{0};

ImagingKernel::ObjectLink* LinkOf(const Node* node) {
  auto* prefix = reinterpret_cast<NodePrefix*>(
      const_cast<char*>(reinterpret_cast<const char*>(node)) - kPrefixBytes);
  return &prefix->link;
}
}  // namespace

Node::Node(std::string_view name, NodeContainer* parent)
    : name_(name), parent_(parent ? parent : &nullNodes.element) {
  if (nodeWithPrefix == this) {
    nodeWithPrefix = nullptr;
    ImagingKernel::TrackLinkedObject(LinkOf(this), ImagingKernel::kTrackedObject, __LINE__,
                                     kModuleName);
    return;
  }
  ImagingKernel::TrackObject(ImagingKernel::kTrackedObject, this, __LINE__, kModuleName);
  if (!IsNull()) nodesInTable.fetch_add(1, std::memory_order_relaxed);
}

// A node without a prefix is in the table; any other has its entry in its prefix. The table is
// asked only while some node other than the null nodes is in it (one on the stack, in tests).
Node::~Node() {
  if (IsNull()) {
    ImagingKernel::UntrackObject(ImagingKernel::kTrackedObject, this, __LINE__, kModuleName);
    return;
  }
  if (nodesInTable.load(std::memory_order_relaxed) != 0 &&
      ImagingKernel::UntrackObjectIfTracked(this)) {
    nodesInTable.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  ImagingKernel::UntrackLinkedObject(LinkOf(this));
}

bool Node::IsKind(NodeKind) const { return false; }

bool Node::IsNull() const {
  const void* self = this;
  return self == &nullNodes.element || self == &nullNodes.attribute || self == &nullNodes.comment ||
         self == &nullNodes.pi || self == &nullNodes.cdata;
}

const Element& NullElement() { return nullNodes.element; }
const Attribute& NullAttribute() { return nullNodes.attribute; }
const Comment& NullComment() { return nullNodes.comment; }
const Pi& NullPi() { return nullNodes.pi; }
const CData& NullCData() { return nullNodes.cdata; }

// ---------------------------------------------------------------------------------------------
// Iterators.

ElementIterator::ElementIterator(NodeList::const_iterator at, NodeList::const_iterator end)
    : at_(at), end_(end) {
  SkipNonElements();
}

Element* ElementIterator::operator*() const { return static_cast<Element*>(*at_); }

ElementIterator& ElementIterator::operator++() {
  ++at_;
  SkipNonElements();
  return *this;
}

void ElementIterator::SkipNonElements() {
  while (at_ != end_ && !(*at_)->IsKind(NodeKind::Element)) ++at_;
}

// ---------------------------------------------------------------------------------------------
// Containers and deletion.

namespace {
NodeContainer* AsContainer(Node* node) {
  if (node->IsKind(NodeKind::Element) || node->IsKind(NodeKind::Attribute) ||
      node->IsKind(NodeKind::Document))
    return static_cast<NodeContainer*>(node);
  return nullptr;
}
}  // namespace

NodeContainer::~NodeContainer() { DeleteOwnedNodes(); }

// Walks down to a container that owns nothing, deletes it and climbs back, so the depth of the
// tree never reaches the call stack. Each node is taken out of its owner's list before it is
// entered, and its `parent` is pointed at that owner to find the way back.
void NodeContainer::DeleteOwnedNodes() noexcept {
  auto takeLast = [](NodeContainer* c) -> Node* {
    if (!c->children_.empty()) {
      Node* n = c->children_.back();
      c->children_.pop_back();
      return n;
    }
    if (c->IsKind(NodeKind::Element)) {
      AttributeList& attributes = static_cast<Element*>(c)->attributes_;
      if (!attributes.empty()) {
        Node* n = attributes.back();
        attributes.pop_back();
        return n;
      }
    }
    return nullptr;
  };
  NodeContainer* current = this;
  for (;;) {
    Node* next = takeLast(current);
    if (!next) {
      if (current == this) return;
      NodeContainer* owner = current->parent_;
      delete current;
      current = owner;
      continue;
    }
    if (next->IsNull()) continue;  // the stand-in of a discarded child
    if (NodeContainer* c = AsContainer(next)) {
      c->parent_ = current;
      current = c;
      continue;
    }
    delete next;
  }
}

void NodeContainer::DiscardChild(NodeList::const_iterator at) noexcept {
  Node*& slot = children_[static_cast<std::size_t>(at - children_.cbegin())];
  if (slot->IsNull()) return;
  delete slot;
  slot = &nullNodes.comment;
}

void NodeContainer::AppendChild(std::unique_ptr<Node> child) {
  children_.push_back(child.get());
  child.release()->parent_ = this;
}

const CData* NodeContainer::FirstCData() const {
  for (const Node* child : children_)
    if (child->IsKind(NodeKind::CData)) return static_cast<const CData*>(child);
  return &nullNodes.cdata;
}

String NodeContainer::FirstChildText() const {
  if (children_.empty()) return String();
  const Node* first = children_.front();
  const bool holdsText = first->IsKind(NodeKind::Text) || first->IsKind(NodeKind::CData) ||
                         first->IsKind(NodeKind::Comment);
  return holdsText ? static_cast<const TextNode*>(first)->GetText() : String();
}

// ---------------------------------------------------------------------------------------------
// Element.

Element::~Element() { DeleteOwnedNodes(); }

String Element::NodeValue() const { return String(); }

void Element::AppendAttribute(std::unique_ptr<Attribute> attribute) {
  attributes_.push_back(attribute.get());
  attribute.release()->parent_ = this;
}

const Attribute* Element::FindAttribute(std::string_view name) const {
  for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it)
    if ((*it)->GetName() == name) return *it;
  return &nullNodes.attribute;
}

namespace {

bool IsNamedElement(const Node* node, std::string_view name) {
  return node->IsKind(NodeKind::Element) && node->GetName() == name;
}

// One element whose children are being flattened.
struct FlattenFrame {
  const Element* element;
  std::size_t next;  // index of the next child to visit
  bool collapse;     // this element or one around it (up to where flattening started) collapses
  // Character references standing for the predefined entity references met since the element's
  // last text run; they open its next run, where the text builder decodes them.
  String pending;
};

// The character reference of a predefined entity reference, or empty for any other name.
std::string_view PredefinedEntityReference(std::string_view name) {
  if (name == "amp") return "&#38;";
  if (name == "lt") return "&#60;";
  if (name == "gt") return "&#62;";
  if (name == "quot") return "&#34;";
  if (name == "apos") return "&#39;";
  return {};
}

// Appends one "<STRING>" item. The pending references hold no whitespace, so collapsing the
// text after them gives what collapsing the whole run would.
void AppendStringItem(String& out, std::string_view text, const String& pending, bool collapse) {
  out.append("<STRING>");
  out.append(pending);
  if (collapse)
    AppendCollapsed(out, text);
  else
    out.append(text);
  out.append("</STRING>");
}

}  // namespace

// Flattens without recursion: nested tspans are frames of an explicit stack. Every item begins
// with "<" and ends with ">", so no whitespace run crosses an item boundary and trimming the
// whole result never removes anything: collapsing each STRING item's text as it is appended,
// whenever the element or any enclosing one collapses, gives the same string as collapsing the
// result of every level again, in one pass.
String Element::TextContent() const {
  const bool svgPreserve = SvgSpacePreserve();
  String out;
  std::vector<FlattenFrame, TrackedAllocator<FlattenFrame>> stack;
  stack.push_back({this, 0, !svgPreserve && !preserveSpace_, String()});
  while (!stack.empty()) {
    FlattenFrame& frame = stack.back();
    const NodeList& children = frame.element->GetChildren();
    if (frame.next == children.size()) {
      stack.pop_back();
      if (!stack.empty()) out.append("</TSPAN>");
      continue;
    }
    const Node* child = children[frame.next++];
    if (child->IsKind(NodeKind::Reference)) {
      frame.pending.append(PredefinedEntityReference(child->GetName()));
    } else if (child->IsKind(NodeKind::Text)) {
      const String& text = static_cast<const Text*>(child)->GetText();
      AppendStringItem(out, text, frame.pending, frame.collapse);
      frame.pending.clear();
    } else if (IsNamedElement(child, "tspan")) {
      const auto* tspan = static_cast<const Element*>(child);
      bool collapse = frame.collapse || (!svgPreserve && !tspan->preserveSpace_);
      out.append("<TSPAN>");
      stack.push_back({tspan, 0, collapse, String()});
    } else if (IsNamedElement(child, "tref")) {
      out.append("<TREF></TREF>");
    }
  }
  return out;
}

std::unique_ptr<Node> Element::CloneInto(NodeContainer* parent) const {
  auto clone = std::make_unique<Element>(GetName(), parent);
  clone->preserveSpace_ = preserveSpace_;
  clone->sourceOffset_ = sourceOffset_;
  clone->foreign_ = foreign_;
  for (const Attribute* attribute : attributes_) {
    std::unique_ptr<Node> copy = attribute->CloneInto(clone.get());
    clone->AppendAttribute(std::unique_ptr<Attribute>(static_cast<Attribute*>(copy.release())));
  }
  for (const Node* child : GetChildren()) clone->AppendChild(child->CloneInto(clone.get()));
  return clone;
}

// ---------------------------------------------------------------------------------------------
// Attribute and document.

String Attribute::TextContent() const {
  String joined;
  for (const Node* child : GetChildren()) joined.append(child->TextContent());
  return TrimWhitespace(joined);
}

const char* Attribute::SingleRunValue() const {
  const NodeList& children = GetChildren();
  if (children.size() != 1 || !children[0]->IsKind(NodeKind::Text)) return nullptr;
  const String& run = static_cast<const Text*>(children[0])->GetText();
  if (!run.empty() && ascii::IsSpace(run.back())) return nullptr;
  std::size_t first = 0;
  while (first < run.size() && ascii::IsSpace(run[first])) ++first;
  return run.c_str() + first;
}

std::unique_ptr<Node> Attribute::CloneInto(NodeContainer* parent) const {
  auto clone = std::make_unique<Attribute>(GetName(), parent);
  clone->sourceOffset_ = sourceOffset_;
  clone->foreign_ = foreign_;
  for (const Node* child : GetChildren()) clone->AppendChild(child->CloneInto(clone.get()));
  return clone;
}

Document::Document() : NodeContainer("#document", nullptr) {}

String Document::NodeValue() const { return String(); }

String Document::TextContent() const {
  String joined;
  for (const Node* child : GetChildren()) joined.append(child->TextContent());
  String collapsed = CollapseWhitespace(joined);
  return TrimWhitespace(collapsed);
}

// The line index holds the start of every line (after LF, CR LF or a lone CR), so each call costs
// a binary search and never a scan of the line: lenient reading asks once per warning, and one
// line of a hostile file may hold the whole document.
SourceLocation Document::LocationOf(std::uint32_t offset) const {
  if (source_.empty() || offset > source_.size()) return {};
  try {
    if (lineStarts_.empty()) IndexLines();
  } catch (const std::bad_alloc&) {
    lineStarts_.clear();
    return {};
  }
  auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const std::uint32_t lineStart = *(after - 1);
  const auto line = static_cast<std::int32_t>(after - lineStarts_.begin());
  return {line, static_cast<std::int32_t>(offset - lineStart) + 1};
}

void Document::IndexLines() const {
  lineStarts_.push_back(0);
  const char* begin = source_.data();
  const char* end = begin + source_.size();
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;  // CR LF ends one line
    if (*p == '\n' || *p == '\r') lineStarts_.push_back(static_cast<std::uint32_t>(p + 1 - begin));
  }
}

std::unique_ptr<Node> Document::CloneInto(NodeContainer*) const {
  auto clone = std::make_unique<Document>();
  clone->version_ = version_;
  clone->encoding_ = encoding_;
  clone->standalone_ = standalone_;
  clone->entities_ = entities_;
  for (const Node* child : GetChildren()) {
    clone->AppendChild(child->CloneInto(clone.get()));
    if (child == rootElement_)
      clone->rootElement_ = static_cast<const Element*>(clone->GetChildren().back());
  }
  return clone;
}

const Element* Document::RootElement() const {
  return rootElement_ ? rootElement_ : &nullNodes.element;
}

const String* Document::FindEntity(std::string_view name) const {
  auto it = entities_.find(name);
  return it == entities_.end() ? nullptr : &it->second;
}

bool Document::LookupEntity(std::string_view name, String& out) const {
  const String* value = FindEntity(name);
  if (!value) return false;
  out = *value;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Leaf nodes.

std::unique_ptr<Node> Text::CloneInto(NodeContainer* parent) const {
  return std::make_unique<Text>(GetText(), parent);
}

std::unique_ptr<Node> CData::CloneInto(NodeContainer* parent) const {
  return std::make_unique<CData>(GetText(), parent);
}

std::unique_ptr<Node> Comment::CloneInto(NodeContainer* parent) const {
  return std::make_unique<Comment>(GetText(), parent);
}

std::unique_ptr<Node> Pi::CloneInto(NodeContainer* parent) const {
  return std::make_unique<Pi>(GetName(), data_, parent);
}

std::unique_ptr<Node> CharRef::CloneInto(NodeContainer* parent) const {
  return std::make_unique<CharRef>(value_, parent);
}

// Every entity name is valid here (names are never checked against a table), so rebuilding the
// reference from its name cannot fail; the check stays for a reference built without a name.
std::unique_ptr<Node> EntityRef::CloneInto(NodeContainer* parent) const {
  if (GetName().empty()) throw InvalidRefException();
  return std::make_unique<EntityRef>(GetName(), parent, value_);
}

// ---------------------------------------------------------------------------------------------
// Whitespace modes.

void SetSvgSpacePreserve(bool preserve) { svgSpacePreserve = preserve; }
bool SvgSpacePreserve() { return svgSpacePreserve; }
void BeginWhitespaceModes() { svgSpacePreserve = false; }
void EndWhitespaceModes() { svgSpacePreserve = false; }

}  // namespace AdvXMLParser
