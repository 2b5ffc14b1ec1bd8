/* The image services as a library a host registers in one call (libsvgfilter-images): decoding
 * PNG, JPEG, GIF and WebP from memory or from files, encoding PNG and JPEG, and reading the files
 * an image element names, under the folder rules of docs/image-services.md. */
#ifndef SVGFILTER_IMAGES_H
#define SVGFILTER_IMAGES_H

#include "svgfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef SVGFILTER_API
#define SVGFILTER_API __attribute__((visibility("default")))
#endif

/** File format code of PNG, the one the module asks the save services for. */
#define SVGFILTER_IMAGE_FORMAT_PNG 75
/** File format code of JPEG (quality 90, alpha dropped), for a host's own rasters. */
#define SVGFILTER_IMAGE_FORMAT_JPEG 10

/** Fills the image service fields of the records given (any may be null): both image loaders
 * and options.readImageFile of the info record, the memory loader and options.readImageFile of
 * the load record, both image savers of the save record. */
SVGFILTER_API void svgfilter_images_register(FltInfoRecord* info, FltLoadRecord* load,
                                             FltSaveRecord* save);

/** The folder (UTF-8) that file references of the drawing being read resolve against, usually
 * the drawing's own folder; null or empty: no image file is opened. IMG_SUCCESS, or
 * IMG_ERROR_INV_PARAMETER for a name that is not UTF-8. */
SVGFILTER_API int32_t svgfilter_images_set_folder(const char* folder);

/** A folder tree (UTF-8) image files may also come from; null or empty removes it. */
SVGFILTER_API int32_t svgfilter_images_set_root(const char* root);

/** Decodes PNG, JPEG, GIF or WebP bytes into `bitmap`, which is initialised here (24 or 32 bits
 * per pixel); release it with ImgFreeBitmap. */
SVGFILTER_API int32_t svgfilter_images_decode(const void* bytes, int32_t byteCount,
                                              ImgBitmapRecord* bitmap);

/** Encodes `bitmap` as SVGFILTER_IMAGE_FORMAT_PNG or SVGFILTER_IMAGE_FORMAT_JPEG into a new
 * memory handle (free it with ImgFreeMemoryHandle) of `*byteCount` bytes. */
SVGFILTER_API int32_t svgfilter_images_encode(ImgBitmapRecord* bitmap, int32_t format,
                                              ImgMemoryHandle* bytes, int32_t* byteCount);

#ifdef __cplusplus
}
#endif

#endif
