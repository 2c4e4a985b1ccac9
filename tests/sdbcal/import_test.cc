// sdbcal import run in-process on small calendars: the lines each kind of component gives,
// time zones, the expansion of rules that sdb cannot say, texts made Shift-JIS, what happens
// to the bytes already in the file, a second import, and malformed input named by its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "data/dates.h"
#include "data/line_format.h"
#include "host/base/clock.h"
#include "host/base/environment.h"
#include "host/files/files.h"
#include "sdbcal/import.h"
#include "sdbcal/schedule.h"
#include "support/lock_holder.h"
#include "support/real_binary.h"

namespace {

// 2026/12/20, a Sunday, at noon.
struct FixedClock : Clock {
  HostDate today() override { return HostDate{2026, 12, 20}; }
  int32_t secondsOfDay() override { return 12 * 3600; }
};

// A calendar around the given lines (components and their properties).
std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// One VEVENT with the given properties.
std::string event(const std::string& uid, const std::string& properties) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261201T000000Z\r\n" + properties + "END:VEVENT\r\n";
}

class ImportTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old value is read before useZone replaces it. An unset TZ and an empty one mean
    // different things to the C library, so hadTz remembers which it was.
    const char* tz = std::getenv("TZ");
    savedTz = tz == nullptr ? "" : tz;
    hadTz = tz != nullptr;
    useZone("Asia/Tokyo");
    setClock(&clock);
  }
  void TearDown() override {
    // The clock is a member of the fixture and goes away with it, so it must be unregistered
    // first.
    setClock(nullptr);
    clearHostEnvironment();
    if (hadTz) {
      setenv("TZ", savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library works with the zone it read last; without this call the restored TZ might not
    // take effect.
    tzset();
  }

  // Sets the machine's local zone for the conversions.
  static void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  // Runs the import of ics into the schedule file (its bytes before, if any) and returns the
  // exit code; output holds what the command wrote on standard output and error.
  int run(const std::string& ics,
          std::vector<std::string> options = {"--from", "2026/12/1", "--to", "2027/3/31"}) {
    writeFile(dir.dir / "in.ics", ics);
    std::vector<std::string> args{"--into", schedule()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir.dir / "in.ics").string());
    testing::internal::CaptureStdout();
    errors.clear();
    const int code = importCommand(args, errors);
    output = testing::internal::GetCapturedStdout();
    return code;
  }

  std::string schedule() const { return (dir.dir / "SKED.DAT").string(); }
  std::string rawBytes() const { return dir.file("SKED.DAT"); }
  // The file's bytes without the hash words of imported lines, for the tests of what else the
  // lines say.
  std::string scheduleBytes() const { return withoutHashWords(rawBytes()); }

  // Copied piece by piece: erasing in place moves the rest of a file of 100,000 lines for
  // each word, which took minutes under the sanitizers.
  static std::string withoutHashWords(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t from = 0;
    for (size_t at = bytes.find(" ~imp:"); at != std::string::npos; at = bytes.find(" ~imp:", from)) {
      out.append(bytes, from, at - from);
      from = std::min(at + 14, bytes.size());
    }
    out.append(bytes, from, std::string::npos);
    return out;
  }

  FixedClock clock;
  ScratchDir dir{"sdbcal-import"};
  std::string output;
  std::string errors;
  std::string savedTz;
  bool hadTz = false;
};

// Each kind of component and rule, and the sdb lines it becomes (local zone Asia/Tokyo).
struct KindCase {
  const char* name;
  std::string body;
  std::string lines;
};

// Covers what fits in one sdb line. UTC times gain nine hours: 01:00Z is 10:00 in Tokyo. DTEND of
// an all-day event is not part of it, so an end of 2027/01/02 gives 01/01. A night shift past
// midnight stays on its first day as 22:00-02:00, and an end at midnight becomes 24:00, or is left
// out when the event runs over several days. Completed to-dos and cancelled events give no line,
// and that is still a success.
TEST_F(ImportTest, EachKindBecomesItsLines) {
  // A repeating sdb entry has no start date, so a rule may become one only when it adds no day
  // within the span before DTSTART. Christmas since 2020 passes, and so does the birthday first
  // held on 2027/01/05, as no earlier 5 January lies in the span. In the option words, the old
  // ~uid gives way to the event's own and "notes", which has no option character, is dropped.
  // Blanks would end a word: a category gets "_", a UID gets %20, and "%" itself becomes %25.
  const KindCase cases[] = {
      {"timed event in UTC",
       event("a", "DTSTART:20261224T010000Z\r\nDTEND:20261224T020000Z\r\nSUMMARY:Meeting\r\n"),
       "2026/12/24 10:00-11:00 ~uid:a Meeting\r\n"},
      {"floating time, no end", event("b", "DTSTART:20261224T093000\r\nSUMMARY:Call\r\n"),
       "2026/12/24 09:30 ~uid:b Call\r\n"},
      {"all-day event",
       event("c", "DTSTART;VALUE=DATE:20261225\r\nDTEND;VALUE=DATE:20261226\r\nSUMMARY:Holiday\r\n"),
       "2026/12/25 ~uid:c Holiday\r\n"},
      {"multi-day all-day event",
       event("d", "DTSTART;VALUE=DATE:20261228\r\nDTEND;VALUE=DATE:20270102\r\nSUMMARY:Trip\r\n"),
       "2026/12/28-2027/01/01 ~uid:d Trip\r\n"},
      {"multi-day timed event",
       event("e", "DTSTART:20261230T220000\r\nDTEND:20261231T020000\r\nSUMMARY:Night shift\r\n"),
       "2026/12/30 22:00-02:00 ~uid:e Night shift\r\n"},
      {"timed, over several days",
       event("e2", "DTSTART:20261228T100000\r\nDTEND:20261230T120000\r\nSUMMARY:Fair\r\n"),
       "2026/12/28-2026/12/30 10:00-12:00 ~uid:e2 Fair\r\n"},
      {"timed, to the end of its last day",
       event("e3", "DTSTART:20261228T100000\r\nDTEND:20261231T000000\r\nSUMMARY:Fair\r\n"),
       "2026/12/28-2026/12/30 10:00 ~uid:e3 Fair\r\n"},
      {"option words kept by an export",
       event("e4", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:x\r\nX-SDB-OPTIONS:?memo ~uid:old notes _a\r\n"),
       "2026/12/23 ?memo _a ~uid:e4 x\r\n"},
      {"ends at midnight", event("f", "DTSTART:20261230T220000\r\nDURATION:PT2H\r\nSUMMARY:Late\r\n"),
       "2026/12/30 22:00-24:00 ~uid:f Late\r\n"},
      {"category and high priority",
       event("g",
             "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:Report\r\nCATEGORIES:work plan,other\r\nPRIORITY:1\r\n"),
       "2026/12/22 ! @work_plan ~uid:g Report\r\n"},
      {"yearly on a date",
       event("h", "DTSTART;VALUE=DATE:20201225\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Christmas\r\n"),
       "0000/12/25 ~uid:h Christmas\r\n"},
      {"yearly, starting on its first day in the span",
       event("h2", "DTSTART;VALUE=DATE:20270105\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Birthday\r\n"),
       "0000/01/05 ~uid:h2 Birthday\r\n"},
      {"monthly on the 28th",
       event("i",
             "DTSTART:20260128T090000\r\nDTEND:20260128T100000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=28\r\n"
             "SUMMARY:Rent\r\n"),
       "0000/00/28 09:00-10:00 ~uid:i Rent\r\n"},
      {"weekly on its own day",
       event("j", "DTSTART:20261130T080000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Bins\r\n"),
       "0000/00/00 08:00 =1 ~uid:j Bins\r\n"},
      {"to-do without a date", "BEGIN:VTODO\r\nUID:k\r\nSUMMARY:Call the bank\r\nEND:VTODO\r\n",
       "0000/00/00 ~uid:k Call the bank\r\n"},
      {"to-do with a due date",
       "BEGIN:VTODO\r\nUID:l\r\nDUE;VALUE=DATE:20270105\r\nSUMMARY:Tax\r\nEND:VTODO\r\n",
       "2027/01/05 ~uid:l Tax\r\n"},
      {"to-do done", "BEGIN:VTODO\r\nUID:m\r\nSUMMARY:Old\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n", ""},
      {"cancelled event", event("n", "DTSTART:20261224T010000Z\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n"), ""},
      {"UID with a blank", event("o p%", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:x\r\n"),
       "2026/12/23 ~uid:o%20p%25 x\r\n"},
      {"text that begins with a tag character",
       event("q", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:!urgent\r\n"),
       "2026/12/23 ~uid:q \x81\x49urgent\r\n"},
      {"empty summary", event("r", "DTSTART;VALUE=DATE:20261223\r\n"), "2026/12/23 ~uid:r (no title)\r\n"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a file, so the bytes compared are those of this import alone.
    std::filesystem::remove(schedule());
    EXPECT_EQ(run(calendar(c.body)), 0) << errors;
    EXPECT_EQ(scheduleBytes(), c.lines);
  }
}

// The days 2019/01/01 + 5k from 2026/12/01 to 2027/03/31, as imported lines.
std::string fifthDays() {
  std::string lines;
  const DayNumber from = encodeDate(DateParts{2026, 12, 1});
  const DayNumber to = encodeDate(DateParts{2027, 3, 31});
  // Counts from the rule's own start to keep its five-day rhythm: 2026/12/01 is 2891 days after
  // 2019/01/01, one more than a multiple of five, so the first line is for 12/05. Stepping from
  // the start of the span would give other days.
  for (DayNumber day = encodeDate(DateParts{2019, 1, 1}); day <= to; day += 5) {
    if (day >= from) lines += formatDate(day) + " 07:00 ~uid:p P\r\n";
  }
  return lines;
}

// Rules without an sdb form: the dated entries within the span, and the report names them.
TEST_F(ImportTest, RulesSdbCannotSayAreExpandedWithinTheSpan) {
  const KindCase cases[] = {
      {"monthly on the 31st, rolled over by sdb",
       event("a", "DTSTART;VALUE=DATE:20261031\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=31\r\nSUMMARY:End\r\n"),
       "2026/12/31 ~uid:a End\r\n2027/01/31 ~uid:a End\r\n2027/03/31 ~uid:a End\r\n"},
      {"every fourth week",
       event("b", "DTSTART:20261203T100000\r\nRRULE:FREQ=WEEKLY;INTERVAL=4\r\nSUMMARY:B\r\n"),
       "2026/12/03 10:00 ~uid:b B\r\n2026/12/31 10:00 ~uid:b B\r\n2027/01/28 10:00 ~uid:b B\r\n2027/02/25 "
       "10:00 ~uid:b B\r\n"
       "2027/03/25 10:00 ~uid:b B\r\n"},
      {"weekly, starting inside the span",
       event("w", "DTSTART;VALUE=DATE:20270308\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:W\r\n"),
       "2027/03/08 ~uid:w W\r\n2027/03/15 ~uid:w W\r\n2027/03/22 ~uid:w W\r\n2027/03/29 ~uid:w W\r\n"},
      {"every fifth day since long ago",
       event("p", "DTSTART:20190101T070000\r\nRRULE:FREQ=DAILY;INTERVAL=5\r\nSUMMARY:P\r\n"), fifthDays()},
      {"a count", event("c", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:C\r\n"),
       "2026/12/30 ~uid:c C\r\n2026/12/31 ~uid:c C\r\n2027/01/01 ~uid:c C\r\n"},
      {"a count that starts off its rule, the start counted",
       event("c2", "DTSTART:20261224T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=2\r\nSUMMARY:C2\r\n"),
       "2026/12/24 10:00 ~uid:c2 C2\r\n2026/12/28 10:00 ~uid:c2 C2\r\n"},
      {"weekly until, two days, one excluded",
       event("d",
             "DTSTART:20261228T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20270106T000000Z\r\n"
             "EXDATE:20261230T090000\r\nSUMMARY:D\r\n"),
       "2026/12/28 09:00 ~uid:d D\r\n2027/01/04 09:00 ~uid:d D\r\n"},
      {"an added date",
       event("e", "DTSTART;VALUE=DATE:20261201\r\nRDATE;VALUE=DATE:20270110\r\nSUMMARY:E\r\n"),
       "2026/12/01 ~uid:e E\r\n2027/01/10 ~uid:e E\r\n"},
      {"yearly on 29 February, leap years only",
       event("f", "DTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Leap\r\n"), ""},
      {"first Monday by position",
       event("g", "DTSTART;VALUE=DATE:20261207\r\nRRULE:FREQ=MONTHLY;BYDAY=1MO\r\nSUMMARY:G\r\n"),
       "2026/12/07 ~uid:g G\r\n2027/01/04 ~uid:g G\r\n2027/02/01 ~uid:g G\r\n2027/03/01 ~uid:g G\r\n"},
      {"one occurrence moved",
       event("h", "DTSTART:20261201T100000\r\nRRULE:FREQ=MONTHLY;COUNT=3\r\nSUMMARY:H\r\n") +
           event("h", "RECURRENCE-ID:20270101T100000\r\nDTSTART:20270102T150000\r\nSUMMARY:H moved\r\n"),
       "2026/12/01 10:00 ~uid:h H\r\n2027/02/01 10:00 ~uid:h H\r\n2027/01/02 15:00 ~uid:h H moved\r\n"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(schedule());
    EXPECT_EQ(run(calendar(c.body)), 0) << errors;
    EXPECT_EQ(scheduleBytes(), c.lines);
    EXPECT_NE(output.find("expanded ("), std::string::npos) << output;
  }
}

// Small calendars whose rules would keep libical at work for minutes or hours: each import
// ends with what the span holds up to the cut, and the report names the cut.
TEST_F(ImportTest, HostileRulesAreCutAndReported) {
  // Twenty-five rules of seconds since 1900: each gives the first seconds of the span.
  std::string everySecond;
  for (int i = 0; i < 25; ++i) {
    everySecond +=
        event("s" + std::to_string(i), "DTSTART:19000101T000000Z\r\nRRULE:FREQ=SECONDLY\r\nSUMMARY:S\r\n");
  }
  ASSERT_EQ(run(calendar(everySecond)), 0) << errors;
  const std::string bytes = scheduleBytes();
  EXPECT_EQ(bytes.substr(0, 29), "2026/12/01 00:00 ~uid:s0 S\r\n2") << bytes.substr(0, 100);
  for (int i = 0; i < 25; ++i) {
    const std::string word = " ~uid:s" + std::to_string(i) + " ";
    size_t count = 0;
    for (size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word, at + 1)) ++count;
    EXPECT_EQ(count, 5000u) << word;
  }
  EXPECT_NE(
      output.find("into 5000 dated entries from 2026/12/01 to 2026/12/01 within 2026/12/01 to 2027/03/31, "
                  "cut off at 5000"),
      std::string::npos)
      << output.substr(0, 400);

  // Rules whose BY parts leave out every second, or nearly every one, of the span: the walk is
  // cut, DTSTART alone stays.
  for (const char* rule : {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29",
                           "FREQ=SECONDLY;COUNT=2000000000;BYMONTH=2"}) {
    SCOPED_TRACE(rule);
    std::filesystem::remove(schedule());
    ASSERT_EQ(run(calendar(
                  event("f", "DTSTART:20261201T100000\r\nRRULE:" + std::string(rule) + "\r\nSUMMARY:F\r\n"))),
              0)
        << errors;
    EXPECT_EQ(scheduleBytes(), "2026/12/01 10:00 ~uid:f F\r\n");
    EXPECT_NE(output.find("cut off at 1 (the rule takes too many steps to follow it further)"),
              std::string::npos)
        << output;
  }
}

// A time zone whose rule changes it every minute since 1601 would have libical list every one
// of those changes: the rule is left out and reported, the zone keeps the change at its start.
TEST_F(ImportTest, AZoneThatChangesTooOftenIsReadWithoutItsRule) {
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Often\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
      "RRULE:FREQ=MINUTELY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const std::string yearly =
      "BEGIN:VTIMEZONE\r\nTZID:Busy\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=1,15;BYHOUR=0,6,12,18\r\nTZOFFSETFROM:"
      "+0100\r\n"
      "TZOFFSETTO:+0000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  ASSERT_EQ(run(calendar(zone + yearly + event("z", "DTSTART;TZID=Often:20261224T010000\r\nSUMMARY:Z\r\n") +
                         event("y", "DTSTART;TZID=Busy:20261224T010000\r\nSUMMARY:Y\r\n"))),
            0)
      << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/24 10:00 ~uid:z Z\r\n2026/12/24 10:00 ~uid:y Y\r\n");
  EXPECT_NE(
      output.find("line 8: a rule of time zone changes that repeats more often than once a year is left "
                  "out: the zone changes only at the DTSTART of its STANDARD"),
      std::string::npos)
      << output;
  EXPECT_NE(
      output.find("line 17: a rule of time zone changes that can change the zone more than 64 times a year"),
      std::string::npos)
      << output;
}

// Every text as long as an import keeps it, a long UID and many option words: each line reads
// back as one entry with its UID word whole among the tag words, the text cut at a character
// boundary, and the report says what was shortened.
TEST_F(ImportTest, LongComponentsKeepToOneLineAndTheirUidWord) {
  const std::string uid(140, 'u');
  std::string options;
  for (int i = 0; i < 12; ++i) options += "?opt" + std::to_string(i) + " ";
  std::string summary;
  for (int i = 0; i < 600; ++i) summary += "\xE6\x97\xA5";  // 日, two bytes in Shift-JIS
  const std::string category(80, 'c');
  ASSERT_EQ(
      run(calendar(event(uid,
                         "DTSTART:20261224T100000\r\nDTEND:20261228T113045\r\nPRIORITY:1\r\n"
                         "CATEGORIES:" +
                             category + "\r\nX-SDB-OPTIONS:" + options + "\r\nSUMMARY:" + summary + "\r\n"))),
      0)
      << errors;
  const std::string bytes = rawBytes();
  ASSERT_EQ(bytes.find("\r\n"), bytes.size() - 2) << "more than one line";
  EXPECT_LE(bytes.size() - 2, 1023u);

  Schedule loaded;
  std::string loadErrors;
  ASSERT_TRUE(loadSchedule({schedule()}, todayDayNumber(), loaded, loadErrors)) << loadErrors;
  ASSERT_EQ(loaded.entries.size(), 1u);
  const ScheduleRecord* record = loaded.entries[0].record;
  const std::string option = record->option.get();
  EXPECT_EQ(option.substr(option.size() - 159, 151), "~uid:" + uid + " ~imp:") << option;
  EXPECT_EQ(option.substr(0, 10), "?opt0 ?opt") << option;
  const std::string text = utf8Of(record->text);
  EXPECT_EQ(summary.compare(0, text.size(), text), 0) << "not a prefix cut at a character";
  EXPECT_EQ(text.size() % 3, 0u);
  EXPECT_GT(text.size(), 300u * 3);
  EXPECT_NE(output.find("option words left out, to keep the UID word within sdb's 255 bytes of tag words"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("the text cut to " + std::to_string(text.size() / 3 * 2) + " bytes (at a character)"),
            std::string::npos)
      << output;
}

// Calendar services write empty texts ("LOCATION:"): they say nothing and are no fault; an
// empty date or number still is one.
TEST_F(ImportTest, EmptyTextValuesAreAccepted) {
  for (const char* line : {"LOCATION:", "DESCRIPTION;LANGUAGE=en:", "URL:", "X-SERVICE-NOTE:", "CATEGORIES:",
                           "COMMENT:", "ATTENDEE:", "STYLED-DESCRIPTION:"}) {
    SCOPED_TRACE(line);
    std::filesystem::remove(schedule());
    EXPECT_EQ(run(calendar(
                  event("a", "DTSTART;VALUE=DATE:20261224\r\n" + std::string(line) + "\r\nSUMMARY:A\r\n"))),
              0)
        << errors;
    EXPECT_EQ(scheduleBytes(), "2026/12/24 ~uid:a A\r\n");
  }
  std::filesystem::remove(schedule());
  EXPECT_EQ(run(calendar(event("b", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:\r\n"))), 0) << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/24 ~uid:b (no title)\r\n");
  for (const char* line : {"DTEND:", "PRIORITY:"}) {
    EXPECT_EQ(run(calendar(event("c", "DTSTART;VALUE=DATE:20261224\r\n" + std::string(line) + "\r\n"))), 2)
        << line;
    EXPECT_NE(errors.find("in.ics:8: "), std::string::npos) << errors;
  }
}

// A property libical does not know (newer RFCs allow more) is left out and reported, not
// taken for a malformed calendar; a bad value of a property it knows still is one.
TEST_F(ImportTest, PropertiesUnknownToLibicalAreLeftOut) {
  EXPECT_EQ(run(calendar(event("a",
                               "DTSTART;VALUE=DATE:20261224\r\nSTYLED-DESCRIPTION;VALUE=TEXT:x\r\n"
                               "SUMMARY:A\r\n"))),
            0)
      << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/24 ~uid:a A\r\n");
  EXPECT_NE(output.find("line 8: STYLED-DESCRIPTION is a property libical does not know"), std::string::npos)
      << output;
}

// The two headers and ends must not be taken for an error or stop the reading after the first
// calendar; the lines follow the order of the file.
TEST_F(ImportTest, CalendarsOneAfterAnotherInOneFile) {
  EXPECT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:A\r\n")) +
                calendar(event("b", "DTSTART;VALUE=DATE:20261225\r\nSUMMARY:B\r\n"))),
            0)
      << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/24 ~uid:a A\r\n2026/12/25 ~uid:b B\r\n");
}

// DOS's end mark between two calendars, and after the last one: both are read.
TEST_F(ImportTest, CalendarsSeparatedByEndMarksAreAllRead) {
  EXPECT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:A\r\n")) + "\x1A" +
                calendar(event("b", "DTSTART;VALUE=DATE:20261225\r\nSUMMARY:B\r\n")) + "\x1A"),
            0)
      << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/24 ~uid:a A\r\n2026/12/25 ~uid:b B\r\n");
}

TEST_F(ImportTest, DefaultSpanIsOneYearFromToday) {
  EXPECT_EQ(
      run(calendar(event("a", "DTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Leap\r\n")), {}),
      0);
  EXPECT_EQ(scheduleBytes(), "");
  // The span includes today and ends the day before the same date a year later. No 29 February
  // lies in it, so nothing is written, but the report gives the span that was used.
  EXPECT_NE(output.find("within 2026/12/20 to 2027/12/19"), std::string::npos) << output;
  std::filesystem::remove(schedule());
  EXPECT_EQ(run(calendar(event("b",
                               "DTSTART;VALUE=DATE:20261130\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=30\r\n"
                               "SUMMARY:B\r\n")),
                {}),
            0);
  const std::string bytes = scheduleBytes();
  // The 26 characters are the 21 of the first line and "2027/" of the second: 11/30 lies before
  // the span, 12/30 is the first day, and the next is in January. The last is 2027/11/30, as 12/30
  // comes after the end on 12/19.
  EXPECT_EQ(bytes.substr(0, 26), "2026/12/30 ~uid:b B\r\n2027/") << bytes;
  EXPECT_NE(bytes.find("2027/11/30"), std::string::npos);
  EXPECT_EQ(bytes.find("2027/12/30"), std::string::npos);
}

// Times of other zones become local times; a weekly time in a zone whose daylight saving
// differs from the local one moves on the local clock, so it is expanded, not made weekly.
TEST_F(ImportTest, TimesOfAnyZoneBecomeLocal) {
  const std::string newYork = event("a", "DTSTART;TZID=America/New_York:20261223T190000\r\nSUMMARY:NY\r\n");
  EXPECT_EQ(run(calendar(newYork)), 0) << errors;
  // 19:00 in New York in winter is 00:00 UTC of the next day, which is 09:00 in Tokyo, so the date
  // changes as well.
  EXPECT_EQ(scheduleBytes(), "2026/12/24 09:00 ~uid:a NY\r\n");

  // The zone defined in the calendar itself, under a name libical does not know.
  const std::string ownZone =
      "BEGIN:VTIMEZONE\r\nTZID:My Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
      "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
      event("b", "DTSTART;TZID=My Zone:20261223T120000\r\nSUMMARY:Own\r\n");
  std::filesystem::remove(schedule());
  EXPECT_EQ(run(calendar(ownZone)), 0) << errors;
  // 12:00 at the calendar's own offset of +0100 is 11:00 UTC and 20:00 in Tokyo. The zone must
  // come from the VTIMEZONE block, as its name alone tells nothing.
  EXPECT_EQ(scheduleBytes(), "2026/12/23 20:00 ~uid:b Own\r\n");

  const std::string weekly =
      event("c", "DTSTART;TZID=Asia/Tokyo:20261130T080000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:W\r\n");
  std::filesystem::remove(schedule());
  EXPECT_EQ(run(calendar(weekly)), 0);
  EXPECT_EQ(scheduleBytes(), "0000/00/00 08:00 =1 ~uid:c W\r\n");
  // The same event, seen from another local zone. 08:00 in Tokyo is 23:00 UTC on Sunday: 00:00 on
  // Monday in Berlin in winter and 01:00 once summer time has begun on 2027/03/28. One weekly line
  // could hold only one of these times. TearDown undoes the change of zone.
  useZone("Europe/Berlin");
  std::filesystem::remove(schedule());
  EXPECT_EQ(run(calendar(weekly), {"--from", "2027/3/20", "--to", "2027/4/5"}), 0);
  EXPECT_EQ(scheduleBytes(),
            "2027/03/22 00:00 ~uid:c W\r\n2027/03/29 01:00 ~uid:c W\r\n2027/04/05 01:00 ~uid:c W\r\n");
}

// A time that a zone's clock skips or shows twice, in a zone of libical's and in the calendar's
// own VTIMEZONE: in the gap the offset from before it, in the fold the first occurrence.
TEST_F(ImportTest, TimesInADaylightSavingGapOrFoldAreReadAsTheRfcSays) {
  const std::string ownZone =
      "BEGIN:VTIMEZONE\r\nTZID:Own Berlin\r\nBEGIN:DAYLIGHT\r\nDTSTART:19810329T020000\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const struct {
    const char* time;  // Berlin, 2027
    const char* line;  // Tokyo
  } cases[] = {
      {"20270328T023000", "2027/03/28 10:30"},  // the gap: +01:00, 01:30 UTC
      {"20270328T013000", "2027/03/28 09:30"},  // before it
      {"20270328T033000", "2027/03/28 10:30"},  // after it
      {"20271031T023000", "2027/10/31 09:30"},  // the fold: the first, +02:00, 00:30 UTC
      {"20271031T013000", "2027/10/31 08:30"}, {"20271031T033000", "2027/10/31 11:30"},
  };
  for (const char* zone : {"Europe/Berlin", "Own Berlin"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.time);
      std::filesystem::remove(schedule());
      const std::string body =
          event("a", "DTSTART;TZID=" + std::string(zone) + ":" + c.time + "\r\nSUMMARY:T\r\n");
      ASSERT_EQ(run(calendar(ownZone + body), {"--from", "2027/1/1", "--to", "2027/12/31"}), 0) << errors;
      EXPECT_EQ(scheduleBytes(), std::string(c.line) + " ~uid:a T\r\n");
    }
  }
}

// A character that Shift-JIS lacks does not stop the import: two other bytes take its place, the
// rest of the text is converted as usual, and the report gives the code point so that the user can
// find the spot.
TEST_F(ImportTest, CharactersWithoutShiftJisGetAStandInAndAReport) {
  EXPECT_EQ(run(calendar(event(
                "a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:Caf\xC3\xA9 \xE4\xBC\x9A\xE8\xAD\xB0\r\n"))),
            0);
  EXPECT_EQ(scheduleBytes(), "2026/12/23 ~uid:a Caf\x81\xac \x89\xef\x8b\x63\r\n");
  EXPECT_NE(output.find("U+00E9"), std::string::npos) << output;
}

// The bytes already in the file stay as they are; the new lines follow them, before an end
// mark, with the file's own line end.
TEST_F(ImportTest, LinesAlreadyThereKeepTheirBytes) {
  const std::string ics = calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:New\r\n"));
  // The new lines take the line end the file already uses, and CR LF when it has none. An open
  // last line is closed first, or the new entry would run on from its text. An end mark stays
  // last, since the entry has to stand before it. The double blanks in the first case show that
  // old lines are copied as bytes and not parsed and written again.
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"CR LF lines", "25 10:00 @x  old  text\r\n", "25 10:00 @x  old  text\r\n2026/12/23 ~uid:a New\r\n"},
      {"LF lines", "a\nb\n", "a\nb\n2026/12/23 ~uid:a New\n"},
      {"no final line end", "a\r\nb", "a\r\nb\r\n2026/12/23 ~uid:a New\r\n"},
      {"end mark", "a\r\n\x1A", "a\r\n2026/12/23 ~uid:a New\r\n\x1A"},
      {"end mark after an open line", "a\x1A", "a\r\n2026/12/23 ~uid:a New\r\n\x1A"},
      {"Shift-JIS text", "12/25 \x83\x4e\x83\x8a\r\n", "12/25 \x83\x4e\x83\x8a\r\n2026/12/23 ~uid:a New\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(schedule(), c.before);
    EXPECT_EQ(run(ics), 0) << errors;
    EXPECT_EQ(scheduleBytes(), c.after);
  }
}

TEST_F(ImportTest, BytesAfterTheEndMarkAreNotTouched) {
  // The literal is split after \x1A because a hex escape takes as many digits as follow: joined to
  // the next letter it would read as \x1Ab.
  writeFile(schedule(),
            "a\r\n\x1A"
            "b\r\n");
  // With text after the end mark there is no clear place for new lines, so the command gives up
  // with code 1 and leaves the file as it was.
  EXPECT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:New\r\n"))), 1);
  EXPECT_EQ(scheduleBytes(),
            "a\r\n\x1A"
            "b\r\n");
  EXPECT_NE(errors.find("end mark"), std::string::npos) << errors;
}

TEST_F(ImportTest, ALockHeldPastTheBoundEndsTheImportWithNothingWritten) {
  writeFile(schedule(), "a\r\n");
  ShortLockWait wait(50, 1000);
  // Longer than the bound; ended when the test ends.
  LockHolder other(dir.dir.string(), 8000);
  ASSERT_TRUE(other.holding);
  // The notice of the wait is written at once, while the report waits for the end.
  testing::internal::CaptureStderr();
  const int code = run(calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:New\r\n")));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(scheduleBytes(), "a\r\n");
  EXPECT_NE(said.find("waiting for another program's save in " + dir.dir.string()), std::string::npos)
      << said;
  EXPECT_NE(errors.find("another program held the save lock"), std::string::npos) << errors;
}

TEST_F(ImportTest, ASecondImportAddsNothing) {
  // The second event gives two lines, so the test also shows that an entry expanded into several
  // days is recognised as a whole.
  const std::string ics =
      calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:One\r\n") +
               event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Two\r\n"));
  writeFile(schedule(), "old\r\n");
  EXPECT_EQ(run(ics), 0);
  const std::string once = scheduleBytes();
  EXPECT_EQ(once, "old\r\n2026/12/23 ~uid:a One\r\n2026/12/30 ~uid:b Two\r\n2026/12/31 ~uid:b Two\r\n");
  // Equal bytes alone would not show whether the file was written again, so its time stamp is
  // compared too.
  const auto written = std::filesystem::last_write_time(schedule());
  EXPECT_EQ(run(ics), 0);
  EXPECT_EQ(scheduleBytes(), once);
  EXPECT_EQ(std::filesystem::last_write_time(schedule()), written);  // not even rewritten
  // The report counts events, not lines: three lines came from these two.
  EXPECT_NE(output.find("2 were already there"), std::string::npos) << output;
  EXPECT_EQ(output.find("expanded"), std::string::npos) << output;  // said only when added
}

// A component whose UID is in the file already, changed in the calendar: its lines are
// replaced where they stand (of an expanded rule, those within the span), and the report says so.
TEST_F(ImportTest, AChangedComponentIsUpdatedInPlace) {
  writeFile(schedule(), "old\r\n");
  ASSERT_EQ(
      run(calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:One\r\n") +
                   event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Two\r\n"))),
      0);
  writeFile(schedule(), scheduleBytes() + "last\r\n");

  EXPECT_EQ(
      run(calendar(event("a", "DTSTART:20261224T100000\r\nSUMMARY:One moved\r\n") +
                   event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Two\r\n"))),
      0)
      << errors;
  EXPECT_EQ(scheduleBytes(),
            "old\r\n2026/12/24 10:00 ~uid:a One moved\r\n2026/12/30 ~uid:b Two\r\n2026/12/31 ~uid:b Two\r\n"
            "2027/01/01 ~uid:b Two\r\nlast\r\n");
  EXPECT_NE(output.find("sdbcal import: 0 entries from 0 events and to-dos added"), std::string::npos)
      << output;
  EXPECT_NE(output.find("2 were in the file already with other content (the same UID): updated in place"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\"One moved\": changed in the calendar: 1 line of it replaced in place by 1"),
            std::string::npos)
      << output;

  // A later span: the rule's days before it stay as they were.
  EXPECT_EQ(
      run(calendar(event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Two!\r\n")),
          {"--from", "2026/12/31", "--to", "2027/3/31"}),
      0)
      << errors;
  EXPECT_EQ(scheduleBytes(),
            "old\r\n2026/12/24 10:00 ~uid:a One moved\r\n2026/12/30 ~uid:b Two\r\n2026/12/31 ~uid:b Two!\r\n"
            "2027/01/01 ~uid:b Two!\r\nlast\r\n");
}

// A component imported before, met again: what happened to its lines in sdb since (told by the
// hash word after the UID word) decides. Changed in the calendar only: replaced in place;
// changed in sdb only: left alone; changed on both sides: sdb's lines stay and the calendar's
// new version is added beside them; lines written before hash words were: as if unchanged.
TEST_F(ImportTest, ALineChangedInSdbSinceTheImportIsKept) {
  const std::string one = event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:One\r\n");
  const std::string oneMoved = event("a", "DTSTART:20261224T100000\r\nSUMMARY:One moved\r\n");
  const std::string two =
      event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Two\r\n");
  const std::string twoLonger =
      event("b", "DTSTART;VALUE=DATE:20261230\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Two!\r\n");
  const struct {
    const char* name;
    std::string first;   // the calendar imported first
    std::string from;    // an edit in sdb afterwards: these bytes ...
    std::string to;      // ... become these (none when from is empty)
    std::string second;  // the calendar imported then
    std::string after;   // the file then, without hash words
    const char* said;    // in the report
  } cases[] = {
      {"changed in the calendar only", one, "", "", oneMoved,
       "old\r\n2026/12/24 10:00 ~uid:a One moved\r\nlast\r\n",
       "\"One moved\": changed in the calendar: 1 line of it replaced in place by 1"},
      {"changed in sdb only", one, " One\r\n", " One, at home\r\n", one,
       "old\r\n2026/12/23 ~uid:a One, at home\r\nlast\r\n",
       "\"One\": changed in sdb since it was imported, not in the calendar: left as it is"},
      {"changed on both sides", one, "2026/12/23", "2026/12/22", oneMoved,
       "old\r\n2026/12/22 ~uid:a One\r\n2026/12/24 10:00 ~uid:a One moved\r\nlast\r\n",
       "\"One moved\": changed in the calendar and in sdb: sdb's 1 line kept as it is, the calendar's 1 line "
       "added beside them"},
      {"changed in sdb to what the calendar now says", one, "2026/12/23", "2026/12/24 10:00",
       event("a", "DTSTART:20261224T100000\r\nSUMMARY:One\r\n"),
       "old\r\n2026/12/24 10:00 ~uid:a One\r\nlast\r\n", "1 was already there"},
      {"the hash word removed in sdb: as a line of before", one, " ~imp:", " ~xyz:", oneMoved,
       "old\r\n2026/12/24 10:00 ~uid:a One moved\r\nlast\r\n", "replaced in place by 1"},
      {"one day of a rule changed on both sides", two, "12/31 ~uid:b", "12/31 ?sdb ~uid:b", twoLonger,
       "old\r\n2026/12/30 ~uid:b Two!\r\n2026/12/31 ~uid:b Two!\r\n2027/01/01 ~uid:b Two!\r\n"
       "2026/12/31 ?sdb ~uid:b Two\r\nlast\r\n",
       "\"Two!\": changed in the calendar and in sdb: sdb's 1 line kept as it is, the calendar's 3 lines "
       "added "
       "beside them (in place of 1 line not changed in sdb)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(schedule(), "old\r\n");
    ASSERT_EQ(run(calendar(c.first)), 0) << errors;
    std::string bytes = rawBytes() + "last\r\n";
    if (!c.from.empty()) {
      const size_t at = bytes.find(c.from);
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, c.from.size(), c.to);
    }
    writeFile(schedule(), bytes);
    const auto written = std::filesystem::last_write_time(schedule());
    EXPECT_EQ(run(calendar(c.second)), 0) << errors;
    EXPECT_EQ(scheduleBytes(), c.after);
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    if (withoutHashWords(bytes) == c.after) {
      EXPECT_EQ(rawBytes(), bytes);
      EXPECT_EQ(std::filesystem::last_write_time(schedule()), written);  // not even rewritten
    }
  }
}

// After a change kept on both sides, the next change in the calendar replaces the calendar's
// version in place, and sdb's stays; a second import of the same calendar adds nothing.
TEST_F(ImportTest, TheCalendarsVersionBesideSdbsIsUpdatedNextTime) {
  writeFile(schedule(), "old\r\n");
  ASSERT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:One\r\n"))), 0) << errors;
  std::string bytes = rawBytes();
  bytes.replace(bytes.find(" One\r\n"), 6, " Mine\r\n");
  writeFile(schedule(), bytes);
  const std::string moved = calendar(event("a", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:One\r\n"));
  ASSERT_EQ(run(moved), 0) << errors;
  EXPECT_EQ(scheduleBytes(), "old\r\n2026/12/23 ~uid:a Mine\r\n2026/12/24 ~uid:a One\r\n");
  EXPECT_NE(
      output.find("1 was changed in sdb too since the last import: sdb's lines kept, the calendar's added "
                  "beside them"),
      std::string::npos)
      << output;
  const std::string both = rawBytes();
  ASSERT_EQ(run(moved), 0) << errors;
  EXPECT_EQ(rawBytes(), both);
  ASSERT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261225\r\nSUMMARY:One\r\n"))), 0) << errors;
  EXPECT_EQ(scheduleBytes(), "old\r\n2026/12/23 ~uid:a Mine\r\n2026/12/25 ~uid:a One\r\n");
  EXPECT_NE(output.find("(in place of 1 line not changed in sdb)"), std::string::npos) << output;

  // A sync that takes the second line for a copy gives it a UID of its own; the same calendar
  // imported again still finds its version there, and adds nothing.
  const std::string third = calendar(event("a", "DTSTART;VALUE=DATE:20261225\r\nSUMMARY:One\r\n"));
  bytes = rawBytes();
  bytes.replace(bytes.find("2026/12/25 ~uid:a"), 17, "2026/12/25 ~uid:sdb-1");
  writeFile(schedule(), bytes);
  ASSERT_EQ(run(third), 0) << errors;
  EXPECT_EQ(rawBytes(), bytes);
  EXPECT_NE(output.find("changed in sdb since it was imported, not in the calendar"), std::string::npos)
      << output;
}

// The hash word follows the UID word; one that comes with the calendar (an export of imported
// lines) gives way to the line's own, and a line without a final line end gets one before the
// calendar's version is put after it.
TEST_F(ImportTest, EachImportedLineCarriesItsOwnHashWord) {
  writeFile(schedule(), "");
  ASSERT_EQ(run(calendar(event("a",
                               "DTSTART;VALUE=DATE:20261223\r\nX-SDB-OPTIONS:?x ~imp:0123abcd\r\n"
                               "SUMMARY:One\r\n"))),
            0)
      << errors;
  const std::string bytes = rawBytes();
  EXPECT_EQ(bytes.find("~imp:0123abcd"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("~imp:"), bytes.rfind("~imp:")) << bytes;
  EXPECT_EQ(bytes.find("2026/12/23 ?x ~uid:a ~imp:"), 0u) << bytes;
  EXPECT_EQ(scheduleBytes(), "2026/12/23 ?x ~uid:a One\r\n");
  // sdb's own save of the line untouched gives its bytes back, so it is not taken for changed.
  Schedule loaded;
  std::string loadErrors;
  ASSERT_TRUE(loadSchedule({schedule()}, todayDayNumber(), loaded, loadErrors)) << loadErrors;
  ASSERT_EQ(loaded.entries.size(), 1u);
  EXPECT_EQ(scheduleLineText(loaded.entries[0].record, 1), bytes);

  std::string edited = bytes;
  edited.replace(edited.find(" One\r\n"), 6, " Mine");
  writeFile(schedule(), edited);
  ASSERT_EQ(run(calendar(event("a", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:One\r\n"))), 0) << errors;
  EXPECT_EQ(scheduleBytes(), "2026/12/23 ?x ~uid:a Mine\r\n2026/12/24 ~uid:a One\r\n");
}

// Malformed input: the line named, nothing written, exit code 2.
TEST_F(ImportTest, MalformedInputNamesTheLineAndWritesNothing) {
  const struct {
    const char* name;
    std::string ics;
    int line;
    const char* says;
  } cases[] = {
      {"a value libical cannot parse", calendar(event("a", "DTSTART:2026x\r\nSUMMARY:x\r\n")), 7,
       "libical cannot"},
      {"a 13th month", calendar(event("a", "DTSTART;VALUE=DATE:20261301\r\n")), 7, "not a date"},
      {"31 February", calendar(event("a", "DTSTART:20270231T100000\r\n")), 7, "not a date"},
      {"a bad date in a list",
       calendar(event("a", "DTSTART:20261201T100000\r\nEXDATE:20261202T100000,20261240T100000\r\n")), 8,
       "not a date"},
      {"a priority that is not a number",
       calendar(event("a", "DTSTART:20261201T100000\r\nPRIORITY:high\r\n")), 8, "not a priority"},
      {"a bad rule", calendar(event("a", "DTSTART:20261201T100000\r\nRRULE:FREQ=SOMETIMES\r\n")), 8,
       "libical cannot"},
      {"a line without a value", calendar(event("a", "DTSTART:20261201T100000\r\njust words\r\n")), 8,
       "without \":\""},
      {"a rule without its colon, which libical takes",
       calendar(event("a", "DTSTART:20261201T100000\r\nRRULE;FREQ=YEARLY\r\n")), 8, "without \":\""},
      {"a folded line counts its lines",
       calendar(event("a", "SUMMARY:a long\r\n  summary\r\n  text\r\nDTSTART:bad\r\n")), 10,
       "libical cannot"},
      {"an unknown zone", calendar(event("a", "DTSTART;TZID=Nowhere/City:20261201T100000\r\n")), 7,
       "time zone"},
      {"an end before the start",
       calendar(event("a", "DTSTART:20261201T100000\r\nDTEND:20261201T090000\r\n")), 8, "before"},
      {"an event without a start", calendar(event("a", "SUMMARY:x\r\n")), 4, "without DTSTART"},
      {"END of the wrong component", calendar("BEGIN:VEVENT\r\nUID:a\r\nEND:VTODO\r\n"), 6, "does not close"},
      {"a component never closed", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n", 3, "never closed"},
      {"not a calendar", "hello\r\n", 1, "BEGIN:VCALENDAR"},
      {"an empty file", "", 1, "empty"},
      {"a NUL byte",
       calendar(event("a", "DTSTART:20261201T100000\r\nSUMMARY:a" + std::string(1, '\0') + "b\r\n")), 8,
       "NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(schedule());
    EXPECT_EQ(run(c.ics), 2);
    EXPECT_FALSE(std::filesystem::exists(schedule()));
    EXPECT_NE(errors.find("in.ics:" + std::to_string(c.line) + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
  }
}

TEST_F(ImportTest, AMissingCalendarExitsWithOne) {
  std::string messages;
  EXPECT_EQ(importCommand({"--into", schedule(), (dir.dir / "none.ics").string()}, messages), 1);
  EXPECT_NE(messages.find("none.ics"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(schedule()));
}

TEST_F(ImportTest, BadOptionsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {{"--from", "2026/13/1"},
                                                       {"--from", "2027/1/1", "--to", "2026/1/1"},
                                                       {"--bogus"},
                                                       {"--into"},
                                                       {"--into="}};
  const std::string ics = calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:x\r\n"));
  for (const auto& options : cases) {
    SCOPED_TRACE(options.front());
    writeFile(dir.dir / "in.ics", ics);
    std::vector<std::string> args = options;
    if (options.size() > 1 || options.front() != "--into") args.push_back((dir.dir / "in.ics").string());
    std::string messages;
    EXPECT_EQ(importCommand(args, messages), 2);
    EXPECT_NE(messages.find("usage:"), std::string::npos);
  }
}

// Without --into, the entries go to the first file of SDB.ENV's set, found in $SDB.
TEST_F(ImportTest, DefaultFileIsTheFirstOfTheSet) {
  const std::string target = (dir.dir / "mine.dat").string();
  writeFile(dir.dir / "SDB.ENV", target + "\r\n*\r\n*\r\n*\r\n*\r\n");
  setHostEnvironment("SDB", dir.dir.string());
  writeFile(dir.dir / "in.ics", calendar(event("a", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:x\r\n")));
  testing::internal::CaptureStdout();
  std::string messages;
  EXPECT_EQ(importCommand({(dir.dir / "in.ics").string()}, messages), 0) << messages;
  EXPECT_NE(testing::internal::GetCapturedStdout().find("mine.dat"), std::string::npos);
  EXPECT_EQ(withoutHashWords(readFile(target)), "2026/12/23 ~uid:a x\r\n");
}

}  // namespace
