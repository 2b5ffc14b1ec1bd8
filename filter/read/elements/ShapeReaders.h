#pragma once
// Readers of the shape elements (path, rect, circle, ellipse, line, polyline, polygon) and the
// grammar of the points attribute.
#include <cstdint>

struct ParseContext;
struct PointList;
namespace AdvXMLParser {
class Element;
}

[[nodiscard]] std::int32_t ReadPathElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadRectElement(ParseContext* ctx, const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadCircleElement(ParseContext* ctx,
                                             const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadEllipseElement(ParseContext* ctx,
                                              const AdvXMLParser::Element* element);
[[nodiscard]] std::int32_t ReadLineElement(ParseContext* ctx, const AdvXMLParser::Element* element);
// polyline, or polygon when `polygon` is set.
[[nodiscard]] std::int32_t ReadPolyElement(ParseContext* ctx, const AdvXMLParser::Element* element,
                                           bool polygon);

// Coordinates separated by commas or whitespace into (x, y) pairs; "10-20" is the pair 10, -20.
// Frees the list's previous pairs. ERROR_BAD_POINT_LIST for a leading comma or two commas
// without a number between them, ERROR_ODD_POINT_COUNT for an odd count of numbers (the pairs are
// freed), the plain-number test's result for a token that is not a number, ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ParsePointsList(const char* value, PointList* list);
// The same, keeping at most `maxPairs` pairs: ERROR_NO_MEMORY, with that many pairs in the list,
// for a list that holds more.
[[nodiscard]] std::int32_t ParsePointsList(const char* value, PointList* list,
                                           std::int64_t maxPairs);
