// The table of 2 MiB units behind 32-bit references. Slots are taken with an atomic counter
// and units entered with compare-and-swap, so that threads may refer to new units at once.
#include "host/base/heap_ref.h"

#include "host/base/end.h"

uintptr_t heapRefBase[HeapRefSlotCount];
std::atomic<uint64_t> heapRefUnits[HeapRefUnitPlaces];

namespace {

std::atomic<uint32_t> slotsTaken{1};  // slot 0 is nullptr's

}  // namespace

uint32_t heapRefSlotOfNew(uint64_t unit) {
  uint32_t taken = 0;  // a slot this call took and filled in, or 0
  for (uint32_t place = heapRefPlace(unit);; place = (place + 1) & (HeapRefUnitPlaces - 1)) {
    uint64_t entry = heapRefUnits[place].load(std::memory_order_acquire);
    while (entry == 0) {
      if (taken == 0) {
        taken = slotsTaken.fetch_add(1, std::memory_order_relaxed);
        if (taken >= HeapRefSlotCount) fatalEnd(HeapOverflow, "sdb: heap overflow (error 203)");
        heapRefBase[taken] = static_cast<uintptr_t>(unit) << HeapRefUnitBits;
      }
      // Another thread may enter a unit here first: then the place is looked at again.
      if (heapRefUnits[place].compare_exchange_strong(entry, unit << 12 | taken, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
        return taken;
    }
    if ((entry >> 12) == unit) return static_cast<uint32_t>(entry & 0xFFF);
  }
}
