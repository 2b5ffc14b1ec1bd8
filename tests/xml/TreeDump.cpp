/*
 * Turns parsed trees into short strings and parse failures into plain numbers, so tests can
 * compare either with one equality check. Dump and DumpDocument both rely on DumpInto, which walks
 * a tree recursively and appends to a single output string. ErrorCode runs the same Parse as the
 * tree tests and keeps only the outcome.
 */
#include "TreeDump.h"

namespace xmltest {
using namespace AdvXMLParser;

std::string Str(const String& s) { return std::string(s.data(), s.size()); }

namespace {
// Quotes inside the text are not escaped, so expected strings must hold them raw.
void Quoted(std::string& out, const char* prefix, const String& text) {
  out.append(prefix).append("\"").append(text.data(), text.size()).append("\"");
}

// Kinds without a child list must return before the end, where the node is cast to NodeContainer.
void DumpInto(std::string& out, const Node& node) {
  if (node.IsKind(NodeKind::Text)) return Quoted(out, "", static_cast<const Text&>(node).GetText());
  if (node.IsKind(NodeKind::CData))
    return Quoted(out, "CD", static_cast<const CData&>(node).GetText());
  if (node.IsKind(NodeKind::Comment))
    return Quoted(out, "C", static_cast<const Comment&>(node).GetText());
  if (node.IsKind(NodeKind::Pi)) {
    out.append("P:").append(Str(node.GetName()));
    return Quoted(out, "", static_cast<const Pi&>(node).GetData());
  }
  if (node.IsKind(NodeKind::Reference)) {
    out.append("&").append(Str(node.GetName())).append(";");
    return;
  }
  out.append(Str(node.GetName()));
  if (node.IsKind(NodeKind::Element)) {
    const auto& element = static_cast<const Element&>(node);
    if (!element.GetAttributes().empty()) {
      out.append("{");
      for (const Attribute* a : element.GetAttributes()) {
        out.append(Str(a->GetName())).append("=");
        for (const Node* c : a->GetChildren()) DumpInto(out, *c);
        out.append(";");
      }
      out.append("}");
    }
  }
  // Written even without children, which keeps "a()" apart from "a(\"\")".
  out.append("(");
  const char* separator = "";
  for (const Node* child : static_cast<const NodeContainer&>(node).GetChildren()) {
    out.append(separator);
    DumpInto(out, *child);
    separator = ",";
  }
  out.append(")");
}
}  // namespace

std::string Dump(const Node& node) {
  std::string out;
  DumpInto(out, node);
  return out;
}

std::string DumpDocument(const Document& document) {
  std::string out;
  const char* separator = "";
  for (const Node* child : document.GetChildren()) {
    out.append(separator);
    DumpInto(out, *child);
    separator = ",";
  }
  return out;
}

// The parser is gone when the caller gets the document, which the caller then owns.
std::unique_ptr<Document> Parse(std::string_view text) {
  Parser parser;
  return parser.Parse(text.data(), text.size());
}

int ErrorCode(std::string_view text) {
  try {
    Parse(text);
    return 0;
  } catch (const ParsingException& e) {
    return e.GetCode();
  }
}

// Depth first, testing the start node before its children. Kinds other than element and document
// end the descent before the cast.
const Element* FindElement(const Node& from, std::string_view name) {
  if (from.IsKind(NodeKind::Element) && from.GetName() == name)
    return static_cast<const Element*>(&from);
  if (!from.IsKind(NodeKind::Element) && !from.IsKind(NodeKind::Document)) return nullptr;
  for (const Node* child : static_cast<const NodeContainer&>(from).GetChildren())
    if (const Element* found = FindElement(*child, name)) return found;
  return nullptr;
}

}  // namespace xmltest
