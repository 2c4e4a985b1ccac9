// The counted heap: the budget and its overflow, the size check on release, releasing all.
#include "host/heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/end.h"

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

// The exit code of a ProgramEnd thrown by f, or -1 when none was thrown.
template <typename F>
int endCodeOf(F f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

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

}  // namespace
