/* A minimal host of the SVG filter module, in C: it loads the module, reads an SVG file into a
 * raster through the module's entry points and prints the raster's size and a checksum of its
 * pixels (32-bit FNV-1a over the rows, top first, R, G, B per pixel).
 *
 *   svghost IN.svg|- [MODULE]
 *
 * "-" reads the drawing from standard input (svgfilter_drawing_from_memory). MODULE defaults to
 * SVGFILTER_MODULE, which the build sets to the installed module's path. The image services of
 * libsvgfilter-images are registered, so embedded and neighbouring images are drawn. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "svgfilter-host.h"
#include "svgfilter-images.h"
#include "svgfilter.h"

#ifndef SVGFILTER_MODULE
#define SVGFILTER_MODULE "libsvg.so"
#endif

enum { kMaxName = 4096, kScreenDpi = 96, kMaxInput = 64 * 1024 * 1024 };

typedef struct Module {
  void* handle;
  FltInfoProc info;
  FltLoadProc load;
  FltFreeDataProc freeData;
} Module;

/* The raster being received: the row callback gets it through its pointer context. */
typedef struct Raster {
  int32_t width;
  int32_t height;
  int32_t rows;
  uint32_t checksum;
} Raster;

static int32_t FLT_CALL CollectRow(void* context, ImgBitmapRecord* bitmap, const uint8_t* row,
                                   int32_t flags, int32_t rowIndex, int32_t rowCount,
                                   uint32_t userData) {
  Raster* raster = (Raster*)context;
  int32_t i;
  (void)bitmap;
  (void)flags;
  (void)rowCount;
  (void)userData;
  if (rowIndex != raster->rows) return IMG_ERROR_INV_PARAMETER; /* rows come top first */
  for (i = 0; i < raster->width * 3; ++i) {
    raster->checksum ^= row[i];
    raster->checksum *= 16777619u;
  }
  ++raster->rows;
  return IMG_SUCCESS;
}

/* dlsym returns an object pointer; ISO C converts it to a function pointer only by copying. */
static int FindExport(void* handle, const char* name, void* procedure, size_t size) {
  void* address = dlsym(handle, name);
  if (!address) return 0;
  memcpy(procedure, &address, size);
  return 1;
}

static int LoadModule(const char* path, Module* module) {
  memset(module, 0, sizeof *module);
  module->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module->handle) {
    fprintf(stderr, "svghost: cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  if (!FindExport(module->handle, FLT_INFO_EXPORT, &module->info, sizeof module->info) ||
      !FindExport(module->handle, FLT_LOAD_EXPORT, &module->load, sizeof module->load) ||
      !FindExport(module->handle, FLT_FREE_DATA_EXPORT, &module->freeData,
                  sizeof module->freeData)) {
    fprintf(stderr, "svghost: %s lacks an entry point\n", path);
    dlclose(module->handle);
    return 0;
  }
  return 1;
}

static int Refused(const char* input, int32_t rc) {
  const char* name = ImgResultName(rc);
  fprintf(stderr, "%s: %s (%" PRId32 ")\n", input, name ? name : "RESULT", rc);
  return 1;
}

/* The bytes of standard input in a new malloc'd block, or null. */
static uint8_t* ReadInput(size_t* size) {
  size_t capacity = 65536;
  uint8_t* bytes = malloc(capacity);
  *size = 0;
  while (bytes) {
    size_t n;
    if (*size == capacity) {
      uint8_t* grown = capacity < kMaxInput ? realloc(bytes, capacity * 2) : NULL;
      if (!grown) break;
      bytes = grown;
      capacity *= 2;
    }
    n = fread(bytes + *size, 1, capacity - *size, stdin);
    if (n == 0) return bytes;
    *size += n;
  }
  free(bytes);
  return NULL;
}

/* fltInfo on the open file, fltLoad with the description it kept and a bitmap, fltFreeData. */
static int Render(const Module* module, const char* input, const uint16_t* name) {
  FltResolutionRecord resolution;
  FltFileInfoBlock fileInfo;
  FltInfoDataHolder holder;
  FltInfoRecord info;
  FltLoadRecord load;
  FltFilterOptions options;
  ImgBitmapRecord bitmap;
  ImgFileHandle file;
  Raster raster;
  int32_t rc;

  file = ImgOpenFile(name, IMG_OPEN_READ_FLAGS, IMG_OPEN_READ_PERMISSION);
  if (file == IMG_INVALID_FILE) return Refused(input, IMG_ERROR_FILE_OPEN);

  /* The records are mostly reserved space, which the host leaves zero. */
  memset(&resolution, 0, sizeof resolution);
  memset(&fileInfo, 0, sizeof fileInfo);
  memset(&holder, 0, sizeof holder);
  memset(&info, 0, sizeof info);
  memset(&load, 0, sizeof load);
  memset(&options, 0, sizeof options); /* the filter as specified */
  svgfilter_set_options(&info, &load, NULL, &options);
  svgfilter_images_register(&info, &load, NULL);
  resolution.xResolution = kScreenDpi;
  resolution.yResolution = kScreenDpi;
  info.file = file;
  info.fileInfo = &fileInfo;
  info.infoDataSlot = &holder;
  info.resolution = &resolution;
  info.sizeMode = FLT_SIZE_MODE_AS_ASKED; /* the default 640 x 480 */
  rc = module->info(&info);
  ImgCloseFile(file);
  if (rc != IMG_SUCCESS) return Refused(input, rc);

  ImgInitBitmap(&bitmap, IMG_BITMAP_RECORD_SIZE, fileInfo.width, fileInfo.height, 24);
  bitmap.pixelOrder = IMG_PIXEL_ORDER_RGB;
  memset(&raster, 0, sizeof raster);
  raster.width = fileInfo.width;
  raster.height = fileInfo.height;
  raster.checksum = 2166136261u;
  load.fileName = name;
  load.bitmap = &bitmap;
  svgfilter_set_row_callback(&load, CollectRow, &raster);
  load.rasterWidth = fileInfo.width;
  load.rasterHeight = fileInfo.height;
  load.infoHolder = &holder;
  load.renderOption = FLT_RENDER_OPTION_BEST;
  load.resolution = &resolution;
  rc = module->load(&load);
  module->freeData(holder.infoData, FLT_FREE_DATA_RELEASE);
  ImgFreeBitmap(&bitmap);
  if (rc != IMG_SUCCESS) return Refused(input, rc);
  if (raster.rows != raster.height) {
    fprintf(stderr, "%s: %" PRId32 " of %" PRId32 " rows delivered\n", input, raster.rows,
            raster.height);
    return 1;
  }
  printf("%" PRId32 " x %" PRId32 ", checksum %08" PRIx32 "\n", raster.width, raster.height,
         raster.checksum);
  return 0;
}

/* Renders the file, or standard input ("-") through a temporary file. Image files resolve
 * against the current folder. */
static int RenderInput(const Module* module, const char* input) {
  static uint16_t name[kMaxName];
  SvgfilterMemoryDrawing drawing;
  uint8_t* bytes;
  size_t size = 0;
  int status;
  int32_t rc;
  svgfilter_images_set_folder(".");
  if (strcmp(input, "-") != 0) {
    const int32_t length = ImgUtf8ToUtf16(input, name, kMaxName);
    if (length < 0 || length >= kMaxName) {
      fprintf(stderr, "%s: not a usable file name\n", input);
      return 1;
    }
    return Render(module, input, name);
  }
  bytes = ReadInput(&size);
  if (!bytes) return Refused(input, IMG_ERROR_FILE_READ);
  rc = svgfilter_drawing_from_memory(bytes, size, &drawing);
  free(bytes);
  if (rc != IMG_SUCCESS) return Refused(input, rc);
  status = Render(module, input, drawing.fileName);
  svgfilter_drawing_remove(&drawing);
  return status;
}

int main(int argc, char** argv) {
  Module module;
  int status;
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: svghost IN.svg|- [MODULE]\n");
    return 2;
  }
  if (!LoadModule(argc == 3 ? argv[2] : SVGFILTER_MODULE, &module)) return 1;
  status = RenderInput(&module, argv[1]);
  dlclose(module.handle);
  return status;
}
