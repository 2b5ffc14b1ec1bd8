#include "entry/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr const char16_t* kModuleName = u"Common/svg/Gzip";
constexpr int kGzipWindow = 15 + 16;  // zlib's window bits for a gzip wrapper
constexpr std::size_t kScratchBytes = 64 * 1024;

// zlib's memory comes from the tracked allocator too.
voidpf AllocForZlib(voidpf, uInt items, uInt size) {
  return ImagingKernel::AllocTracked(items, size, __LINE__, kModuleName);
}
void FreeForZlib(voidpf, voidpf block) { ImagingKernel::FreeTracked(block, __LINE__, kModuleName); }

// One inflate stream, ended when it goes out of scope.
class Inflater {
 public:
  Inflater() {
    stream_.zalloc = AllocForZlib;
    stream_.zfree = FreeForZlib;
    started_ = inflateInit2(&stream_, kGzipWindow) == Z_OK;
  }
  // Only memory can keep zlib from starting.
  ~Inflater() {
    if (started_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool started() const { return started_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool started_ = false;
};

// Reads the rest of `file` into a new tracked block.
std::int32_t ReadRest(ImagingKernel::FileHandle file, svg::TrackedBlock<unsigned char>* out,
                      std::size_t* size) {
  const std::int32_t start = ImagingKernel::SeekFile(file, 0, 1);
  const std::int32_t end = ImagingKernel::SeekFile(file, 0, 2);
  if (start < 0 || end <= start || ImagingKernel::SeekFile(file, start, 0) != start)
    return ERROR_FILE_READ;
  const auto length = static_cast<std::size_t>(end - start);
  // Deflate expands what it cannot compress by a few bytes in 64 KiB: a larger file is too large.
  if (length > kMaxDocumentBytes) return kExpandedTooLarge;
  out->reset(static_cast<unsigned char*>(SVG_ALLOC(length, 1)));
  if (!*out) return ERROR_NO_MEMORY;
  const std::int32_t read = ImagingKernel::ReadFile(file, out->get(), end - start);
  if (read <= 0) return ERROR_FILE_READ;
  *size = static_cast<std::size_t>(read);
  return SUCCESS;
}

}  // namespace

bool HasGzipSignature(const unsigned char* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::int32_t InflateHead(const unsigned char* compressed, std::size_t size, unsigned char* out,
                         std::size_t capacity, std::size_t* produced) {
  *produced = 0;
  Inflater inflater;
  if (!inflater.started()) return ERROR_NO_MEMORY;
  z_stream& z = inflater.stream();
  z.next_in = const_cast<Bytef*>(compressed);
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
  z.next_out = out;
  z.avail_out = static_cast<uInt>(capacity);
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  *produced = capacity - z.avail_out;
  if (rc == Z_MEM_ERROR) return ERROR_NO_MEMORY;
  const bool started = rc == Z_OK || rc == Z_STREAM_END || (rc == Z_BUF_ERROR && *produced > 0);
  return started ? SUCCESS : ERROR_FILE_FORMAT;
}

namespace {

// One pass of inflate over `compressed`: into `out` (`limit` bytes) or, with `out` null, through
// a scratch buffer that only counts. `*produced` is the text's size; SUCCESS, kExpandedTooLarge
// once the text passes `limit` (fills `out`), ERROR_FILE_FORMAT or ERROR_NO_MEMORY.
std::int32_t InflateAll(const unsigned char* compressed, std::size_t size, unsigned char* out,
                        std::size_t limit, std::size_t* produced) {
  unsigned char scratch[kScratchBytes];
  Inflater inflater;
  if (!inflater.started()) return ERROR_NO_MEMORY;
  z_stream& z = inflater.stream();
  z.next_in = const_cast<Bytef*>(compressed);
  z.avail_in = static_cast<uInt>(size);
  *produced = 0;
  for (;;) {
    const std::size_t room = out ? limit - *produced : sizeof scratch;
    z.next_out = out ? out + *produced : scratch;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
    const std::size_t before = z.avail_out;
    const int result = inflate(&z, Z_NO_FLUSH);
    *produced += before - z.avail_out;
    if (*produced > limit) return kExpandedTooLarge;
    if (result == Z_STREAM_END) return SUCCESS;
    if (result == Z_MEM_ERROR) return ERROR_NO_MEMORY;
    if (result != Z_OK && result != Z_BUF_ERROR) return ERROR_FILE_FORMAT;
    if (z.avail_out != 0) return ERROR_FILE_FORMAT;  // the data ends before the stream does
    if (out && *produced == limit) return kExpandedTooLarge;
  }
}

}  // namespace

std::int32_t ExpandGzipFile(ImagingKernel::FileHandle file, svg::TrackedBlock<char>* out,
                            std::size_t* size) {
  svg::TrackedBlock<unsigned char> compressed(kModuleName);
  std::size_t compressedSize = 0;
  std::int32_t rc = ReadRest(file, &compressed, &compressedSize);
  if (rc != SUCCESS) return rc;
  // Measured first, so that the text is held only when it fits, and in one block of its size.
  std::size_t expanded = 0;
  rc = InflateAll(compressed.get(), compressedSize, nullptr, kMaxDocumentBytes, &expanded);
  if (rc != SUCCESS) return rc;
  svg::TrackedBlock<char> text(static_cast<char*>(SVG_ALLOC(expanded + 1, 1)), kModuleName);
  if (!text) return ERROR_NO_MEMORY;
  std::size_t produced = 0;
  // One byte more than measured: a stream that now yields more is damaged, not too large.
  rc = InflateAll(compressed.get(), compressedSize, reinterpret_cast<unsigned char*>(text.get()),
                  expanded + 1, &produced);
  if (rc != SUCCESS) return rc == kExpandedTooLarge ? ERROR_FILE_FORMAT : rc;
  text[produced] = '\0';
  *size = produced;
  out->reset(text.release());
  return SUCCESS;
}
