#pragma once
// Reading an SVG document: the file into memory, the XML reader over it, then a depth-first walk
// of the element tree that gives every recognised element an entry of the element table and has
// its reader fill the entry's record.
#include <cstdint>

#include "ImagingKernel.h"

struct ParseContext;
namespace AdvXMLParser {
class Element;
}

// Reads the document of `file` (positioned where the document starts) into `ctx`, a context as
// CreateParseContext left it. SUCCESS, ERROR_FILE_READ, ERROR_NO_MEMORY, ERROR_FILE_FORMAT,
// ERROR_NO_ROOT, ERROR_ROOT_NOT_SVG or the first error of an element reader.
[[nodiscard]] std::int32_t ParseSvgDocument(ParseContext* ctx, ImagingKernel::FileHandle file);
// The same for a document already in memory (`size` bytes; a 0 byte ends it).
[[nodiscard]] std::int32_t ParseSvgBuffer(ParseContext* ctx, const char* buffer, std::size_t size);
// Reads the drawing in `buffer` into `ctx` after the entries it holds: the children of its root
// svg become children of entry `parentIndex` and, as in defs, are not drawn where they stand.
// Its elements count against what the load's element budget leaves.
[[nodiscard]] std::int32_t ParseSvgBufferBelow(ParseContext* ctx, const char* buffer,
                                               std::size_t size, std::int32_t parentIndex);
// Creates the entry of `element` and of its recognised descendants. SUCCESS also when the element
// is skipped with its subtree.
[[nodiscard]] std::int32_t WalkElement(ParseContext* ctx, const AdvXMLParser::Element* element,
                                       std::uint32_t renderIn, std::int32_t parentIndex);
// Calls the reader registered for the element's name; ERROR_UNSUPPORTED_ELEMENT when none
// applies. A dispatched element keeps its entry whatever the reader's result.
[[nodiscard]] std::int32_t DispatchElement(ParseContext* ctx, const AdvXMLParser::Element* element);
