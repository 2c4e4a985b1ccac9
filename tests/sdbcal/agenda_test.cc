// The agenda command: its text and JSON output, the file set it reads, and its option errors.
#include <algorithm>

#include "sdbcal/agenda.h"
#include "sdbcal/output.h"

#include "sdbcal_fixture.h"
#include "support/test_names.h"

namespace {

// Runs the agenda command on schedule files written to a scratch folder and compares its exit
// code, output and error text. Code 0 is success, 1 a schedule set or file that cannot be read, 2
// a bad command line. The expected dates rest on a current day of 2026/12/20, a Sunday: runs
// without --from start there, and short dates resolve from it. Files named as arguments are read
// directly; otherwise the SDB variable leads to the folder of SDB.ENV. The lines below serve both
// the text and the JSON test, and the JSON "line" values are positions in this list, so reordering
// it changes them.
const std::vector<std::string> mixedLines = {
    "2026/12/22-2026/12/24 09:30-17:00 =2 ! @会議 ?memo 定例会議 本社",
    "25 10:00 @病院 通院",
    "12/25 クリスマス",
    "=1 ゴミ出し",
    "メモ書き",
    "2026/11/01 ! 古い約束",
    "2026/12/22 08:00 @x 朝",
    "",
};

// The window runs from 12/20 to 12/26. The range of 12/22 to 12/24 appears only on the 22nd
// because "=2" narrows it to Tuesdays, and "=1" puts its entry on Monday the 21st. Each column is
// as wide as its widest cell on the screen: "@会議" takes 5 columns, so "@x" gets 3 blanks of
// padding before the separating one. Counting bytes or characters instead would shift the texts.
TEST_F(SdbcalTest, TextAgendaIsAlignedByDisplayWidth) {
  std::string file = writeSchedule("SKED.DAT", mixedLines);
  CommandRun r = run(agendaCommand, {"--from", "12/20", "--days", "7", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Overdue:\n"
            "2026/11/01 Sun             !       古い約束\n"
            "Agenda:\n"
            "2026/12/21 Mon                     ゴミ出し\n"
            "2026/12/22 Tue 08:00         @x    朝\n"
            "2026/12/22 Tue 09:30-17:00 ! @会議 定例会議 本社\n"
            "2026/12/25 Fri                     クリスマス\n"
            "2026/12/25 Fri 10:00         @病院 通院\n"
            "Notes:\n"
            "                                   メモ書き\n");
}

// A one-day window still brings the overdue entry first and the undated note last. Absent dates,
// times and weekdays are null, while an absent category or option is an empty string. The option
// "?memo", which the text form leaves out, appears here.
TEST_F(SdbcalTest, JsonAgendaHasEveryFieldOfAnOccurrence) {
  std::string file = writeSchedule("SKED.DAT", mixedLines);
  CommandRun r = run(agendaCommand, {"--json", "--from=2026/12/22", "--days=1", file});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string path = "\"file\":\"" + file + "\"";
  EXPECT_EQ(
      r.out,
      "{\"date\":\"2026-11-01\",\"weekday\":\"Sun\",\"kind\":\"overdue\",\"span_start\":\"2026-11-01\","
      "\"span_end\":\"2026-11-01\",\"start_time\":null,\"end_time\":null,\"entry_weekday\":null,"
      "\"marked\":true,\"category\":\"\",\"options\":\"\",\"text\":\"古い約束\"," +
          path +
          ",\"slot\":1,\"line\":6}\n"
          "{\"date\":\"2026-12-22\",\"weekday\":\"Tue\",\"kind\":\"date\",\"span_start\":\"2026-12-22\","
          "\"span_end\":\"2026-12-22\",\"start_time\":\"08:00\",\"end_time\":null,\"entry_weekday\":null,"
          "\"marked\":false,\"category\":\"x\",\"options\":\"\",\"text\":\"朝\"," +
          path +
          ",\"slot\":1,\"line\":7}\n"
          "{\"date\":\"2026-12-22\",\"weekday\":\"Tue\",\"kind\":\"range\",\"span_start\":\"2026-12-22\","
          "\"span_end\":\"2026-12-24\",\"start_time\":\"09:30\",\"end_time\":\"17:00\",\"entry_weekday\":2,"
          "\"marked\":true,\"category\":\"会議\",\"options\":\"?memo\",\"text\":\"定例会議 本社\"," +
          path +
          ",\"slot\":1,\"line\":1}\n"
          "{\"date\":null,\"weekday\":null,\"kind\":\"note\",\"span_start\":null,\"span_end\":null,"
          "\"start_time\":null,\"end_time\":null,\"entry_weekday\":null,\"marked\":false,\"category\":\"\","
          "\"options\":\"\",\"text\":\"メモ書き\"," +
          path + ",\"slot\":1,\"line\":5}\n");
}

// A range with an open end is a range on every day of it, with no end to name.
TEST_F(SdbcalTest, JsonOfAnOpenEndedRange) {
  std::string file = writeSchedule("SKED.DAT", {"2026/12/01- @x open"});
  CommandRun r = run(agendaCommand, {"--json", "--from=2026/12/22", "--days=2", file});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* date : {"2026-12-22", "2026-12-23"}) {
    // The last digit of the date picks the weekday: '2' for Tuesday the 22nd, otherwise Wednesday
    // the 23rd. The searched piece stops after start_time, so the fields behind it are not
    // compared.
    EXPECT_NE(r.out.find(std::string("{\"date\":\"") + date + "\",\"weekday\":\"" +
                         (date[9] == '2' ? "Tue" : "Wed") +
                         "\",\"kind\":\"range\",\"span_start\":\"2026-12-01\",\"span_end\":null,"
                         "\"start_time\":null"),
              std::string::npos)
        << r.out;
  }
  // Each object ends in a newline, so two newlines mean one object per day of the window and
  // nothing else.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

TEST_F(SdbcalTest, JsonStringsAreEscaped) {
  std::string file = writeSchedule("SKED.DAT", {"2026/12/20 say \"hi\" \\ \ttab"});
  CommandRun r = run(agendaCommand, {"--json", "--days", "1", file});
  EXPECT_NE(r.out.find("\"text\":\"say \\\"hi\\\" \\\\ \\u0009tab\""), std::string::npos) << r.out;
}

// Entries without a time come before timed ones, and ties follow the order of the files on the
// command line: a-allday, then b-allday. With no mark or category in the window those columns
// vanish, the time column shrinks to 5, and without overdue entries or notes there are no
// headings.
TEST_F(SdbcalTest, SameDaySortsByTimeThenFileOrder) {
  std::string first = writeSchedule("A.DAT", {"2026/12/20 10:00 a-late", "2026/12/20 a-allday"});
  std::string second = writeSchedule("B.DAT", {"2026/12/20 09:00 b-early", "2026/12/20 b-allday"});
  CommandRun r = run(agendaCommand, {"--days", "1", first, second});
  EXPECT_EQ(r.out,
            "2026/12/20 Sun       a-allday\n"
            "2026/12/20 Sun       b-allday\n"
            "2026/12/20 Sun 09:00 b-early\n"
            "2026/12/20 Sun 10:00 a-late\n");
}

TEST_F(SdbcalTest, WithoutFilesTheSetOfSdbEnvIsReadWithSlotZeroMarked) {
  writeSchedule("HOLIDAY.DAT", {"12/23 祝日"});
  std::string main = writeSchedule("MAIN.DAT", {"2026/12/23 仕事"});
  // The main file stands before the first "*" and the holiday file after it. The latter becomes
  // slot 0, which is marked "#" and sorts ahead of the main file's entry on the same day.
  writeFile(scratch.dir / "SDB.ENV",
            main + "\r\n*\r\n" + (scratch.dir / "HOLIDAY.DAT").string() + "\r\n*\r\n*\r\n*\r\n");
  setHostEnvironment("SDB", scratch.dir.string());
  CommandRun r = run(agendaCommand, {"--from", "23", "--days", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "2026/12/23 Wed # 祝日\n"
            "2026/12/23 Wed   仕事\n");
  r = run(agendaCommand, {"--from", "23", "--days", "1", "--json"});
  EXPECT_NE(r.out.find("\"slot\":0"), std::string::npos);
}

TEST_F(SdbcalTest, MissingConfigurationOrFileIsAnError) {
  // The folder holds no SDB.ENV at this point, so the run without arguments fails on the
  // configuration, and the second run fails on the file named.
  setHostEnvironment("SDB", scratch.dir.string());
  CommandRun r = run(agendaCommand, {});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("SDB.ENV is not found"), std::string::npos) << r.err;
  r = run(agendaCommand, {(scratch.dir / "NONE.DAT").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// A set that sdb would not start with is an error with sdb's own message, and the next load
// of a good set is not disturbed by it.
TEST_F(SdbcalTest, ASetSdbWouldNotStartWithIsAnErrorWithSdbsMessage) {
  setHostEnvironment("SDB", scratch.dir.string());
  const std::string main = writeSchedule("MAIN.DAT", {"2026/12/23 work"});
  struct Case {
    const char* what;
    std::string configuration;  // empty: SDB.ENV is a folder
    const char* message;
  } cases[] = {
      {"a folder", "", "SDB.ENV is not a regular file; it is not read\n"},
      {"a bad switch", main + "\r\n*\r\n*\r\n-Q\r\n*\r\n", "  SDB [file names] [-sw]\n"},
      {"six files", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n*\r\n", "set: Too many files.\n"},
  };
  for (const Case& c : cases) {
    // The previous case leaves either a folder or a file under this name, and a file cannot be
    // written where a folder stands.
    std::filesystem::remove_all(scratch.dir / "SDB.ENV");
    if (c.configuration.empty()) {
      std::filesystem::create_directory(scratch.dir / "SDB.ENV");
    } else {
      writeFile(scratch.dir / "SDB.ENV", c.configuration);
    }
    CommandRun r = run(agendaCommand, {"--from", "23", "--days", "1"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // rfind with start 0 matches only at the beginning, so the command's own prefix must open the
    // message; sdb's text may follow anywhere after it.
    EXPECT_EQ(r.err.rfind("sdbcal: cannot read the schedule set: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  // The six-file configuration of the last case is still here and has to go before the good set is
  // written.
  std::filesystem::remove_all(scratch.dir / "SDB.ENV");
  writeFile(scratch.dir / "SDB.ENV", main + "\r\n*\r\n");
  CommandRun r = run(agendaCommand, {"--from", "23", "--days", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "2026/12/23 Wed work\n");
}

// The arguments of one faulty command line and a piece of the error text it must produce.
struct BadOption {
  std::vector<std::string> args;
  const char* message;
};

// Joins the scratch folder and run helper of the fixture with gtest's parameter, so each BadOption
// becomes a test of its own.
class AgendaBadOptions : public SdbcalTest, public ::testing::WithParamInterface<BadOption> {};

TEST_P(AgendaBadOptions, ExitTwoWithAMessage) {
  CommandRun r = run(agendaCommand, GetParam().args);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

// The day counts 0 and 36601 lie just outside the accepted range of 1 to 36600. Six file names are
// one more than allowed; the names need not exist, since the count is refused with code 2 rather
// than the code 1 of an unreadable file.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgendaBadOptions,
    ::testing::Values(BadOption{{"--days", "0"}, "--days: not a number from 1 to 36600: \"0\""},
                      BadOption{{"--days", "x"}, "--days: not a number"},
                      BadOption{{"--days", "36601"}, "--days: not a number"},
                      BadOption{{"--days"}, "option --days needs a value"},
                      BadOption{{"--from", "13/1"}, "--from: not a date: \"13/1\""},
                      BadOption{{"--from", "2026-12-20"}, "--from: not a date"},
                      BadOption{{"--from", "1/2/3/4"}, "--from: not a date"},
                      BadOption{{"--from", "32"}, "--from: not a date"},
                      BadOption{{"--json=yes"}, "option --json takes no value"},
                      BadOption{{"--to", "1"}, "unknown option --to"}, BadOption{{"-x"}, "unknown option -x"},
                      BadOption{{"a", "b", "c", "d", "e", "f"}, "at most 5 schedule files"}),
    [](const ::testing::TestParamInfo<BadOption>& info) {
      // gtest accepts only unique alphanumeric test names, so the joined arguments, with their
      // dashes and slashes, go through readableTestName together with the case index.
      std::string words;
      for (const std::string& arg : info.param.args) words += arg + " ";
      return readableTestName(info.index, words);
    });

// Short forms mean the next such day from 2026/12/20, that day included. "25" is still ahead in
// December, "19" has passed and moves to January, and "12/20" stays. "2/29" falls in 2027, which
// has no such day, and becomes March 1. A date with its year is taken as written, even in the
// past.
TEST_F(SdbcalTest, FromTakesSdbsDateForms) {
  struct {
    const char* text;
    DayNumber expected;
  } cases[] = {
      {"25", day(2026, 12, 25)},    {"19", day(2027, 1, 19)},  {"1/5", day(2027, 1, 5)},
      {"12/20", day(2026, 12, 20)}, {"2/29", day(2027, 3, 1)}, {"2025/6/30", day(2025, 6, 30)},
  };
  for (const auto& c : cases) {
    DayNumber found = 0;
    EXPECT_TRUE(parseDateOption(c.text, day(2026, 12, 20), found)) << c.text;
    // Comparing the formatted dates makes a failure show two readable dates instead of day
    // numbers.
    EXPECT_EQ(slashDate(found), slashDate(c.expected)) << c.text;
  }
}

// These widths are what the text agenda's alignment depends on. The combining accent in
// "e\xcc\x81" adds nothing to its letter, so the pair counts 1, while the four-byte ideograph is
// one character of width 2.
TEST(DisplayWidth, CountsFullWidthCharactersTwice) {
  struct {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},         {"abc", 3},
      {"会議", 4},     {"ﾃｽﾄ", 3},  // half-width katakana: one each
      {"ＡＢ", 4},     {"e\xcc\x81", 1},
      {"①─", 2},                                 // ambiguous width: one, as most terminals
      {"ゴミ出し", 8}, {"\xf0\xa0\x80\x8b", 2},  // a supplementary-plane ideograph
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

}  // namespace
