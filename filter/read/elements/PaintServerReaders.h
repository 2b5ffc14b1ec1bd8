/*
 * Declares one entry point per element, all with the same signature: the parse context and the
 * parsed XML element go in, and a status code comes out that [[nodiscard]] keeps callers from
 * dropping.
 */
#pragma once
// Readers of the paint servers and markers: linearGradient, radialGradient, stop, pattern,
// marker, solidColor and color-profile.
#include <cstdint>

// Only pointers to these two types cross the interface, so forward declarations are enough and
// callers need not include the context or XML headers to compile against it.
struct ParseContext;
namespace AdvXMLParser {
class Element;
}

[[nodiscard]] std::int32_t ReadLinearGradientElement(ParseContext* ctx,
                                                     const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadRadialGradientElement(ParseContext* ctx,
                                                     const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadStopElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadPatternElement(ParseContext* ctx,
                                              const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadMarkerElement(ParseContext* ctx,
                                             const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadSolidColorElement(ParseContext* ctx,
                                                 const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadColorProfileElement(ParseContext* ctx,
                                                   const AdvXMLParser::Element* element);
