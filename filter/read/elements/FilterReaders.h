#pragma once
// The reader of filter and of the filter primitives and light sources inside one (feBlend to
// feTurbulence, feFuncR/G/B/A, feMergeNode, feDistantLight, fePointLight, feSpotLight), read
// with full drawing only (DispatchElement leaves them unknown otherwise). The attributes are
// kept as written; the builder reads them (builder/FilterEffects.h).
#include <cstdint>

struct ParseContext;
namespace AdvXMLParser {
class Element;
}

[[nodiscard]] std::int32_t ReadFilterPartElement(ParseContext* ctx,
                                                 const AdvXMLParser::Element* element);
