// A session that ends while a cell is being edited (here: the end of key input, as a hang-up
// or a signal would end it): the recovery file holds the record as if the edit had ended.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"

namespace {

using Keys::tab;

struct OpenEditCase {
  const char* name;
  std::string keys;   // from the first cell of the first record; the keys end inside an edit
  std::string saved;  // what the recovery file holds
};

class OpenEdit : public testing::TestWithParam<OpenEditCase> {};

TEST_P(OpenEdit, WhatWasTypedIsInTheRecoveryFile) {
  SessionSpec setup = programSpec(GetParam().keys);
  setup.files["SDB.ENV"] = "*\r\n*\r\n*\r\n*\r\n";
  setup.files["sked.dat"] = "1992/01/25 first\r\n1992/01/26 second\r\n";
  setup.arguments = {"sked.dat", "-D30"};
  SessionResult run = runProgram(setup);
  EXPECT_TRUE(run.keysRanOut);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.file("sked.dat"), setup.files["sked.dat"]);
  EXPECT_EQ(testing::PrintToString(run.file("sked.dat.save")), testing::PrintToString(GetParam().saved))
      << run.messages;
}

std::string tabs(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += tab;
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, OpenEdit,
    testing::Values(
        OpenEditCase{"Text", tabs(7) + "new ", "1992/01/25 new first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"Category", tabs(6) + "cat", "1992/01/25 @cat first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"Option", tabs(5) + "opt", "1992/01/25 opt first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"Time", tabs(3) + "10:30", "1992/01/25 10:30 first\r\n1992/01/26 second\r\n"},
        // A number being typed into a date or weekday cell counts as typed.
        OpenEditCase{"StartDateTyped", "28", "0000/00/28 first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"EndDateTyped", tabs(1) + "27", "1992/01/25-0000/00/27 first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"StartDateStepped", Keys::enter + Keys::ctrl('D'),
                     "1992/01/26 first\r\n1992/01/26 second\r\n"},
        OpenEditCase{"WeekdayTyped", tabs(2) + "3", "0000/00/00 =3 first\r\n1992/01/26 second\r\n"}),
    [](const testing::TestParamInfo<OpenEditCase>& info) { return std::string(info.param.name); });

}  // namespace
