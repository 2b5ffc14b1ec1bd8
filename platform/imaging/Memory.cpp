// Tracked memory and the object tracker. Every block carries an intrusive header that links it
// into the registry of live blocks, so tests can list what is still alive by module and line, and
// a fault-injection switch makes a chosen allocation fail.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "ImagingKernel.h"

namespace ImagingKernel {
namespace {

constexpr std::uint32_t kBlockMagic = 0x54524B42;  // "TRKB"
constexpr std::uint32_t kFreedMagic = 0x46524545;  // "FREE"
// New bytes are not zero: filling them with a pattern makes a caller that forgets to zero its
// block fail in tests instead of working by luck.
constexpr int kFreshFill = 0xCD;

struct alignas(16) BlockHeader {
  std::uint32_t magic;
  std::int32_t line;
  const char16_t* module;
  std::size_t size;
  std::uint64_t serial;
  BlockHeader* prev;
  BlockHeader* next;
};

// The registry of tracked objects other than linked ones (TrackLinkedObject): an open-addressing
// table keyed by address (linear probing, power-of-two capacity doubled at three-quarters load,
// halved below a quarter full, backward-shift deletion). The home slot is the address in 16-byte
// units, taken round the table: objects made one after another sit at neighbouring addresses and
// so in neighbouring slots. Each lap of addresses round the table is turned by its own
// pseudo-random amount, so objects a multiple of the table's span apart (page- or chunk-aligned
// blocks) spread out instead of piling onto one slot. Runs of objects laid out unluckily by the
// heap can still line up on the same slots, which is why objects made by the million are linked
// instead. The table shrinks again once its objects are gone.
class ObjectTable {
 public:
  // Inserts or replaces the entry for `o.object`.
  void Put(const LiveObject& o) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    std::size_t i = Find(o.object);
    if (slots_[i].object == nullptr) ++count_;
    slots_[i] = Slot{o.object, Pack(o)};
  }
  // Removes the entry; false when there is none.
  bool Erase(const void* object) {
    if (slots_.empty()) return false;
    std::size_t i = Find(object);
    if (slots_[i].object == nullptr) return false;
    std::size_t mask = slots_.size() - 1;
    // Backward-shift: move later members of the probe run into the hole so lookups stay correct.
    for (std::size_t j = (i + 1) & mask; slots_[j].object != nullptr; j = (j + 1) & mask) {
      std::size_t home = Home(slots_[j].object);
      bool between = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (between) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
    if (slots_.size() > kMinCapacity && count_ * 4 < slots_.size()) Shrink();
    return true;
  }
  std::size_t size() const { return count_; }
  // The diagnostics of an entry in one word, for the table's slots and for linked objects.
  std::uint64_t Pack(const LiveObject& o) {
    std::uint64_t line = static_cast<std::uint64_t>(std::clamp(o.line, 0, 0xFFFF));
    return (o.serial & ((std::uint64_t{1} << kSerialBits) - 1)) |
           (static_cast<std::uint64_t>(o.kind & 0xF) << kKindShift) |
           (static_cast<std::uint64_t>(ModuleIndex(o.module)) << kModuleShift) |
           (line << kLineShift);
  }
  LiveObject Unpack(const void* object, std::uint64_t packed) const {
    std::uint32_t module = static_cast<std::uint32_t>((packed >> kModuleShift) & 0xFF);
    return LiveObject{static_cast<std::int32_t>((packed >> kKindShift) & 0xF), object,
                      module == 0 ? nullptr : modules_[module - 1],
                      static_cast<std::int32_t>(packed >> kLineShift),
                      packed & ((std::uint64_t{1} << kSerialBits) - 1)};
  }
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& s : slots_)
      if (s.object) f(Unpack(s.object, s.packed));
  }

 private:
  // 16 bytes, so the table for ten million nodes stays small enough to grow and page in
  // cheaply. The diagnostics are packed into one word: serial (36 bits), kind (4), module index
  // (8, into the table's list of module names) and source line (16, clamped).
  struct Slot {
    const void* object = nullptr;  // null = empty
    std::uint64_t packed = 0;
  };
  static constexpr int kSerialBits = 36;
  static constexpr int kKindShift = 36;
  static constexpr int kModuleShift = 40;
  static constexpr int kLineShift = 48;

  // 1-based index of `module` in the list of names seen; 0 when the list (255 names) is full.
  std::uint32_t ModuleIndex(const char16_t* module) {
    if (module == lastModule_) return lastModuleIndex_;
    std::uint32_t index = 0;
    for (std::size_t k = 0; k < modules_.size(); ++k)
      if (modules_[k] == module) index = static_cast<std::uint32_t>(k + 1);
    if (index == 0 && modules_.size() < 255) {
      modules_.push_back(module);
      index = static_cast<std::uint32_t>(modules_.size());
    }
    lastModule_ = module;
    lastModuleIndex_ = index;
    return index;
  }

  std::size_t Home(const void* object) const {
    const std::uint64_t unit = reinterpret_cast<std::uintptr_t>(object) >> 4;
    const std::uint64_t lap = unit >> capacityBits_;
    return static_cast<std::size_t>((unit + lap * 0x9E3779B97F4A7C15ull) & (slots_.size() - 1));
  }
  // The slot holding `object`, or the empty slot where it would go.
  std::size_t Find(const void* object) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(object);
    while (slots_[i].object != nullptr && slots_[i].object != object) i = (i + 1) & mask;
    return i;
  }
  // Down to half full (at least kMinCapacity slots): a table emptied by the end of a large
  // parse gives its memory back.
  void Shrink() { Rehash(std::max(kMinCapacity, std::bit_ceil(count_ * 2))); }
  void Grow() { Rehash(slots_.empty() ? kMinCapacity : slots_.size() * 2); }
  // Moves every entry into a table of `capacity` slots (a power of two).
  void Rehash(std::size_t capacity) {
    SlotList old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    capacityBits_ = std::countr_zero(capacity);
    std::size_t mask = slots_.size() - 1;
    for (const auto& s : old) {
      if (!s.object) continue;
      std::size_t i = Home(s.object);
      while (slots_[i].object != nullptr) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  static constexpr std::size_t kMinCapacity = 1024;
  using SlotList = std::vector<Slot>;
  SlotList slots_;
  int capacityBits_ = 0;  // log2 of the capacity
  std::size_t count_ = 0;
  std::vector<const char16_t*> modules_;
  const char16_t* lastModule_ = nullptr;
  std::uint32_t lastModuleIndex_ = 0;
};

// Never destroyed: the XML reader's null nodes are tracked during static initialisation and
// destruction, so the registry must outlive every other static.
struct Registry {
  std::mutex mutex;
  BlockHeader head{};  // sentinel of the circular list of live blocks
  std::size_t liveBlocks = 0;
  std::uint64_t serial = 0;
  // Atomic, so that allocations carved from blocks callers hold count without the lock.
  std::atomic<std::uint64_t> allocations{0};
  std::atomic<std::uint64_t> failAt{0};  // allocation number that must fail, 0 = none
  std::atomic<bool> injected{false};
  ObjectTable objects;
  ObjectLink linkedHead{};  // sentinel of the circular list of linked objects
  std::size_t linkedObjects = 0;
  std::size_t unknownUntracks = 0;

  Registry() {
    head.prev = head.next = &head;
    linkedHead.prev = linkedHead.next = &linkedHead;
  }
};

Registry& R() {
  static Registry* registry = new Registry;
  return *registry;
}

// Counts an allocation attempt; true when fault injection says it must fail.
bool ShouldFail(Registry& r) {
  const std::uint64_t n = r.allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  std::uint64_t at = r.failAt.load(std::memory_order_relaxed);
  if (at == 0 || n != at || !r.failAt.compare_exchange_strong(at, 0)) return false;
  r.injected = true;
  return true;
}

void Link(Registry& r, BlockHeader* h) {
  h->next = r.head.next;
  h->prev = &r.head;
  r.head.next->prev = h;
  r.head.next = h;
  ++r.liveBlocks;
}

void Unlink(Registry& r, BlockHeader* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  --r.liveBlocks;
}

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// `fresh`: fill the new bytes with kFreshFill.
void* Allocate(std::size_t count, std::size_t size, std::int32_t line, const char16_t* module,
               bool fresh = true) {
  if (size != 0 && count > (SIZE_MAX - sizeof(BlockHeader)) / size) return nullptr;
  std::size_t bytes = count * size;
  Registry& r = R();
  {
    std::lock_guard lock(r.mutex);
    if (ShouldFail(r)) return nullptr;
  }
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1)));
  if (!h) return nullptr;
  if (fresh) std::memset(h + 1, kFreshFill, bytes);
  h->magic = kBlockMagic;
  h->line = line;
  h->module = module;
  h->size = bytes;
  std::lock_guard lock(r.mutex);
  h->serial = r.serial++;
  Link(r, h);
  return h + 1;
}

}  // namespace

bool CountCarvedAllocation() { return !ShouldFail(R()); }

void* AllocTracked(std::size_t count, std::size_t size, std::int32_t line, const char16_t* module) {
  return Allocate(count, size, line, module);
}

void* AllocTrackedBlock(std::size_t count, std::size_t size, std::int32_t line,
                        const char16_t* module) {
  return Allocate(count, size, line, module);
}

void* AllocTrackedUnfilled(std::size_t count, std::size_t size, std::int32_t line,
                           const char16_t* module) {
  return Allocate(count, size, line, module, false);
}

void* ReallocTracked(void* block, std::size_t newSize, std::int32_t line, const char16_t* module) {
  if (!block) return Allocate(1, newSize, line, module);
  if (newSize > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  Registry& r = R();
  BlockHeader* old = HeaderOf(block);
  if (old->magic != kBlockMagic) std::abort();  // not a live tracked block: memory corruption
  std::lock_guard lock(r.mutex);
  if (ShouldFail(r)) return nullptr;
  std::size_t oldSize = old->size;
  Unlink(r, old);
  auto* h =
      static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + (newSize ? newSize : 1)));
  if (!h) {
    Link(r, old);
    return nullptr;
  }
  if (newSize > oldSize)
    std::memset(reinterpret_cast<char*>(h + 1) + oldSize, kFreshFill, newSize - oldSize);
  h->size = newSize;
  h->line = line;
  h->module = module;
  Link(r, h);
  return h + 1;
}

void FreeTracked(void* block, std::int32_t, const char16_t*) {
  if (!block) return;
  BlockHeader* h = HeaderOf(block);
  if (h->magic != kBlockMagic) std::abort();  // double free or foreign pointer
  Registry& r = R();
  {
    std::lock_guard lock(r.mutex);
    Unlink(r, h);
  }
  h->magic = kFreedMagic;
  std::free(h);
}

std::int32_t CompareMemory(const void* a, const void* b, std::size_t n) {
  return n == 0 ? 0 : std::memcmp(a, b, n);
}
void CopyMemory(void* target, const void* source, std::size_t n) {
  if (n) std::memmove(target, source, n);
}
void SetMemory(void* target, int byte, std::size_t n) {
  if (n) std::memset(target, byte, n);
}

// --- Global memory handles ---
struct MemoryHandleBlock {
  std::uint32_t magic;
  std::int32_t locks;
  std::size_t size;
  void* data;
};
namespace {
constexpr std::uint32_t kHandleMagic = 0x484E444C;  // "HNDL"
}

MemoryHandle AllocMemoryHandle(std::size_t bytes, std::int32_t line, const char16_t* module) {
  auto* h = static_cast<MemoryHandleBlock*>(Allocate(1, sizeof(MemoryHandleBlock), line, module));
  if (!h) return nullptr;
  h->data = Allocate(1, bytes, line, module);
  if (!h->data) {
    FreeTracked(h, line, module);
    return nullptr;
  }
  h->magic = kHandleMagic;
  h->locks = 0;
  h->size = bytes;
  return h;
}

void* LockMemoryHandle(MemoryHandle handle) {
  if (!handle || handle->magic != kHandleMagic) return nullptr;
  ++handle->locks;
  return handle->data;
}

void UnlockMemoryHandle(MemoryHandle handle) {
  if (handle && handle->magic == kHandleMagic && handle->locks > 0) --handle->locks;
}

void FreeMemoryHandle(MemoryHandle handle, std::int32_t line, const char16_t* module) {
  if (!handle || handle->magic != kHandleMagic) return;
  handle->magic = 0;
  FreeTracked(handle->data, line, module);
  FreeTracked(handle, line, module);
}

std::size_t GetMemoryHandleSize(MemoryHandle handle) {
  return handle && handle->magic == kHandleMagic ? handle->size : 0;
}

// --- Object tracker ---
void TrackObject(std::int32_t kind, const void* object, std::int32_t line, const char16_t* module) {
  if (!object) return;  // nothing to track; its untrack will count as unknown
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.objects.Put(LiveObject{kind, object, module, line, r.serial++});
}

void UntrackObject(std::int32_t, const void* object, std::int32_t, const char16_t*) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  if (!object || !r.objects.Erase(object)) ++r.unknownUntracks;
}

void TrackLinkedObject(ObjectLink* link, std::int32_t kind, std::int32_t line,
                       const char16_t* module) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  link->packed = r.objects.Pack(LiveObject{kind, link + 1, module, line, r.serial++});
  link->next = r.linkedHead.next;
  link->prev = &r.linkedHead;
  r.linkedHead.next->prev = link;
  r.linkedHead.next = link;
  ++r.linkedObjects;
}

void UntrackLinkedObject(ObjectLink* link) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  if (link->prev == nullptr) {
    ++r.unknownUntracks;
    return;
  }
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->prev = link->next = nullptr;
  --r.linkedObjects;
}

bool UntrackObjectIfTracked(const void* object) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.objects.Erase(object);
}

// --- Diagnostics ---
std::size_t LiveBlockCount() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.liveBlocks;
}

std::vector<LiveBlock> LiveBlocks() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  std::vector<LiveBlock> out;
  out.reserve(r.liveBlocks);
  for (BlockHeader* h = r.head.next; h != &r.head; h = h->next)
    out.push_back(LiveBlock{h->module, h->line, h->size, h->serial});
  return out;
}

std::size_t LiveObjectCount() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.objects.size() + r.linkedObjects;
}

std::vector<LiveObject> LiveObjects() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  std::vector<LiveObject> out;
  out.reserve(r.objects.size() + r.linkedObjects);
  r.objects.ForEach([&](const LiveObject& o) { out.push_back(o); });
  for (const ObjectLink* l = r.linkedHead.next; l != &r.linkedHead; l = l->next)
    out.push_back(r.objects.Unpack(l + 1, l->packed));
  return out;
}

std::uint64_t NextSerial() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.serial;
}

std::size_t UnknownUntrackCount() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.unknownUntracks;
}

void ResetUnknownUntrackCount() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.unknownUntracks = 0;
}

void FailNthAllocation(std::uint64_t n) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.failAt = n == 0 ? 0 : r.allocations + n;
  r.injected = false;
}

std::uint64_t AllocationCount() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.allocations;
}

bool InjectedFailureHappened() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.injected;
}

}  // namespace ImagingKernel
