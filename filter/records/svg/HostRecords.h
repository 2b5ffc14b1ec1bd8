#pragma once
// The records the host hands to the filter's entry points, and the callbacks it offers in them.
// The host lays them out with 32-bit fields and 4-byte pointers; on a 32-bit target every field
// sits at the host's offset (checked below), on 64-bit targets the order is the same with
// natural pointer widths. Only the named fields are read or written: the reserved bytes between
// them belong to the host.
#include <cstddef>
#include <cstdint>

#include "ImagingKernel.h"

namespace VectorKernel {
struct Document;
}

// The host calls its callbacks and the filter's exports with the callee-pops convention.
#if defined(__i386__)
#define FLT_CALL __attribute__((stdcall))
#else
#define FLT_CALL
#endif
// Every export returns a result code, so the caller must look at it.
#define FLT_EXPORT extern "C" [[nodiscard]] __attribute__((visibility("default")))

// --- Callbacks. All return a result code, SUCCESS (1) meaning success. ---

// Receives one rendered row: (rowContext, host bitmap, row pixels, row flags, row index, rows in
// the buffer (1), userData).
using RowCallback = std::int32_t(FLT_CALL*)(std::uint32_t rowContext,
                                            ImagingKernel::BitmapRecord* bitmap,
                                            const std::uint8_t* row, std::int32_t flags,
                                            std::int32_t rowIndex, std::int32_t rowCount,
                                            std::uint32_t userData);
// The row callback of a load whose options carry a rowCallbackContext: the same arguments with
// that pointer first.
using RowCallbackWithContext = std::int32_t(FLT_CALL*)(void* context,
                                                       ImagingKernel::BitmapRecord* bitmap,
                                                       const std::uint8_t* row, std::int32_t flags,
                                                       std::int32_t rowIndex, std::int32_t rowCount,
                                                       std::uint32_t userData);
// (encoded bytes, bitmap to fill, 168, 0, 1, byte count, null, null)
using LoadImageFromMemoryService =
    std::int32_t(FLT_CALL*)(const void* bytes, ImagingKernel::BitmapRecord* bitmap,
                            std::int32_t recordSize, std::int32_t reserved0, std::int32_t reserved1,
                            std::int32_t byteCount, void* reserved2, void* reserved3);
// (wide file name, bitmap to fill, 168, 0, 1, null, null)
using LoadImageFromFileService = std::int32_t(FLT_CALL*)(
    const char16_t* fileName, ImagingKernel::BitmapRecord* bitmap, std::int32_t recordSize,
    std::int32_t reserved0, std::int32_t reserved1, void* reserved2, void* reserved3);
// (place for the memory handle, bitmap, file format code, 0, 0, place for the byte count, 0)
using SaveImageToMemoryService = std::int32_t(FLT_CALL*)(
    ImagingKernel::MemoryHandle* handle, ImagingKernel::BitmapRecord* bitmap, std::int32_t format,
    std::int32_t reserved0, std::int32_t reserved1, std::int32_t* byteCount,
    std::int32_t reserved2);
// (wide file name, bitmap, file format code, bits per pixel, 0, 0)
using SaveImageToFileService = std::int32_t(FLT_CALL*)(
    const char16_t* fileName, ImagingKernel::BitmapRecord* bitmap, std::int32_t format,
    std::int32_t bitsPerPixel, std::int32_t reserved0, std::int32_t reserved1);

// (wide file name, place for a new memory handle with the file's bytes, place for their count):
// the filter frees the handle.
using ReadImageFileService = std::int32_t(FLT_CALL*)(const char16_t* fileName,
                                                     ImagingKernel::MemoryHandle* bytes,
                                                     std::int32_t* byteCount);

// Row flags handed to RowCallback: both low bits on every row, plus first and last.
inline constexpr std::int32_t kRowFlagsEveryRow = 3;
inline constexpr std::int32_t kRowFlagFirst = 4;
inline constexpr std::int32_t kRowFlagLast = 8;

// The host's format code of SVG.
inline constexpr std::uint32_t kSvgFormatCode = 247;

// InfoRecord::sizeMode: the raster keeps the requested size; any other value has
// VectorKernel::FitRasterSize fit it to the drawing (the host's command line uses kSizeModeFit).
inline constexpr std::int32_t kSizeModeAsAsked = 1;
inline constexpr std::int32_t kSizeModeFit = 2;

// InfoData::ownsDocument.
inline constexpr std::int32_t kDocumentOfHost = 0;    // the host's hostDocument
inline constexpr std::int32_t kDocumentOfFilter = 1;  // made by the filter, released with it

// LoadRecord::loadMode: kLoadModeOwnOrKept works on a document of the filter's own or the one
// fltInfo kept, kLoadModeTarget reads into LoadRecord::targetDocument; any other is refused.
inline constexpr std::int32_t kLoadModeOwnOrKept = 0;
inline constexpr std::int32_t kLoadModeTarget = 1;

// LoadRecord::renderOption: asks for the document's best antialiasing.
inline constexpr std::int32_t kRenderOptionBest = 1;

// SaveRecord::saveKind: the only kind of save there is.
inline constexpr std::int32_t kSaveKindDocument = 1;

// The flag of fltFreeData that releases the InfoData; any other value leaves it alone.
inline constexpr std::int32_t kFreeDataRelease = 0;

#pragma pack(push, 4)

// --- Options beyond the specified filter. ---
// A host that leaves this block zero (as the reserved bytes of the specified records are) gets
// exactly the specified filter. Bits of FilterOptions::flags:
//   kOptionLenient      0x1  read as browsers read (SVG/CSS number grammar, unknown names and
//                            refused values ignored, namespaces, entities, svgz, short files)
//   kOptionFullDrawing  0x2  draw what the specified records cannot hold (opacity, real pen
//                            widths, whole gradients, the page)
//   kOptionNamedImages  0x4  separate-file images of a save are named after the output file
//   kOptionAlphaRows    0x8  fltLoad delivers 32-bit rows (straight alpha last), transparent
//                            where nothing is drawn, instead of 24-bit rows on white
inline constexpr std::uint32_t kOptionLenient = 0x1;
inline constexpr std::uint32_t kOptionFullDrawing = 0x2;
inline constexpr std::uint32_t kOptionNamedImages = 0x4;
inline constexpr std::uint32_t kOptionAlphaRows = 0x8;

// Severity of a diagnostic.
inline constexpr std::int32_t kDiagnosticError = 0;    // the refusal that ends the load
inline constexpr std::int32_t kDiagnosticWarning = 1;  // something ignored or skipped

// One refusal or warning. Strings are NUL-terminated UTF-8, valid only during the call; any may
// be empty. line and column count from 1; 0 means unknown.
struct Diagnostic {
  std::int32_t severity;  // 0
  std::int32_t code;      // 4: a result code
  std::int32_t line;      // 8
  std::int32_t column;    // 12
  std::int32_t count;     // 16: how many times the same warning was seen (1 for errors)
  const char* element;    // 20
  const char* attribute;  // 24
  const char* value;      // 28: cut to a readable length
  const char* reason;     // 32: a short reason, such as "number with an exponent"
};

// Called for every refusal and (in lenient reading) every warning.
using DiagnosticCallback = void(FLT_CALL*)(void* context, const Diagnostic* diagnostic);

// Where the objects of a drawing came from, for a host that asks (FilterOptions::elementNotes):
// one note per element as it is read (objectId 0), then one per object the build adds for it.
// Indices count the elements read, in document order, from 0 (the root svg). Strings are
// NUL-terminated UTF-8, valid only during the call; object notes leave them empty.
struct ElementNote {
  std::int32_t element;   // 0
  std::int32_t parent;    // 4: the parent's index, -1 for the root
  std::int32_t objectId;  // 8: 0 for the element itself, else an object made for it
  std::int32_t line;      // 12: from 1; 0 unknown
  const char* name;       // 16: the element's name
  const char* id;         // 20: its id, empty without one
};
using ElementNoteCallback = void(FLT_CALL*)(void* context, const ElementNote* note);

// A user style sheet, read after the drawing's own style sheets so that its rules come later
// in source order (lenient reading only; SVG drawings shown as images do not get it). The text
// need not end in a null character; it stays the host's and lives through the call.
struct UserStyleSheet {
  const char* text;      // 0
  std::uint32_t length;  // 4: bytes of text
};

// The options block, at the documented offset of InfoRecord, LoadRecord and SaveRecord.
// Budgets of zero mean the defaults: 1,000,000 elements, 2,000,000 objects, no deadline
// (svg/LoadBudget.h says what counts; the deadline holds from the start of each fltInfo or
// fltLoad call, for reading, building and drawing).
struct FilterOptions {
  std::uint32_t flags;             // 0: kOption* bits
  DiagnosticCallback diagnostics;  // 4: null means none
  void* diagnosticsContext;        // 8: first argument of diagnostics
  std::uint32_t maxElements;       // 12: elements read, 0 the default
  std::uint32_t maxObjects;        // 16: kernel objects built (use expansion included), 0 default
  std::uint32_t timeoutMilliseconds;  // 20: deadline of each call, 0 none
  std::uint32_t threads;              // 24: drawing threads, 0 or 1 one thread
  std::uint32_t pngCompression;       // 28: 0 the default, else zlib level + 1 (1 to 10)
  // 32: reads a file that an image element names (an SVG drawing shown as an image) under the
  // same folder rules as loadImageFromFile; null: such images are left out.
  ReadImageFileService readImageFile;
  // 36: called with diagnosticsContext for every element of the host's drawing and every object
  // built for it (not for SVG drawings shown as images); null: no notes.
  ElementNoteCallback elementNotes;
  // 40: null, no user style sheet.
  const UserStyleSheet* userStyleSheet;
#if UINTPTR_MAX == 0xFFFFFFFFu
  std::uint8_t reserved44[16];  // 44: zero (a 64-bit block has no bytes left here)
#endif
  // 60 (the block's last pointer slot): null, rowCallback is a RowCallback given
  // LoadRecord::rowContext; set, it is a RowCallbackWithContext given this pointer, for hosts
  // whose row state does not fit 32 bits.
  void* rowCallbackContext;
};

inline constexpr std::uint32_t kDefaultMaxElements = 1000000;
inline constexpr std::uint32_t kDefaultMaxObjects = 2000000;
// The largest input the filter reads: a plain file, or the text a compressed one expands to. A
// host that copies a stream into a file for the filter stops the copy there too. Larger inputs
// are refused before their text is held, so a refusal costs little memory.
inline constexpr std::uint32_t kMaxInputBytes = 256u * 1024 * 1024;

struct InfoData;

// A host record whose only field the filter uses holds the InfoData that fltInfo keeps.
struct InfoDataHolder {
  std::uint8_t reserved0[12];
  InfoData* infoData;  // 12
};

// A host record with two resolution values, copied to the file description or the host bitmap.
struct ResolutionRecord {
  std::uint8_t reserved0[4];
  std::int32_t xResolution;  // 4
  std::int32_t yResolution;  // 8
};

// Written by fltInfo.
struct FileInfoBlock {
  std::uint8_t reserved0[4];
  std::uint32_t formatCode;  // 4: kSvgFormatCode
  std::uint8_t reserved8[1024];
  std::int32_t width;         // 1032: raster width
  std::int32_t height;        // 1036: raster height
  std::int32_t bitsPerPixel;  // 1040: 24
  std::uint8_t reserved1044[4];
  std::int32_t imageSize;  // 1048: bytes per line x height
  std::uint8_t reserved1052[40];
  std::uint32_t fixed1092;  // 1092: kSvgFileInfoFixed.fixed1092
  std::uint32_t fixed1096;  // 1096: kSvgFileInfoFixed.fixed1096
  std::uint8_t reserved1100[8];
  std::int32_t xResolution;  // 1108: from the info record's resolution record
  std::int32_t yResolution;  // 1112
};

// The two words fltInfo writes into every FileInfoBlock whatever the file holds. What they stand
// for is the host's business: it expects exactly these, so they are named by the field they fill.
struct FileInfoFixedWords {
  std::uint32_t fixed1092;
  std::uint32_t fixed1096;
};
inline constexpr FileInfoFixedWords kSvgFileInfoFixed{.fixed1092 = 4, .fixed1096 = 1};

// Argument of fltInfo.
struct InfoRecord {
  std::uint8_t reserved0[8];
  ImagingKernel::FileHandle file;  // 8: opened by the host on the file to examine
  FileInfoBlock* fileInfo;         // 12: written on success
  InfoDataHolder* infoDataSlot;    // 16: receives the kept InfoData, or null
  std::uint8_t reserved20[16];
  const ResolutionRecord* resolution;  // 36
  std::uint8_t reserved40[12];
  std::int32_t requestedWidth;           // 52: below 1 means 640
  std::int32_t requestedHeight;          // 56: below 1 means 480
  std::int32_t sizeMode;                 // 60: kSizeModeAsAsked, else fitted to the drawing
  VectorKernel::Document* hostDocument;  // 64: read into this document; null: the filter's own
  std::uint8_t reserved68[832];
  FilterOptions options;  // 900
  std::uint8_t reserved964[68];
  LoadImageFromMemoryService loadImageFromMemory;  // 1032
  LoadImageFromFileService loadImageFromFile;      // 1036
};

// Allocated by fltInfo, released by fltFreeData.
struct InfoData {
  VectorKernel::Document* document;  // the parsed file
  std::int32_t ownsDocument;         // kDocumentOfFilter: the filter must release the document
};

// Argument of fltLoad.
struct LoadRecord {
  const char16_t* fileName;             // 0: the file to load
  ImagingKernel::BitmapRecord* bitmap;  // 4: when set, the drawing is rendered and delivered
  std::uint8_t reserved8[4];
  RowCallback rowCallback;  // 12
  std::uint32_t userData;   // 16: last argument of rowCallback
  std::uint8_t reserved20[28];
  std::int32_t rasterWidth;    // 48
  std::int32_t rasterHeight;   // 52
  std::uint32_t rowContext;    // 56: first argument of rowCallback
  InfoDataHolder* infoHolder;  // 60: the record fltInfo filled through infoDataSlot, or null
  std::uint8_t reserved64[24];
  std::int32_t renderOption;               // 88: kRenderOptionBest asks for the best drawing
  VectorKernel::Document* targetDocument;  // 92: the host's document for kLoadModeTarget
  std::uint8_t reserved96[1804];
  FilterOptions options;  // 1900
  std::uint8_t reserved1964[180];
  std::int32_t loadMode;  // 2144: kLoadModeOwnOrKept or kLoadModeTarget
  std::uint8_t reserved2148[12];
  const ResolutionRecord* resolution;  // 2160: copied to the host bitmap after rendering
  std::uint8_t reserved2164[28];
  LoadImageFromMemoryService loadImageFromMemory;  // 2192
};

// Argument of fltSave.
struct SaveRecord {
  const char16_t* fileName;  // 0: the file to write
  std::uint8_t reserved4[8];
  std::int32_t format;  // 12: save format code
  std::uint8_t reserved16[48];
  std::int32_t saveKind;  // 64: must be kSaveKindDocument
  std::uint8_t reserved68[8];
  VectorKernel::Document* document;  // 76: the document to save
  std::uint8_t reserved80[720];
  FilterOptions options;  // 800
  std::uint8_t reserved864[32];
  SaveImageToMemoryService saveImageToMemory;  // 896
  std::uint8_t reserved900[4];
  SaveImageToFileService saveImageToFile;  // 904
};

#pragma pack(pop)

// Records without pointers have the host's offsets on every target.
#define SVG_FIXED_OFFSET(record, field, offset) \
  static_assert(offsetof(record, field) == offset, #record "." #field)
// The others hold them exactly when pointers are 4 bytes wide.
#define SVG_HOST_OFFSET(record, field, offset) \
  static_assert(sizeof(void*) != 4 || offsetof(record, field) == offset, #record "." #field)

SVG_FIXED_OFFSET(ResolutionRecord, xResolution, 4);
SVG_FIXED_OFFSET(ResolutionRecord, yResolution, 8);

SVG_FIXED_OFFSET(FileInfoBlock, formatCode, 4);
SVG_FIXED_OFFSET(FileInfoBlock, width, 1032);
SVG_FIXED_OFFSET(FileInfoBlock, height, 1036);
SVG_FIXED_OFFSET(FileInfoBlock, bitsPerPixel, 1040);
SVG_FIXED_OFFSET(FileInfoBlock, imageSize, 1048);
SVG_FIXED_OFFSET(FileInfoBlock, fixed1092, 1092);
SVG_FIXED_OFFSET(FileInfoBlock, fixed1096, 1096);
SVG_FIXED_OFFSET(FileInfoBlock, xResolution, 1108);
SVG_FIXED_OFFSET(FileInfoBlock, yResolution, 1112);

SVG_HOST_OFFSET(InfoDataHolder, infoData, 12);

SVG_HOST_OFFSET(InfoRecord, file, 8);
SVG_HOST_OFFSET(InfoRecord, fileInfo, 12);
SVG_HOST_OFFSET(InfoRecord, infoDataSlot, 16);
SVG_HOST_OFFSET(InfoRecord, resolution, 36);
SVG_HOST_OFFSET(InfoRecord, requestedWidth, 52);
SVG_HOST_OFFSET(InfoRecord, requestedHeight, 56);
SVG_HOST_OFFSET(InfoRecord, sizeMode, 60);
SVG_HOST_OFFSET(InfoRecord, hostDocument, 64);
SVG_HOST_OFFSET(InfoRecord, options, 900);
SVG_HOST_OFFSET(InfoRecord, loadImageFromMemory, 1032);
SVG_HOST_OFFSET(InfoRecord, loadImageFromFile, 1036);

SVG_HOST_OFFSET(InfoData, document, 0);
SVG_HOST_OFFSET(InfoData, ownsDocument, 4);

SVG_HOST_OFFSET(LoadRecord, fileName, 0);
SVG_HOST_OFFSET(LoadRecord, bitmap, 4);
SVG_HOST_OFFSET(LoadRecord, rowCallback, 12);
SVG_HOST_OFFSET(LoadRecord, userData, 16);
SVG_HOST_OFFSET(LoadRecord, rasterWidth, 48);
SVG_HOST_OFFSET(LoadRecord, rasterHeight, 52);
SVG_HOST_OFFSET(LoadRecord, rowContext, 56);
SVG_HOST_OFFSET(LoadRecord, infoHolder, 60);
SVG_HOST_OFFSET(LoadRecord, renderOption, 88);
SVG_HOST_OFFSET(LoadRecord, targetDocument, 92);
SVG_HOST_OFFSET(LoadRecord, options, 1900);
SVG_HOST_OFFSET(LoadRecord, loadMode, 2144);
SVG_HOST_OFFSET(LoadRecord, resolution, 2160);
SVG_HOST_OFFSET(LoadRecord, loadImageFromMemory, 2192);

SVG_HOST_OFFSET(SaveRecord, fileName, 0);
SVG_HOST_OFFSET(SaveRecord, format, 12);
SVG_HOST_OFFSET(SaveRecord, saveKind, 64);
SVG_HOST_OFFSET(SaveRecord, document, 76);
SVG_HOST_OFFSET(SaveRecord, options, 800);
SVG_HOST_OFFSET(SaveRecord, saveImageToMemory, 896);
SVG_HOST_OFFSET(SaveRecord, saveImageToFile, 904);

SVG_HOST_OFFSET(FilterOptions, diagnostics, 4);
SVG_HOST_OFFSET(FilterOptions, maxElements, 12);
SVG_HOST_OFFSET(FilterOptions, threads, 24);
SVG_HOST_OFFSET(FilterOptions, readImageFile, 32);
SVG_HOST_OFFSET(FilterOptions, elementNotes, 36);
SVG_HOST_OFFSET(FilterOptions, userStyleSheet, 40);
SVG_HOST_OFFSET(FilterOptions, rowCallbackContext, 60);
SVG_HOST_OFFSET(Diagnostic, element, 20);
SVG_HOST_OFFSET(Diagnostic, reason, 32);
static_assert(sizeof(void*) != 4 || sizeof(FilterOptions) == 64, "FilterOptions size");

#undef SVG_FIXED_OFFSET
#undef SVG_HOST_OFFSET
