#pragma once
// Readers of the structure elements: svg, g, defs, desc, title, symbol, use, image, switch,
// style, clipPath and a. Each fills the record of entry ctx->elementCount.
#include <cstdint>

struct ParseContext;
namespace AdvXMLParser {
class Element;
}

[[nodiscard]] std::int32_t ReadSvgElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadGElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadDefsElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadDescElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadTitleElement(ParseContext* ctx,
                                            const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadSymbolElement(ParseContext* ctx,
                                             const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadUseElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadImageElement(ParseContext* ctx,
                                            const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadSwitchElement(ParseContext* ctx,
                                             const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadStyleElement(ParseContext* ctx,
                                            const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadClipPathElement(ParseContext* ctx,
                                               const AdvXMLParser::Element* element);
// The mask element, which only lenient reading reads (DispatchElement leaves it unknown
// otherwise).
[[nodiscard]] std::int32_t ReadMaskElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadAElement(ParseContext* ctx, const AdvXMLParser::Element* element);

// The image reference rule: a base64 data reference is decoded into `image->data`; any other
// value keeps its text before the first "," or ";".
[[nodiscard]] std::int32_t SetImageReference(const char* value, struct ImageReference* image);
