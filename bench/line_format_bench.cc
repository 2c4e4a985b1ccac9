// Parsing schedule lines: lines per second over a generated file of 100,000 lines with
// Japanese text, read through lineBuffer as the loader does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_world.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "host/base/heap.h"

namespace {

// 100,000 lines of the shapes found in real schedule files: complete, yearly and monthly dates,
// ranges, times, tag words and Japanese free text.
std::vector<std::string> generatedLines() {
  const char* const texts[] = {"定例会議 本社",       "通院",          "クリスマス会",
                               "週報提出 (部長宛)",   "出張 大阪支店", "誕生日",
                               "歯医者 10分前に出る", "ゴミ出し",      "打ち合わせ 資料を持参すること"};
  const char* const categories[] = {"会議", "病院", "私用", "work", "家族"};
  std::mt19937 random(42);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::vector<std::string> lines;
  lines.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    switch (pick(0, 3)) {
      case 0:
        line = std::to_string(pick(1, 28));
        break;
      case 1:
        line = std::to_string(pick(1, 12)) + "/" + std::to_string(pick(1, 28));
        break;
      default:
        line = "1992/0" + std::to_string(pick(1, 9)) + "/" + std::to_string(pick(10, 28));
        break;
    }
    if (pick(0, 4) == 0) line += "-1992/10/" + std::to_string(pick(10, 28));
    if (pick(0, 1)) {
      line += ' ';
      line += std::to_string(pick(8, 18));
      line += pick(0, 1) ? ":00" : ":30";
    }
    if (pick(0, 2) == 0) {
      line += '-';
      line += std::to_string(pick(12, 20));
      line += ":00";
    }
    if (pick(0, 4) == 0) line += " =" + std::to_string(pick(0, 6));
    if (pick(0, 2) == 0) line += " !";
    if (pick(0, 1)) line += std::string(" @") + categories[pick(0, 4)];
    if (pick(0, 5) == 0) line += " ?memo";
    line += std::string(" ") + texts[pick(0, 8)];
    lines.push_back(utf8ToSjis(line));
  }
  return lines;
}

void parseScheduleLines(benchmark::State& state) {
  const std::vector<std::string> lines = generatedLines();
  heapSetBudget(DefaultHeapBudget);
  baseDate = 727219;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      storeCounted(line, lineBuffer);
      ScheduleRecord* record = allocateRecord();
      parseScheduleLine(record, lineBuffer, baseDate);
      benchmark::DoNotOptimize(record->startKey);
      freeHeapString(record->category);
      freeHeapString(record->option);
      freeHeapString(record->text);
      heapFree(record, CountedRecordSize);
    }
    // A released record block is not reused (it is laid out smaller than it counts): the
    // heap is emptied between rounds, outside the timing, so that it does not grow.
    state.PauseTiming();
    heapReleaseAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
  heapReleaseAll();
}

// The lines of the benchmarks' file of count entries, each NUL-terminated in place as the
// loader hands them out (no CR, no LF), with their lengths.
struct FileLines {
  std::string bytes;
  std::vector<const char*> lines;
  std::vector<size_t> lengths;
};

FileLines fileLines(int count) {
  FileLines out;
  std::ifstream in(benchScheduleFile(count), std::ios::binary);
  out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  size_t start = 0;
  for (size_t i = 0; i < out.bytes.size(); ++i) {
    if (out.bytes[i] != '\n') continue;
    size_t end = i;
    if (end > start && out.bytes[end - 1] == '\r') --end;
    out.bytes[end] = '\0';
    out.lines.push_back(out.bytes.data() + start);
    out.lengths.push_back(end - start);
    start = i + 1;
  }
  return out;
}

// The parse alone (parseLine, as each loading thread runs it) over every line of the
// benchmarks' file of 10,000 entries (its lines in the cache, as the loader finds them) and of
// 100,000: the nanoseconds per line are the time per item.
void parseFileLines(benchmark::State& state) {
  const FileLines file = fileLines(static_cast<int>(state.range(0)));
  ParsedLine parsed;
  char room[OptionRoomSize];
  for (auto _ : state) {
    for (size_t i = 0; i < file.lines.size(); ++i) {
      parseLine(file.lines[i], file.lengths[i], parsed, room);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.lines.size()));
}

}  // namespace

BENCHMARK(parseScheduleLines)->Unit(benchmark::kMillisecond);
BENCHMARK(parseFileLines)->ArgName("entries")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
