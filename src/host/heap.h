// The program's own heap: every record, node and heap string comes from here, counted
// against a budget so that "free heap" has a real, testable meaning.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int64_t DefaultHeapBudget = 256LL * 1024 * 1024;

// Allocates size bytes (zeroed); ends the program with run-time error 203 when the budget is spent.
void* heapAlloc(size_t size);

// Allocates count zeroed blocks at once, block i of sizes[i] bytes aligned to alignments[i] (a
// power of two, at most 8), side by side in memory: the blocks of one loaded entry. Each is a
// block of its own for heapFree and heapBlockSize, and the budget counts them as count calls of
// heapAlloc would; when they do not all fit, the program ends with run-time error 203.
void heapAllocGroup(size_t count, const size_t* sizes, const size_t* alignments, void** blocks);

// Releases a block; size must be the size it was allocated with (checked).
void heapFree(void* block, size_t size);

// The size a live block was allocated with, or 0 for nullptr or a block that is no longer live
// (block must come from heapAlloc); for consistency checks of the program's data.
size_t heapBlockSize(const void* block);

// Budget minus the bytes in use.
int64_t heapFreeBytes();

// Bytes in use.
int64_t heapUsedBytes();

// Sets the budget; releases nothing.
void heapSetBudget(int64_t budget);

// Releases every block still allocated (end of an in-process session) and resets the counters.
void heapReleaseAll();
