// The heap across many chunks, those mapped ahead included: blocks come zeroed, keep their
// bytes apart, and a block larger than the chunk mapped ahead gets a chunk of its own, whatever
// size the heap was told to expect, in huge pages and after leaving them for ordinary ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/base/heap.h"

namespace {

struct Block {
  unsigned char* bytes;
  size_t size;
};

// Fills a block with a pattern of its own index.
void fill(const Block& block, size_t index) {
  std::memset(block.bytes, static_cast<int>(index % 251), block.size);
}

bool holdsItsPattern(const Block& block, size_t index) {
  for (size_t b = 0; b < block.size; ++b)
    if (block.bytes[b] != index % 251) return false;
  return true;
}

// The kilobytes in huge pages of the mapping that holds address, from /proc/self/smaps; -1 when
// it is not found.
long hugeKilobytesAround(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0;
    uintptr_t to = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%lx%c%lx", &from, &dash, &to) == 3 && dash == '-') {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stol(line.substr(14));
    }
  }
  return -1;
}

// The size the heap is told to expect: none, far less than it takes, about a sixth of it (a
// first chunk of several huge pages), more than a heap that stays small (chunks of the largest
// size from the first); and whether every first touch of a huge page counts as slow.
class HeapChunks : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
 protected:
  void TearDown() override { heapSetSlowHugeTouch(-1); }
};

TEST_P(HeapChunks, ManyChunksKeepTheirBlocksApartInEverySession) {
  const auto [expected, slowHugePages] = GetParam();
  heapReleaseAll();
  heapUnmapSpareChunks();  // the first session maps every chunk it uses
  heapSetBudget(DefaultHeapBudget);
  heapSetSlowHugeTouch(slowHugePages ? 0 : -1);
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    heapExpect(expected);
    std::vector<Block> blocks;
    int64_t counted = 0;
    for (size_t i = 0; counted < (int64_t{40} << 20); ++i) {
      // Mostly small blocks and groups, now and then one larger than any chunk mapped ahead.
      size_t size = i % 5000 == 4999 ? (size_t{6} << 20) : 1 + i * 37 % 300;
      auto* bytes = static_cast<unsigned char*>(heapAlloc(size));
      ASSERT_EQ(bytes[0], 0) << i;
      ASSERT_EQ(bytes[size - 1], 0) << i;
      blocks.push_back(Block{bytes, size});
      fill(blocks.back(), blocks.size() - 1);
      counted += static_cast<int64_t>(size);
      if (i % 3 == 0) {
        const size_t sizes[3] = {72, 1 + i % 40, 24};
        const size_t alignments[3] = {8, 1, 8};
        void* group[3];
        heapAllocGroup(3, sizes, nullptr, alignments, group);
        for (int g = 0; g < 3; ++g) {
          blocks.push_back(Block{static_cast<unsigned char*>(group[g]), sizes[g]});
          ASSERT_EQ(reinterpret_cast<uintptr_t>(group[g]) % alignments[g], 0u);
          fill(blocks.back(), blocks.size() - 1);
          counted += static_cast<int64_t>(sizes[g]);
        }
      }
    }
    EXPECT_EQ(heapUsedBytes(), counted);
    if (session == 0 && slowHugePages) {
      // Huge pages are left for good after the few slow touches allowed: the last block lies
      // in ordinary pages. (The second session takes the first one's chunks and touches none.)
      EXPECT_TRUE(heapHugePagesSlow());
      EXPECT_EQ(hugeKilobytesAround(blocks.back().bytes), 0);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_TRUE(holdsItsPattern(blocks[i], i)) << "block " << i;
      ASSERT_EQ(heapBlockSize(blocks[i].bytes), blocks[i].size) << "block " << i;
    }
    heapReleaseAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Expected, HeapChunks,
                         ::testing::Combine(::testing::Values(size_t{0}, size_t{100} << 10, size_t{7} << 20,
                                                              size_t{64} << 20),
                                            ::testing::Bool()));

}  // namespace
