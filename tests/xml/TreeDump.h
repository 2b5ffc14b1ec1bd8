#pragma once
// Compact text forms of node trees, so a test can state a whole tree in one string.
#include <memory>
#include <string>
#include <string_view>

#include "xml/Elements.h"
#include "xml/Reader.h"

namespace xmltest {

// Element a(...) with attributes in {name=value;...}; Text "x"; CDATA CD"x"; Comment C"x";
// processing instruction P:target"data"; entity reference &name;.
std::string Dump(const AdvXMLParser::Node& node);
// The children of a document joined with ",".
std::string DumpDocument(const AdvXMLParser::Document& document);

// Parses `text` (8-bit).
std::unique_ptr<AdvXMLParser::Document> Parse(std::string_view text);
// Parses and returns the ParsingException code, or 0 when the document is accepted.
int ErrorCode(std::string_view text);

// The first element called `name` in document order, or null.
const AdvXMLParser::Element* FindElement(const AdvXMLParser::Node& from, std::string_view name);

std::string Str(const AdvXMLParser::String& s);

}  // namespace xmltest
