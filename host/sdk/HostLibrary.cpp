// libsvgfilter-host: helpers for hosts in C on top of the records and the vector kernel's one
// drawing entry, DrawToCairo. The C records have the C++ records' layout (tests/layout).
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ResultCodes.h"
#include "VectorCairo.h"
#include "VectorKernel.h"
#include "WinApi.h"
#include "svg/HostRecords.h"
#include "svgfilter-host.h"

namespace {

// The context lives inside the options, so a plain copy would wipe out what
// svgfilter_set_row_callback stored. Keeping the target's own value lets a host make the two calls
// in either order; the context in `options` is ignored.
void CopyOptionsKeepingContext(FltFilterOptions* target, const FltFilterOptions* options) {
  void* context = target->rowCallbackContext;
  *target = *options;
  target->rowCallbackContext = context;
}

VectorKernel::Document* DocumentOf(FltInfoData* data) {
  // The cast relies on the C and C++ records having the same layout; a field changed in one must
  // change in the other.
  return data ? reinterpret_cast<InfoData*>(data)->document : nullptr;
}

// The view fltLoad sets before it draws a raster of that size: the drawing fitted into it.
std::int32_t PlaceDocument(VectorKernel::Document* document, double width, double height) {
  std::int32_t rc = VectorKernel::ResetView(document, 0);
  if (rc != SUCCESS) return rc;
  // The viewport takes whole pixels, so 640.9 becomes 640. Callers refuse sizes below 1, which
  // keeps it from becoming empty.
  SetRect(&document->viewport, 0, 0, static_cast<int>(width), static_cast<int>(height));
  const VectorKernel::Point origin{0, 0, 0, 0};
  rc = VectorKernel::SetPan(document, &origin);
  document->renderOption = VectorKernel::kRenderOptionBest;
  return rc;
}

bool WriteAll(int fd, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Cairo keeps premultiplied native-endian ARGB words; the caller's buffer holds straight RGBA.
void StraightRgbaToCairo(std::uint8_t* row, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    const std::uint32_t a = p[3];
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. The result
    // is at most `a`, so no channel spills into its neighbour in the word.
    const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    const std::uint32_t word =
        a << 24 | premultiply(p[0]) << 16 | premultiply(p[1]) << 8 | premultiply(p[2]);
    std::memcpy(p, &word, 4);
  }
}

void CairoToStraightRgba(std::uint8_t* row, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    const std::uint32_t a = word >> 24;
    const auto unpremultiply = [a](std::uint32_t c) {
      // Alpha 0 has no colour to recover and would divide by zero. Rounding in both directions can
      // shift a value slightly: 200 at alpha 128 is stored as 100 and comes back as 199.
      return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
    };
    p[0] = unpremultiply((word >> 16) & 0xFF);
    p[1] = unpremultiply((word >> 8) & 0xFF);
    p[2] = unpremultiply(word & 0xFF);
    p[3] = static_cast<std::uint8_t>(a);
  }
}

}  // namespace

extern "C" {

void svgfilter_set_options(FltInfoRecord* info, FltLoadRecord* load, FltSaveRecord* save,
                           const FltFilterOptions* options) {
  if (!options) return;
  if (info) CopyOptionsKeepingContext(&info->options, options);
  if (load) CopyOptionsKeepingContext(&load->options, options);
  if (save) CopyOptionsKeepingContext(&save->options, options);
}

int32_t svgfilter_set_row_callback(FltLoadRecord* load, FltRowCallbackWithContext callback,
                                   void* context) {
  // A null context is refused because the context decides the type through which the slot is
  // called. On refusal the record is left as it was.
  if (!load || !callback || !context) return IMG_ERROR_INV_PARAMETER;
  // The module calls the slot back through the type the context selects.
  load->rowCallback = reinterpret_cast<FltRowCallback>(reinterpret_cast<void (*)()>(callback));
  load->options.rowCallbackContext = context;
  return IMG_SUCCESS;
}

int32_t svgfilter_drawing_from_memory(const void* bytes, size_t size,
                                      SvgfilterMemoryDrawing* drawing) {
  if (!drawing) return IMG_ERROR_INV_PARAMETER;
  // Cleared before the other checks, so that svgfilter_drawing_remove does nothing after a
  // failure. A drawing that still holds a file must be removed first, or its path is lost here.
  std::memset(drawing, 0, sizeof *drawing);
  if (!bytes || size == 0) return IMG_ERROR_INV_PARAMETER;
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/svgfilter-XXXXXX.svg";
  // A long TMPDIR could leave no room for the name and its closing zero, so /tmp is used instead.
  // The 4 passed to mkstemps is the length of ".svg".
  if (name.size() >= SVGFILTER_DRAWING_NAME_CAPACITY) name = "/tmp/svgfilter-XXXXXX.svg";
  const int fd = ::mkstemps(name.data(), 4);  // created 0600, so no other user reads it
  if (fd < 0) return IMG_ERROR_FILE_WRITE;
  const bool written = WriteAll(fd, static_cast<const unsigned char*>(bytes), size);
  // close stands first in the condition, so the descriptor is closed even when the write failed.
  if (::close(fd) != 0 || !written ||
      ImgUtf8ToUtf16(name.c_str(), drawing->fileName, SVGFILTER_DRAWING_NAME_CAPACITY) >=
          SVGFILTER_DRAWING_NAME_CAPACITY) {
    ::unlink(name.c_str());
    std::memset(drawing, 0, sizeof *drawing);
    return IMG_ERROR_FILE_WRITE;
  }
  std::memcpy(drawing->path, name.c_str(), name.size() + 1);
  return IMG_SUCCESS;
}

void svgfilter_drawing_remove(SvgfilterMemoryDrawing* drawing) {
  if (!drawing || !drawing->path[0]) return;
  ::unlink(drawing->path);
  // The emptied path makes a second call on the same drawing do nothing.
  std::memset(drawing, 0, sizeof *drawing);
}

int32_t svgfilter_draw_cairo(FltInfoData* data, cairo_t* cr, double width, double height) {
  VectorKernel::Document* document = DocumentOf(data);
  // Written as a negated comparison so that NaN is refused along with sizes below 1.
  if (!document || !cr || !(width >= 1) || !(height >= 1)) return IMG_ERROR_INV_PARAMETER;
  // This changes the document's own view, which stays set after the call. The drawing is fitted to
  // width x height in the units of the matrix `cr` already has.
  const std::int32_t rc = PlaceDocument(document, width, height);
  if (rc != SUCCESS) return rc;
  const VectorKernel::DrawTarget target{width, height, 0, nullptr};
  return VectorKernel::DrawToCairo(cr, document, &target);
}

int32_t svgfilter_draw_rgba(FltInfoData* data, uint8_t* pixels, int32_t width, int32_t height,
                            int32_t stride, const double transform[6]) {
  // Dividing the stride avoids the overflow that width * 4 could have. For a width of 100, a
  // stride of 400 passes and 396 gives 99 and is refused, as is a negative stride.
  if (!DocumentOf(data) || !pixels || width < 1 || height < 1 || stride % 4 != 0 ||
      stride / 4 < width)
    return IMG_ERROR_INV_PARAMETER;
  cairo_matrix_t matrix;
  if (transform) {
    // In Cairo's order, {2, 0, 0, 2, 10, 0} doubles the drawing and moves it 10 pixels right: (5,
    // 5) lands on (20, 10).
    cairo_matrix_init(&matrix, transform[0], transform[1], transform[2], transform[3], transform[4],
                      transform[5]);
    cairo_matrix_t inverse = matrix;
    // Inverting a copy tests for a matrix that cannot be inverted, such as a zero scale, and
    // leaves `matrix` itself intact. It comes before the pixels are converted, so a refused call
    // does not touch the buffer.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return IMG_ERROR_INV_PARAMETER;
  }
  // The surface draws straight into the caller's buffer, so the rows are converted in place. From
  // here on each path must reach the conversion back; an early return would leave the caller with
  // Cairo's words.
  for (int32_t y = 0; y < height; ++y) StraightRgbaToCairo(pixels + y * stride, width);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  // Cairo returns an object in an error state instead of null, so the status is what tells whether
  // creation worked.
  cairo_t* cr = cairo_create(surface);
  if (transform) cairo_transform(cr, &matrix);
  std::int32_t rc = cairo_status(cr) == CAIRO_STATUS_SUCCESS
                        ? svgfilter_draw_cairo(data, cr, width, height)
                        : IMG_ERROR_NO_MEMORY;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // A surface error is reported only when drawing gave none, so the first cause is kept.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS && rc == IMG_SUCCESS)
    rc = IMG_ERROR_NO_MEMORY;
  cairo_surface_destroy(surface);
  for (int32_t y = 0; y < height; ++y) CairoToStraightRgba(pixels + y * stride, width);
  return rc;
}

}  // extern "C"
