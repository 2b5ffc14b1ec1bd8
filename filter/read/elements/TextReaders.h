#pragma once
// Readers of the text elements (text, tspan, tref, textPath, altGlyph, altGlyphDef, altGlyphItem,
// glyphRef) and the grammars of their position and rotation lists.
#include <cstdint>

struct ParseContext;
struct PositionList;
struct RotateList;
namespace AdvXMLParser {
class Element;
}

[[nodiscard]] std::int32_t ReadTextElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadTspanElement(ParseContext* ctx,
                                            const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadTrefElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadTextPathElement(ParseContext* ctx,
                                               const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadAltGlyphElement(ParseContext* ctx,
                                               const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadAltGlyphDefElement(ParseContext* ctx,
                                                  const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadAltGlyphItemElement(ParseContext* ctx,
                                                   const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadGlyphRefElement(ParseContext* ctx,
                                               const AdvXMLParser::Element* element);

// Lengths separated by commas and whitespace. The list's old entries are freed first; a refused
// length ends the list with its result, keeping the entries before it.
[[nodiscard]] std::int32_t ParsePositionList(const char* value, PositionList* list,
                                             std::int32_t elementType);
// Plain numbers (degrees) separated by commas and whitespace; ERROR_BAD_VALUE for another token.
[[nodiscard]] std::int32_t ParseRotateList(const char* value, RotateList* list,
                                           std::int32_t elementType);
