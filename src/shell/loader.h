// Loading the lines of one schedule file into masterList, in file order, while more than
// HeapFloor bytes of heap are free. The lines of a large file are parsed on a helper thread
// while the program's thread makes their entries; the entries, the heap's figures and the line
// where loading stops come out the same as when one thread does both.
#pragma once
#include <cstdint>

#include "host/files/reader.h"

// Loading stops while this many heap bytes or fewer are free.
constexpr int64_t HeapFloor = 500;

// When a helper thread parses: never, for files of a megabyte or more when there is a second
// processor (the default), or for every file (for tests).
enum class ParallelLoading { Never, LargeFiles, Always };

// The loader's choice; tests set it.
extern ParallelLoading parallelLoading;

// Loads the lines of the open reader as entries of slot; true when it stopped for want of heap
// with lines left.
bool loadLines(LineReader& reader, int16_t slot);
