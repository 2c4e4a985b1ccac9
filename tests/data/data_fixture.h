// Shared helpers of the schedule data tests: a heap with room and a temporary folder for files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/heap_strings.h"
#include "data/state.h"
#include "host/files.h"
#include "host/heap.h"

// Gives each test a large heap, an empty data state and a temporary folder; frees all on exit.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapReleaseAll();
    heapSetBudget(DefaultHeapBudget);
    resetDataState();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             ("sdb-data-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
              std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    heapReleaseAll();
    resetDataState();
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  void writeBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
  }

  std::string readBytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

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

  std::filesystem::path folder;
};
