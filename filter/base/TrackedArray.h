#pragma once
// Growable arrays over the imaging kernel's tracked allocator. Two forms share one growth rule:
// TrackedArray owns its block, and GrowTracked/ReserveTracked grow a pointer, count and capacity
// that live in a plain record (whose fields keep their layout). Both zero-fill what they add and
// label every block with the module and line their caller names, so leak reports point at the
// caller rather than at this header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <type_traits>
#include <utility>

#include "ImagingKernel.h"

// Grows `items` so that item `count` fits, labelled with the calling file's kModuleName and line.
#define SVG_GROW(items, count, capacity, growth) \
  svg::GrowTracked((items), (count), (capacity), (growth), __LINE__, kModuleName)
// Grows `items` to at least `needed` items, labelled as SVG_GROW labels.
#define SVG_RESERVE(items, needed, capacity, growth) \
  svg::ReserveTracked((items), (needed), (capacity), (growth), __LINE__, kModuleName)

namespace svg {

// No array grows past this many items: far beyond any drawing, and small enough that the byte
// size of an item block never overflows.
inline constexpr std::int32_t kTrackedArrayLimit = INT32_MAX / 16;

// How a full array grows: to `first` items at first, then by at least `step` items and by at
// least capacity / `divisor` items (1 doubles it, 2 adds half; 0 adds no share). Growing by a
// share of the size keeps filling a large array linear overall.
struct Growth {
  std::int32_t first;
  std::int32_t step;
  std::int32_t divisor;
  std::int32_t limit = kTrackedArrayLimit;  // the most items the array may hold

  static constexpr Growth Doubling(std::int32_t first) { return {first, 0, 1}; }
  static constexpr Growth ByStep(std::int32_t first, std::int32_t step) { return {first, step, 0}; }
  static constexpr Growth ByStepOrHalf(std::int32_t first, std::int32_t step) {
    return {first, step, 2};
  }
  // Exactly as many items as asked for.
  static constexpr Growth Exact() { return {0, 0, 0}; }
  constexpr Growth WithLimit(std::int32_t most) const { return {first, step, divisor, most}; }
};

// The capacity after growing one of `capacity` items that must hold `needed` items: the next
// capacity of `growth`, or `needed` when that is more. -1 past the growth's limit.
constexpr std::int32_t GrownCapacity(std::int32_t capacity, std::int32_t needed, Growth growth) {
  std::int64_t next = growth.first;
  if (capacity > 0) {
    const std::int64_t share = growth.divisor > 0 ? capacity / growth.divisor : 0;
    next = std::int64_t{capacity} + std::max<std::int64_t>(growth.step, share);
  }
  next = std::max<std::int64_t>(next, needed);
  return next > growth.limit ? -1 : static_cast<std::int32_t>(next);
}

// Grows `*items` (`*capacity` items, none when null) to hold at least `needed` items; what is
// added is zero-filled and the block is labelled `line` of `module`. False when the allocation
// fails or the growth's limit is reached; the array then stays as it was.
template <class T>
[[nodiscard]] bool ReserveTracked(T** items, std::int32_t needed, std::int32_t* capacity,
                                  Growth growth, std::int32_t line, const char16_t* module) {
  static_assert(std::is_trivially_copyable_v<T>, "the block moves as bytes");
  const std::int32_t held = *items ? *capacity : 0;
  if (needed <= held) return true;
  const std::int32_t grown = GrownCapacity(held, needed, growth);
  if (grown < 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(grown) * sizeof(T);
  void* block = ImagingKernel::ReallocTracked(*items, bytes, line, module);
  if (!block) return false;
  ImagingKernel::SetMemory(static_cast<T*>(block) + held, 0,
                           static_cast<std::size_t>(grown - held) * sizeof(T));
  *items = static_cast<T*>(block);
  *capacity = grown;
  return true;
}

// Makes room for item `count` (the one an append writes next) in `*items`, as ReserveTracked.
template <class T>
[[nodiscard]] bool GrowTracked(T** items, std::int32_t count, std::int32_t* capacity, Growth growth,
                               std::int32_t line, const char16_t* module) {
  if (count < 0 || count >= growth.limit) return false;
  return ReserveTracked(items, count + 1, capacity, growth, line, module);
}

// An owning growable array of T. Move-only; frees its block when it goes out of scope unless
// release() handed the block on.
template <class T>
class TrackedArray {
 public:
  explicit TrackedArray(const char16_t* module, Growth growth = Growth::Doubling(16),
                        std::int32_t line = std::source_location::current().line())
      : module_(module), line_(line), growth_(growth) {}
  ~TrackedArray() { ImagingKernel::FreeTracked(items_, line_, module_); }
  TrackedArray(const TrackedArray&) = delete;
  TrackedArray& operator=(const TrackedArray&) = delete;
  TrackedArray(TrackedArray&& o) noexcept
      : items_(std::exchange(o.items_, nullptr)),
        count_(std::exchange(o.count_, 0)),
        capacity_(std::exchange(o.capacity_, 0)),
        module_(o.module_),
        line_(o.line_),
        growth_(o.growth_) {}
  TrackedArray& operator=(TrackedArray&& o) noexcept {
    if (this != &o) {
      ImagingKernel::FreeTracked(items_, line_, module_);
      items_ = std::exchange(o.items_, nullptr);
      count_ = std::exchange(o.count_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
      module_ = o.module_;
      line_ = o.line_;
      growth_ = o.growth_;
    }
    return *this;
  }

  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  T* data() const { return items_; }
  T& operator[](std::int32_t i) const { return items_[i]; }
  T* begin() const { return items_; }
  T* end() const { return items_ + count_; }

  // Room for `needed` items in all; false when memory runs out (the array unchanged).
  [[nodiscard]] bool Reserve(std::int32_t needed) {
    return ReserveTracked(&items_, needed, &capacity_, growth_, line_, module_);
  }
  // Appends `item`; false when memory runs out (the array unchanged).
  [[nodiscard]] bool TryAppend(const T& item) {
    if (!GrowTracked(&items_, count_, &capacity_, growth_, line_, module_)) return false;
    items_[count_++] = item;
    return true;
  }
  // SUCCESS or ERROR_NO_MEMORY.
  [[nodiscard]] std::int32_t Append(const T& item) {
    return TryAppend(item) ? SUCCESS : ERROR_NO_MEMORY;
  }
  // Forgets the items and keeps the block for the next ones.
  void Clear() { count_ = 0; }

  // Hands the block (count() items, capacity() slots; null when nothing was ever added) to an
  // owner that frees it; the array is empty afterwards.
  T* release() {
    count_ = capacity_ = 0;
    return std::exchange(items_, nullptr);
  }

 private:
  T* items_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  const char16_t* module_;
  std::int32_t line_;
  Growth growth_;
};

}  // namespace svg
