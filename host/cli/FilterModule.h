#pragma once
// The filter module as the host sees it: a shared object with four exports, loaded at run time.
#include <filesystem>
#include <string>
#include <vector>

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

// Where the module is looked for, in order: libsvg.so in the executable's folder (the build
// tree) and in the installed module folder, found from the executable's folder.
std::vector<std::filesystem::path> ModuleSearchPath(const std::filesystem::path& executable);
// The first of them that exists, else the first (so that the failure names a place looked at).
std::filesystem::path FindModule(const std::filesystem::path& executable);
// FindModule for the running executable.
std::filesystem::path DefaultModulePath();
