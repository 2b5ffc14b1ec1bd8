/*
 * Opens a shared object, resolves its four exports into function pointers and derives the places
 * to look for it from the running executable. DefaultModulePath reads that executable's path and
 * hands it to FindModule, which tests the candidates of ModuleSearchPath; the result suits Load.
 * The pointers Load fills are usable only while the FilterModule lives, because its destructor
 * closes the handle.
 */
#include "FilterModule.h"

#include <dlfcn.h>
#include <unistd.h>

FilterModule::~FilterModule() {
  if (handle_) dlclose(handle_);
}

bool FilterModule::Load(const std::filesystem::path& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    *error =
        "cannot load the filter module " + path.string() + (why ? std::string(": ") + why : "");
    return false;
  }
  info = reinterpret_cast<FltInfoFn>(dlsym(handle_, "fltInfo"));
  load = reinterpret_cast<FltLoadFn>(dlsym(handle_, "fltLoad"));
  save = reinterpret_cast<FltSaveFn>(dlsym(handle_, "fltSave"));
  freeData = reinterpret_cast<FltFreeDataFn>(dlsym(handle_, "fltFreeData"));
  if (!info || !load || !save || !freeData) {
    *error = "the filter module " + path.string() + " lacks one of its entry points";
    return false;
  }
  return true;
}

namespace {
constexpr const char* kModuleName = "libsvg.so";
}  // namespace

std::vector<std::filesystem::path> ModuleSearchPath(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  // SVGFILTER_MODULE_FROM_BINARY: the installed module folder relative to the installed binary's.
  return {folder / kModuleName,
          (folder / SVGFILTER_MODULE_FROM_BINARY / kModuleName).lexically_normal()};
}

std::filesystem::path FindModule(const std::filesystem::path& executable) {
  const std::vector<std::filesystem::path> candidates = ModuleSearchPath(executable);
  for (const std::filesystem::path& candidate : candidates) {
    // The error_code form turns a candidate that cannot be examined into a miss instead of an
    // exception.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return candidates.front();
}

std::filesystem::path DefaultModulePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A bare name without a slash makes dlopen use the system's library search instead of a fixed
  // folder.
  if (ec) return kModuleName;
  return FindModule(self);
}
