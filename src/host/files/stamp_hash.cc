// The stamp hash of a file's bytes, added up block by block as a file is read.
#include "host/files/stamp_hash.h"

#include <cstring>

uint64_t stampHashAdd(uint64_t hash, uint64_t offset, const unsigned char* bytes, size_t count) {
  constexpr uint64_t Factor = 0x9E3779B97F4A7C15ULL;
  // Bytes up to the next word boundary, one at a time.
  while (count > 0 && offset % 8 != 0) {
    hash += (static_cast<uint64_t>(*bytes) << (8 * (offset % 8))) * ((offset / 8) * 2 + 1) * Factor;
    ++bytes;
    ++offset;
    --count;
  }
  // Whole words: the factor of word k is (2k + 1) * Factor, which grows by 2 * Factor a word.
  uint64_t factor = ((offset / 8) * 2 + 1) * Factor;
  uint64_t sum0 = 0;
  uint64_t sum1 = 0;
  while (count >= 16) {
    uint64_t w0;
    uint64_t w1;
    std::memcpy(&w0, bytes, 8);
    std::memcpy(&w1, bytes + 8, 8);
    sum0 += w0 * factor;
    sum1 += w1 * (factor + 2 * Factor);
    factor += 4 * Factor;
    bytes += 16;
    offset += 16;
    count -= 16;
  }
  hash += sum0 + sum1;
  for (; count > 0; ++bytes, ++offset, --count) {
    hash += (static_cast<uint64_t>(*bytes) << (8 * (offset % 8))) * ((offset / 8) * 2 + 1) * Factor;
  }
  return hash;
}
