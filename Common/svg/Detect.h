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
