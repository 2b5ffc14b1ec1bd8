#pragma once
// The XML node tree: node classes, the five null nodes, iterators, exceptions and the text
// flattening that text-bearing SVG elements answer through TextContent().
//
// Memory: every node, string and list comes from the imaging kernel's tracked allocator. When an
// allocation fails, the operation throws std::bad_alloc (nodes, strings, NodeValue(),
// TextContent(), LookupEntity()); nothing is left half-built. Every node is registered with the
// object tracker when it is constructed and deregistered when it is destroyed.
//
// Strings are byte strings in UTF-8 (the reader transcodes UTF-16 and Latin-1 input).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace AdvXMLParser {

// Allocates from the tracked allocator under the module "Common/Parser/Elements"; throws
// std::bad_alloc when the allocator refuses.
void* AllocateTracked(std::size_t bytes);
void FreeTracked(void* block) noexcept;

// Memory of one node. While a parse runs (NodeArenaScope) nodes are carved from 64 KB tracked
// chunks, each freed when its last node is deleted; otherwise each node is its own tracked
// block. Throws std::bad_alloc when the allocator refuses.
void* AllocateNodeMemory(std::size_t bytes);
void FreeNodeMemory(void* node, std::size_t bytes) noexcept;

// Memory of the strings and lists of the reading side (TrackedAllocator). While a parse runs
// they are carved from the same chunks as the nodes, so the text and the child lists of a tree
// cost no allocation of their own; otherwise each is its own tracked block. Throws
// std::bad_alloc when the allocator refuses.
void* AllocatePieceMemory(std::size_t bytes);
// `bytes` as asked of AllocatePieceMemory.
void FreePieceMemory(void* piece, std::size_t bytes) noexcept;

// Makes the nodes (and strings and lists) created on this thread, while it lives, share chunks.
class NodeArenaScope {
 public:
  NodeArenaScope();
  ~NodeArenaScope();
  NodeArenaScope(const NodeArenaScope&) = delete;
  NodeArenaScope& operator=(const NodeArenaScope&) = delete;

 private:
  void* current_ = nullptr;  // the chunk nodes are carved from
  void** saved_;             // the scope this one interrupts
};

template <class T>
struct TrackedAllocator {
  static_assert(alignof(T) <= 8, "pieces are carved at 8-byte steps");
  using value_type = T;
  TrackedAllocator() noexcept = default;
  template <class U>
  TrackedAllocator(const TrackedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocatePieceMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreePieceMemory(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TrackedAllocator<U>&) const noexcept {
    return true;
  }
};

// The byte string of the reading side.
using String = std::basic_string<char, std::char_traits<char>, TrackedAllocator<char>>;

class Node;
class NodeContainer;
class Element;
class Attribute;
class Document;
class TextNode;
class Text;
class CData;
class Comment;
class Pi;
class Reference;
class CharRef;
class EntityRef;
class Parser;

// Kind numbers answered by IsKind(); 6 belongs to no class.
enum class NodeKind : std::int32_t {
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  Reference = 5,  // CharRef and EntityRef
  Pi = 7,
  Comment = 8,
  Document = 9,
};

using NodeList = std::vector<Node*, TrackedAllocator<Node*>>;
using AttributeList = std::vector<Attribute*, TrackedAllocator<Attribute*>>;

// ---------------------------------------------------------------------------------------------
// Exceptions.

class Exception : public std::exception {
 public:
  const char* what() const noexcept override { return "XML exception"; }
};

// Raised when an entity reference is rebuilt from a name that is not valid.
class InvalidRefException : public Exception {
 public:
  const char* what() const noexcept override { return "invalid entity reference"; }
};

// A syntax error of the document: the code says which construct failed (see Reader.h), line and
// column where it was found.
class ParsingException : public Exception {
 public:
  ParsingException(std::int32_t code, std::int32_t line, std::int32_t column)
      : code_(code), line_(line), column_(column) {}
  std::int32_t GetCode() const { return code_; }
  std::int32_t GetLine() const { return line_; }
  std::int32_t GetColumn() const { return column_; }
  const char* what() const noexcept override { return "XML syntax error"; }

 private:
  std::int32_t code_;
  std::int32_t line_;
  std::int32_t column_;
};

// ---------------------------------------------------------------------------------------------
// Text operations (whitespace is space, tab, CR and LF).

// Replaces every maximal run of whitespace, also at the ends, by one space.
String CollapseWhitespace(std::string_view s);
// Removes the whitespace at both ends.
String TrimWhitespace(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Nodes. A container owns its children (an element also its attributes); deleting a node deletes
// everything it owns, without recursion, so any depth is safe. `parent` never owns.

class Node {
 public:
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The node's value as a new string.
  virtual String NodeValue() const = 0;
  // The node's text as a new string (for an element: the flattened text, see Element).
  virtual String TextContent() const = 0;
  // True only for the class's own kind number; abstract bases answer false.
  virtual bool IsKind(NodeKind kind) const;
  // A new node of the same class with `parent` as its parent; not appended to `parent`.
  virtual std::unique_ptr<Node> CloneInto(NodeContainer* parent) const = 0;

  const String& GetName() const { return name_; }
  NodeContainer* GetParent() const { return parent_; }
  // True for the five null nodes.
  bool IsNull() const;

  static void* operator new(std::size_t bytes) { return AllocateNodeMemory(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept {
    FreeNodeMemory(block, bytes);
  }

 protected:
  // A null `parent` stands for "outside any container" and becomes NullElement.
  Node(std::string_view name, NodeContainer* parent);

 private:
  friend class Parser;
  friend class NodeContainer;
  friend class Element;
  String name_;
  NodeContainer* parent_;
};

// Forward iterator over the attributes of an element, in document order.
class AttributeIterator {
 public:
  AttributeIterator() = default;
  explicit AttributeIterator(AttributeList::const_iterator at) : at_(at) {}
  Attribute* operator*() const { return *at_; }
  AttributeIterator& operator++() {
    ++at_;
    return *this;
  }
  bool operator==(const AttributeIterator& o) const { return at_ == o.at_; }
  bool operator<(const AttributeIterator& o) const { return at_ < o.at_; }

 private:
  AttributeList::const_iterator at_{};
};

// Forward iterator over the children of a container that are elements; begin already stands on
// the first element child (or at the end).
class ElementIterator {
 public:
  ElementIterator() = default;
  ElementIterator(NodeList::const_iterator at, NodeList::const_iterator end);
  Element* operator*() const;
  ElementIterator& operator++();
  bool operator==(const ElementIterator& o) const { return at_ == o.at_; }
  bool operator<(const ElementIterator& o) const { return at_ < o.at_; }
  // The position in the container's child list.
  NodeList::const_iterator base() const { return at_; }

 private:
  void SkipNonElements();
  NodeList::const_iterator at_{};
  NodeList::const_iterator end_{};
};

class NodeContainer : public Node {
 public:
  ~NodeContainer() override;

  const NodeList& GetChildren() const { return children_; }
  ElementIterator ElementsBegin() const { return {children_.begin(), children_.end()}; }
  ElementIterator ElementsEnd() const { return {children_.end(), children_.end()}; }
  // The first child that is a CDATA section, or NullCData; grandchildren are not searched.
  const CData* FirstCData() const;
  // A copy of the text of the first child (a Text, CDATA or comment node); empty when there is
  // no child or the first child holds no text.
  String FirstChildText() const;

  // Appends `child` and takes ownership. Throws std::bad_alloc (deleting `child`) on failure.
  void AppendChild(std::unique_ptr<Node> child);
  // Deletes the child at `at` (a position in GetChildren()) with everything it owns, for a
  // reader that is done with that subtree while it goes on through the rest. The slot then
  // holds NullComment, so iterators over the list stay valid and pass over it.
  void DiscardChild(NodeList::const_iterator at) noexcept;

 protected:
  using Node::Node;
  // Deletes every owned node below this one, iteratively, leaving the lists empty.
  void DeleteOwnedNodes() noexcept;

 private:
  friend class Parser;
  friend class Element;
  NodeList children_;
};

class Element : public NodeContainer {
 public:
  Element(std::string_view name, NodeContainer* parent) : NodeContainer(name, parent) {}
  ~Element() override;

  String NodeValue() const override;  // empty
  // The flattened text: "<STRING>", "<TSPAN>" and "<TREF>" items for the character data,
  // tspan and tref children, whitespace collapsed unless the element's recorded mode or the
  // current svg mode (SetSvgSpacePreserve) says preserve.
  String TextContent() const override;
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Element; }
  // Copies the name, the attributes and the children.
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;

  const AttributeList& GetAttributes() const { return attributes_; }
  AttributeIterator AttributesBegin() const { return AttributeIterator(attributes_.begin()); }
  AttributeIterator AttributesEnd() const { return AttributeIterator(attributes_.end()); }
  // The last attribute called `name`, or NullAttribute.
  const Attribute* FindAttribute(std::string_view name) const;

  // Records the whitespace mode read from the start tag: true for preserve.
  void SetPreservesSpace(bool preserve) { preserveSpace_ = preserve; }

  // Byte offset of the start tag's "<" in the text the reader read (see Document::LocationOf).
  std::uint32_t GetSourceOffset() const { return sourceOffset_; }
  // True when namespace processing found the element in a namespace other than the one the
  // reader was asked to read (ParseOptions::elementNamespace).
  bool InForeignNamespace() const { return foreign_; }

  // Appends `attribute` and takes ownership. Throws std::bad_alloc (deleting it) on failure.
  void AppendAttribute(std::unique_ptr<Attribute> attribute);

 private:
  friend class Parser;
  friend class NodeContainer;
  AttributeList attributes_;
  std::uint32_t sourceOffset_ = 0;
  bool preserveSpace_ = false;
  bool foreign_ = false;
};

class Attribute : public NodeContainer {
 public:
  Attribute(std::string_view name, NodeContainer* parent) : NodeContainer(name, parent) {}
  String NodeValue() const override { return TextContent(); }
  // The children's text concatenated, whitespace removed at both ends.
  String TextContent() const override;
  // The same value without a copy when the attribute holds one text run that does not end in
  // whitespace: a pointer into that run past its leading whitespace, ending at the run's own NUL.
  // Null otherwise; TextContent() then gives the value.
  const char* SingleRunValue() const;
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Attribute; }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;

  // Byte offset of the attribute's name in the text the reader read.
  std::uint32_t GetSourceOffset() const { return sourceOffset_; }
  // True when namespace processing found the attribute in a namespace the reader does not read
  // (neither ParseOptions::linkNamespace, xml nor a namespace declaration).
  bool InForeignNamespace() const { return foreign_; }

 private:
  friend class Parser;
  std::uint32_t sourceOffset_ = 0;
  bool foreign_ = false;
};

// A line and a column, both counted from 1; the column counts bytes of the UTF-8 text.
struct SourceLocation {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

class Document : public NodeContainer {
 public:
  Document();
  String NodeValue() const override;  // empty
  // The children's text concatenated, whitespace collapsed, then removed at both ends.
  String TextContent() const override;
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Document; }
  // Copies the declaration fields, the entities and the children; a document has no parent,
  // so `parent` is not used.
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;

  // The root element, or NullElement when the document has none.
  const Element* RootElement() const;
  const String& GetVersion() const { return version_; }
  const String& GetEncoding() const { return encoding_; }
  std::uint8_t GetStandalone() const { return standalone_; }  // 1 yes, 0 no

  // True and the replacement text copied to `out` when a general entity `name` was declared
  // (exact, case-sensitive); false and `out` untouched otherwise.
  bool LookupEntity(std::string_view name, String& out) const;
  // The replacement text of entity `name`, or null; no copy.
  const String* FindEntity(std::string_view name) const;

  using EntityMap =
      std::map<String, String, std::less<>, TrackedAllocator<std::pair<const String, String>>>;
  const EntityMap& GetEntities() const { return entities_; }

  // The line and column of a source offset of one of the document's nodes. The text the reader
  // read must still exist: the document keeps it when the reader decoded the input, otherwise it
  // is the caller's buffer. Lines end at LF, CR LF or a lone CR. The first call indexes the
  // lines; {0, 0} when the document was not made by the reader or the index cannot be made.
  SourceLocation LocationOf(std::uint32_t offset) const;

 private:
  friend class Parser;
  void IndexLines() const;   // fills lineStarts_; throws std::bad_alloc
  std::string_view source_;  // the text the reader read
  String sourceStorage_;     // that text when the reader made it (decoded input)
  mutable std::vector<std::uint32_t, TrackedAllocator<std::uint32_t>> lineStarts_;
  String version_{"1.0"};
  String encoding_{"UTF-8"};
  std::uint8_t standalone_ = 1;
  const Element* rootElement_ = nullptr;
  EntityMap entities_;
};

// Character data, CDATA sections and comments: a name and a text. An abstract base, so it
// answers false to every IsKind.
class TextNode : public Node {
 public:
  String NodeValue() const override { return text_; }
  String TextContent() const override { return text_; }
  const String& GetText() const { return text_; }

 protected:
  TextNode(std::string_view name, std::string_view text, NodeContainer* parent)
      : Node(name, parent), text_(text) {}

 private:
  String text_;
};

class Text : public TextNode {
 public:
  Text(std::string_view text, NodeContainer* parent) : TextNode("#text", text, parent) {}
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Text; }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;
};

class CData : public TextNode {
 public:
  CData(std::string_view text, NodeContainer* parent) : TextNode("#cdata-section", text, parent) {}
  // A new section with the same name, parent and text.
  CData(const CData& other) : TextNode(other.GetName(), other.GetText(), other.GetParent()) {}
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::CData; }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;

 protected:
  CData(std::string_view name, std::string_view text, NodeContainer* parent)
      : TextNode(name, text, parent) {}
};

class Comment : public TextNode {
 public:
  Comment(std::string_view text, NodeContainer* parent) : TextNode("#comment", text, parent) {}
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Comment; }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;

 protected:
  Comment(std::string_view name, std::string_view text, NodeContainer* parent)
      : TextNode(name, text, parent) {}
};

// A processing instruction: its target is the name.
class Pi : public Node {
 public:
  Pi(std::string_view target, std::string_view data, NodeContainer* parent)
      : Node(target, parent), data_(data) {}
  String NodeValue() const override { return data_; }
  String TextContent() const override { return data_; }
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Pi; }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;
  const String& GetData() const { return data_; }

 private:
  String data_;
};

class Reference : public Node {
 public:
  bool IsKind(NodeKind kind) const override { return kind == NodeKind::Reference; }

 protected:
  using Node::Node;
};

// A character reference with its one-byte value; its name is empty.
class CharRef : public Reference {
 public:
  CharRef(char value, NodeContainer* parent) : Reference("", parent), value_(value) {}
  String NodeValue() const override { return String(1, value_); }
  String TextContent() const override { return NodeValue(); }
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;
  char GetValue() const { return value_; }

 private:
  char value_;
};

// An entity reference named after the entity; the reader never resolves it, so its value is 0.
class EntityRef : public Reference {
 public:
  EntityRef(std::string_view name, NodeContainer* parent, char value = 0)
      : Reference(name, parent), value_(value) {}
  String NodeValue() const override { return String(1, value_); }
  String TextContent() const override { return NodeValue(); }
  // Rebuilds the reference from its name; InvalidRefException when the name is not valid.
  std::unique_ptr<Node> CloneInto(NodeContainer* parent) const override;
  char GetValue() const { return value_; }

 private:
  char value_;
};

// ---------------------------------------------------------------------------------------------
// The null nodes: they live for the whole life of the module, have empty names and content, and
// are never put into a tree nor deleted.
const Element& NullElement();
const Attribute& NullAttribute();
const Comment& NullComment();
const Pi& NullPi();
const CData& NullCData();

// ---------------------------------------------------------------------------------------------
// The svg whitespace mode: the SVG reading side makes the value recorded from the svg element
// current before it asks for text; while it is preserve, no element's text is collapsed. It
// belongs to the calling thread, so two loads on two threads do not see each other's mode.
void SetSvgSpacePreserve(bool preserve);
bool SvgSpacePreserve();
// Starts the modes of a new document afresh (svg mode default); the g mode and the element modes
// are recorded per document by the reader, so a new document always starts in default mode.
void BeginWhitespaceModes();
// Discards the modes of the document just read (svg mode back to default).
void EndWhitespaceModes();

}  // namespace AdvXMLParser
