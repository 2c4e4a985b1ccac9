// Shared helpers of the schedule data tests: a heap with room and a temporary folder for files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/heap_strings.h"
#include "data/state.h"
#include "host/base/heap.h"
#include "host/files/files.h"
#include "support/files.h"

// Gives each test a large heap, an empty data state and a temporary folder; frees all on exit.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapReleaseAll();
    heapSetBudget(DefaultHeapBudget);
    resetDataState();
  }

  void TearDown() override {
    heapReleaseAll();
    resetDataState();
  }

  std::string path(const std::string& name) const { return folder / name; }

  void writeBytes(const std::string& name, const std::string& bytes) const { writeFile(path(name), bytes); }

  std::string readBytes(const std::string& name) const { return readFile(path(name)); }

  // Every line readLineIntoBuffer hands out for a file holding bytes, as the loader reads them.
  std::vector<std::string> linesOf(const std::string& bytes) {
    writeBytes("lines.dat", bytes);
    TextFile file;
    openTextRead(file, path("lines.dat"));
    std::vector<std::string> lines;
    while (!textAtEnd(file)) {
      readLineIntoBuffer(file, lineBuffer);
      lines.emplace_back(lineBuffer);
    }
    closeText(file);
    return lines;
  }

  ScratchDir folder{"sdb-data-"};
};
