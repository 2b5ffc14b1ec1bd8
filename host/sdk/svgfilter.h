/* The SVG filter module for hosts written in C: the records a host hands to the module's entry
 * points, the callbacks it offers in them, the options block, and the entry points' types.
 *
 * The module is a shared object (libsvg.so) that a host loads at run time and searches for four
 * exports by name: "fltInfo", "fltLoad", "fltSave" and "fltFreeData" (see FLT_*_EXPORT). The
 * host opens the file with the imaging kernel (ImagingKernelC.h), calls fltInfo with an
 * FltInfoRecord, then fltLoad with an FltLoadRecord naming the kept description, and finally
 * fltFreeData. Records are zero-filled before use: only the named fields are read or written,
 * and an options block left zero gives the filter's specified behaviour.
 *
 * This header mirrors the C++ records of svg/HostRecords.h and svg/EntryPoints.h field for field;
 * the layout tests check every offset and size against them on 32- and 64-bit targets. The
 * offsets in the comments are the host's, which the records have on 32-bit targets; on 64-bit
 * targets the order is the same with natural pointer widths. Names carry the prefix Flt
 * (types) or FLT_ (constants). */
#ifndef SVGFILTER_H
#define SVGFILTER_H

#include <stdint.h>

#include "ImagingKernelC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host calls its callbacks and the filter's exports with the callee-pops convention. */
#ifndef FLT_CALL
#if defined(__i386__)
#define FLT_CALL __attribute__((stdcall))
#else
#define FLT_CALL
#endif
#endif

/* The vector document the filter builds; opaque to C hosts. */
typedef struct FltDocument FltDocument;
/* What fltInfo keeps for fltLoad; released with fltFreeData. Opaque to C hosts. */
typedef struct FltInfoData FltInfoData;

/* --- Callbacks. All return a result code, IMG_SUCCESS meaning success. --- */

/* Receives one rendered row: (rowContext, host bitmap, row pixels, row flags, row index, rows in
 * the buffer (1), userData). */
typedef int32_t(FLT_CALL* FltRowCallback)(uint32_t rowContext, ImgBitmapRecord* bitmap,
                                          const uint8_t* row, int32_t flags, int32_t rowIndex,
                                          int32_t rowCount, uint32_t userData);
/* The row callback of a load whose options carry a rowCallbackContext: the same arguments with
 * that pointer first. */
typedef int32_t(FLT_CALL* FltRowCallbackWithContext)(void* context, ImgBitmapRecord* bitmap,
                                                     const uint8_t* row, int32_t flags,
                                                     int32_t rowIndex, int32_t rowCount,
                                                     uint32_t userData);
/* (encoded bytes, bitmap to fill, 168, 0, 1, byte count, null, null) */
typedef int32_t(FLT_CALL* FltLoadImageFromMemoryService)(const void* bytes, ImgBitmapRecord* bitmap,
                                                         int32_t recordSize, int32_t reserved0,
                                                         int32_t reserved1, int32_t byteCount,
                                                         void* reserved2, void* reserved3);
/* (UTF-16 file name, bitmap to fill, 168, 0, 1, null, null) */
typedef int32_t(FLT_CALL* FltLoadImageFromFileService)(const uint16_t* fileName,
                                                       ImgBitmapRecord* bitmap, int32_t recordSize,
                                                       int32_t reserved0, int32_t reserved1,
                                                       void* reserved2, void* reserved3);
/* (place for the memory handle, bitmap, file format code, 0, 0, place for the byte count, 0) */
typedef int32_t(FLT_CALL* FltSaveImageToMemoryService)(ImgMemoryHandle* handle,
                                                       ImgBitmapRecord* bitmap, int32_t format,
                                                       int32_t reserved0, int32_t reserved1,
                                                       int32_t* byteCount, int32_t reserved2);
/* (UTF-16 file name, bitmap, file format code, bits per pixel, 0, 0) */
typedef int32_t(FLT_CALL* FltSaveImageToFileService)(const uint16_t* fileName,
                                                     ImgBitmapRecord* bitmap, int32_t format,
                                                     int32_t bitsPerPixel, int32_t reserved0,
                                                     int32_t reserved1);

/* Row flags handed to FltRowCallback: both low bits on every row, plus first and last. */
#define FLT_ROW_FLAGS_EVERY_ROW 3
#define FLT_ROW_FLAG_FIRST 4
#define FLT_ROW_FLAG_LAST 8

/* The format code of SVG that fltInfo reports, and the two fixed values it writes with it. */
#define FLT_SVG_FORMAT_CODE 247u
#define FLT_FILE_INFO_FIXED_1092 4u
#define FLT_FILE_INFO_FIXED_1096 1u

/* FltInfoRecord.sizeMode: the raster as asked; any other value fits it to the drawing. */
#define FLT_SIZE_MODE_AS_ASKED 1
#define FLT_SIZE_MODE_FIT 2
/* FltLoadRecord.loadMode: a document of the filter's own or the one fltInfo kept; or the file
 * read into targetDocument. Any other value is refused. */
#define FLT_LOAD_MODE_OWN_OR_KEPT 0
#define FLT_LOAD_MODE_TARGET 1
/* FltLoadRecord.renderOption asking for the best antialiasing. */
#define FLT_RENDER_OPTION_BEST 1
/* FltSaveRecord.saveKind: the only kind of save there is. */
#define FLT_SAVE_KIND_DOCUMENT 1
/* The flag of fltFreeData that releases what fltInfo kept; any other leaves it alone. */
#define FLT_FREE_DATA_RELEASE 0

/* Save format codes: 289 embeds images in the file; any other (such as 247) writes them as PNG
 * files beside it. */
#define FLT_SAVE_FORMAT_EMBEDDED_IMAGES 289
#define FLT_SAVE_FORMAT_IMAGE_FILES 247

#pragma pack(push, 4)

/* --- Options beyond the specified filter (zero: exactly the specified filter). --- */
#define FLT_OPTION_LENIENT 0x1u      /* read as browsers read */
#define FLT_OPTION_FULL_DRAWING 0x2u /* draw what the records cannot hold */
#define FLT_OPTION_NAMED_IMAGES 0x4u /* a save's image files are named after the output file */
#define FLT_OPTION_ALPHA_ROWS 0x8u   /* 32-bit rows, transparent where nothing is drawn */

#define FLT_DIAGNOSTIC_ERROR 0   /* the refusal that ends the load */
#define FLT_DIAGNOSTIC_WARNING 1 /* something ignored or skipped */

/* One refusal or warning. Strings are NUL-terminated UTF-8, valid only during the call. */
typedef struct FltDiagnostic {
  int32_t severity;      /* 0: FLT_DIAGNOSTIC_* */
  int32_t code;          /* 4: a result code */
  int32_t line;          /* 8: from 1; 0 unknown */
  int32_t column;        /* 12 */
  int32_t count;         /* 16: times the same warning was seen */
  const char* element;   /* 20 */
  const char* attribute; /* 24 */
  const char* value;     /* 28 */
  const char* reason;    /* 32 */
} FltDiagnostic;

/* (wide file name, place for a new memory handle with the file's bytes, place for their count);
   the filter frees the handle. */
typedef int32_t(FLT_CALL* FltReadImageFileService)(const uint16_t* fileName, ImgMemoryHandle* bytes,
                                                   int32_t* byteCount);

typedef void(FLT_CALL* FltDiagnosticCallback)(void* context, const FltDiagnostic* diagnostic);

/* Where objects came from: a note per element read (objectId 0), then one per object built for
   it. Indices count elements in document order from 0; strings are valid only during the call. */
typedef struct FltElementNote {
  int32_t element;  /* 0 */
  int32_t parent;   /* 4: -1 for the root */
  int32_t objectId; /* 8: 0 for the element itself */
  int32_t line;     /* 12: from 1; 0 unknown */
  const char* name; /* 16 */
  const char* id;   /* 20: empty without one */
} FltElementNote;

typedef void(FLT_CALL* FltElementNoteCallback)(void* context, const FltElementNote* note);

/* A user style sheet, read after the drawing's own style sheets so that its rules come later in
   source order (lenient reading only). The text need not end in a null character. */
typedef struct FltUserStyleSheet {
  const char* text; /* 0 */
  uint32_t length;  /* 4: bytes of text */
} FltUserStyleSheet;

/* Budgets of zero mean the defaults. */
#define FLT_DEFAULT_MAX_ELEMENTS 1000000u
#define FLT_DEFAULT_MAX_OBJECTS 2000000u

typedef struct FltFilterOptions {
  uint32_t flags;                    /* 0: FLT_OPTION_* bits */
  FltDiagnosticCallback diagnostics; /* 4: null means none */
  void* diagnosticsContext;          /* 8 */
  uint32_t maxElements;              /* 12: 0 the default */
  uint32_t maxObjects;               /* 16: 0 the default */
  uint32_t timeoutMilliseconds;      /* 20: deadline of each call, 0 none */
  uint32_t threads;                  /* 24: drawing threads, 0 or 1 one thread */
  uint32_t pngCompression;           /* 28: 0 the default, else zlib level + 1 */
  /* 32: reads a file an image element names (an SVG drawing shown as an image) under the same
     folder rules as loadImageFromFile; null: such images are left out. */
  FltReadImageFileService readImageFile;
  /* 36: called with diagnosticsContext per element and per object built; null: none */
  FltElementNoteCallback elementNotes;
  /* 40: null, no user style sheet */
  const FltUserStyleSheet* userStyleSheet;
#if UINTPTR_MAX == 0xFFFFFFFFu
  uint8_t reserved44[16]; /* 44: zero (a 64-bit block has no bytes left here) */
#endif
  /* 60 (the block's last pointer slot): null, rowCallback is an FltRowCallback given the load
     record's rowContext; set, it is an FltRowCallbackWithContext given this pointer
     (svgfilter_set_row_callback in svgfilter-host.h stores both). */
  void* rowCallbackContext;
} FltFilterOptions;

/* The record whose only field the filter uses holds the FltInfoData that fltInfo keeps. */
typedef struct FltInfoDataHolder {
  uint8_t reserved0[12];
  FltInfoData* infoData; /* 12 */
} FltInfoDataHolder;

typedef struct FltResolutionRecord {
  uint8_t reserved0[4];
  int32_t xResolution; /* 4 */
  int32_t yResolution; /* 8 */
} FltResolutionRecord;

/* Written by fltInfo. */
typedef struct FltFileInfoBlock {
  uint8_t reserved0[4];
  uint32_t formatCode; /* 4: FLT_SVG_FORMAT_CODE */
  uint8_t reserved8[1024];
  int32_t width;        /* 1032: raster width */
  int32_t height;       /* 1036: raster height */
  int32_t bitsPerPixel; /* 1040: 24 */
  uint8_t reserved1044[4];
  int32_t imageSize; /* 1048: bytes per line x height */
  uint8_t reserved1052[40];
  uint32_t fixed1092; /* 1092 */
  uint32_t fixed1096; /* 1096 */
  uint8_t reserved1100[8];
  int32_t xResolution; /* 1108 */
  int32_t yResolution; /* 1112 */
} FltFileInfoBlock;

/* Argument of fltInfo. */
typedef struct FltInfoRecord {
  uint8_t reserved0[8];
  ImgFileHandle file;              /* 8: opened by the host on the file to examine */
  FltFileInfoBlock* fileInfo;      /* 12: written on success */
  FltInfoDataHolder* infoDataSlot; /* 16: receives the kept FltInfoData, or null */
  uint8_t reserved20[16];
  const FltResolutionRecord* resolution; /* 36 */
  uint8_t reserved40[12];
  int32_t requestedWidth;    /* 52: below 1 means 640 */
  int32_t requestedHeight;   /* 56: below 1 means 480 */
  int32_t sizeMode;          /* 60: FLT_SIZE_MODE_AS_ASKED, else fitted to the drawing */
  FltDocument* hostDocument; /* 64: null: the filter makes its own document */
  uint8_t reserved68[832];
  FltFilterOptions options; /* 900 */
  uint8_t reserved964[68];
  FltLoadImageFromMemoryService loadImageFromMemory; /* 1032: null: embedded images left out */
  FltLoadImageFromFileService loadImageFromFile;     /* 1036: null: image files left out */
} FltInfoRecord;

/* Argument of fltLoad. */
typedef struct FltLoadRecord {
  const uint16_t* fileName; /* 0: the file to load (UTF-16) */
  ImgBitmapRecord* bitmap;  /* 4: when set, the drawing is rendered and delivered by rows */
  uint8_t reserved8[4];
  FltRowCallback rowCallback; /* 12 */
  uint32_t userData;          /* 16: last argument of rowCallback */
  uint8_t reserved20[28];
  int32_t rasterWidth;           /* 48 */
  int32_t rasterHeight;          /* 52 */
  uint32_t rowContext;           /* 56: first argument of rowCallback */
  FltInfoDataHolder* infoHolder; /* 60: the record fltInfo filled, or null */
  uint8_t reserved64[24];
  int32_t renderOption;        /* 88: FLT_RENDER_OPTION_BEST or 0 */
  FltDocument* targetDocument; /* 92: the host's document for FLT_LOAD_MODE_TARGET */
  uint8_t reserved96[1804];
  FltFilterOptions options; /* 1900 */
  uint8_t reserved1964[180];
  int32_t loadMode; /* 2144: FLT_LOAD_MODE_* */
  uint8_t reserved2148[12];
  const FltResolutionRecord* resolution; /* 2160 */
  uint8_t reserved2164[28];
  FltLoadImageFromMemoryService loadImageFromMemory; /* 2192 */
} FltLoadRecord;

/* Argument of fltSave. */
typedef struct FltSaveRecord {
  const uint16_t* fileName; /* 0: the file to write (UTF-16) */
  uint8_t reserved4[8];
  int32_t format; /* 12: FLT_SAVE_FORMAT_* */
  uint8_t reserved16[48];
  int32_t saveKind; /* 64: must be FLT_SAVE_KIND_DOCUMENT */
  uint8_t reserved68[8];
  FltDocument* document; /* 76: the document to save */
  uint8_t reserved80[720];
  FltFilterOptions options; /* 800 */
  uint8_t reserved864[32];
  FltSaveImageToMemoryService saveImageToMemory; /* 896 */
  uint8_t reserved900[4];
  FltSaveImageToFileService saveImageToFile; /* 904 */
} FltSaveRecord;

#pragma pack(pop)

/* --- The module's exports, looked up by these names. --- */
#define FLT_INFO_EXPORT "fltInfo"
#define FLT_LOAD_EXPORT "fltLoad"
#define FLT_SAVE_EXPORT "fltSave"
#define FLT_FREE_DATA_EXPORT "fltFreeData"

/* Recognises the open file of the record, reads it and describes it; keeps the document for
 * fltLoad in the holder's FltInfoData. */
typedef int32_t(FLT_CALL* FltInfoProc)(FltInfoRecord* info);
/* Reads the file (or takes the kept document) and, with a bitmap, delivers its raster. */
typedef int32_t(FLT_CALL* FltLoadProc)(FltLoadRecord* load);
/* Writes the record's document as an SVG file. */
typedef int32_t(FLT_CALL* FltSaveProc)(FltSaveRecord* save);
/* Releases what fltInfo kept (flag FLT_FREE_DATA_RELEASE); any other flag does nothing. */
typedef int32_t(FLT_CALL* FltFreeDataProc)(FltInfoData* data, int32_t flag);

#ifdef __cplusplus
}
#endif

#endif
