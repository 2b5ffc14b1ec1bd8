#pragma once
// The filter's exports. The host finds them by name in the module; tests may link them directly.
#include <cstdint>

#include "svg/HostRecords.h"

// Recognises the file of `info`, reads it into a vector document and describes it; the document
// is kept in an InfoData for fltLoad until fltFreeData.
FLT_EXPORT std::int32_t FLT_CALL fltInfo(InfoRecord* info);
// Reads the file (or takes the document fltInfo kept) and, with a bitmap, delivers its raster.
FLT_EXPORT std::int32_t FLT_CALL fltLoad(LoadRecord* load);
// Writes the record's vector document as an SVG file.
FLT_EXPORT std::int32_t FLT_CALL fltSave(SaveRecord* save);
// Releases the InfoData that fltInfo kept (flag 0); any other flag does nothing.
FLT_EXPORT std::int32_t FLT_CALL fltFreeData(InfoData* data, std::int32_t flag);

// The exports' types, for hosts that look them up.
using FltInfoFn = std::int32_t(FLT_CALL*)(InfoRecord*);
using FltLoadFn = std::int32_t(FLT_CALL*)(LoadRecord*);
using FltSaveFn = std::int32_t(FLT_CALL*)(SaveRecord*);
using FltFreeDataFn = std::int32_t(FLT_CALL*)(InfoData*, std::int32_t);
