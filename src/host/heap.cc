// The program's own heap: blocks from malloc, each behind a small header that keeps its size
// and links it into a list, so that sizes are checked on release and leftovers can be freed.
#include "host/heap.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/end.h"

namespace {

// Run-time error of a release with a size that is not the block's own, or of a pointer that
// is not a live block of this heap.
constexpr int InvalidPointerOperation = 204;

constexpr uint32_t LiveBlock = 0x5344424b;  // marks a block that is allocated

struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  size_t size;
  uint32_t magic;
};

BlockHeader* blocks = nullptr;  // every live block, newest first
int64_t budget = DefaultHeapBudget;
int64_t used = 0;

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void unlinkBlock(BlockHeader* header) {
  if (header->prev != nullptr) header->prev->next = header->next;
  else blocks = header->next;
  if (header->next != nullptr) header->next->prev = header->prev;
}

}  // namespace

void* heapAlloc(size_t size) {
  if (static_cast<int64_t>(size) > budget - used) fatalEnd(HeapOverflow, "sdb: heap overflow (error 203)");
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (header == nullptr) fatalEnd(HeapOverflow, "sdb: heap overflow (error 203)");
  std::memset(header + 1, 0, size);
  header->prev = nullptr;
  header->next = blocks;
  header->size = size;
  header->magic = LiveBlock;
  if (blocks != nullptr) blocks->prev = header;
  blocks = header;
  used += static_cast<int64_t>(size);
  return header + 1;
}

void heapFree(void* block, size_t size) {
  if (block == nullptr) return;
  BlockHeader* header = headerOf(block);
  if (header->magic != LiveBlock) {
    fatalEnd(InvalidPointerOperation, "sdb: invalid pointer operation: a block that is not allocated was released");
  }
  if (header->size != size) {
    fatalEnd(InvalidPointerOperation, "sdb: invalid pointer operation: a block of " + std::to_string(header->size) +
                                          " bytes was released as " + std::to_string(size) + " bytes");
  }
  unlinkBlock(header);
  header->magic = 0;
  used -= static_cast<int64_t>(size);
  std::free(header);
}

size_t heapBlockSize(const void* block) {
  if (block == nullptr) return 0;
  const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
  return header->magic == LiveBlock ? header->size : 0;
}

int64_t heapFreeBytes() { return budget - used; }

int64_t heapUsedBytes() { return used; }

void heapSetBudget(int64_t newBudget) { budget = newBudget; }

void heapReleaseAll() {
  while (blocks != nullptr) {
    BlockHeader* header = blocks;
    blocks = header->next;
    header->magic = 0;
    std::free(header);
  }
  used = 0;
}
