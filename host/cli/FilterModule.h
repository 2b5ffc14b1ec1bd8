#pragma once
// The filter module as the host sees it: a shared object with four exports, loaded at run time.
#include <filesystem>
#include <string>

#include "svg/EntryPoints.h"

class FilterModule {
 public:
  FilterModule() = default;
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // Loads the module at `path`; false with a message in *error when it or an export is missing.
  bool Load(const std::filesystem::path& path, std::string* error);

  FltInfoFn info = nullptr;
  FltLoadFn load = nullptr;
  FltSaveFn save = nullptr;
  FltFreeDataFn freeData = nullptr;

 private:
  void* handle_ = nullptr;
};

// libsvg.so in the folder of the running executable.
std::filesystem::path DefaultModulePath();
