// The mapping of checked calendars to entries, run directly on strings: what each component's
// entries hold before they become lines, the items of one UID with their changed occurrences,
// and the items the import reports without entries.
#include "sdbcal/ical_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "data/dates.h"

namespace {

DayNumber on(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}

std::string calendarOf(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n" + body + "END:VCALENDAR\r\n";
}

class IcalRead : public testing::Test {
 protected:
  // The machine's zone is the reading's local clock: one with no daylight saving.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    if (hadTz) savedTz = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz) {
      setenv("TZ", savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  CalendarRead read(const std::string& body) {
    CalendarRead result;
    EXPECT_TRUE(readCalendar(calendarOf(body), ExpansionSpan{on(2026, 12, 1), on(2027, 3, 31)}, result))
        << result.errorLine << ": " << result.error;
    return result;
  }
  bool hadTz = false;
  std::string savedTz;
};

TEST_F(IcalRead, AnEventBecomesOneEntryWithItsFields) {
  const CalendarRead r = read(
      "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20261224T010000Z\r\nDTEND:20261224T023000Z\r\nSUMMARY:Meet\r\n"
      "CATEGORIES:work,home\r\nPRIORITY:2\r\nX-SDB-OPTIONS:?memo\r\nEND:VEVENT\r\n");
  ASSERT_EQ(r.items.size(), 1u);
  const CalendarItem& item = r.items[0];
  EXPECT_EQ(item.uid, "a");
  EXPECT_EQ(item.line, 4);
  EXPECT_EQ(item.summary, "Meet");
  EXPECT_FALSE(item.expanded);
  ASSERT_EQ(item.entries.size(), 1u);
  const CalendarEntry& e = item.entries[0];
  EXPECT_EQ(e.startDate, on(2026, 12, 24));
  EXPECT_EQ(e.endDate, e.startDate);
  EXPECT_EQ(e.startTime, 10 * 3600);
  EXPECT_EQ(e.endTime, 11 * 3600 + 30 * 60);
  EXPECT_EQ(e.weekday, 7);
  EXPECT_TRUE(e.marked);
  EXPECT_EQ(e.category, "work");
  EXPECT_EQ(e.text, "Meet");
  EXPECT_EQ(e.options, "?memo");
}

// A weekly rule sdb can say is one weekly entry; one with an interval is expanded into the
// span's days, and the item says so.
TEST_F(IcalRead, RulesBecomeARecurringEntryOrTheSpansDays) {
  CalendarRead r = read(
      "BEGIN:VEVENT\r\nUID:w\r\nDTSTART;VALUE=DATE:20261130\r\nRRULE:FREQ=WEEKLY\r\n"
      "SUMMARY:W\r\nEND:VEVENT\r\n");
  ASSERT_EQ(r.items.size(), 1u);
  ASSERT_EQ(r.items[0].entries.size(), 1u);
  EXPECT_EQ(r.items[0].entries[0].weekday, 1);
  EXPECT_EQ(r.items[0].entries[0].startDate, 0);
  EXPECT_FALSE(r.items[0].expanded);

  r = read(
      "BEGIN:VEVENT\r\nUID:x\r\nDTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=MONTHLY;INTERVAL=2\r\n"
      "SUMMARY:X\r\nEND:VEVENT\r\n");
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_TRUE(r.items[0].expanded);
  ASSERT_EQ(r.items[0].entries.size(), 2u);
  EXPECT_EQ(r.items[0].entries[0].startDate, on(2026, 12, 1));
  EXPECT_EQ(r.items[0].entries[1].startDate, on(2027, 2, 1));
  EXPECT_NE(r.items[0].note.find("expanded (RRULE:FREQ=MONTHLY;INTERVAL=2) into 2 dated entries"),
            std::string::npos)
      << r.items[0].note;
}

// One item for each UID: a changed occurrence joins its master's item in place of the day it
// changes, whichever comes first in the text; cancelled and completed components are items
// without entries, with the reason.
TEST_F(IcalRead, ComponentsOfOneUidAreOneItem) {
  CalendarRead r = read(
      "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID;VALUE=DATE:20261202\r\nDTSTART;VALUE=DATE:20261210\r\n"
      "SUMMARY:moved\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:m\r\nDTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:M\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:c\r\nDTSTART;VALUE=DATE:20261201\r\nSTATUS:CANCELLED\r\nSUMMARY:C\r\nEND:"
      "VEVENT\r\n"
      "BEGIN:VTODO\r\nUID:t\r\nSTATUS:COMPLETED\r\nSUMMARY:T\r\nEND:VTODO\r\n");
  ASSERT_EQ(r.items.size(), 3u);
  const CalendarItem& m = r.items[0];
  EXPECT_EQ(m.uid, "m");
  EXPECT_EQ(m.line, 10);  // the master's BEGIN
  EXPECT_EQ(m.summary, "M");
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].startDate, on(2026, 12, 1));
  EXPECT_EQ(m.entries[1].startDate, on(2026, 12, 3));
  EXPECT_EQ(m.entries[2].startDate, on(2026, 12, 10));
  EXPECT_EQ(m.entries[2].text, "moved");
  EXPECT_TRUE(r.items[1].entries.empty());
  EXPECT_EQ(r.items[1].note, "left out: cancelled");
  EXPECT_TRUE(r.items[2].entries.empty());
  EXPECT_EQ(r.items[2].note, "left out: completed");
}

TEST_F(IcalRead, FaultsOfTheMappingNameTheirLine) {
  CalendarRead r;
  EXPECT_FALSE(readCalendar(calendarOf("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:x\r\nEND:VEVENT\r\n"),
                            ExpansionSpan{on(2026, 12, 1), on(2027, 3, 31)}, r));
  EXPECT_EQ(r.errorLine, 4);
  EXPECT_EQ(r.error, "an event without DTSTART");
  EXPECT_TRUE(r.items.empty());
  EXPECT_FALSE(readCalendar(calendarOf("BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Nowhere:20261201T100000\r\n"
                                       "END:VEVENT\r\n"),
                            ExpansionSpan{on(2026, 12, 1), on(2027, 3, 31)}, r));
  EXPECT_EQ(r.errorLine, 6);
  EXPECT_EQ(r.error, "unknown time zone in DTSTART");
}

}  // namespace
