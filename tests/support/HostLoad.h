#pragma once
// A whole load through the entry points, as a host runs one: fltInfo reads the file into a kept
// document, fltLoad renders that document into a raster whose rows are accepted and dropped, and
// fltFreeData releases it. Shared by the tests, the load benchmark and the load fuzz target, so
// it uses no GoogleTest.
#include <cstdint>
#include <string>

#include "svg/HostRecords.h"

namespace svgtest {

struct WholeLoadSettings {
  // fltInfo's requested raster size and size mode; fltLoad renders into a raster of the size
  // fltInfo reports.
  std::int32_t requestedWidth = 0;
  std::int32_t requestedHeight = 0;
  std::int32_t sizeMode = 1;
  bool render = true;  // false: fltInfo and fltFreeData alone
  // The host's image services; without them the document's images are refused.
  LoadImageFromMemoryService loadImageFromMemory = nullptr;
  LoadImageFromFileService loadImageFromFile = nullptr;  // for fltInfo only
  // The options block of both records; zero is the specified filter.
  FilterOptions options{};
  // When set, receives a hash (32-bit FNV-1a) of the delivered rows, top row first.
  std::uint32_t* rowHash = nullptr;
};

// ERROR_FILE_OPEN when the file does not open; otherwise the result of fltInfo, and when it
// succeeds and `render` is set, that of fltLoad.
std::int32_t InfoAndLoad(const std::u16string& path, const WholeLoadSettings& settings);

}  // namespace svgtest
