// The stamp hash: what tells whether a file's content changed since it was read, taken over
// every byte of the file by the text-file reader and the fast line reader alike.
#pragma once
#include <cstddef>
#include <cstdint>

// The first value of a stamp hash (the hash of no bytes).
constexpr uint64_t StampHashStart = 0xcbf29ce484222325ULL;

// Adds count bytes that stand at offset in the file to a stamp hash. The hash of a file is the
// same however its bytes are split into calls: each byte adds its value, placed by its offset
// within an 8-byte word, times an odd factor of the word's index.
uint64_t stampHashAdd(uint64_t hash, uint64_t offset, const unsigned char* bytes, size_t count);
