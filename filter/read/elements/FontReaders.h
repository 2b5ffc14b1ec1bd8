/*
 * Offers one entry point for each element, or for a pair of elements that share a record type.
 * They take the parse context and the parsed element, put what they read into a record begun for
 * that element, and return a status code. The functions are marked nodiscard because that code is
 * the only sign to the caller that reading failed.
 */
#pragma once
// Readers of the SVG font elements (font, glyph, missing-glyph, hkern, vkern, font-face and its
// children, definition-src) and of the flowing-text elements div, p, span, region and br.
#include <cstdint>

// Declared by name only, as pointers are all the signatures need, so including this header does
// not pull in the parser.
struct ParseContext;
namespace AdvXMLParser {
class Element;
}

// Without a horiz-adv-x attribute the record's advance ends up as 1.
[[nodiscard]] std::int32_t ReadFontElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadGlyphElement(ParseContext* ctx,
                                            const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadMissingGlyphElement(ParseContext* ctx,
                                                   const AdvXMLParser::Element* element);
// hkern, or vkern when `vertical` is set.
[[nodiscard]] std::int32_t ReadKernElement(ParseContext* ctx, const AdvXMLParser::Element* element,
                                           bool vertical);
// Sets defaults for units-per-em, font-size, panose-1 and unicode-range before it reads the
// attributes.
[[nodiscard]] std::int32_t ReadFontFaceElement(ParseContext* ctx,
                                               const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadFontFaceSrcElement(ParseContext* ctx,
                                                  const AdvXMLParser::Element* element);
// font-face-uri or definition-src, as `elementType` says.
[[nodiscard]] std::int32_t ReadFontFaceUriElement(ParseContext* ctx,
                                                  const AdvXMLParser::Element* element,
                                                  std::int32_t elementType);
[[nodiscard]] std::int32_t ReadFontFaceFormatElement(ParseContext* ctx,
                                                     const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadFontFaceNameElement(ParseContext* ctx,
                                                   const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadDivElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadPElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadSpanElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadRegionElement(ParseContext* ctx,
                                             const AdvXMLParser::Element* element);
// Takes the conditional attributes besides xml:base, but no presentation properties.
[[nodiscard]] std::int32_t ReadBrElement(ParseContext* ctx, const AdvXMLParser::Element* element);
