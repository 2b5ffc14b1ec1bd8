#include "entry/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr const char16_t* kModuleName = u"Common/svg/Gzip";
constexpr int kGzipWindow = 15 + 16;  // zlib's window bits for a gzip wrapper
constexpr std::size_t kFirstRoom = 64 * 1024;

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

std::int32_t ExpandGzipFile(ImagingKernel::FileHandle file, svg::TrackedBlock<char>* out,
                            std::size_t* size) {
  svg::TrackedBlock<unsigned char> compressed(kModuleName);
  std::size_t compressedSize = 0;
  std::int32_t rc = ReadRest(file, &compressed, &compressedSize);
  if (rc != SUCCESS) return rc;
  Inflater inflater;
  if (!inflater.started()) return ERROR_NO_MEMORY;
  z_stream& z = inflater.stream();
  z.next_in = compressed.get();
  z.avail_in = static_cast<uInt>(compressedSize);
  std::size_t room = std::min(std::max(kFirstRoom, compressedSize * 4), kMaxDocumentBytes);
  svg::TrackedBlock<char> text(static_cast<char*>(SVG_ALLOC(room + 1, 1)), kModuleName);
  if (!text) return ERROR_NO_MEMORY;
  std::size_t produced = 0;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(text.get() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(room - produced, UINT32_MAX));
    const std::size_t before = z.avail_out;
    const int result = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (result == Z_STREAM_END) break;
    if (result == Z_MEM_ERROR) return ERROR_NO_MEMORY;
    if (result != Z_OK && result != Z_BUF_ERROR) return ERROR_FILE_FORMAT;
    if (z.avail_out != 0) return ERROR_FILE_FORMAT;  // the data ends before the stream does
    if (room == kMaxDocumentBytes) return ERROR_FILE_FORMAT;
    const std::size_t grown = std::min(room * 2, kMaxDocumentBytes);
    char* moved = static_cast<char*>(SVG_REALLOC(text.get(), grown + 1));
    if (!moved) return ERROR_NO_MEMORY;
    text.release();
    text.reset(moved);
    room = grown;
  }
  text[produced] = '\0';
  *size = produced;
  out->reset(text.release());
  return SUCCESS;
}
