// The C headers for hosts (svgfilter.h, ImagingKernelC.h) against the C++ records they mirror:
// every named field at the same offset with the same size, every record of the same size, every
// constant of the same value, every callback taking the same kinds of arguments. Compiled for a
// 32-bit target with the other layout checks, and for the build's own target by the SDK tests.
#include <cstddef>
#include <type_traits>

#include "ImagingKernel.h"
#include "ImagingKernelC.h"
#include "ResultCodes.h"
#include "svg/EntryPoints.h"
#include "svg/HostRecords.h"
#include "svgfilter.h"

namespace {

// Alignment is compared as well as size, since two records of equal size could still be placed
// differently inside a larger record.
template <class C, class Cpp>
constexpr bool kSameSize = sizeof(C) == sizeof(Cpp) && alignof(C) == alignof(Cpp);

// The offset alone would miss some changes: a 2-byte field before a 4-byte one leaves the next
// field at offset 4, just as a 4-byte field does. The size check catches that. Types are not
// compared, so a change of type at the same size and offset passes.
#define SAME_FIELD(c, cpp, field)                                                     \
  static_assert(offsetof(c, field) == offsetof(cpp, field), #c "." #field " offset"); \
  static_assert(sizeof(c::field) == sizeof(cpp::field), #c "." #field " size")

// An argument passed the same way: the same size, and both pointers or both integers of the
// same signedness.
template <class A, class B>
constexpr bool kSameKind =
    sizeof(A) == sizeof(B) && std::is_pointer_v<A> == std::is_pointer_v<B>&& std::is_signed_v<A> ==
                                  std::is_signed_v<B>;

// The parameters have no names because only their types matter: null function pointers are passed
// in, and both argument lists are deduced from them at compile time.
template <class R1, class R2, class... A1, class... A2>
constexpr bool SameArguments(R1 (*)(A1...), R2 (*)(A2...)) {
  // This must be if constexpr: expanding two packs of different lengths together is an error, so
  // that branch has to be discarded, not merely skipped.
  if constexpr (sizeof...(A1) != sizeof...(A2)) {
    return false;
  } else {
    // Return types are compared only for being void or not. Pointers to different record types
    // count as the same kind, which is needed because the C header declares its own records. With
    // no arguments the fold is true.
    return (std::is_void_v<R1> == std::is_void_v<R2>)&&(kSameKind<A1, A2> && ...);
  }
}

// On 32-bit targets the callbacks carry the callee-pops attribute, which a template cannot
// deduce through; their arguments are checked on the 64-bit build, their offsets on both.
#if defined(__i386__)
#define SAME_CALLBACK(c, cpp) static_assert(sizeof(c) == sizeof(cpp), #c)
#else
// The cast makes a null pointer of the callback type, so both names must be function pointer
// types. Nothing is called.
#define SAME_CALLBACK(c, cpp) \
  static_assert(SameArguments(static_cast<c>(nullptr), static_cast<cpp>(nullptr)), #c)
#endif

}  // namespace

// --- The imaging kernel ---
using CppBitmap = ImagingKernel::BitmapRecord;
// The size check covers what the field lines cannot: a field added at the end of one record, which
// moves no listed offset.
static_assert(kSameSize<ImgBitmapRecord, CppBitmap>);
// The fields are listed by hand, so a new named field in a record needs its own line here to be
// compared.
SAME_FIELD(ImgBitmapRecord, CppBitmap, magic);
SAME_FIELD(ImgBitmapRecord, CppBitmap, pixelStore);
SAME_FIELD(ImgBitmapRecord, CppBitmap, flags);
SAME_FIELD(ImgBitmapRecord, CppBitmap, width);
SAME_FIELD(ImgBitmapRecord, CppBitmap, height);
SAME_FIELD(ImgBitmapRecord, CppBitmap, bitsPerPixel);
SAME_FIELD(ImgBitmapRecord, CppBitmap, bytesPerLine);
SAME_FIELD(ImgBitmapRecord, CppBitmap, pixelBytes);
SAME_FIELD(ImgBitmapRecord, CppBitmap, pixelOrder);
SAME_FIELD(ImgBitmapRecord, CppBitmap, xResolution);
SAME_FIELD(ImgBitmapRecord, CppBitmap, yResolution);
// A host passes this size to ImgInitBitmap, so the constant has to match the record the kernel was
// built with.
static_assert(IMG_BITMAP_RECORD_SIZE == ImagingKernel::kBitmapRecordSize);
static_assert(IMG_PIXEL_ORDER_BGR == ImagingKernel::kPixelOrderBGR);
static_assert(IMG_PIXEL_ORDER_RGB == ImagingKernel::kPixelOrderRGB);
// File handles must be of the very same type, not just the same size: KernelCTest.cpp hands one
// from ImgOpenFile straight to ImagingKernel::ReadFile without a cast.
static_assert(std::is_same_v<ImgFileHandle, ImagingKernel::FileHandle>);
static_assert(IMG_INVALID_FILE == ImagingKernel::kInvalidFile);
static_assert(IMG_OPEN_READ_FLAGS == ImagingKernel::kOpenReadFlags);
static_assert(IMG_OPEN_READ_PERMISSION == ImagingKernel::kOpenReadPermission);
// The two handle types differ, so only their size can be compared; code that crosses between them
// uses reinterpret_cast.
static_assert(sizeof(ImgMemoryHandle) == sizeof(ImagingKernel::MemoryHandle));

// Results cross the C boundary as plain numbers, so renumbering a code on one side alone has to
// stop the build. A code added to both headers needs a line here too.
static_assert(IMG_SUCCESS == SUCCESS);
static_assert(IMG_ERROR_NO_MEMORY == ERROR_NO_MEMORY);
static_assert(IMG_ERROR_FILE_READ == ERROR_FILE_READ);
static_assert(IMG_ERROR_FILE_WRITE == ERROR_FILE_WRITE);
static_assert(IMG_ERROR_FILE_FORMAT == ERROR_FILE_FORMAT);
static_assert(IMG_ERROR_INV_PARAMETER == ERROR_INV_PARAMETER);
static_assert(IMG_ERROR_FILE_OPEN == ERROR_FILE_OPEN);
static_assert(IMG_ERROR_NO_BUFFER == ERROR_NO_BUFFER);
static_assert(IMG_ERROR_ROOT_NOT_SVG == ERROR_ROOT_NOT_SVG);
static_assert(IMG_ERROR_NO_ROOT == ERROR_NO_ROOT);
static_assert(IMG_ERROR_UNSUPPORTED_ELEMENT == ERROR_UNSUPPORTED_ELEMENT);
static_assert(IMG_ERROR_DUPLICATE_ATTRIBUTE == ERROR_DUPLICATE_ATTRIBUTE);
static_assert(IMG_ERROR_NOT_HANDLED == ERROR_NOT_HANDLED);
static_assert(IMG_ERROR_BAD_VALUE == ERROR_BAD_VALUE);
static_assert(IMG_ERROR_MISSING_ATTRIBUTE == ERROR_MISSING_ATTRIBUTE);
static_assert(IMG_ERROR_ODD_POINT_COUNT == ERROR_ODD_POINT_COUNT);
static_assert(IMG_ERROR_BAD_POINT_LIST == ERROR_BAD_POINT_LIST);
static_assert(IMG_ERROR_TIMEOUT == ERROR_TIMEOUT);

// --- Callbacks and entry points ---
SAME_CALLBACK(FltRowCallback, RowCallback);
// The variant with a context is a type of its own. If one side gained or lost an argument, the
// counts would differ and SameArguments would return false.
SAME_CALLBACK(FltRowCallbackWithContext, RowCallbackWithContext);
SAME_CALLBACK(FltLoadImageFromMemoryService, LoadImageFromMemoryService);
SAME_CALLBACK(FltLoadImageFromFileService, LoadImageFromFileService);
SAME_CALLBACK(FltSaveImageToMemoryService, SaveImageToMemoryService);
SAME_CALLBACK(FltSaveImageToFileService, SaveImageToFileService);
SAME_CALLBACK(FltDiagnosticCallback, DiagnosticCallback);
// These four compare the C function types with the C++ ones; the asserts below then tie the C++
// ones to the functions themselves.
SAME_CALLBACK(FltInfoProc, FltInfoFn);
SAME_CALLBACK(FltLoadProc, FltLoadFn);
SAME_CALLBACK(FltSaveProc, FltSaveFn);
SAME_CALLBACK(FltFreeDataProc, FltFreeDataFn);
#if !defined(__i386__)
// Here the whole type must be identical, unlike the looser SAME_CALLBACK. Changing the signature
// of a function without its alias fails at once; decltype only names the function and does not
// call it.
static_assert(std::is_same_v<decltype(&fltInfo), FltInfoFn>);
static_assert(std::is_same_v<decltype(&fltLoad), FltLoadFn>);
static_assert(std::is_same_v<decltype(&fltSave), FltSaveFn>);
static_assert(std::is_same_v<decltype(&fltFreeData), FltFreeDataFn>);
#endif

static_assert(FLT_ROW_FLAGS_EVERY_ROW == kRowFlagsEveryRow);
static_assert(FLT_ROW_FLAG_FIRST == kRowFlagFirst);
static_assert(FLT_ROW_FLAG_LAST == kRowFlagLast);
static_assert(FLT_SVG_FORMAT_CODE == kSvgFormatCode);
// The C++ side keeps these two numbers as members of one constant object, which must be usable at
// compile time for the comparison to build.
static_assert(FLT_FILE_INFO_FIXED_1092 == kSvgFileInfoFixed.fixed1092);
static_assert(FLT_FILE_INFO_FIXED_1096 == kSvgFileInfoFixed.fixed1096);
// From here on, the values are ones a host writes into a record or passes in a call; a mismatch
// would compile on both sides and select something else at run time.
static_assert(FLT_SIZE_MODE_AS_ASKED == kSizeModeAsAsked);
static_assert(FLT_SIZE_MODE_FIT == kSizeModeFit);
static_assert(FLT_LOAD_MODE_OWN_OR_KEPT == kLoadModeOwnOrKept);
static_assert(FLT_LOAD_MODE_TARGET == kLoadModeTarget);
static_assert(FLT_RENDER_OPTION_BEST == kRenderOptionBest);
static_assert(FLT_SAVE_KIND_DOCUMENT == kSaveKindDocument);
static_assert(FLT_FREE_DATA_RELEASE == kFreeDataRelease);

// --- Options and diagnostics ---
static_assert(FLT_OPTION_LENIENT == kOptionLenient);
static_assert(FLT_OPTION_FULL_DRAWING == kOptionFullDrawing);
static_assert(FLT_OPTION_NAMED_IMAGES == kOptionNamedImages);
static_assert(FLT_OPTION_ALPHA_ROWS == kOptionAlphaRows);
static_assert(FLT_DIAGNOSTIC_ERROR == kDiagnosticError);
static_assert(FLT_DIAGNOSTIC_WARNING == kDiagnosticWarning);
// A host that reads a default limit from the C header must see the number the C++ code uses.
static_assert(FLT_DEFAULT_MAX_ELEMENTS == kDefaultMaxElements);
static_assert(FLT_DEFAULT_MAX_OBJECTS == kDefaultMaxObjects);

// The row of asserts for each record follows one pattern: total size and alignment first, then
// each named field.
static_assert(kSameSize<FltDiagnostic, Diagnostic>);
SAME_FIELD(FltDiagnostic, Diagnostic, severity);
SAME_FIELD(FltDiagnostic, Diagnostic, code);
SAME_FIELD(FltDiagnostic, Diagnostic, line);
SAME_FIELD(FltDiagnostic, Diagnostic, column);
SAME_FIELD(FltDiagnostic, Diagnostic, count);
SAME_FIELD(FltDiagnostic, Diagnostic, element);
SAME_FIELD(FltDiagnostic, Diagnostic, attribute);
SAME_FIELD(FltDiagnostic, Diagnostic, value);
SAME_FIELD(FltDiagnostic, Diagnostic, reason);

// A field check on userStyleSheet in the options sees only the size of that field, so the record
// of that name is compared separately here.
static_assert(kSameSize<FltUserStyleSheet, UserStyleSheet>);
SAME_FIELD(FltUserStyleSheet, UserStyleSheet, text);
SAME_FIELD(FltUserStyleSheet, UserStyleSheet, length);

static_assert(kSameSize<FltFilterOptions, FilterOptions>);
// The options record mixes several kinds of fields, so one field widened on one side would usually
// shift those after it and fail several lines at once; the first failing line is the place to
// look.
SAME_FIELD(FltFilterOptions, FilterOptions, flags);
SAME_FIELD(FltFilterOptions, FilterOptions, diagnostics);
SAME_FIELD(FltFilterOptions, FilterOptions, diagnosticsContext);
SAME_FIELD(FltFilterOptions, FilterOptions, maxElements);
SAME_FIELD(FltFilterOptions, FilterOptions, maxObjects);
SAME_FIELD(FltFilterOptions, FilterOptions, timeoutMilliseconds);
SAME_FIELD(FltFilterOptions, FilterOptions, threads);
SAME_FIELD(FltFilterOptions, FilterOptions, pngCompression);
SAME_FIELD(FltFilterOptions, FilterOptions, readImageFile);
SAME_FIELD(FltFilterOptions, FilterOptions, elementNotes);
SAME_FIELD(FltFilterOptions, FilterOptions, userStyleSheet);
SAME_FIELD(FltFilterOptions, FilterOptions, rowCallbackContext);

// --- The records of the entry points ---
static_assert(kSameSize<FltInfoDataHolder, InfoDataHolder>);
SAME_FIELD(FltInfoDataHolder, InfoDataHolder, infoData);

// The info and load records each have a field called resolution; checks on that field do not look
// at the order of the two members compared here.
static_assert(kSameSize<FltResolutionRecord, ResolutionRecord>);
SAME_FIELD(FltResolutionRecord, ResolutionRecord, xResolution);
SAME_FIELD(FltResolutionRecord, ResolutionRecord, yResolution);

// A stretch between two listed fields is still held in place: if it grew by 4 bytes on one side,
// the offset of the next listed field would differ by 4.
static_assert(kSameSize<FltFileInfoBlock, FileInfoBlock>);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, formatCode);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, width);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, height);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, bitsPerPixel);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, imageSize);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, fixed1092);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, fixed1096);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, xResolution);
SAME_FIELD(FltFileInfoBlock, FileInfoBlock, yResolution);

// Pointers take 4 bytes on a 32-bit target and 8 on a 64-bit one, so records holding them have
// different offsets on each. The two declarations are compared within one target, and agreement on
// one does not prove it on the other.
static_assert(kSameSize<FltInfoRecord, InfoRecord>);
SAME_FIELD(FltInfoRecord, InfoRecord, file);
SAME_FIELD(FltInfoRecord, InfoRecord, fileInfo);
SAME_FIELD(FltInfoRecord, InfoRecord, infoDataSlot);
SAME_FIELD(FltInfoRecord, InfoRecord, resolution);
SAME_FIELD(FltInfoRecord, InfoRecord, requestedWidth);
SAME_FIELD(FltInfoRecord, InfoRecord, requestedHeight);
SAME_FIELD(FltInfoRecord, InfoRecord, sizeMode);
SAME_FIELD(FltInfoRecord, InfoRecord, hostDocument);
SAME_FIELD(FltInfoRecord, InfoRecord, options);
SAME_FIELD(FltInfoRecord, InfoRecord, loadImageFromMemory);
SAME_FIELD(FltInfoRecord, InfoRecord, loadImageFromFile);

static_assert(kSameSize<FltLoadRecord, LoadRecord>);
SAME_FIELD(FltLoadRecord, LoadRecord, fileName);
SAME_FIELD(FltLoadRecord, LoadRecord, bitmap);
// A size check cannot show what a callback field takes; the argument lists are compared by
// SAME_CALLBACK above.
SAME_FIELD(FltLoadRecord, LoadRecord, rowCallback);
SAME_FIELD(FltLoadRecord, LoadRecord, userData);
SAME_FIELD(FltLoadRecord, LoadRecord, rasterWidth);
SAME_FIELD(FltLoadRecord, LoadRecord, rasterHeight);
SAME_FIELD(FltLoadRecord, LoadRecord, rowContext);
SAME_FIELD(FltLoadRecord, LoadRecord, infoHolder);
SAME_FIELD(FltLoadRecord, LoadRecord, renderOption);
SAME_FIELD(FltLoadRecord, LoadRecord, targetDocument);
SAME_FIELD(FltLoadRecord, LoadRecord, options);
SAME_FIELD(FltLoadRecord, LoadRecord, loadMode);
SAME_FIELD(FltLoadRecord, LoadRecord, resolution);
SAME_FIELD(FltLoadRecord, LoadRecord, loadImageFromMemory);

// The save record is compared on its own even where its field names repeat those of the load
// record, since equal names in two records say nothing about equal offsets.
static_assert(kSameSize<FltSaveRecord, SaveRecord>);
SAME_FIELD(FltSaveRecord, SaveRecord, fileName);
SAME_FIELD(FltSaveRecord, SaveRecord, format);
SAME_FIELD(FltSaveRecord, SaveRecord, saveKind);
SAME_FIELD(FltSaveRecord, SaveRecord, document);
SAME_FIELD(FltSaveRecord, SaveRecord, options);
SAME_FIELD(FltSaveRecord, SaveRecord, saveImageToMemory);
SAME_FIELD(FltSaveRecord, SaveRecord, saveImageToFile);
