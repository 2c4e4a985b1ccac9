// The counted heap: the budget and its overflow, the size check on release, releasing all.
#include "host/base/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "host/base/end.h"
#include "support/program_end.h"

namespace {

class Heap : public ::testing::Test {
 protected:
  void SetUp() override {
    heapReleaseAll();
    heapSetBudget(1000);
    clearExitMessages();
  }
  void TearDown() override {
    heapReleaseAll();
    heapSetBudget(DefaultHeapBudget);
    clearExitMessages();
  }
};

TEST_F(Heap, CountsBlocksAgainstTheBudget) {
  void* a = heapAlloc(600);
  void* b = heapAlloc(400);  // exactly the rest
  EXPECT_EQ(heapUsedBytes(), 1000);
  EXPECT_EQ(heapFreeBytes(), 0);
  heapFree(a, 600);
  EXPECT_EQ(heapFreeBytes(), 600);
  heapFree(b, 400);
  EXPECT_EQ(heapUsedBytes(), 0);
}

TEST_F(Heap, AnAllocationOverTheBudgetIsAHeapOverflow) {
  heapAlloc(900);
  EXPECT_EQ(endCodeOf([] { heapAlloc(101); }), 203);
  EXPECT_NE(exitMessages().find("heap overflow"), std::string::npos);
  EXPECT_EQ(heapUsedBytes(), 900);  // the failed request took nothing
}

TEST_F(Heap, BlocksComeZeroed) {
  auto* first = static_cast<unsigned char*>(heapAlloc(64));
  std::memset(first, 0xAB, 64);
  heapFree(first, 64);
  auto* second = static_cast<unsigned char*>(heapAlloc(64));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(second[i], 0) << "byte " << i;
}

TEST_F(Heap, AReleaseWithAnotherSizeEndsTheProgram) {
  void* block = heapAlloc(10);
  EXPECT_NE(endCodeOf([&] { heapFree(block, 11); }), -1);
  EXPECT_EQ(heapUsedBytes(), 10);  // the block is still there
  EXPECT_NE(exitMessages(), "");
  heapFree(block, 10);
  EXPECT_EQ(heapUsedBytes(), 0);
}

TEST_F(Heap, ReleaseAllFreesLeftoversAndKeepsTheBudget) {
  heapAlloc(300);
  heapAlloc(300);
  heapReleaseAll();
  EXPECT_EQ(heapUsedBytes(), 0);
  EXPECT_EQ(heapFreeBytes(), 1000);
  heapAlloc(1000);  // the whole budget is usable again
  EXPECT_EQ(heapFreeBytes(), 0);
}

TEST_F(Heap, AGroupCountsAsItsBlocksAndEachIsReleasedOnItsOwn) {
  const size_t sizes[5] = {64, 3, 1, 10, 24};
  const size_t alignments[5] = {8, 1, 1, 1, 8};
  void* blocks[5];
  heapAllocGroup(5, sizes, nullptr, alignments, blocks);
  EXPECT_EQ(heapUsedBytes(), 102);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heapBlockSize(blocks[i]), sizes[i]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignments[i], 0u);
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    for (size_t b = 0; b < sizes[i]; ++b) ASSERT_EQ(bytes[b], 0);
    std::memset(blocks[i], 0xEE, sizes[i]);  // writing a block leaves its neighbours' sizes alone
  }
  EXPECT_NE(endCodeOf([&] { heapFree(blocks[3], 11); }), -1);
  for (int i : {3, 0, 4, 1, 2}) heapFree(blocks[i], sizes[i]);
  EXPECT_EQ(heapUsedBytes(), 0);
  EXPECT_EQ(heapBlockSize(blocks[0]), 0u);
  EXPECT_NE(endCodeOf([&] { heapFree(blocks[0], 64); }), -1) << "a block released twice";
  // A group over the budget takes nothing.
  heapAlloc(950);
  EXPECT_EQ(endCodeOf([&] { heapAllocGroup(5, sizes, nullptr, alignments, blocks); }), 203);
  EXPECT_EQ(heapUsedBytes(), 950);
}

// Blocks laid out smaller than they count, alone and in groups (the inline group and the one
// out of line): the counted size everywhere, the physical bytes only in memory, and a released
// one never handed out again as a block of its counted size.
TEST_F(Heap, BlocksLaidOutSmallerCountTheirCountedSize) {
  struct Case {
    const char* name;
    int form;  // 0 heapAllocCounted, 1 the group out of line, 2 the inline group
  };
  for (const Case& c : {Case{"alone", 0}, Case{"group", 1}, Case{"inline group", 2}}) {
    SCOPED_TRACE(c.name);
    heapReleaseAll();
    const size_t sizes[3] = {72, 5, 24};
    const size_t physical[3] = {40, 5, 24};
    const size_t alignments[3] = {8, 1, 8};
    void* blocks[3];
    if (c.form == 0) {
      blocks[0] = heapAllocCounted(72, 40);
      blocks[1] = heapAlloc(5);
      blocks[2] = heapAlloc(24);
    } else if (c.form == 1) {
      heapAllocGroup(3, sizes, physical, alignments, blocks);
    } else {
      heapAllocGroup(sizes, physical, alignments, blocks);
    }
    EXPECT_EQ(heapUsedBytes(), 101);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(heapBlockSize(blocks[i]), sizes[i]);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignments[i], 0u);
      std::memset(blocks[i], 0x30 + i, physical[i]);
    }
    // The smaller block takes only its physical bytes: its neighbours keep their sizes and bytes.
    EXPECT_LT(static_cast<char*>(blocks[1]) - static_cast<char*>(blocks[0]), 72);
    EXPECT_EQ(heapBlockSize(blocks[1]), 5u);
    EXPECT_NE(endCodeOf([&] { heapFree(blocks[0], 40); }), -1) << "released with its physical size";
    heapFree(blocks[0], 72);
    EXPECT_EQ(heapUsedBytes(), 29);
    EXPECT_EQ(heapBlockSize(blocks[0]), 0u);
    EXPECT_NE(endCodeOf([&] { heapFree(blocks[0], 72); }), -1) << "a block released twice";
    void* full = heapAlloc(72);
    EXPECT_NE(full, blocks[0]);
    std::memset(full, 0x7F, 72);
    EXPECT_EQ(static_cast<unsigned char*>(blocks[1])[0], 0x31);
    EXPECT_EQ(heapBlockSize(blocks[1]), 5u);
    EXPECT_EQ(heapBlockSize(blocks[2]), 24u);
    // The budget counts the counted size.
    heapAlloc(1000 - 101);
    EXPECT_EQ(endCodeOf([&] { heapAllocCounted(2, 1); }), 203);
  }
}

// Texts of a group behind their 1-byte tags, out of line and inline: each has the size it was
// cut with, side by side with one byte between them, a text cut short in its block shows as
// one, and releases are checked as for any block.
TEST_F(Heap, TextBlocksOfAGroupKeepTheirSizesBehindOneByte) {
  heapSetBudget(100000);
  for (bool inlineCut : {false, true}) {
    SCOPED_TRACE(inlineCut ? "inline" : "out of line");
    heapReleaseAll();
    // Sizes on both sides of the tag's modulus, an empty text, and one too long for a short tag.
    constexpr size_t Texts = 5;
    const size_t sizes[Texts + 1] = {72, 1, 4, HeapTextTagModulus + 5, 2 * HeapTextTagModulus, 9000};
    const size_t physical[Texts + 1] = {40, 1, 4, HeapTextTagModulus + 5, 2 * HeapTextTagModulus, 9000};
    const size_t alignments[Texts + 1] = {
        8, HeapTextBlock, HeapTextBlock, HeapTextBlock, HeapTextBlock, HeapTextBlock};
    void* blocks[Texts + 1];
    if (inlineCut) {
      heapAllocGroup(sizes, physical, alignments, blocks);
    } else {
      heapAllocGroup(Texts + 1, sizes, physical, alignments, blocks);
    }
    EXPECT_EQ(heapUsedBytes(), 72 + 1 + 4 + 60 + 110 + 9000);
    for (size_t i = 1; i <= Texts; ++i) {
      // Bytes of every kind but 0, tag-like ones among them.
      auto* text = static_cast<unsigned char*>(blocks[i]);
      for (size_t b = 0; b + 1 < sizes[i]; ++b) text[b] = static_cast<unsigned char>(b % 255 + 1);
      EXPECT_EQ(text[sizes[i] - 1], 0);
    }
    for (size_t i = 1; i <= Texts; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(heapBlockSize(blocks[i]), sizes[i]);
      if (i < Texts - 1) {
        EXPECT_EQ(static_cast<size_t>(static_cast<char*>(blocks[i + 1]) - static_cast<char*>(blocks[i])),
                  sizes[i] + 1);
      }
    }
    EXPECT_EQ(heapBlockSize(blocks[0]), 72u);
    // A text cut short keeps its block's size, and is not released as the shorter text.
    char* cut = static_cast<char*>(blocks[3]);
    const char kept = cut[2];
    cut[2] = '\0';
    EXPECT_EQ(heapBlockSize(cut), sizes[3]);
    EXPECT_EQ(endCodeOf([&] { heapFree(cut, 3); }), 204);
    cut[2] = kept;
    for (size_t i = 1; i <= Texts; ++i) heapFree(blocks[i], sizes[i]);
    EXPECT_EQ(heapUsedBytes(), 72);
    for (size_t i = 1; i <= Texts; ++i) EXPECT_EQ(heapBlockSize(blocks[i]), 0u) << i;
    EXPECT_EQ(heapBlockSize(blocks[0]), 72u);
    EXPECT_EQ(endCodeOf([&] { heapFree(blocks[2], 4); }), 204) << "a text released twice";
    // A released text is not handed out again.
    for (size_t i = 1; i <= Texts; ++i) EXPECT_NE(heapAlloc(sizes[i]), blocks[i]);
  }
}

// A node-sized block laid out smaller comes back for the next one of its sizes, zeroed, and
// never for a block that needs more memory or for a block of its counted size.
TEST_F(Heap, ASmallerBlockIsReusedByTheNextThatFitsInIt) {
  void* node = heapAllocCounted(24, 12);
  std::memset(node, 0x5A, 12);
  heapFree(node, 24);
  EXPECT_EQ(heapBlockSize(node), 0u);
  EXPECT_EQ(heapUsedBytes(), 0);
  void* again = heapAllocCounted(24, 12);
  EXPECT_EQ(again, node);
  EXPECT_EQ(heapBlockSize(again), 24u);
  EXPECT_EQ(heapUsedBytes(), 24);
  for (int b = 0; b < 12; ++b) ASSERT_EQ(static_cast<unsigned char*>(again)[b], 0) << b;
  EXPECT_EQ(endCodeOf([&] { heapFree(again, 12); }), 204) << "released with its physical size";
  heapFree(again, 24);
  EXPECT_EQ(endCodeOf([&] { heapFree(again, 24); }), 204) << "a block released twice";
  EXPECT_NE(heapAlloc(24), node);
  EXPECT_NE(heapAllocCounted(24, 16), node);
  EXPECT_EQ(heapAllocCounted(24, 10), node);
  EXPECT_EQ(heapUsedBytes(), 72);
}

// Blocks cut many at a time are the blocks the same number of heapAllocCounted calls gives: the
// released ones first, in the order those calls take them, then new ones laid out as they lay
// them out, over a chunk's end too; a run that does not fit ends the program as the call that
// overflows would.
TEST_F(Heap, BlocksCutManyAtATimeAreThoseOfOneCallEach) {
  struct Case {
    const char* name;
    size_t released;  // blocks released before, to be reused
    size_t count;
  };
  heapSetBudget(int64_t{1} << 30);
  for (const Case& c : {Case{"one", 0, 1}, Case{"a few", 0, 100}, Case{"reused first", 3, 10},
                        Case{"over chunks", 0, 400000}, Case{"reused and over chunks", 2, 300000}}) {
    SCOPED_TRACE(c.name);
    // The same heap twice: one call a block, then all in one, from the same start.
    std::vector<void*> each(c.count);
    std::vector<void*> many(c.count);
    for (bool atOnce : {false, true}) {
      heapReleaseAll();
      heapUnmapSpareChunks();
      std::vector<void*> before;
      for (size_t k = 0; k < c.released; ++k) before.push_back(heapAllocCounted(24, 12));
      for (void* block : before) heapFree(block, 24);
      std::vector<void*>& blocks = atOnce ? many : each;
      if (atOnce) {
        heapAllocCountedBlocks(24, 12, c.count, blocks.data());
      } else {
        for (void*& block : blocks) block = heapAllocCounted(24, 12);
      }
      EXPECT_EQ(heapUsedBytes(), static_cast<int64_t>(24 * c.count));
      for (size_t k = 0; k < c.count; ++k) {
        ASSERT_EQ(heapBlockSize(blocks[k]), 24u) << k;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks[k]) % 4, 0u) << k;
      }
      // Writing each block's bytes leaves every other one whole.
      for (size_t k = 0; k < c.count; ++k) std::memset(blocks[k], static_cast<int>(k % 251), 12);
      for (size_t k = 0; k < c.count; ++k) {
        ASSERT_EQ(static_cast<unsigned char*>(blocks[k])[11], k % 251) << k;
      }
      for (size_t k = 0; k < c.released; ++k) {
        EXPECT_EQ(blocks[k], before[c.released - 1 - k]) << k;
      }
      if (!atOnce) continue;
      // Laid out alike: side by side in a chunk, and the next chunk started at the same block.
      const auto distance = [](const std::vector<void*>& v, size_t k) {
        return static_cast<char*>(v[k]) - static_cast<char*>(v[k - 1]);
      };
      size_t chunkChanges = 0;
      for (size_t k = c.released + 2; k < c.count; ++k) {
        const bool sideBySide = distance(each, k) == distance(each, c.released + 1);
        ASSERT_EQ(distance(many, k) == distance(each, c.released + 1), sideBySide) << k;
        chunkChanges += sideBySide ? 0 : 1;
      }
      if (c.count > 100000) {
        EXPECT_GT(chunkChanges, 0u);
      }
    }
  }
  // The budget: 41 node blocks fit in 1,000 bytes, 42 end the program with error 203.
  heapReleaseAll();
  heapSetBudget(1000);
  void* blocks[42];
  heapAllocCountedBlocks(24, 12, 41, blocks);
  EXPECT_EQ(heapUsedBytes(), 984);
  heapReleaseAll();
  EXPECT_EQ(endCodeOf([&] { heapAllocCountedBlocks(24, 12, 42, blocks); }), 203);
}

TEST_F(Heap, BlocksOfEverySizeKeepTheirSizes) {
  // Many blocks over several chunks, one larger than the largest chunk, and a reused size.
  heapSetBudget(int64_t{1} << 30);
  std::vector<std::pair<void*, size_t>> live;
  for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{4096}, size_t{4097}, size_t{100000},
                      size_t{20} << 20, size_t{70} << 20}) {
    for (int i = 0; i < 3; ++i) live.emplace_back(heapAlloc(size), size);
  }
  for (int i = 0; i < 200000; ++i) live.emplace_back(heapAlloc(24), 24);
  for (const auto& [block, size] : live) ASSERT_EQ(heapBlockSize(block), size);
  heapFree(live[3].first, 1);
  heapFree(live[9].first, 8);
  void* again = heapAlloc(8);
  EXPECT_EQ(heapBlockSize(again), 8u);
  EXPECT_EQ(heapBlockSize(live[3].first), 0u);
}

TEST_F(Heap, MemoryKeptAfterReleaseAllComesZeroedAgain) {
  // The second session gets the first one's chunks back: every byte written then is zero now.
  heapSetBudget(int64_t{64} << 20);
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    for (int i = 0; i < 20000; ++i) {
      const size_t size = 1 + static_cast<size_t>(i * 37 % 300);
      auto* block = static_cast<unsigned char*>(heapAlloc(size));
      for (size_t b = 0; b < size; ++b) ASSERT_EQ(block[b], 0) << "block " << i << " byte " << b;
      EXPECT_EQ(heapBlockSize(block), size);
      std::memset(block, 0xA5, size);
    }
    heapReleaseAll();
    EXPECT_EQ(heapUsedBytes(), 0);
  }
}

}  // namespace
