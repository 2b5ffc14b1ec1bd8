/* Helpers for hosts in C (libsvgfilter-host): the options block given once for every record, a
 * row callback with a pointer context, drawings given as bytes, and drawing a document fltInfo
 * kept onto a Cairo context or into an RGBA buffer. */
#ifndef SVGFILTER_HOST_H
#define SVGFILTER_HOST_H

#include <stddef.h>

#include "svgfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef SVGFILTER_API
#define SVGFILTER_API __attribute__((visibility("default")))
#endif

/** Declared by cairo.h; only svgfilter_draw_cairo takes one. */
typedef struct _cairo cairo_t;

/** Copies `options` into the options block of each record given (any may be null), except the
 * rowCallbackContext, which each record keeps (svgfilter_set_row_callback sets it). */
SVGFILTER_API void svgfilter_set_options(FltInfoRecord* info, FltLoadRecord* load,
                                         FltSaveRecord* save, const FltFilterOptions* options);

/** Makes fltLoad call `callback` with `context` first instead of the 32-bit rowContext: stores
 * both in the load record (rowCallback, options.rowCallbackContext at offset 60, 64 on 64-bit
 * targets). IMG_ERROR_INV_PARAMETER for a null record, callback or context. */
SVGFILTER_API int32_t svgfilter_set_row_callback(FltLoadRecord* load,
                                                 FltRowCallbackWithContext callback, void* context);

/** Room for the name of a drawing given as bytes, in UTF-8 or UTF-16 units. */
#define SVGFILTER_DRAWING_NAME_CAPACITY 512

/** A drawing given as bytes, held in a private temporary file for the module's entry points,
 * which read files: open fileName with ImgOpenFile for fltInfo, and name it in fltLoad. */
typedef struct SvgfilterMemoryDrawing {
  uint16_t fileName[SVGFILTER_DRAWING_NAME_CAPACITY]; /**< UTF-16, NUL-terminated */
  char path[SVGFILTER_DRAWING_NAME_CAPACITY];         /**< the same name in UTF-8 */
} SvgfilterMemoryDrawing;

/** Writes `size` bytes to a new file readable only by the user, in $TMPDIR (else /tmp), and
 * names it in `drawing`. IMG_ERROR_INV_PARAMETER for null arguments or no bytes,
 * IMG_ERROR_FILE_WRITE when the file cannot be written. Image files the drawing names resolve
 * against the host's folder (svgfilter_images_set_folder), never the temporary folder. */
SVGFILTER_API int32_t svgfilter_drawing_from_memory(const void* bytes, size_t size,
                                                    SvgfilterMemoryDrawing* drawing);

/** Removes the temporary file; safe to call twice. */
SVGFILTER_API void svgfilter_drawing_remove(SvgfilterMemoryDrawing* drawing);

/** Draws the document fltInfo kept (the holder's infoData) onto `cr`, fitted into a target of
 * width x height units of the context's user space from its origin, as fltLoad fits it into a
 * raster of that size; the context's matrix and clip apply on top, and it is left as found.
 * IMG_ERROR_INV_PARAMETER for a null argument, a size that is not positive or a context in an
 * error status; IMG_ERROR_NO_MEMORY when the context fails while drawing; else IMG_SUCCESS. */
SVGFILTER_API int32_t svgfilter_draw_cairo(FltInfoData* data, cairo_t* cr, double width,
                                           double height);

/** Draws the kept document over `pixels`: width x height pixels of four bytes (R, G, B and
 * straight alpha), `stride` bytes a row (a multiple of 4, at least width x 4). The drawing is
 * fitted into the buffer, then `transform` (xx, yx, xy, yy, x0, y0 as in cairo_matrix_t: x' =
 * xx x + xy y + x0, y' = yx x + yy y + y0) moves it; null: none. What the drawing leaves
 * uncovered keeps its pixels. Results as for svgfilter_draw_cairo, and IMG_ERROR_NO_MEMORY. */
SVGFILTER_API int32_t svgfilter_draw_rgba(FltInfoData* data, uint8_t* pixels, int32_t width,
                                          int32_t height, int32_t stride,
                                          const double transform[6]);

#ifdef __cplusplus
}
#endif

#endif
