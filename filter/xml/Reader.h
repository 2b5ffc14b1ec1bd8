#pragma once
// The XML reader: turns the bytes of a file into a Document tree.
//
// Input: 8-bit text (UTF-8 or ASCII, passed through unchanged; a leading UTF-8 byte-order mark is
// skipped), 8-bit text whose XML declaration names ISO-8859-1 or Latin-1 in any case (transcoded
// to UTF-8), or UTF-16 of either byte order with a byte-order mark (decoded to UTF-8, surrogate
// pairs included; an unpaired surrogate becomes U+FFFD). A 0 byte reads as the end of the input.
//
// Entities are not expanded and character references stay in the text as written (unless
// ParseOptions asks for them to be decoded in attribute values); a document type declaration is
// checked for its syntax and only its general entities are kept.
//
// Every element and attribute keeps the byte offset where it starts; Document::LocationOf turns
// it into a line and a column when a message needs one, so reading pays nothing for positions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Deadline.h"
#include "xml/Elements.h"

namespace AdvXMLParser {

// Codes of ParsingException. 2, 9 and 14 are not used.
enum ParsingError : std::int32_t {
  kErrorEndOfInput = 1,            // end of the input inside a construct
  kErrorMissingEquals = 3,         // "=" missing after an attribute or pseudo-attribute name
  kErrorMissingValue = 4,          // attribute value missing or not quoted
  kErrorLessThanInValue = 5,       // "<" inside an attribute value
  kErrorBadReference = 6,          // malformed entity or character reference
  kErrorBadHexReference = 7,       // "&#x" not followed by a hex digit
  kErrorBadDecimalReference = 8,   // "&#" not followed by a digit
  kErrorMissingName = 10,          // "<" or "</" not followed by a name
  kErrorBadEmptyTag = 11,          // "/" in a start tag not followed by ">"
  kErrorUnclosedTag = 12,          // start or end tag not closed by ">"
  kErrorTagMismatch = 13,          // end tag name differs from the start tag name
  kErrorCDataEndInText = 15,       // "]]>" in character data
  kErrorNoRoot = 16,               // no root element
  kErrorBadVersion = 17,           // XML declaration without a well-formed version
  kErrorUnclosedDeclaration = 18,  // XML declaration not closed by "?>"
  kErrorEncodingNotQuoted = 19,
  kErrorBadEncoding = 20,  // encoding name malformed or not closed by its quote
  kErrorStandaloneNotQuoted = 21,
  kErrorBadStandalone = 22,  // neither "yes" nor "no", or not closed by its quote
  kErrorDoubleHyphenInComment = 23,
  kErrorPiWithoutTarget = 24,
  kErrorReservedPiTarget = 25,  // processing instruction target "xml" in any case
  kErrorBadDoctype = 26,        // malformed document type declaration or internal subset
  kErrorBadParameterReference = 27,
  kErrorBadPublicId = 28,  // character outside the public identifier class
  kErrorBadElementDecl = 29,
  kErrorBadMixedContent = 30,  // names without "|", or a "|" group using another separator
  kErrorBadSequence = 31,      // a "," group using another separator
  kErrorMissingParticle = 32,
  kErrorBadAttlistDecl = 33,
  kErrorBadAttributeDef = 34,
  kErrorBadNotationType = 35,
  kErrorBadEnumeration = 36,
  kErrorFixedWithoutSpace = 37,
  kErrorBadEntityDecl = 38,
  kErrorBadNData = 39,
  kErrorBadNotationDecl = 40,
  kErrorBadExternalId = 41,
  kErrorBadPublicNotation = 42,
  kErrorContentAfterRoot = 43,   // anything but comments, PIs and whitespace after the root
  kErrorTooDeep = 44,            // elements nested deeper than kMaxElementDepth
  kErrorTooManyElements = 45,    // more elements than ParseOptions::maxElements
  kErrorDeadline = 46,           // the deadline of ParseOptions passed
  kErrorTooManyAttributes = 47,  // more attributes on one element than ParseOptions::maxAttributes
};

// A short description of a ParsingError code, such as "'<' inside an attribute value".
const char* DescribeParsingError(std::int32_t code);

// How much of the XML specifications beyond the plain grammar the reader applies. The default
// reads exactly the plain grammar described above.
struct ParseOptions {
  // Character references and the references of the predefined and the declared general entities
  // inside attribute values are replaced by what they stand for. A reference that is malformed,
  // names no declared entity, or would make a value grow beyond 1 MiB stays as written.
  bool decodeAttributeReferences = false;
  // References in content to declared entities whose text holds markup ("<") are read as that
  // text, elements included, as if written in their place. The text must hold whole elements;
  // entities nest 8 deep at most, and once 1 MiB of such text was read the references that
  // follow stay as written.
  bool expandMarkupEntities = false;
  // With a namespace name here, namespace declarations are applied: an element of this
  // namespace is named by its local name whatever its prefix; an element of another declared
  // namespace is marked (Element::InForeignNamespace) and keeps its name. Elements in no
  // namespace and elements with an undeclared prefix are left as they are.
  std::string_view elementNamespace;
  // Attributes of this namespace are renamed to `linkPrefix`:local whatever prefix they use;
  // `linkPrefix` counts as declared for it even without a declaration. Attributes of other
  // declared namespaces, and with other undeclared prefixes, are marked
  // (Attribute::InForeignNamespace); "xml:" and namespace declarations never are.
  std::string_view linkNamespace;
  std::string_view linkPrefix;
  // Bounds on what the parse may cost: a document of more elements than this (0: no bound)
  // throws kErrorTooManyElements, an element of more attributes than maxAttributes (0: no
  // bound) kErrorTooManyAttributes; once the deadline passes (checked while elements and
  // attributes are read), kErrorDeadline.
  std::int64_t maxElements = 0;
  std::int64_t maxAttributes = 0;
  const ImagingKernel::Deadline* deadline = nullptr;
};

// Deepest element nesting the reader accepts (the root is at depth 1). The code that walks the
// tree later may recurse per level, so a hostile document is refused here.
inline constexpr std::int32_t kMaxElementDepth = 1024;

class Parser {
 public:
  Parser();
  virtual ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Reads `size` bytes from `buffer` (never written) and returns the new document, owned by the
  // caller. Throws ParsingException for a syntax error and std::bad_alloc when the tracked
  // allocator fails; in both cases the partly built tree has already been deleted.
  // While reading it records the whitespace mode of every element from its start tag: the g mode
  // (set by each g start tag carrying xml:space, default when the document starts) and, for text
  // and tspan, their own xml:space.
  std::unique_ptr<Document> Parse(const void* buffer, std::size_t size);
  std::unique_ptr<Document> Parse(const void* buffer, std::size_t size,
                                  const ParseOptions& options);

 private:
  class Run;  // the input state and grammar of one parse
};

}  // namespace AdvXMLParser
