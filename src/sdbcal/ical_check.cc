// The line checks of an iCalendar text, before libical reads it.
#include "sdbcal/ical_check.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/dates.h"

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

namespace {

using Fault = CalendarFault;

// The property name of a content line (up to its first ";" or ":"), in capitals.
std::string propertyName(const std::string& line) {
  return upperAscii(line.substr(0, line.find_first_of(";:")));
}

// Where the value of a content line starts: after the first ":" outside a quoted parameter.
size_t valueStart(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i + 1;
  }
  return std::string::npos;
}

// A content line shortened for a message.
std::string shown(const std::string& line) { return line.size() > 60 ? line.substr(0, 57) + "..." : line; }

// Splits the text into content lines: LF ends a line (a CR before it is dropped), a line that
// begins with a blank or a tab continues the one before. Empty lines are skipped.
bool unfoldLines(const std::string& text, std::vector<ContentLine>& lines, Fault& fault) {
  size_t pos = 0;
  int number = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a byte-order mark
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // DOS's end mark (0x1A) at the start of a line ends one calendar where another may follow.
    line.erase(0, line.find_first_not_of('\x1A') == std::string::npos ? line.size()
                                                                      : line.find_first_not_of('\x1A'));
    if (line.empty()) continue;
    if (line.find('\0') != std::string::npos) {
      fault = {number, "a NUL byte (0x00) in the line"};
      return false;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (lines.empty()) {
        fault = {number, "a continued line with no line before it"};
        return false;
      }
      lines.back().text += line.substr(1);
      continue;
    }
    lines.push_back({line, number});
  }
  return true;
}

// True for a date (and time) that exists: a real month and day, hours, minutes and seconds in
// range, and a year that sdb can write as a complete date.
bool realTime(const icaltimetype& t) {
  if (t.year < 5 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  const DateParts parts{static_cast<int16_t>(t.year), static_cast<int16_t>(t.month), 1};
  if (t.day > daysInMonth(parts)) return false;
  if (t.is_date) return true;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60;
}

// True for the properties whose values are dates or date-times that the import reads.
bool isTimeProperty(const std::string& name) {
  return name == "DTSTART" || name == "DTEND" || name == "DUE" || name == "RECURRENCE-ID" ||
         name == "EXDATE" || name == "RDATE";
}

// Checks every date of a date-valued property (each value of a list on its own).
bool checkTimes(const std::string& line, const std::string& name, Fault& fault, int number) {
  const size_t start = valueStart(line);
  const std::string head = line.substr(0, start);
  size_t pos = start;
  while (pos <= line.size()) {
    size_t comma = line.find(',', pos);
    if (comma == std::string::npos) comma = line.size();
    const std::string single = head + line.substr(pos, comma - pos);
    pos = comma + 1;
    icalproperty* p = icalproperty_new_from_string(single.c_str());
    bool good = p != nullptr;
    if (good) {
      const icalvalue* v = icalproperty_get_value(p);
      const icalvalue_kind kind = icalvalue_isa(v);
      if (kind == ICAL_DATETIMEPERIOD_VALUE) {
        const icaldatetimeperiodtype dp = icalvalue_get_datetimeperiod(v);
        good = icaltime_is_null_time(dp.time) ? realTime(dp.period.start) : realTime(dp.time);
      } else if (kind == ICAL_PERIOD_VALUE) {
        good = realTime(icalvalue_get_period(v).start);
      } else if (kind == ICAL_DATETIME_VALUE || kind == ICAL_DATE_VALUE) {
        good = realTime(icalvalue_get_datetime(v));
      }
      icalproperty_free(p);
    }
    if (!good) {
      fault = {number, "not a date that can be read in " + name + ": " + shown(line)};
      return false;
    }
  }
  return true;
}

// True for a PRIORITY value: a whole number 0 to 9 (libical reads anything else as 0).
bool isPriority(const std::string& value) { return value.size() == 1 && value[0] >= '0' && value[0] <= '9'; }

// True for the name of a property that RFC 5545 allows (an IANA token) but libical does not
// know, such as the newer ones of RFC 7986 and RFC 9073: libical flags them as parse errors,
// though a calendar that holds them is well formed.
bool unknownName(const std::string& name) {
  if (name.empty() || name.compare(0, 2, "X-") == 0) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return icalproperty_string_to_kind(name.c_str()) == ICAL_NO_PROPERTY;
}

// The number of values in a BY list (1 for an empty one, which adds no times).
int listSize(const short* list, int max) {
  int n = 0;
  while (n < max && list[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
  return std::max(n, 1);
}

// Why libical cannot be given this rule of a time zone's change ("" when it can): zones change
// once or twice a year, and libical lists every change of a zone from its first year on, so a
// rule that changes it every minute since 1601 would take hours and all the memory there is.
std::string hostileZoneRule(const std::string& value) {
  const icalrecurrencetype rule = icalrecurrencetype_from_string(value.c_str());
  if (rule.freq != ICAL_YEARLY_RECURRENCE) return "repeats more often than once a year";
  const int64_t perYear =
      int64_t{listSize(rule.by_second, ICAL_BY_SECOND_SIZE)} * listSize(rule.by_minute, ICAL_BY_MINUTE_SIZE) *
      listSize(rule.by_hour, ICAL_BY_HOUR_SIZE) * listSize(rule.by_day, ICAL_BY_DAY_SIZE) *
      listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) * listSize(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) *
      listSize(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) * listSize(rule.by_month, ICAL_BY_MONTH_SIZE);
  return perYear > MaxZoneRuleTimes
             ? "can change the zone more than " + std::to_string(MaxZoneRuleTimes) + " times a year"
             : "";
}

// True for a property whose value may be empty (RFC 5545 allows empty TEXT, and calendar
// services write "LOCATION:" and the like): texts, addresses and X- or unknown properties.
bool emptyAllowed(const std::string& name) {
  if (name.compare(0, 2, "X-") == 0 || unknownName(name)) return true;
  const icalproperty_kind kind = icalproperty_string_to_kind(name.c_str());
  if (kind == ICAL_NO_PROPERTY) return false;
  const icalvalue_kind value = icalproperty_kind_to_value_kind(kind);
  return value == ICAL_TEXT_VALUE || value == ICAL_URI_VALUE || value == ICAL_CALADDRESS_VALUE;
}

// Checks the lines: the components nest (VEVENT and VTODO inside VCALENDAR), every property
// line parses on its own with libical, the dates of events and to-dos are real. Collects the
// lines of each event and to-do.
bool checkLines(std::vector<ContentLine>& lines, std::vector<ComponentLines>& components,
                std::vector<std::string>& notes, Fault& fault) {
  std::vector<std::pair<std::string, int>> open;  // names of the open components and their lines
  bool inItem = false;                            // inside an event or to-do (not a VALARM of it)
  for (ContentLine& content : lines) {
    const std::string& line = content.text;
    const std::string name = propertyName(line);
    const size_t start = valueStart(line);
    const std::string value = start == std::string::npos ? "" : upperAscii(line.substr(start));
    if (name == "BEGIN") {
      if (open.empty() && value != "VCALENDAR") {
        fault = {content.line, "BEGIN:VCALENDAR expected: " + shown(line)};
        return false;
      }
      open.push_back({value, content.line});
      inItem = open.size() == 2 && (value == "VEVENT" || value == "VTODO");
      if (inItem) components.push_back(ComponentLines{content.line, {}});
      continue;
    }
    if (name == "END") {
      if (open.empty() || open.back().first != value) {
        fault = {content.line, open.empty() ? "END without a BEGIN: " + shown(line)
                                            : shown(line) + " does not close BEGIN:" + open.back().first +
                                                  " of line " + std::to_string(open.back().second)};
        return false;
      }
      open.pop_back();
      inItem = open.size() == 2 && (open.back().first == "VEVENT" || open.back().first == "VTODO");
      continue;
    }
    if (open.empty()) {
      fault = {content.line, "a line outside BEGIN:VCALENDAR and END:VCALENDAR: " + shown(line)};
      return false;
    }
    if (start == std::string::npos) {  // libical takes some such lines, reading their value as empty
      fault = {content.line, "a line without \":\" before its value: " + shown(line)};
      return false;
    }
    if (start == line.size() && emptyAllowed(name)) {
      content.leftOut = true;  // says nothing, and libical reads no property without a value
      continue;
    }
    icalproperty* p = icalproperty_new_from_string(line.c_str());
    if (p == nullptr && unknownName(name)) {
      content.leftOut = true;
      notes.push_back("line " + std::to_string(content.line) + ": " + name +
                      " is a property libical does not know: left out");
      continue;
    }
    if (p == nullptr) {
      fault = {content.line, "libical cannot read this line: " + shown(line)};
      return false;
    }
    icalproperty_free(p);
    if (name == "RRULE" && open.size() == 3 && open[1].first == "VTIMEZONE") {
      const std::string why = hostileZoneRule(line.substr(start));
      if (!why.empty()) {
        content.leftOut = true;
        notes.push_back("line " + std::to_string(content.line) + ": a rule of time zone changes that " + why +
                        " is left out: the zone changes only at the DTSTART of its " + open[2].first);
      }
      continue;
    }
    if (!inItem || open.size() != 2) continue;
    components.back().firstLine.emplace(name, content.line);
    if (isTimeProperty(name) && !checkTimes(line, name, fault, content.line)) return false;
    if (name == "PRIORITY" && !isPriority(line.substr(start))) {
      fault = {content.line, "not a priority (0 to 9): " + shown(line)};
      return false;
    }
    if (name == "RRULE") {
      const icalrecurrencetype rule = icalrecurrencetype_from_string(line.substr(start).c_str());
      if (rule.freq == ICAL_NO_RECURRENCE || (!icaltime_is_null_time(rule.until) && !realTime(rule.until))) {
        fault = {content.line, "not a rule that can be read: " + shown(line)};
        return false;
      }
    }
  }
  if (!open.empty()) {
    fault = {
        lines.empty() ? 1 : lines.back().line,
        "BEGIN:" + open.back().first + " of line " + std::to_string(open.back().second) + " is never closed"};
    return false;
  }
  if (lines.empty()) {
    fault = {1, "an empty file"};
    return false;
  }
  return true;
}

}  // namespace

bool checkCalendarText(const std::string& text, CheckedText& checked, CalendarFault& fault) {
  checked = CheckedText();
  return unfoldLines(text, checked.lines, fault) &&
         checkLines(checked.lines, checked.components, checked.notes, fault);
}

std::string textForLibical(const CheckedText& checked) {
  std::string joined;
  for (const ContentLine& line : checked.lines) {
    if (!line.leftOut) joined += line.text + "\r\n";
  }
  return joined;
}
