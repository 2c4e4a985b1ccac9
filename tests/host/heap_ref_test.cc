// 4-byte references: addresses of any unit round-trip, threads entering new units at once agree
// on their slots, and running out of slots is the heap's overflow.
#include "host/base/heap_ref.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "host/base/end.h"
#include "host/base/heap.h"

namespace {

// An address in unit `unit` units above a base far from anything this process maps; codes are
// made from addresses without reading them.
const void* syntheticAddress(uintptr_t base, uintptr_t unit, uintptr_t offset) {
  return reinterpret_cast<const void*>(base + (unit << HeapRefUnitBits) + offset);
}

constexpr uintptr_t FarBase = uintptr_t{0x5A5} << 36;
constexpr uintptr_t SharedBase = uintptr_t{0x5A6} << 36;

TEST(HeapRef, AddressesOfEveryKindOfMemoryRoundTrip) {
  EXPECT_EQ(heapRefCode(nullptr), 0u);
  EXPECT_EQ(heapRefAddress(0), nullptr);
  HeapRef<const char> zeroed{};
  EXPECT_EQ(zeroed.get(), nullptr);

  int onStack = 0;
  static int inData = 0;
  auto fromMalloc = std::make_unique<char[]>(100);
  void* fromHeap = heapAlloc(40);
  std::vector<const void*> addresses = {&onStack, &inData, fromMalloc.get(), fromMalloc.get() + 99, fromHeap};
  // Both ends of units, and the unit next to one already known; the first unit's start would
  // be a code of 0 if slot 0 were ever handed out.
  for (uintptr_t unit : {0u, 1u, 2u, 9u}) {
    for (uintptr_t offset : {uintptr_t{0}, uintptr_t{1}, HeapRefOffsetMask - 1, HeapRefOffsetMask})
      addresses.push_back(syntheticAddress(FarBase, unit, offset));
  }
  for (const void* address : addresses) {
    const uint32_t code = heapRefCode(address);
    EXPECT_NE(code, 0u) << address;
    EXPECT_EQ(heapRefAddress(code), address);
    EXPECT_EQ(heapRefCode(address), code) << "a unit gets its slot once";
  }
  // Addresses of one unit differ only in their offsets.
  EXPECT_EQ(heapRefCode(syntheticAddress(FarBase, 2, 0)) + HeapRefOffsetMask,
            heapRefCode(syntheticAddress(FarBase, 2, HeapRefOffsetMask)));

  HeapRef<int> ref = &onStack;
  *ref = 7;
  EXPECT_EQ(onStack, 7);
  EXPECT_EQ(ref, &onStack);
  ref = nullptr;
  EXPECT_EQ(ref, nullptr);
  heapFree(fromHeap, 40);
}

TEST(HeapRef, ThreadsEnteringTheSameNewUnitsAgreeOnTheirCodes) {
  constexpr int Threads = 4;
  constexpr int Units = 96;
  std::vector<std::vector<uint32_t>> codes(Threads, std::vector<uint32_t>(Units));
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&codes, t] {
      // Each thread starts at another unit, so that they meet in the middle of the table.
      for (int i = 0; i < Units; ++i) {
        const int unit = (i + t * Units / Threads) % Units;
        codes[t][unit] = heapRefCode(syntheticAddress(SharedBase, static_cast<uintptr_t>(unit), 0x123));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int unit = 0; unit < Units; ++unit) {
    for (int t = 1; t < Threads; ++t) EXPECT_EQ(codes[t][unit], codes[0][unit]) << "unit " << unit;
    EXPECT_EQ(heapRefAddress(codes[0][unit]),
              syntheticAddress(SharedBase, static_cast<uintptr_t>(unit), 0x123));
  }
}

TEST(HeapRef, RunningOutOfSlotsIsAHeapOverflow) {
  // In a child of its own: the slots it takes stay taken there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const uintptr_t base = uintptr_t{0x5A7} << 36;
        try {
          for (uintptr_t unit = 0; unit <= HeapRefSlotCount; ++unit)
            heapRefCode(syntheticAddress(base, unit, 0));
        } catch (const ProgramEnd& end) {
          _exit(end.code);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(HeapOverflow), "");
}

}  // namespace
