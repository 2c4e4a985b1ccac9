// Checking an iCalendar text (RFC 5545) line by line before libical reads it. libical names no
// line when it finds a fault, and it accepts some values it cannot use (a 13th month, a 31
// February), so the text is unfolded and checked here: every content line must parse on its
// own, every date of an event or to-do must be a real date, the components must nest. Lines
// that libical would reject though they say nothing wrong (properties it does not know, empty
// texts, time-zone rules that would have it list changes without end) are left out of what it
// is given, the ones worth saying named in notes.
#pragma once
#include <map>
#include <string>
#include <vector>

// One unfolded content line and the number of the physical line it starts on.
struct ContentLine {
  std::string text;
  int line;
  bool leftOut = false;  // not given to libical
};

// The lines of one event or to-do directly inside a VCALENDAR.
struct ComponentLines {
  int begin = 0;
  std::map<std::string, int> firstLine;  // property name -> the line of its first use
};

// A fault found while reading: the line and what is wrong there.
struct CalendarFault {
  int line = 0;
  std::string message;
};

// A checked text: its content lines, its events and to-dos in the order of the text, and the
// report's notes on lines left out.
struct CheckedText {
  std::vector<ContentLine> lines;
  std::vector<ComponentLines> components;
  std::vector<std::string> notes;
};

// Checks the text of an .ics file; false with the first fault.
bool checkCalendarText(const std::string& text, CheckedText& checked, CalendarFault& fault);

// The lines of a checked text that libical is given, each with CR LF.
std::string textForLibical(const CheckedText& checked);

// ASCII letters made capitals.
std::string upperAscii(std::string s);

// The most times a year that one rule of a time zone may change it (real zones change it
// once or twice; an old-style rule lists the seven days a last Sunday can fall on).
constexpr long MaxZoneRuleTimes = 64;
