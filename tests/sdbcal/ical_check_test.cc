// The line checks of an iCalendar text, run directly on strings: the events and to-dos found
// and their lines, the lines left out of what libical is given, and each fault with its line.
#include "sdbcal/ical_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A calendar around the body, CR LF, from line 3 on.
std::string wrapped(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}

TEST(IcalCheck, FindsTheComponentsAndTheLinesOfTheirProperties) {
  CheckedText checked;
  CalendarFault fault;
  ASSERT_TRUE(
      checkCalendarText(wrapped("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20270105T100000\r\nSUMMARY:one\r\n"
                                "  more\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                                "BEGIN:VTODO\r\nUID:b\r\nEND:VTODO\r\n"),
                        checked, fault))
      << fault.line << ": " << fault.message;
  ASSERT_EQ(checked.components.size(), 2u);
  EXPECT_EQ(checked.components[0].begin, 3);
  EXPECT_EQ(checked.components[0].firstLine.at("DTSTART"), 5);
  EXPECT_EQ(checked.components[0].firstLine.count("ACTION"), 0u);  // the alarm's, not the event's
  EXPECT_EQ(checked.components[1].begin, 12);
  EXPECT_TRUE(checked.notes.empty());
  EXPECT_NE(textForLibical(checked).find("SUMMARY:one more\r\n"),
            std::string::npos);  // unfolded, one blank taken
}

// Lines libical would reject though they say nothing wrong: left out, the notable ones named.
TEST(IcalCheck, LeavesOutWhatLibicalWouldRejectWithoutCause) {
  const struct {
    const char* line;
    const char* note;  // a piece of the note, "" for none
  } cases[] = {
      {"STYLED-DESCRIPTION;VALUE=TEXT:x", "line 6: STYLED-DESCRIPTION is a property libical does not know"},
      {"LOCATION:", ""},
      {"X-EMPTY:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CheckedText checked;
    CalendarFault fault;
    ASSERT_TRUE(checkCalendarText(wrapped("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20270105T100000\r\n" +
                                          std::string(c.line) + "\r\nEND:VEVENT\r\n"),
                                  checked, fault))
        << fault.message;
    EXPECT_EQ(textForLibical(checked).find(c.line), std::string::npos);
    ASSERT_EQ(checked.notes.size(), *c.note == '\0' ? 0u : 1u);
    if (*c.note != '\0') {
      EXPECT_NE(checked.notes[0].find(c.note), std::string::npos) << checked.notes[0];
    }
  }
  CheckedText checked;
  CalendarFault fault;
  ASSERT_TRUE(checkCalendarText(
      wrapped("BEGIN:VTIMEZONE\r\nTZID:z\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T000000\r\n"
              "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO,TU,WE,TH,FR,SA,SU\r\n"
              "TZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"),
      checked, fault));
  ASSERT_EQ(checked.notes.size(), 1u);
  EXPECT_NE(
      checked.notes[0].find("line 7: a rule of time zone changes that can change the zone more than 64"),
      std::string::npos)
      << checked.notes[0];
  EXPECT_EQ(textForLibical(checked).find("RRULE"), std::string::npos);
}

TEST(IcalCheck, NamesTheLineOfEachFault) {
  const struct {
    std::string text;
    int line;
    const char* says;
  } cases[] = {
      {" continued\r\n", 1, "a continued line with no line before it"},
      {"BEGIN:VEVENT\r\n", 1, "BEGIN:VCALENDAR expected"},
      {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nSUMMARY:x\r\n", 3, "a line outside BEGIN:VCALENDAR"},
      {wrapped("BEGIN:VEVENT\r\nEND:VTODO\r\n"), 4, "does not close BEGIN:VEVENT of line 3"},
      {wrapped("BEGIN:VEVENT\r\nDTSTART:20270230T100000\r\nEND:VEVENT\r\n"), 4, "not a date"},
      {wrapped("BEGIN:VEVENT\r\nRRULE:FREQ=YEARLY;UNTIL=20271301\r\nEND:VEVENT\r\n"), 4, "not a rule"},
      {wrapped("BEGIN:VEVENT\r\nPRIORITY:10\r\nEND:VEVENT\r\n"), 4, "not a priority"},
      {wrapped("BEGIN:VEVENT\r\nDTSTART:\r\nEND:VEVENT\r\n"), 4, "libical cannot read this line"},
      {wrapped("BEGIN:VEVENT\r\nSUMMARY:a" + std::string(1, '\0') + "\r\nEND:VEVENT\r\n"), 4, "NUL byte"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n", 2, "BEGIN:VEVENT of line 2 is never closed"},
      {"\r\n\r\n", 1, "an empty file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    CheckedText checked;
    CalendarFault fault;
    EXPECT_FALSE(checkCalendarText(c.text, checked, fault));
    EXPECT_EQ(fault.line, c.line) << fault.message;
    EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
  }
}

// DOS's end mark between calendars is skipped; the line count goes on across it.
TEST(IcalCheck, EndMarksBetweenCalendarsAreSkipped) {
  CheckedText checked;
  CalendarFault fault;
  ASSERT_TRUE(checkCalendarText(wrapped("BEGIN:VTODO\r\nUID:a\r\nEND:VTODO\r\n") + "\x1A" +
                                    wrapped("BEGIN:VTODO\r\nUID:b\r\nEND:VTODO\r\n") + "\x1A",
                                checked, fault))
      << fault.message;
  ASSERT_EQ(checked.components.size(), 2u);
  EXPECT_EQ(checked.components[1].begin, 9);
}

}  // namespace
