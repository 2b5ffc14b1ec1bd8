#pragma once
// The selectors of lenient style sheets, matched as browsers match them: type and universal
// selectors, ids, classes, attribute selectors ([a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v],
// [a*=v]) and :first-child, compounds of them, and the descendant and child combinators. The
// rules of lenient sheets are kept with their selectors in source order (ReadingState).
//
// Memory: the lists and strings come from the XML reader's tracked allocator and throw
// std::bad_alloc when it refuses.
#include <cstdint>
#include <string_view>
#include <vector>

#include "xml/Elements.h"

namespace css {

using AdvXMLParser::String;
template <class T>
using List = std::vector<T, AdvXMLParser::TrackedAllocator<T>>;

enum class AttributeMatch : std::uint8_t {
  kPresent,    // [a]
  kEquals,     // [a=v]
  kWord,       // [a~=v]: one of its whitespace-separated words
  kLanguage,   // [a|=v]: v, or v followed by "-"
  kPrefix,     // [a^=v]
  kSuffix,     // [a$=v]
  kSubstring,  // [a*=v]
};

struct AttributeTest {
  String name;
  String value;
  AttributeMatch match;
};

// One compound selector: every test must hold for the element.
struct Compound {
  String type;  // empty for any element
  List<String> ids;
  List<String> classes;
  List<AttributeTest> attributes;
  bool firstChild = false;
  // How the element relates to the one the compound before it matched: ' ' a descendant, '>' a
  // child; 0 for the first compound.
  char combinator = 0;
};

struct Selector {
  List<Compound> compounds;  // left to right; the last matches the element itself
  // Ids, then classes, attributes and pseudo-classes, then types, a byte each (capped).
  std::uint32_t specificity = 0;
};

// Reads one selector (of a list, without its commas) into `out`: null when it was read, else a
// reason for a selector it does not read (a literal). Throws std::bad_alloc.
const char* ParseSelector(std::string_view text, Selector* out);

// One element of the walk from the root down to the element being read, and whether it is the
// first element child of its parent (preceding siblings may be gone from the tree by then).
struct WalkedElement {
  const AdvXMLParser::Element* element;
  bool firstChild;
};
using WalkedPath = List<WalkedElement>;

// True when `selector` matches `element` (named `typeName` for type selectors, null: its own
// name), its ancestors read from the tree and first-child flags from `path`. Throws
// std::bad_alloc.
bool Matches(const Selector& selector, const AdvXMLParser::Element* element,
             std::string_view typeName, const WalkedPath& path);

// A rule of a lenient sheet: one selector of its selector list, its declarations.
struct SheetRule {
  Selector selector;
  String declarations;  // the body, trimmed
  bool important;       // the body holds "!", so it may hold "!important" declarations
};
using SheetRules = List<SheetRule>;

}  // namespace css
