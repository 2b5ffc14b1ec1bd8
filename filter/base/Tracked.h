#pragma once
// Allocation helpers over the imaging kernel's tracked allocator. Every source file that
// allocates defines `kModuleName` (for example u"Common/Vector") before using the macros, so each
// block names its module and line.
#include <cstddef>
#include <utility>

#include "ImagingKernel.h"

#define SVG_ALLOC(count, size) ImagingKernel::AllocTracked((count), (size), __LINE__, kModuleName)
#define SVG_REALLOC(block, bytes) \
  ImagingKernel::ReallocTracked((block), (bytes), __LINE__, kModuleName)
#define SVG_FREE(block) ImagingKernel::FreeTracked((block), __LINE__, kModuleName)

namespace svg {

// Allocates `count` zero-filled items of T from the tracked allocator; null on failure.
template <class T>
T* AllocZeroed(std::size_t count, std::int32_t line, const char16_t* module) {
  void* p = ImagingKernel::AllocTracked(count, sizeof(T), line, module);
  if (p) ImagingKernel::SetMemory(p, 0, count * sizeof(T));
  return static_cast<T*>(p);
}

// Owns one block of the tracked allocator and frees it when it goes out of scope.
template <class T>
class TrackedBlock {
 public:
  TrackedBlock(const char16_t* module) : module_(module) {}
  TrackedBlock(T* p, const char16_t* module) : p_(p), module_(module) {}
  ~TrackedBlock() { reset(); }
  TrackedBlock(const TrackedBlock&) = delete;
  TrackedBlock& operator=(const TrackedBlock&) = delete;
  TrackedBlock(TrackedBlock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), module_(o.module_) {}

  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) {
    if (p_) ImagingKernel::FreeTracked(p_, __LINE__, module_);
    p_ = p;
  }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator[](std::size_t i) const { return p_[i]; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
  const char16_t* module_;
};

}  // namespace svg
