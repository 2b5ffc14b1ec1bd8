/*
 * Reads the text of one CSS selector into compounds with a specificity, and tests such a selector
 * against an element of the tree. SelectorReader goes left to right and gives up with a reason at
 * the first thing it does not read. Matching goes the other way: Chain lists the element and its
 * ancestors, the last compound is tried on the element itself and those before it further up.
 * First-child answers come from the walked path where it holds the element, otherwise from the
 * tree.
 */
#include "read/css/Selectors.h"

#include <algorithm>

#include "Ascii.h"

namespace css {
namespace {

using AdvXMLParser::Attribute;
using AdvXMLParser::Element;
using AdvXMLParser::NodeKind;

constexpr const char* kNotRead = "style selector not read";

bool IsSpace(char c) { return ascii::IsSpace(c) || c == '\f'; }

// Bytes from 0x80 up count, so UTF-8 letters outside ASCII stay whole in a name; the cast is
// needed where char is signed.
bool IsNameCharacter(char c) {
  return ascii::IsLetter(c) || ascii::IsDigit(c) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A left-to-right reader of one selector's text.
class SelectorReader {
 public:
  explicit SelectorReader(std::string_view text) : text_(text) {}

  // Each turn reads one compound and then the combinator that leads to the next: "g > .a rect"
  // gives g with 0, .a with '>' and rect with ' '. On a refusal `out` keeps the compounds read so
  // far, so the caller must drop it.
  const char* Read(Selector* out) {
    char combinator = 0;
    for (;;) {
      Compound compound;
      compound.combinator = combinator;
      if (const char* reason = ReadCompound(&compound)) return reason;
      out->compounds.push_back(std::move(compound));
      // Whitespace is the descendant combinator unless the text ends or a '>' follows, so it is
      // noted before the next character is looked at.
      const bool spaced = SkipSpace();
      if (AtEnd()) break;
      const char c = Peek();
      if (c == '>') {
        ++at_;
        SkipSpace();
        combinator = '>';
      } else if (c == '+' || c == '~' || !spaced) {
        return kNotRead;  // sibling combinators, or something no compound is made of
      } else {
        combinator = ' ';
      }
      // Refuses a selector that ends in its combinator, as in "g >".
      if (AtEnd()) return kNotRead;
    }
    out->specificity = Specificity(*out);
    return nullptr;
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool SkipSpace() {
    const std::size_t from = at_;
    while (!AtEnd() && IsSpace(Peek())) ++at_;
    return at_ != from;
  }
  // A name (escapes are not read); empty when none starts here. Like an identifier it does not
  // start with a digit, nor with "-" and a digit.
  std::string_view Name() {
    const std::size_t from = at_;
    const bool digitFirst = ascii::IsDigit(Peek()) || (Peek() == '-' && ascii::IsDigit(Peek(1)));
    if (digitFirst) return {};
    while (!AtEnd() && IsNameCharacter(Peek())) ++at_;
    return text_.substr(from, at_ - from);
  }

  const char* ReadCompound(Compound* c) {
    bool any = false;
    if (Peek() == '*') {
      ++at_;
      any = true;
    } else if (IsNameCharacter(Peek())) {
      // A digit passes the test above but starts no name, so nothing is consumed here and Read
      // refuses the selector at that character, as in "1a".
      c->type = Name();
      any = true;
    }
    if (Peek() == '|') return kNotRead;  // namespace prefixes
    for (;;) {
      const char k = Peek();
      if (k == '#' || k == '.') {
        ++at_;
        const std::string_view name = Name();
        if (name.empty()) return kNotRead;
        (k == '#' ? c->ids : c->classes).emplace_back(name);
      } else if (k == '[') {
        if (const char* reason = ReadAttribute(c)) return reason;
      } else if (k == ':') {
        ++at_;
        if (Name() != "first-child" || Peek() == '(') return kNotRead;
        c->firstChild = true;
      } else {
        break;
      }
      any = true;
    }
    return any ? nullptr : kNotRead;
  }

  const char* ReadAttribute(Compound* c) {
    ++at_;  // "["
    SkipSpace();
    // kPresent stands when "]" follows the name directly; otherwise ReadOperator replaces it.
    AttributeTest test{String(Name()), String(), AttributeMatch::kPresent};
    if (test.name.empty()) return kNotRead;
    SkipSpace();
    if (Peek() != ']') {
      if (!ReadOperator(&test.match)) return kNotRead;
      SkipSpace();
      if (!ReadValue(&test.value)) return kNotRead;
      SkipSpace();
    }
    if (Peek() != ']') return kNotRead;  // case flags among others
    ++at_;
    c->attributes.push_back(std::move(test));
    return nullptr;
  }

  bool ReadOperator(AttributeMatch* match) {
    static constexpr std::pair<char, AttributeMatch> kOperators[] = {
        {'~', AttributeMatch::kWord},
        {'|', AttributeMatch::kLanguage},
        {'^', AttributeMatch::kPrefix},
        {'$', AttributeMatch::kSuffix},
        {'*', AttributeMatch::kSubstring}};
    if (Peek() == '=') {
      ++at_;
      *match = AttributeMatch::kEquals;
      return true;
    }
    for (const auto& [first, kind] : kOperators) {
      if (Peek() != first || Peek(1) != '=') continue;
      at_ += 2;
      *match = kind;
      return true;
    }
    return false;
  }

  bool ReadValue(String* value) {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') {
      // Without quotes the value must be a name: [x=a1] is read and [x=10] refused, while [x="10"]
      // is read.
      const std::string_view name = Name();
      *value = name;
      return !name.empty();
    }
    // This may stop at an escaped quote, but then the backslash before it lies inside the range
    // and the value is refused below.
    const std::size_t close = text_.find(quote, at_ + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = text_.substr(at_ + 1, close - at_ - 1);
    if (inside.find('\\') != std::string_view::npos) return false;  // escapes are not read
    *value = inside;
    at_ = close + 1;
    return true;
  }

  static std::uint32_t Specificity(const Selector& s) {
    std::uint32_t ids = 0, classes = 0, types = 0;
    for (const Compound& c : s.compounds) {
      ids += static_cast<std::uint32_t>(c.ids.size());
      classes += static_cast<std::uint32_t>(c.classes.size() + c.attributes.size()) +
                 (c.firstChild ? 1u : 0u);
      types += c.type.empty() ? 0u : 1u;
    }
    // "#a .b[c]:first-child rect" counts 1, 3 and 1 and gives 0x010301. Without the cap, 256
    // classes would carry into the byte of the ids.
    const auto cap = [](std::uint32_t n) { return std::min<std::uint32_t>(n, 255); };
    return cap(ids) << 16 | cap(classes) << 8 | cap(types);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Matching

// The value of `element`'s attribute `name`; false when it has none.
bool AttributeValue(const Element* element, std::string_view name, String* value) {
  const Attribute* attribute = element->FindAttribute(name);
  if (!attribute || attribute->IsNull()) return false;
  const char* run = attribute->SingleRunValue();
  *value = run ? String(run) : attribute->TextContent();
  return true;
}

// True when `word` is one of the whitespace-separated words of `list`.
bool HasWord(std::string_view list, std::string_view word) {
  // Trailing whitespace leaves an empty piece at the end of the list, which an empty word would
  // equal.
  if (word.empty()) return false;
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && IsSpace(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !IsSpace(list[end])) ++end;
    if (list.substr(at, end - at) == word) return true;
    at = end;
  }
  return false;
}

bool AttributeHolds(const AttributeTest& test, std::string_view value) {
  const std::string_view v = test.value;
  switch (test.match) {
    case AttributeMatch::kPresent:
      return true;
    case AttributeMatch::kEquals:
      return value == v;
    case AttributeMatch::kWord:
      return HasWord(value, v);
    case AttributeMatch::kLanguage:
      // "en" holds for "en" and "en-US" but not for "eng". The size test comes first, so the index
      // stays inside the value.
      return value == v ||
             (value.size() > v.size() && value.starts_with(v) && value[v.size()] == '-');
    case AttributeMatch::kPrefix:
      // Every text starts with the empty string; as CSS has it, an empty value matches nothing
      // here and in the two cases below.
      return !v.empty() && value.starts_with(v);
    case AttributeMatch::kSuffix:
      return !v.empty() && value.ends_with(v);
    case AttributeMatch::kSubstring:
      return !v.empty() && value.find(v) != std::string_view::npos;
  }
  return false;
}

// The name type selectors see: the element's name without a namespace prefix.
std::string_view LocalName(const Element* element) {
  std::string_view name = element->GetName();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsFirstChild(const Element* element, const WalkedPath& path) {
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (it->element == element) return it->firstChild;
  // An element the walk did not reach: its siblings are all still in the tree.
  const AdvXMLParser::NodeContainer* parent = element->GetParent();
  if (!parent) return true;
  // Text and other nodes before the first element child do not count.
  for (const AdvXMLParser::Node* child : parent->GetChildren())
    if (child->IsKind(NodeKind::Element)) return child == element;
  return true;
}

// The elements a selector is matched against: the element and its ancestors, innermost first.
class Chain {
 public:
  Chain(const Element* element, std::string_view typeName, const WalkedPath& path)
      : typeName_(typeName), path_(path) {
    // Level 0 is the element itself, level 1 its parent, and so on up to the root.
    for (const Element* e = element; e; e = ParentElement(e)) elements_.push_back(e);
  }

  std::size_t size() const { return elements_.size(); }

  bool CompoundMatches(const Compound& c, std::size_t level) const {
    const Element* e = elements_[level];
    // The given type name stands in for the element only; ancestors are compared by their own
    // names.
    const std::string_view name = level == 0 && !typeName_.empty() ? typeName_ : LocalName(e);
    if (!c.type.empty() && c.type != name) return false;
    String value;
    for (const String& id : c.ids)
      if (!AttributeValue(e, "id", &value) || value != id) return false;
    if (!c.classes.empty()) {
      if (!AttributeValue(e, "class", &value)) return false;
      for (const String& className : c.classes)
        if (!HasWord(value, className)) return false;
    }
    for (const AttributeTest& test : c.attributes)
      if (!AttributeValue(e, test.name, &value) || !AttributeHolds(test, value)) return false;
    return !c.firstChild || IsFirstChild(e, path_);
  }

  // Compound `index` and those before it match, compound `index` at `level`.
  bool MatchesFrom(const Selector& s, std::size_t index, std::size_t level) const {
    const Compound& c = s.compounds[index];
    if (!CompoundMatches(c, level)) return false;
    if (index == 0) return true;
    if (c.combinator == '>') return level + 1 < size() && MatchesFrom(s, index - 1, level + 1);
    // The nearest ancestor that matches may be the wrong one, so the search goes on upward. For "a
    // > b c" with the ancestors b, x, b, a from the inside out, the first b fails because its
    // parent is x, and the second b succeeds.
    for (std::size_t up = level + 1; up < size(); ++up)
      if (MatchesFrom(s, index - 1, up)) return true;
    return false;
  }

 private:
  static const Element* ParentElement(const Element* e) {
    const AdvXMLParser::NodeContainer* parent = e->GetParent();
    // A parent that is no element ends the chain, and the cast below relies on this test.
    if (!parent || parent->IsNull() || !parent->IsKind(NodeKind::Element)) return nullptr;
    return static_cast<const Element*>(parent);
  }

  std::string_view typeName_;
  const WalkedPath& path_;
  List<const Element*> elements_;
};

}  // namespace

const char* ParseSelector(std::string_view text, Selector* out) {
  *out = Selector{};
  return SelectorReader(text).Read(out);
}

bool Matches(const Selector& selector, const Element* element, std::string_view typeName,
             const WalkedPath& path) {
  // Without a compound, size() - 1 below would wrap around.
  if (!element || selector.compounds.empty()) return false;
  const Chain chain(element, typeName, path);
  return chain.MatchesFrom(selector, selector.compounds.size() - 1, 0);
}

}  // namespace css
