// 32-bit references: an address kept as the slot of its 2 MiB unit in a table and its offset
// in that unit, so that the records and nodes that link to each other and to their texts take
// 4 bytes a link. Units get slots as they are first referred to, whatever memory they are (the
// heap's chunks, or a caller's own records and texts); decoding is one table load and an add.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr unsigned HeapRefUnitBits = 21;
constexpr uintptr_t HeapRefOffsetMask = (uintptr_t{1} << HeapRefUnitBits) - 1;
// Slots of 2 MiB units: 4 GiB in all; slot 0 stands for nullptr.
constexpr uint32_t HeapRefSlotCount = 2048;
// The places of the table from units to slots, twice the slots so that lookups stay short.
constexpr uint32_t HeapRefUnitPlaces = 2 * HeapRefSlotCount;

// The address of each slot's unit (slot 0: 0).
extern uintptr_t heapRefBase[HeapRefSlotCount];
// Units by hash: each place 0 or the unit number shifted left by 12 bits with its slot.
extern std::atomic<uint64_t> heapRefUnits[HeapRefUnitPlaces];

// The place where the search for unit starts.
inline uint32_t heapRefPlace(uint64_t unit) {
  return static_cast<uint32_t>((unit * 0x9E3779B97F4A7C15ull) >> 52) & (HeapRefUnitPlaces - 1);
}

// The slot of unit, given it one when it has none; when every slot is taken, ends the program
// with run-time error 203 (the heap's overflow).
uint32_t heapRefSlotOfNew(uint64_t unit);

// The code of an address: 0 for nullptr.
inline uint32_t heapRefCode(const void* pointer) {
  if (pointer == nullptr) return 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  const uint64_t unit = address >> HeapRefUnitBits;
  const uint64_t entry = heapRefUnits[heapRefPlace(unit)].load(std::memory_order_acquire);
  const uint32_t slot = (entry >> 12) == unit ? static_cast<uint32_t>(entry & 0xFFF) : heapRefSlotOfNew(unit);
  return slot << HeapRefUnitBits | static_cast<uint32_t>(address & HeapRefOffsetMask);
}

// heapRefCode(pointer) given nearCode, the code of the non-null address near: where both are in
// one unit, without a lookup (the blocks of one loaded entry and its neighbours).
inline uint32_t heapRefCodeNear(const void* pointer, const void* near, uint32_t nearCode) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  if (pointer != nullptr &&
      (address >> HeapRefUnitBits) == (reinterpret_cast<uintptr_t>(near) >> HeapRefUnitBits))
    return (nearCode & ~static_cast<uint32_t>(HeapRefOffsetMask)) |
           static_cast<uint32_t>(address & HeapRefOffsetMask);
  return heapRefCode(pointer);
}

// The address of a code.
inline void* heapRefAddress(uint32_t code) {
  return reinterpret_cast<void*>(heapRefBase[code >> HeapRefUnitBits] + (code & HeapRefOffsetMask));
}

// A 4-byte pointer to T: converts to and from T*, zero bytes are nullptr.
template <typename T>
class HeapRef {
 public:
  HeapRef() = default;
  HeapRef(T* pointer) : code(heapRefCode(pointer)) {}  // NOLINT: stands in for a T*
  HeapRef(std::nullptr_t) : code(0) {}                 // NOLINT
  HeapRef& operator=(T* pointer) {
    code = heapRefCode(pointer);
    return *this;
  }
  HeapRef& operator=(std::nullptr_t) {
    code = 0;
    return *this;
  }
  // The reference whose code is c (heapRefCode of its address).
  static HeapRef fromCode(uint32_t c) {
    HeapRef ref;
    ref.code = c;
    return ref;
  }
  operator T*() const { return static_cast<T*>(heapRefAddress(code)); }  // NOLINT
  T* get() const { return static_cast<T*>(heapRefAddress(code)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  uint32_t code;
};
