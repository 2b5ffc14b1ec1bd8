#include "xml/Reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Ascii.h"
#include "Utf.h"
#include "xml/Encoding.h"

namespace AdvXMLParser {
namespace {

// Character classes of the grammar. Bytes from 0x80 up are the parts of UTF-8 sequences (the
// reader hands the grammar UTF-8 only), so they count as name characters.
enum CharClass : std::uint8_t {
  kSpace = 1,
  kNameStart = 2,
  kNameChar = 4,
  kTextStop = 8,  // ends a plain run of character data: "<", "&", "]"
  kPubid = 16,
  kHex = 32,
};

struct CharTable {
  std::uint8_t bits[256] = {};
  constexpr CharTable() {
    for (int c : {' ', '\t', '\n', '\r'}) bits[c] |= kSpace;
    for (int c : {' ', '\n', '\r'}) bits[c] |= kPubid;
    for (int c = 'a'; c <= 'z'; ++c) bits[c] |= kNameStart | kNameChar | kPubid;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= kNameStart | kNameChar | kPubid;
    for (int c = '0'; c <= '9'; ++c) bits[c] |= kNameChar | kPubid | kHex;
    for (int c = 'a'; c <= 'f'; ++c) bits[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) bits[c] |= kHex;
    for (int c : {'_', ':'}) bits[c] |= kNameStart | kNameChar;
    for (int c : {'-', '.'}) bits[c] |= kNameChar;
    for (int c = 0x80; c <= 0xFF; ++c) bits[c] |= kNameChar;
    for (int c : {'<', '&', ']'}) bits[c] |= kTextStop;
    for (const char* s = "-'()+,./:=?;!*#@$_%"; *s; ++s) bits[static_cast<int>(*s)] |= kPubid;
  }
};
constexpr CharTable kChars;

bool Has(char c, std::uint8_t bit) { return kChars.bits[static_cast<std::uint8_t>(c)] & bit; }
bool IsVersionChar(char c) {
  return Has(c, kNameStart | kNameChar) && static_cast<std::uint8_t>(c) < 0x80;
}
bool IsEncodingChar(char c) {
  return ascii::IsLetter(c) || ascii::IsDigit(c) || c == '_' || c == '.' || c == '-';
}

// The longest an attribute value may grow to while its references are decoded, and how deeply
// entities may refer to entities.
constexpr std::size_t kMaxDecodedValue = std::size_t{1} << 20;
constexpr std::int32_t kMaxReferenceDepth = 8;

}  // namespace

// The grammar over one UTF-8 buffer. Positions are byte pointers; the line and column of an
// error are worked out from the start of the buffer only when an error is raised.
class Parser::Run {
 public:
  Run(const char* begin, const char* end, const ParseOptions& options)
      : start_(begin), p_(begin), end_(end), options_(options) {}

  std::unique_ptr<Document> ReadDocument(bool decodedFromUtf16);
  // The text read, and the copy the run made of it when it transcoded the input.
  std::string_view ReadText() const { return {start_, static_cast<std::size_t>(end_ - start_)}; }
  String& Transcoded() { return transcoded_; }

 private:
  // Continues on a UTF-8 copy of the input. The declaration read so far is ASCII, so the
  // position keeps its offset.
  void SwitchToLatin1() {
    std::size_t offset = static_cast<std::size_t>(p_ - start_);
    transcoded_ = Latin1ToUtf8(std::string_view(start_, static_cast<std::size_t>(end_ - start_)));
    start_ = transcoded_.data();
    p_ = start_ + offset;
    end_ = start_ + transcoded_.size();
  }

  [[noreturn]] void Fail(std::int32_t code) const;

  // --- Low-level scanning ---
  bool AtEnd() const { return p_ == end_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  char Peek(std::size_t ahead = 0) const {
    return static_cast<std::size_t>(end_ - p_) > ahead ? p_[ahead] : '\0';
  }
  bool StartsWith(std::string_view s) const {
    return static_cast<std::size_t>(end_ - p_) >= s.size() &&
           std::memcmp(p_, s.data(), s.size()) == 0;
  }
  bool Accept(std::string_view s) {
    if (!StartsWith(s)) return false;
    p_ += s.size();
    return true;
  }
  bool AcceptChar(char c) {
    if (AtEnd() || *p_ != c) return false;
    ++p_;
    return true;
  }
  void Expect(std::string_view s, std::int32_t code) {
    if (!Accept(s)) Fail(code);
  }
  // Skips whitespace; true when there was any.
  bool SkipSpace() {
    const char* from = p_;
    while (p_ != end_ && Has(*p_, kSpace)) ++p_;
    return p_ != from;
  }
  void RequireSpace(std::int32_t code) {
    if (!SkipSpace()) Fail(code);
  }
  // A name (name start, then name characters); empty when none starts here.
  std::string_view ReadName() {
    if (AtEnd() || !Has(*p_, kNameStart)) return {};
    const char* from = p_++;
    while (p_ != end_ && Has(*p_, kNameChar)) ++p_;
    return {from, static_cast<std::size_t>(p_ - from)};
  }
  std::string_view RequireName(std::int32_t code) {
    std::string_view name = ReadName();
    if (name.empty()) Fail(code);
    return name;
  }
  // One or more name characters.
  bool SkipNameToken() {
    const char* from = p_;
    while (p_ != end_ && Has(*p_, kNameChar)) ++p_;
    return p_ != from;
  }
  // Everything up to `delimiter`, which is consumed; end of input fails with code 1.
  std::string_view ReadUntil(std::string_view delimiter);
  // An opening quote; 0 when none.
  char AcceptQuote() {
    char q = Peek();
    if (q != '"' && q != '\'') return 0;
    ++p_;
    return q;
  }

  // --- Prolog ---
  void XmlDeclaration();
  void VersionInfo();
  void EncodingDecl();
  void StandaloneDecl();
  bool AcceptOptionalDeclName(std::string_view name);
  char DeclValueQuote(std::int32_t notQuoted);
  void Misc(NodeContainer& into);
  bool MiscItem(NodeContainer& into);
  std::unique_ptr<Node> CommentNode(NodeContainer* parent);
  std::unique_ptr<Node> PiNode(NodeContainer* parent);
  std::unique_ptr<Node> CDataNode(NodeContainer* parent);

  // --- Document type declaration ---
  void DoctypeDecl();
  void InternalSubset();
  void ParameterReference(std::int32_t code);
  bool ExternalId(bool notation);
  void SystemLiteral();
  void PubidLiteral();
  void ElementDecl();
  void MixedContent();
  void ChildrenModel();
  void SkipRepeatMark() {
    if (Peek() == '?' || Peek() == '*' || Peek() == '+') ++p_;
  }
  void AttlistDecl();
  void AttributeType();
  void Enumeration(std::int32_t code, bool names);
  void DefaultDecl();
  void EntityDecl();
  std::string_view EntityValue();
  void EntityValueReference();
  void NotationDecl();

  // --- Elements ---
  void RootElement();
  Element* StartTag(NodeContainer* parent, bool& empty);
  std::unique_ptr<Attribute> ReadAttribute(Element& element);
  void RecordSpaceMode(Element& element);
  void EndTag(const Element& element);
  void EntityReference(NodeContainer& into);
  bool EnterMarkupEntity(std::size_t openElements);
  void LeaveMarkupEntity(std::size_t openElements);
  void AppendText(NodeContainer& into, const char* from);
  void CountElement();
  void CountAttribute(std::int64_t ofElement);
  // Inside an entity's text, positions are the reference's in the document.
  const char* InDocument(const char* at) const {
    return entityFrames_.empty() ? at : entityFrames_.front().reference;
  }
  std::uint32_t OffsetOf(const char* at) const {
    return static_cast<std::uint32_t>(InDocument(at) - start_);
  }

  // --- References in attribute values (ParseOptions::decodeAttributeReferences) ---
  void DecodeReferences(std::string_view value, std::int32_t depth, String& out) const;
  bool AppendReference(std::string_view reference, std::int32_t depth, String& out) const;

  // --- Namespaces (ParseOptions::elementNamespace) ---
  bool Namespaces() const { return !options_.elementNamespace.empty(); }
  void OpenNamespaceScope(Element& element, std::string_view writtenName);
  void CloseNamespaceScope();
  // The namespace bound to `prefix` ("" for the default namespace); empty when none is.
  std::string_view NamespaceOf(std::string_view prefix) const;
  void ResolveElementName(Element& element);
  void ResolveAttributeName(Attribute& attribute);

  const char* start_;
  const char* p_;
  const char* end_;
  const ParseOptions& options_;
  std::int64_t elements_ = 0;    // elements read so far
  std::int64_t attributes_ = 0;  // attributes read so far, of all elements
  // The entities whose text is being read in place of their reference, innermost last.
  struct EntityFrame {
    const char* resume;        // after the reference, in the text outside
    const char* end;           // the end of that text
    const char* reference;     // the reference's "&"
    std::size_t openElements;  // elements open when it began, which its text may not close
  };
  std::vector<EntityFrame, TrackedAllocator<EntityFrame>> entityFrames_;
  std::size_t entityBytes_ = 0;  // text of markup entities read so far
  struct NamespaceBinding {
    std::string_view prefix;
    std::string_view name;
  };
  struct OpenTag {
    std::string_view writtenName;  // the start tag's name, which the end tag must repeat
    std::size_t outerBindings;     // bindings in force outside the element
  };
  std::vector<NamespaceBinding, TrackedAllocator<NamespaceBinding>> bindings_;
  std::vector<OpenTag, TrackedAllocator<OpenTag>> openTags_;
  String transcoded_;  // the input as UTF-8 when it was declared Latin-1
  // The attributes of the start tag being read.
  std::vector<std::unique_ptr<Attribute>, TrackedAllocator<std::unique_ptr<Attribute>>>
      pendingAttributes_;
  Document* document_ = nullptr;
  bool gPreserve_ = false;  // the g whitespace mode of this document
};

void Parser::Run::Fail(std::int32_t code) const {
  const char* at = InDocument(p_);
  std::int32_t line = 1;
  const char* lineStart = start_;
  for (const char* q = start_; q < at; ++q) {
    if (*q == '\n' || (*q == '\r' && (q + 1 == at || q[1] != '\n'))) {
      ++line;
      lineStart = q + 1;
    }
  }
  throw ParsingException(code, line, static_cast<std::int32_t>(at - lineStart) + 1);
}

std::string_view Parser::Run::ReadUntil(std::string_view delimiter) {
  const char* from = p_;
  for (;;) {
    const void* hit = std::memchr(p_, delimiter[0], static_cast<std::size_t>(end_ - p_));
    if (!hit) {
      p_ = end_;
      Fail(kErrorEndOfInput);
    }
    p_ = static_cast<const char*>(hit);
    if (StartsWith(delimiter)) break;
    ++p_;
  }
  std::string_view text(from, static_cast<std::size_t>(p_ - from));
  p_ += delimiter.size();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Document and prolog.

std::unique_ptr<Document> Parser::Run::ReadDocument(bool decodedFromUtf16) {
  auto document = std::make_unique<Document>();
  document_ = document.get();
  if (StartsWith("<?xml")) {
    XmlDeclaration();
    if (!decodedFromUtf16 && NamesLatin1(document->GetEncoding())) SwitchToLatin1();
  }
  Misc(*document);
  if (StartsWith("<!DOCTYPE")) {
    DoctypeDecl();
    Misc(*document);
  }
  SkipSpace();
  if (Peek() != '<') Fail(kErrorNoRoot);
  RootElement();
  Misc(*document);
  if (!AtEnd()) Fail(kErrorContentAfterRoot);
  return document;
}

void Parser::Run::XmlDeclaration() {
  p_ += 5;
  VersionInfo();
  EncodingDecl();
  StandaloneDecl();
  SkipSpace();
  Expect("?>", kErrorUnclosedDeclaration);
}

// Space and `name` opening an optional pseudo-attribute; nothing is consumed when it is absent.
bool Parser::Run::AcceptOptionalDeclName(std::string_view name) {
  const char* mark = p_;
  if (SkipSpace() && Accept(name)) return true;
  p_ = mark;
  return false;
}

// The "=" between optional spaces, then the value's opening quote, which is returned.
char Parser::Run::DeclValueQuote(std::int32_t notQuoted) {
  SkipSpace();
  Expect("=", kErrorMissingEquals);
  SkipSpace();
  char quote = AcceptQuote();
  if (!quote) Fail(notQuoted);
  return quote;
}

void Parser::Run::VersionInfo() {
  if (!SkipSpace() || !Accept("version")) Fail(kErrorBadVersion);
  char quote = DeclValueQuote(kErrorBadVersion);
  const char* from = p_;
  while (!AtEnd() && IsVersionChar(*p_)) ++p_;
  if (p_ == from || !AcceptChar(quote)) Fail(kErrorBadVersion);
  document_->version_ = std::string_view(from, static_cast<std::size_t>(p_ - 1 - from));
}

void Parser::Run::EncodingDecl() {
  if (!AcceptOptionalDeclName("encoding")) return;
  char quote = DeclValueQuote(kErrorEncodingNotQuoted);
  const char* from = p_;
  if (AtEnd() || !ascii::IsLetter(*p_)) Fail(kErrorBadEncoding);
  while (!AtEnd() && IsEncodingChar(*p_)) ++p_;
  if (!AcceptChar(quote)) Fail(kErrorBadEncoding);
  document_->encoding_ = std::string_view(from, static_cast<std::size_t>(p_ - 1 - from));
}

void Parser::Run::StandaloneDecl() {
  if (!AcceptOptionalDeclName("standalone")) return;
  char quote = DeclValueQuote(kErrorStandaloneNotQuoted);
  if (Accept("yes"))
    document_->standalone_ = 1;
  else if (Accept("no"))
    document_->standalone_ = 0;
  else
    Fail(kErrorBadStandalone);
  if (!AcceptChar(quote)) Fail(kErrorBadStandalone);
}

void Parser::Run::Misc(NodeContainer& into) {
  for (;;) {
    SkipSpace();
    if (!MiscItem(into)) return;
  }
}

// A comment or a processing instruction appended to `into`; false when neither starts here.
bool Parser::Run::MiscItem(NodeContainer& into) {
  if (StartsWith("<!--")) {
    into.AppendChild(CommentNode(&into));
    return true;
  }
  if (StartsWith("<?")) {
    into.AppendChild(PiNode(&into));
    return true;
  }
  return false;
}

std::unique_ptr<Node> Parser::Run::CommentNode(NodeContainer* parent) {
  p_ += 4;
  std::string_view text = ReadUntil("--");
  if (!AcceptChar('>')) Fail(kErrorDoubleHyphenInComment);
  return std::make_unique<Comment>(text, parent);
}

std::unique_ptr<Node> Parser::Run::PiNode(NodeContainer* parent) {
  p_ += 2;
  std::string_view target = ReadName();
  if (target.empty()) Fail(kErrorPiWithoutTarget);
  if (ascii::EqualsIgnoringCase(target, "xml")) Fail(kErrorReservedPiTarget);
  SkipSpace();
  std::string_view data = ReadUntil("?>");
  return std::make_unique<Pi>(target, data, parent);
}

std::unique_ptr<Node> Parser::Run::CDataNode(NodeContainer* parent) {
  p_ += 9;
  std::string_view text = ReadUntil("]]>");
  return std::make_unique<CData>(text, parent);
}

// ---------------------------------------------------------------------------------------------
// Document type declaration: checked for its syntax; only general entities are kept.

void Parser::Run::DoctypeDecl() {
  p_ += 9;
  RequireSpace(kErrorBadDoctype);
  RequireName(kErrorBadDoctype);
  SkipSpace();
  if (ExternalId(false)) SkipSpace();
  if (AcceptChar('[')) {
    InternalSubset();
    SkipSpace();
  }
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadDoctype);
}

void Parser::Run::InternalSubset() {
  for (;;) {
    SkipSpace();
    if (AcceptChar(']')) return;
    if (Peek() == '%')
      ParameterReference(kErrorBadParameterReference);
    else if (StartsWith("<!ELEMENT"))
      ElementDecl();
    else if (StartsWith("<!ATTLIST"))
      AttlistDecl();
    else if (StartsWith("<!ENTITY"))
      EntityDecl();
    else if (StartsWith("<!NOTATION"))
      NotationDecl();
    else
      Fail(AtEnd() ? kErrorEndOfInput : kErrorBadDoctype);
  }
}

// "%" name ";", not expanded.
void Parser::Run::ParameterReference(std::int32_t code) {
  ++p_;
  if (ReadName().empty() || !AcceptChar(';')) Fail(code);
}

// "SYSTEM" S literal, or "PUBLIC" S pubid S literal; in a notation the literal after a public
// identifier is optional. False when neither keyword starts here.
bool Parser::Run::ExternalId(bool notation) {
  if (Accept("SYSTEM")) {
    RequireSpace(kErrorBadExternalId);
    SystemLiteral();
    return true;
  }
  if (!Accept("PUBLIC")) return false;
  if (notation) {
    if (!SkipSpace() || (Peek() != '"' && Peek() != '\'')) Fail(kErrorBadPublicNotation);
    PubidLiteral();
    const char* mark = p_;
    if (SkipSpace() && (Peek() == '"' || Peek() == '\''))
      SystemLiteral();
    else
      p_ = mark;
    return true;
  }
  RequireSpace(kErrorBadExternalId);
  PubidLiteral();
  RequireSpace(kErrorBadExternalId);
  SystemLiteral();
  return true;
}

void Parser::Run::SystemLiteral() {
  char quote = AcceptQuote();
  if (!quote) Fail(kErrorBadExternalId);
  ReadUntil(std::string_view(&quote, 1));
}

void Parser::Run::PubidLiteral() {
  char quote = AcceptQuote();
  if (!quote) Fail(kErrorBadExternalId);
  for (;;) {
    if (AtEnd()) Fail(kErrorEndOfInput);
    char c = *p_;
    if (c == quote) break;
    if (!Has(c, kPubid)) Fail(kErrorBadPublicId);
    ++p_;
  }
  ++p_;
}

void Parser::Run::ElementDecl() {
  p_ += 9;
  RequireSpace(kErrorBadElementDecl);
  RequireName(kErrorBadElementDecl);
  RequireSpace(kErrorBadElementDecl);
  if (!Accept("EMPTY") && !Accept("ANY")) {
    if (Peek() != '(') Fail(kErrorBadElementDecl);
    const char* mark = p_++;
    SkipSpace();
    bool mixed = StartsWith("#PCDATA");
    p_ = mark;
    if (mixed)
      MixedContent();
    else
      ChildrenModel();
  }
  SkipSpace();
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadElementDecl);
}

// "(" S? "#PCDATA" S? then ")" or ")*", or names each after "|" and then ")*".
void Parser::Run::MixedContent() {
  ++p_;
  SkipSpace();
  p_ += 7;
  SkipSpace();
  if (AcceptChar(')')) {
    AcceptChar('*');
    return;
  }
  while (AcceptChar('|')) {
    SkipSpace();
    if (ReadName().empty()) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadMixedContent);
    SkipSpace();
  }
  if (AtEnd()) Fail(kErrorEndOfInput);
  if (!Accept(")*")) Fail(kErrorBadMixedContent);
}

// A children content model, read with an explicit stack of open groups so that nesting depth
// never reaches the call stack. Each group keeps the separator its first separator chose.
void Parser::Run::ChildrenModel() {
  std::vector<char, TrackedAllocator<char>> groups;
  ++p_;
  groups.push_back(0);
  for (;;) {
    // A particle: a name or a nested group.
    SkipSpace();
    if (AcceptChar('(')) {
      groups.push_back(0);
      continue;
    }
    if (ReadName().empty()) Fail(AtEnd() ? kErrorEndOfInput : kErrorMissingParticle);
    SkipRepeatMark();
    // After a particle: a separator, or the end of one or more groups.
    for (;;) {
      SkipSpace();
      char c = Peek();
      if (c == '|' || c == ',') {
        char& separator = groups.back();
        if (separator == 0) separator = c;
        if (separator != c) Fail(separator == '|' ? kErrorBadMixedContent : kErrorBadSequence);
        ++p_;
        break;
      }
      if (c == ')') {
        ++p_;
        SkipRepeatMark();
        groups.pop_back();
        if (groups.empty()) return;
        continue;
      }
      Fail(AtEnd() ? kErrorEndOfInput : kErrorBadElementDecl);
    }
  }
}

void Parser::Run::AttlistDecl() {
  p_ += 9;
  RequireSpace(kErrorBadAttlistDecl);
  RequireName(kErrorBadAttlistDecl);
  for (;;) {
    bool space = SkipSpace();
    if (AcceptChar('>')) return;
    if (AtEnd()) Fail(kErrorEndOfInput);
    if (!space || ReadName().empty()) Fail(kErrorBadAttlistDecl);
    RequireSpace(kErrorBadAttributeDef);
    AttributeType();
    RequireSpace(kErrorBadAttributeDef);
    DefaultDecl();
  }
}

void Parser::Run::AttributeType() {
  static constexpr std::string_view kTypes[] = {"CDATA",    "IDREFS", "IDREF",    "ID",
                                                "ENTITIES", "ENTITY", "NMTOKENS", "NMTOKEN"};
  for (std::string_view type : kTypes)
    if (Accept(type)) return;
  if (Accept("NOTATION")) {
    RequireSpace(kErrorBadNotationType);
    if (Peek() != '(') Fail(kErrorBadNotationType);
    Enumeration(kErrorBadNotationType, true);
    return;
  }
  if (Peek() == '(') {
    Enumeration(kErrorBadEnumeration, false);
    return;
  }
  Fail(AtEnd() ? kErrorEndOfInput : kErrorBadAttributeDef);
}

// "(" S? item (S? "|" S? item)* S? ")", items being names or name tokens.
void Parser::Run::Enumeration(std::int32_t code, bool names) {
  ++p_;
  for (;;) {
    SkipSpace();
    bool item = names ? !ReadName().empty() : SkipNameToken();
    if (!item) Fail(AtEnd() ? kErrorEndOfInput : code);
    SkipSpace();
    if (AcceptChar(')')) return;
    if (!AcceptChar('|')) Fail(AtEnd() ? kErrorEndOfInput : code);
  }
}

void Parser::Run::DefaultDecl() {
  if (Accept("#REQUIRED") || Accept("#IMPLIED")) return;
  if (Accept("#FIXED")) RequireSpace(kErrorFixedWithoutSpace);
  char quote = AcceptQuote();
  if (!quote) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadAttributeDef);
  for (;;) {
    if (AtEnd()) Fail(kErrorEndOfInput);
    if (*p_ == quote) break;
    if (*p_ == '<') Fail(kErrorLessThanInValue);
    ++p_;
  }
  ++p_;
}

void Parser::Run::EntityDecl() {
  p_ += 8;
  RequireSpace(kErrorBadEntityDecl);
  bool parameter = AcceptChar('%');
  if (parameter) RequireSpace(kErrorBadEntityDecl);
  std::string_view name = RequireName(kErrorBadEntityDecl);
  RequireSpace(kErrorBadEntityDecl);
  std::string_view value;
  if (Peek() == '"' || Peek() == '\'') {
    value = EntityValue();
  } else if (ExternalId(false)) {
    const char* mark = p_;
    if (!parameter && SkipSpace() && Accept("NDATA")) {
      RequireSpace(kErrorBadNData);
      RequireName(kErrorBadNData);
    } else {
      p_ = mark;
    }
  } else {
    Fail(AtEnd() ? kErrorEndOfInput : kErrorBadEntityDecl);
  }
  SkipSpace();
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadEntityDecl);
  if (!parameter) document_->entities_.insert_or_assign(String(name), String(value));
}

// A quoted entity value; every "%" and "&" in it must start a complete reference. The value is
// kept as written, references included.
std::string_view Parser::Run::EntityValue() {
  char quote = *p_++;
  const char* from = p_;
  for (;;) {
    if (AtEnd()) Fail(kErrorEndOfInput);
    char c = *p_;
    if (c == quote) break;
    if (c == '%')
      ParameterReference(kErrorBadReference);
    else if (c == '&')
      EntityValueReference();
    else
      ++p_;
  }
  std::string_view value(from, static_cast<std::size_t>(p_ - from));
  ++p_;
  return value;
}

// "&" name ";", "&#" digits ";" or "&#x" hex digits ";".
void Parser::Run::EntityValueReference() {
  ++p_;
  if (AcceptChar('#')) {
    bool hex = AcceptChar('x');
    const char* digits = p_;
    while (!AtEnd() && (hex ? Has(*p_, kHex) : ascii::IsDigit(*p_))) ++p_;
    if (p_ == digits) Fail(hex ? kErrorBadHexReference : kErrorBadDecimalReference);
  } else if (ReadName().empty()) {
    Fail(kErrorBadReference);
  }
  if (!AcceptChar(';')) Fail(kErrorBadReference);
}

void Parser::Run::NotationDecl() {
  p_ += 10;
  RequireSpace(kErrorBadNotationDecl);
  RequireName(kErrorBadNotationDecl);
  RequireSpace(kErrorBadNotationDecl);
  if (!ExternalId(true)) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadNotationDecl);
  SkipSpace();
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadNotationDecl);
}

// ---------------------------------------------------------------------------------------------
// Elements and content, read without recursion: `open` holds the elements whose end tag is
// still to come.

void Parser::Run::RootElement() {
  std::vector<Element*, TrackedAllocator<Element*>> open;
  bool empty = false;
  ++p_;
  Element* root = StartTag(document_, empty);
  document_->rootElement_ = root;
  if (empty) {
    if (Namespaces()) CloseNamespaceScope();
    return;
  }
  open.push_back(root);
  const char* mark = p_;
  for (;;) {
    while (p_ != end_ && !Has(*p_, kTextStop)) ++p_;
    if (AtEnd() && !entityFrames_.empty()) {
      AppendText(*open.back(), mark);
      LeaveMarkupEntity(open.size());
      mark = p_;
      continue;
    }
    if (AtEnd()) Fail(kErrorEndOfInput);
    Element& current = *open.back();
    char c = *p_;
    if (c == ']') {
      if (StartsWith("]]>")) Fail(kErrorCDataEndInText);
      ++p_;
      continue;
    }
    if (c == '&') {
      if (Peek(1) == '#') {
        p_ += 2;
        continue;
      }
      AppendText(current, mark);
      if (!EnterMarkupEntity(open.size())) EntityReference(current);
      mark = p_;
      continue;
    }
    AppendText(current, mark);
    if (StartsWith("</")) {
      // An entity's text holds whole elements: it closes none it did not open.
      if (!entityFrames_.empty() && open.size() <= entityFrames_.back().openElements)
        Fail(kErrorBadReference);
      p_ += 2;
      EndTag(current);
      if (Namespaces()) CloseNamespaceScope();
      open.pop_back();
      if (open.empty()) return;
    } else if (StartsWith("<!--")) {
      current.AppendChild(CommentNode(&current));
    } else if (StartsWith("<![CDATA[")) {
      current.AppendChild(CDataNode(&current));
    } else if (StartsWith("<?")) {
      current.AppendChild(PiNode(&current));
    } else {
      ++p_;
      if (AtEnd()) Fail(kErrorEndOfInput);
      if (open.size() >= static_cast<std::size_t>(kMaxElementDepth)) Fail(kErrorTooDeep);
      Element* child = StartTag(&current, empty);
      if (!empty)
        open.push_back(child);
      else if (Namespaces())
        CloseNamespaceScope();
    }
    mark = p_;
  }
}

// Every element counts against the limits; the clock is read once every kDeadlineStride
// elements, which keeps its cost out of sight.
void Parser::Run::CountElement() {
  constexpr std::int64_t kDeadlineStride = 64;
  ++elements_;
  if (options_.maxElements > 0 && elements_ > options_.maxElements) Fail(kErrorTooManyElements);
  if (options_.deadline && elements_ % kDeadlineStride == 0 && options_.deadline->Passed())
    Fail(kErrorDeadline);
}

// One start tag may hold a whole file of attributes, so attributes count too: against the
// budget of one element, and towards the deadline, read once every kDeadlineStride attributes.
void Parser::Run::CountAttribute(std::int64_t ofElement) {
  constexpr std::int64_t kDeadlineStride = 64;
  ++attributes_;
  if (options_.maxAttributes > 0 && ofElement > options_.maxAttributes)
    Fail(kErrorTooManyAttributes);
  if (options_.deadline && attributes_ % kDeadlineStride == 0 && options_.deadline->Passed())
    Fail(kErrorDeadline);
}

void Parser::Run::AppendText(NodeContainer& into, const char* from) {
  into.AppendChild(
      std::make_unique<Text>(std::string_view(from, static_cast<std::size_t>(p_ - from)), &into));
}

// After "<": the name, the attributes, then "/>" (`empty` set) or ">". The new element is
// already appended to `parent` when this returns.
Element* Parser::Run::StartTag(NodeContainer* parent, bool& empty) {
  CountElement();
  const char* tagStart = p_ - 1;
  std::string_view name = RequireName(kErrorMissingName);
  auto owned = std::make_unique<Element>(name, parent);
  Element* element = owned.get();
  element->sourceOffset_ = OffsetOf(tagStart);
  parent->AppendChild(std::move(owned));
  for (;;) {
    const char* mark = p_;
    if (!SkipSpace()) break;
    if (AtEnd() || !Has(*p_, kNameStart)) {
      p_ = mark;
      SkipSpace();
      break;
    }
    CountAttribute(static_cast<std::int64_t>(pendingAttributes_.size()) + 1);
    pendingAttributes_.push_back(ReadAttribute(*element));
  }
  // Collected first so that the element's list is allocated once, at its final size.
  element->attributes_.reserve(pendingAttributes_.size());
  for (auto& attribute : pendingAttributes_) element->AppendAttribute(std::move(attribute));
  pendingAttributes_.clear();
  if (Namespaces()) OpenNamespaceScope(*element, name);
  RecordSpaceMode(*element);
  if (AcceptChar('/')) {
    if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadEmptyTag);
    empty = true;
    return element;
  }
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorUnclosedTag);
  empty = false;
  return element;
}

// name S? "=" S? quoted value; the raw characters between the quotes become one Text child.
std::unique_ptr<Attribute> Parser::Run::ReadAttribute(Element& element) {
  const char* nameStart = p_;
  std::string_view name = ReadName();
  auto attribute = std::make_unique<Attribute>(name, &element);
  attribute->sourceOffset_ = OffsetOf(nameStart);
  SkipSpace();
  if (!AcceptChar('=')) Fail(AtEnd() ? kErrorEndOfInput : kErrorMissingEquals);
  SkipSpace();
  char quote = AcceptQuote();
  if (!quote) Fail(AtEnd() ? kErrorEndOfInput : kErrorMissingValue);
  const char* from = p_;
  const auto* close = static_cast<const char*>(std::memchr(p_, quote, Remaining()));
  const char* stop = close ? close : end_;
  if (const void* less = std::memchr(p_, '<', static_cast<std::size_t>(stop - p_))) {
    p_ = static_cast<const char*>(less);
    Fail(kErrorLessThanInValue);
  }
  p_ = stop;
  if (!close) Fail(kErrorEndOfInput);
  std::string_view value(from, static_cast<std::size_t>(p_ - from));
  if (options_.decodeAttributeReferences && value.find('&') != std::string_view::npos) {
    String decoded;
    DecodeReferences(value, 0, decoded);
    attribute->AppendChild(std::make_unique<Text>(decoded, attribute.get()));
  } else {
    attribute->AppendChild(std::make_unique<Text>(value, attribute.get()));
  }
  ++p_;
  return attribute;
}

// Whitespace modes: a g start tag with xml:space sets the g mode for the rest of the document;
// text and tspan take their own xml:space, or else the g mode; every other element records the
// g mode in force at its start tag. The last xml:space of a tag counts.
void Parser::Run::RecordSpaceMode(Element& element) {
  const Attribute* space = element.FindAttribute("xml:space");
  bool preserve = !space->IsNull() && space->TextContent() == std::string_view("preserve");
  std::string_view name = element.GetName();
  if (name == "g" && !space->IsNull()) gPreserve_ = preserve;
  bool ownMode = (name == "text" || name == "tspan") && !space->IsNull();
  element.SetPreservesSpace(ownMode ? preserve : gPreserve_);
}

// After "</": the name of the open element exactly (as its start tag wrote it), S?, ">".
void Parser::Run::EndTag(const Element& element) {
  std::string_view name = RequireName(kErrorMissingName);
  std::string_view expected =
      Namespaces() ? openTags_.back().writtenName : std::string_view(element.GetName());
  if (name != expected) Fail(kErrorTagMismatch);
  SkipSpace();
  if (!AcceptChar('>')) Fail(AtEnd() ? kErrorEndOfInput : kErrorUnclosedTag);
}

// "&" name ";" in content, kept as an unresolved EntityRef.
void Parser::Run::EntityReference(NodeContainer& into) {
  ++p_;
  std::string_view name = ReadName();
  if (name.empty() || !AcceptChar(';')) Fail(AtEnd() ? kErrorEndOfInput : kErrorBadReference);
  into.AppendChild(std::make_unique<EntityRef>(name, &into));
}

// At "&" name ";" in content, with ParseOptions::expandMarkupEntities: continues in the text of
// a declared entity that holds markup, which LeaveMarkupEntity leaves at its end. False (nothing
// read) for any other reference, and once the nesting or the amount of such text reach their
// bounds.
bool Parser::Run::EnterMarkupEntity(std::size_t openElements) {
  if (!options_.expandMarkupEntities) return false;
  const char* reference = p_;
  ++p_;
  const std::string_view name = ReadName();
  const bool complete = !name.empty() && AcceptChar(';');
  const auto entity =
      complete ? document_->GetEntities().find(name) : document_->GetEntities().end();
  const bool markup =
      entity != document_->GetEntities().end() && entity->second.find('<') != String::npos;
  if (!markup || entityFrames_.size() >= static_cast<std::size_t>(kMaxReferenceDepth) ||
      entityBytes_ + entity->second.size() > kMaxDecodedValue) {
    p_ = reference;
    return false;
  }
  entityBytes_ += entity->second.size();
  entityFrames_.push_back(EntityFrame{p_, end_, reference, openElements});
  p_ = entity->second.data();
  end_ = p_ + entity->second.size();
  return true;
}

void Parser::Run::LeaveMarkupEntity(std::size_t openElements) {
  const EntityFrame frame = entityFrames_.back();
  // Elements begun in the text must end there too.
  if (openElements != frame.openElements) Fail(kErrorBadReference);
  entityFrames_.pop_back();
  p_ = frame.resume;
  end_ = frame.end;
}

// ---------------------------------------------------------------------------------------------
// References in attribute values.

// Writes `value` to `out` with its references replaced. Once `out` holds kMaxDecodedValue
// bytes, declared entities are no longer expanded, so a value of nested entities cannot grow
// without bound; the value itself (`depth` 0) is always written whole.
void Parser::Run::DecodeReferences(std::string_view value, std::int32_t depth, String& out) const {
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t amp = value.find('&', at);
    out.append(value.substr(at, amp == std::string_view::npos ? amp : amp - at));
    if (amp == std::string_view::npos) return;
    const std::size_t semicolon = value.find(';', amp + 1);
    if (semicolon == std::string_view::npos) {
      out.append(value.substr(amp));
      return;
    }
    const std::string_view reference = value.substr(amp, semicolon + 1 - amp);
    if (!AppendReference(reference, depth, out)) out.append(reference);
    at = semicolon + 1;
  }
}

// One "&...;" reference; false when it stays as written.
bool Parser::Run::AppendReference(std::string_view reference, std::int32_t depth,
                                  String& out) const {
  const std::string_view body = reference.substr(1, reference.size() - 2);
  if (!body.empty() && body[0] == '#') {
    const bool hex = body.size() > 1 && body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    char32_t code = 0;
    for (char c : digits) {
      if (hex ? !Has(c, kHex) : !(c >= '0' && c <= '9')) return false;
      const char32_t digit =
          c <= '9' ? static_cast<char32_t>(c - '0') : static_cast<char32_t>((c | 0x20) - 'a' + 10);
      code = code * (hex ? 16 : 10) + digit;
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    utf::AppendUtf8(code, &out);
    return true;
  }
  static constexpr std::pair<std::string_view, char> kPredefined[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, character] : kPredefined) {
    if (body != name) continue;
    out.push_back(character);
    return true;
  }
  if (depth >= kMaxReferenceDepth || out.size() >= kMaxDecodedValue) return false;
  auto entity = document_->GetEntities().find(body);
  if (entity == document_->GetEntities().end()) return false;
  if (out.size() + entity->second.size() > kMaxDecodedValue) return false;
  DecodeReferences(entity->second, depth + 1, out);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Namespaces.

std::string_view Parser::Run::NamespaceOf(std::string_view prefix) const {
  for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding)
    if (binding->prefix == prefix) return binding->name;
  return {};
}

// Applies the namespace declarations of `element`'s start tag to it and its attributes; the
// scope lasts until CloseNamespaceScope for the element.
void Parser::Run::OpenNamespaceScope(Element& element, std::string_view writtenName) {
  openTags_.push_back(OpenTag{writtenName, bindings_.size()});
  for (const Attribute* attribute : element.attributes_) {
    std::string_view name = attribute->GetName();
    if (name != "xmlns" && name.substr(0, 6) != "xmlns:") continue;
    const auto* text = static_cast<const Text*>(attribute->GetChildren().front());
    bindings_.push_back(
        NamespaceBinding{name.size() > 6 ? name.substr(6) : std::string_view(), text->GetText()});
  }
  ResolveElementName(element);
  for (Attribute* attribute : element.attributes_) ResolveAttributeName(*attribute);
}

void Parser::Run::CloseNamespaceScope() {
  bindings_.resize(openTags_.back().outerBindings);
  openTags_.pop_back();
}

void Parser::Run::ResolveElementName(Element& element) {
  std::string_view name = element.GetName();
  const std::size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? "" : name.substr(0, colon);
  const std::string_view space = NamespaceOf(prefix);
  if (space.empty()) return;  // no namespace, or an undeclared prefix
  if (space != options_.elementNamespace) {
    element.foreign_ = true;
    return;
  }
  if (colon != std::string_view::npos) element.name_ = String(name.substr(colon + 1));
}

void Parser::Run::ResolveAttributeName(Attribute& attribute) {
  std::string_view name = attribute.GetName();
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view prefix = name.substr(0, colon);
  if (prefix == "xml" || prefix == "xmlns") return;
  std::string_view space = NamespaceOf(prefix);
  const bool linkPrefix = !options_.linkPrefix.empty() && prefix == options_.linkPrefix;
  if (space.empty() && linkPrefix) return;
  if (space.empty() || space != options_.linkNamespace) {
    attribute.foreign_ = true;
    return;
  }
  if (linkPrefix) return;
  String renamed(options_.linkPrefix);
  renamed.push_back(':');
  renamed.append(name.substr(colon + 1));
  attribute.name_ = std::move(renamed);
}

// ---------------------------------------------------------------------------------------------
// Parser.

const char* DescribeParsingError(std::int32_t code) {
  switch (code) {
    case kErrorEndOfInput:
      return "the file ends inside a construct";
    case kErrorMissingEquals:
      return "'=' missing after an attribute name";
    case kErrorMissingValue:
      return "attribute value missing or not quoted";
    case kErrorLessThanInValue:
      return "'<' inside an attribute value";
    case kErrorBadReference:
      return "malformed entity or character reference";
    case kErrorBadHexReference:
      return "'&#x' not followed by a hex digit";
    case kErrorBadDecimalReference:
      return "'&#' not followed by a digit";
    case kErrorMissingName:
      return "'<' not followed by a name";
    case kErrorBadEmptyTag:
      return "'/' in a start tag not followed by '>'";
    case kErrorUnclosedTag:
      return "tag not closed by '>'";
    case kErrorTagMismatch:
      return "end tag does not match the start tag";
    case kErrorCDataEndInText:
      return "']]>' in character data";
    case kErrorNoRoot:
      return "no root element";
    case kErrorBadVersion:
      return "XML declaration without a well-formed version";
    case kErrorUnclosedDeclaration:
      return "XML declaration not closed by '?>'";
    case kErrorEncodingNotQuoted:
    case kErrorBadEncoding:
      return "malformed encoding in the XML declaration";
    case kErrorStandaloneNotQuoted:
    case kErrorBadStandalone:
      return "malformed standalone in the XML declaration";
    case kErrorDoubleHyphenInComment:
      return "'--' inside a comment";
    case kErrorPiWithoutTarget:
      return "processing instruction without a target";
    case kErrorReservedPiTarget:
      return "processing instruction named xml";
    case kErrorContentAfterRoot:
      return "content after the root element";
    case kErrorTooDeep:
      return "elements nested too deep";
    case kErrorTooManyElements:
      return "more elements than the element budget";
    case kErrorTooManyAttributes:
      return "more attributes on one element than the attribute budget";
    case kErrorDeadline:
      return "the deadline passed";
    default:
      return code >= kErrorBadDoctype && code <= kErrorBadPublicNotation
                 ? "malformed document type declaration"
                 : "XML syntax error";
  }
}

Parser::Parser() = default;
Parser::~Parser() = default;

std::unique_ptr<Document> Parser::Parse(const void* buffer, std::size_t size) {
  return Parse(buffer, size, ParseOptions{});
}

std::unique_ptr<Document> Parser::Parse(const void* buffer, std::size_t size,
                                        const ParseOptions& options) {
  NodeArenaScope arena;
  DecodedInput input;
  DecodeInput(static_cast<const char*>(buffer), size, input);
  Run run(input.text.data(), input.text.data() + input.text.size(), options);
  std::unique_ptr<Document> document = run.ReadDocument(input.fromUtf16);
  // The document keeps the text its offsets count in: a copy the reader made moves into it.
  if (!run.Transcoded().empty()) {
    document->sourceStorage_ = std::move(run.Transcoded());
    document->source_ = document->sourceStorage_;
  } else if (input.fromUtf16) {
    document->sourceStorage_ = std::move(input.storage);
    document->source_ = document->sourceStorage_;
  } else {
    document->source_ = run.ReadText();
  }
  return document;
}

}  // namespace AdvXMLParser
