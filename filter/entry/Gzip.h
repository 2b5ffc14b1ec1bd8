#pragma once
// gzip-compressed SVG files (.svgz), read through zlib.
#include <cstddef>
#include <cstdint>

#include "ImagingKernel.h"
#include "base/Tracked.h"
#include "svg/HostRecords.h"

// The two bytes every gzip stream starts with.
bool HasGzipSignature(const unsigned char* bytes, std::size_t size);

// The first bytes that `compressed` expands to, up to `capacity`; the count in `*produced`.
// SUCCESS, ERROR_FILE_FORMAT when the data is not a gzip stream zlib can start on, or
// ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t InflateHead(const unsigned char* compressed, std::size_t size,
                                       unsigned char* out, std::size_t capacity,
                                       std::size_t* produced);

// The largest document the reading takes, whether read from a plain file or expanded from a
// compressed one.
inline constexpr std::size_t kMaxDocumentBytes = kMaxInputBytes;

// Returned by ExpandGzipFile for a stream of more than kMaxDocumentBytes of text.
inline constexpr std::int32_t kExpandedTooLarge = 0x40000003;

// Reads the compressed file from its current position to its end and expands it into `*out`
// (a tracked block with one zero byte after the text), `*size` bytes of text. The stream is
// measured first through a small buffer, so a stream that expands past kMaxDocumentBytes is
// refused (kExpandedTooLarge) before any of its text is held, as is a compressed file larger
// than that. Otherwise SUCCESS, ERROR_FILE_READ (nothing to read), ERROR_FILE_FORMAT (damaged or
// truncated data) or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ExpandGzipFile(ImagingKernel::FileHandle file,
                                          svg::TrackedBlock<char>* out, std::size_t* size);
