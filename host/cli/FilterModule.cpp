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

std::filesystem::path DefaultModulePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "libsvg.so";
  return self.parent_path() / "libsvg.so";
}
