// Loading the lines of one schedule file into masterList, in file order, while more than
// HeapFloor bytes of heap are free. A helper thread makes the entries of part of a large file's
// lines while the program's thread makes the others; the entries, their order, the heap's
// figures, the first search and the line where loading stops come out the same as when one
// thread does all.
#pragma once
#include <cstdint>

#include "host/files/reader.h"

// Loading stops while this many heap bytes or fewer are free.
constexpr int64_t HeapFloor = 500;

// When a helper thread makes entries: never, for files of 512 KiB or more when there is a second
// processor (the default), or for every file (for tests); LineByLine is the plainest load, one
// thread appending each entry as it is made, which tests hold the others to.
enum class ParallelLoading { Never, LargeFiles, Always, LineByLine };

// The loader's choice; tests set it.
extern ParallelLoading parallelLoading;

// The heap chunks of its own the helper may take for one file, unlimited unless a test lowers
// it to make the helper run out of memory.
extern uint32_t helperChunkLimit;

// Loads the lines of the open reader as entries of slot; true when it stopped for want of heap
// with lines left.
bool loadLines(LineReader& reader, int16_t slot);
