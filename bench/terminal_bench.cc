// What the terminal costs per key: the whole program in-process on 10,000 generated entries,
// rendered through the real renderer into a fake 80 x 25 terminal, with the writes and bytes
// of the first screen, a Down within the page, a PgDn, a character typed into a field and a
// Down that scrolls the table by a row as counters; and the renderer's own time for a page
// change, a one-row scroll and a cursor move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/base/encoding.h"
#include "host/terminal/console_out.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/renderer.h"
#include "host/terminal/screen_model.h"
#include "host/terminal/terminal.h"
#include "shell/program.h"
#include "support/generated_schedule.h"
#include "support/session.h"
#include "support/waiting_keys.h"

namespace {

// Counts the writes and bytes the terminal gets, per key handled (group 0: the start-up).
struct CountingTerminal : TerminalOutput {
  std::vector<int> writes{0};
  std::vector<size_t> bytes{0};
  bool write(const char*, size_t count) override {
    ++writes.back();
    bytes.back() += count;
    return true;
  }
};

void BM_TerminalPerKey(benchmark::State& state) {
  const std::string down("\0P", 2), pageDown("\0Q", 2);
  // Down, PgDn, seven Tabs to the text column, "X" (starts the edit), "Y" (into the field),
  // Return, then Down until the table scrolls by a row.
  std::vector<std::string> keys = {down, pageDown};
  for (int i = 0; i < 7; ++i) keys.push_back("\t");
  keys.push_back("X");
  keys.push_back("Y");
  keys.push_back("\r");
  for (int i = 0; i < 14; ++i) keys.push_back(down);
  const size_t typed = 11, scrolled = keys.size();  // group numbers (a key's group is its index + 1)
  SessionSpec setup;
  setup.files["SDB.ENV"] = "";
  setup.files["SKED.DAT"] = generatedSchedule(10000);
  CountingTerminal last;
  for (auto _ : state) {
    CountingTerminal terminal;
    WaitingKeys source(keys, [&terminal] {
      terminal.writes.push_back(0);
      terminal.bytes.push_back(0);
    });
    setTerminalOutput(&terminal, 80, 25);
    runSession(setup, [&source] {
      setConsoleSink(nullptr);  // the default sink: the screen emulation, rendered
      setKeySource(&source);
      programMain();
    });
    setTerminalOutput(nullptr, 80, 25);
    last = terminal;
  }
  if (last.writes.size() <= scrolled) {
    state.SkipWithError("the program did not take every key");
    return;
  }
  auto counter = [&](const char* name, size_t group) {
    state.counters[std::string(name) + "_writes"] = last.writes[group];
    state.counters[std::string(name) + "_bytes"] = static_cast<double>(last.bytes[group]);
  };
  counter("first", 0);
  counter("down", 1);
  counter("pgdn", 2);
  counter("typed", typed);
  counter("scroll", scrolled);
}
BENCHMARK(BM_TerminalPerKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes that draw table rows 11-25, each with a date, a time and a Japanese text; shift
// moves the rows by one, page gives other entries.
std::string tableRows(int page, int shift) {
  std::string bytes;
  for (int row = 11; row <= 25; ++row) {
    int entry = page * 15 + row - 11 + shift;
    bytes += "\x1b[" + std::to_string(row) + ";1H92/ 1/" + std::to_string(10 + entry % 19) + "  09:00  " +
             utf8ToSjis(entry % 2 == 0 ? "会議の準備 " : "歯医者の予約 ") + std::to_string(entry) + "\x1b[0K";
  }
  return bytes;
}

// The renderer alone, the screen changed back and forth between two states (the bytes that
// change it fed in each time): the time per change and update, and the bytes sent.
void alternate(benchmark::State& state, const std::string& a, const std::string& b) {
  ScreenModel model;
  model.feed(a);
  Renderer renderer;
  renderer.enter();
  renderer.update(model);
  size_t bytes = 0;
  bool toB = true;
  for (auto _ : state) {
    model.feed(toB ? b : a);
    std::string out = renderer.update(model);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
    toB = !toB;
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_RendererPageChange(benchmark::State& state) { alternate(state, tableRows(0, 0), tableRows(1, 0)); }
BENCHMARK(BM_RendererPageChange);

void BM_RendererOneRowScroll(benchmark::State& state) { alternate(state, tableRows(0, 0), tableRows(0, 1)); }
BENCHMARK(BM_RendererOneRowScroll);

void BM_RendererCursorMove(benchmark::State& state) {
  alternate(state, tableRows(0, 0) + "\x1b[12;1H", tableRows(0, 0) + "\x1b[13;1H");
}
BENCHMARK(BM_RendererCursorMove);

}  // namespace
