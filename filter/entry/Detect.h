#pragma once
// Format detection: decides from the first bytes of a file whether it is an SVG document this
// filter reads, before anything is parsed.
#include <cstdint>

#include "ImagingKernel.h"

// `file` is positioned at the start of the document. Returns SUCCESS, leaving the file where the
// XML reader must start (the start, or 3 bytes on when the declaration follows a UTF-8
// byte-order mark); ERROR_FILE_FORMAT with the position restored; or ERROR_FILE_READ when the
// file is too short to examine (the position is then unspecified).
[[nodiscard]] std::int32_t DetectSvgFormat(ImagingKernel::FileHandle file);

// What lenient detection found.
enum class SvgContainer {
  kPlain,  // SVG text (8-bit or UTF-16)
  kGzip,   // SVG text compressed with gzip (an .svgz file)
};

// Lenient detection: a file of any size whose head, after a byte-order mark, an XML declaration,
// comments, processing instructions and a document type declaration, shows an svg start tag
// (any namespace prefix), in 8-bit text or UTF-16 with a byte-order mark, plain or gzip
// compressed. The annotation marker still refuses a file. SUCCESS with `*container` set and the
// file back at its position; ERROR_FILE_FORMAT (position restored) or ERROR_FILE_READ.
[[nodiscard]] std::int32_t DetectSvgFormatLeniently(ImagingKernel::FileHandle file,
                                                    SvgContainer* container);

// Why DetectSvgFormat refused `file` (for a message), leaving the position unspecified.
const char* WhyNotDetected(ImagingKernel::FileHandle file);
// Why DetectSvgFormatLeniently refused `file`.
const char* WhyNotDetectedLeniently(ImagingKernel::FileHandle file);
