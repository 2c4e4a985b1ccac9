// The iCalendar export: one VCALENDAR with a component for every entry, built with libical,
// written as RFC 5545 text and parsed back and checked by libical before it is written out.
//
// Times are floating (local wall-clock time without a zone): sdb's times carry no zone and
// mean the clock of wherever the user is; a floating time is read by every client as its own
// local time, while a VTIMEZONE copied from this machine would pin the schedule to one zone.
#include "sdbcal/export.h"

#include <libical/ical.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "data/dates.h"
#include "data/line_format.h"
#include "sdbcal/occurrences.h"
#include "sdbcal/options.h"
#include "sdbcal/output.h"
#include "sdbcal/schedule.h"

const char* const exportUsage =
    "usage: sdbcal export [--from DATE] [--to DATE] [FILE...]\n"
    "  --from DATE  start of the span in which dates without an exact rule are listed\n"
    "               one by one (d, m/d or y/m/d; default one year before today)\n"
    "  --to DATE    end of that span (default two years after today)\n";

namespace {

constexpr DayNumber DaysPerYear = 365;
constexpr int32_t SecondsPerDay = 86400;
// How far past --to the first occurrence of a recurring entry is looked for when the span
// holds none, so that every entry is exported.
constexpr DayNumber SearchAhead = 36600;
// A leap year and the seven after it: the spans of a recurring range are measured over them
// to see whether the range always has the same length.
constexpr DateParts SampleFrom{2024, 1, 1};
constexpr DateParts SampleTo{2031, 12, 31};

const char* const weekdayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// One entry on its way into the calendar.
struct ExportEntry {
  const ScheduleEntry* entry;
  const ScheduleRecord* record;
  std::string fileName;  // base name, Shift-JIS
  std::string uid;
};

// The span [from, to] within which dates without an exact rule are listed one by one.
struct ExportSpan {
  DayNumber from;
  DayNumber to;
};

// A 64-bit FNV-1a hash: UIDs derive from the entry's file name and line.
uint64_t fnv1a(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The line of an entry in sdb's normal form, without its line end.
std::string entryLine(const ScheduleEntry& entry) {
  std::string line = scheduleLineText(entry.record, entry.slot);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// A date (time -1) or a floating date-time; a time of a day or more moves to a later day.
icaltimetype timeOn(DayNumber day, TimeOfDay time) {
  icaltimetype t = icaltime_null_time();
  if (time >= 0) {
    day += time / SecondsPerDay;
    time %= SecondsPerDay;
  }
  DateParts parts = decodeDate(day);
  t.year = parts.year;
  t.month = parts.month;
  t.day = parts.day;
  if (time < 0) {
    t.is_date = 1;
  } else {
    t.hour = time / 3600;
    t.minute = time / 60 % 60;
    t.second = time % 60;
  }
  return t;
}

// The compact iCalendar form of a time value (for rule texts).
std::string icalText(icaltimetype t) {
  char text[32];
  if (t.is_date) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
  } else {
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  }
  return text;
}

// libical writes "," and ";" in CATEGORIES and X- values as they are, and reads them back as
// separators ("@a,b" would come back as two categories): they go in as these marks (Unicode
// noncharacters, which no Shift-JIS text converts to) and come out escaped.
const std::string CommaMark = "\xEF\xB7\x90";      // U+FDD0
const std::string SemicolonMark = "\xEF\xB7\x91";  // U+FDD1

// The text with its "," and ";" as the marks.
std::string marked(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == ',') {
      out += CommaMark;
    } else if (c == ';') {
      out += SemicolonMark;
    } else {
      out += c;
    }
  }
  return out;
}

// One content line (without its line end) folded at 75 octets, never inside a UTF-8 character.
std::string folded(const std::string& line) {
  std::string out;
  size_t pos = 0;
  size_t room = 75;
  while (line.size() - pos > room) {
    size_t cut = pos + room;
    while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.substr(pos, cut - pos) + "\r\n ";
    pos = cut;
    room = 74;
  }
  return out + line.substr(pos) + "\r\n";
}

// The calendar text with the marks written as "\," and "\;" (the lines that hold them unfolded,
// changed and folded again; every other line keeps libical's bytes).
std::string escapedMarks(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    do {
      end = text.find("\r\n", end);
      end = end == std::string::npos ? text.size() : end + 2;
    } while (end < text.size() && text[end] == ' ');
    std::string lines = text.substr(pos, end - pos);
    pos = end;
    if (lines.find(CommaMark) == std::string::npos && lines.find(SemicolonMark) == std::string::npos) {
      out += lines;
      continue;
    }
    std::string line;
    for (size_t at = 0; at < lines.size();) {
      size_t next = lines.find("\r\n", at);
      if (next == std::string::npos) next = lines.size();
      line += lines.substr(at, next - at);
      at = next + 3;  // behind the line end and the blank of the continued line
    }
    std::string escaped;
    for (size_t at = 0; at < line.size();) {
      if (line.compare(at, 3, CommaMark) == 0 || line.compare(at, 3, SemicolonMark) == 0) {
        escaped += line.compare(at, 3, CommaMark) == 0 ? "\\," : "\\;";
        at += 3;
      } else {
        escaped += line[at++];
      }
    }
    out += folded(escaped);
  }
  return out;
}

void addText(icalcomponent* component, const char* name, const std::string& utf8) {
  icalproperty* property = icalproperty_new_x(marked(utf8).c_str());
  icalproperty_set_x_name(property, name);
  icalcomponent_add_property(component, property);
}

// The properties every component of an entry has: UID, DTSTAMP, SUMMARY, CATEGORIES,
// PRIORITY for the mark, and the X-SDB- properties that keep what iCalendar has no place for.
void addCommon(icalcomponent* component, const ExportEntry& e, const std::string& uid, icaltimetype stamp) {
  const ScheduleRecord& r = *e.record;
  icalcomponent_add_property(component, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(component, icalproperty_new_dtstamp(stamp));
  icalcomponent_add_property(component, icalproperty_new_summary(utf8Of(r.text).c_str()));
  std::string category = utf8Of(r.category);
  if (!category.empty()) {
    icalcomponent_add_property(component, icalproperty_new_categories(marked(category).c_str()));
  }
  if (r.marked) icalcomponent_add_property(component, icalproperty_new_priority(1));
  std::string option = utf8Of(r.option);
  if (!option.empty()) addText(component, "X-SDB-OPTIONS", option);
  addText(component, "X-SDB-LINE", utf8Of(entryLine(*e.entry).c_str()));
  addText(component, "X-SDB-FILE", utf8Of(e.fileName.c_str()));
  addText(component, "X-SDB-SLOT", std::to_string(e.entry->slot));
}

// The end of one occurrence that runs from day start to day end: all-day entries end the day
// after (DTEND is exclusive); a one-day entry's end time earlier than its start is on the
// next day; a timed range without an end time runs to the end of its last day. False when
// the occurrence has no end of its own (a start time only).
bool occurrenceEnd(const ScheduleRecord& r, DayNumber start, DayNumber end, icaltimetype& t) {
  if (r.startTime < 0) {
    t = timeOn(end + 1, -1);
    return true;
  }
  if (start == end) {
    if (r.endTime < 0 || r.endTime == r.startTime) return false;
    t = timeOn(r.endTime < r.startTime ? end + 1 : end, r.endTime);
    return true;
  }
  t = r.endTime >= 0 ? timeOn(end, r.endTime) : timeOn(end + 1, 0);
  return true;
}

// A VEVENT for the occurrence start..end of an entry (rules and extra dates added by the caller).
icalcomponent* newEvent(const ExportEntry& e, const std::string& uid, DayNumber start, DayNumber end,
                        icaltimetype stamp) {
  icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  addCommon(event, e, uid, stamp);
  icalcomponent_add_property(event, icalproperty_new_dtstart(timeOn(start, e.record->startTime)));
  icaltimetype endTime;
  if (occurrenceEnd(*e.record, start, end, endTime)) {
    icalcomponent_add_property(event, icalproperty_new_dtend(endTime));
  }
  return event;
}

void addRule(icalcomponent* event, const std::string& rule) {
  icalcomponent_add_property(event, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
}

void addExpanded(icalcomponent* event, const ExportSpan& span) {
  addText(event, "X-SDB-EXPANDED", isoDate(span.from) + "/" + isoDate(span.to));
}

// The occurrences of an entry in the span, or, when the span holds none, the first ones after it.
std::vector<Occurrence> occurrencesFor(const ScheduleRecord& r, const ExportSpan& span) {
  std::vector<Occurrence> found;
  entryOccurrences(r, span.from, span.to, found);
  if (found.empty()) entryOccurrences(r, span.to + 1, span.to + SearchAhead, found);
  return found;
}

// One event on the first of the days and an RDATE for each further day: the form for days
// that no rule describes (khal reads RDATE dates and date-times, but not periods).
icalcomponent* daysEvent(const ExportEntry& e, const std::vector<DayNumber>& days, icaltimetype stamp) {
  icalcomponent* event = newEvent(e, e.uid, days.front(), days.front(), stamp);
  for (size_t i = 1; i < days.size(); ++i) {
    icaldatetimeperiodtype value;
    value.time = timeOn(days[i], e.record->startTime);
    value.period = icalperiodtype_null_period();
    icalcomponent_add_property(event, icalproperty_new_rdate(value));
  }
  return event;
}

// True when every span of a recurring range has the same length (measured over eight years).
bool constantLength(const ScheduleRecord& r) {
  std::vector<Span> spans = entrySpans(r, encodeDate(SampleFrom), encodeDate(SampleTo));
  for (const Span& span : spans) {
    if (span.end - span.start != spans.front().end - spans.front().start) return false;
  }
  return !spans.empty();
}

// The exact RRULE of a recurring start date, or empty when the roll-over makes it inexact
// (days 29 to 31 and beyond) or the time runs into another day.
std::string recurringRule(const ScheduleRecord& r) {
  if (r.startTime >= SecondsPerDay) return std::string();
  DateParts parts = decodeDate(r.startDate);
  std::string rule;
  if (dateKind(r.startDate) == DateKind::Monthly) {
    if (r.startDate < 1 || r.startDate > 28) return std::string();
    rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(r.startDate);
  } else if (parts.month == 2 && parts.day == 29) {
    // The 60th day of the year: 29 February in a leap year, 1 March otherwise, as sdb rolls
    // 2/29 over.
    rule = "FREQ=YEARLY;BYYEARDAY=60";
  } else {
    rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(parts.month) + ";BYMONTHDAY=" + std::to_string(parts.day);
  }
  return rule;
}

// The components of one dated or weekly entry.
void addDatedEntry(icalcomponent* calendar, const ExportEntry& e, const ExportSpan& span,
                   icaltimetype stamp) {
  const ScheduleRecord& r = *e.record;
  OccurrenceKind kind = entryKind(r);
  bool weekdayRule = weekdayFilters(r);
  std::string byDay = r.weekday < 7 ? std::string(";BYDAY=") + weekdayCodes[r.weekday] : std::string();
  std::vector<Occurrence> occurrences;
  auto days = [&]() {
    std::vector<DayNumber> list;
    for (const Occurrence& o : occurrences) list.push_back(o.day);
    return list;
  };

  if (kind == OccurrenceKind::Weekly) {
    DayNumber first = span.from + ((r.weekday - span.from % 7) % 7 + 7) % 7;
    icalcomponent* event = newEvent(e, e.uid, first, first, stamp);
    addRule(event, "FREQ=WEEKLY" + byDay);
    icalcomponent_add_component(calendar, event);
    return;
  }
  if (kind == OccurrenceKind::Range && entryLastDay(r) == 0) {
    // A range with an open end: every day from its start on, or every day of its weekday.
    DayNumber first = r.startDate;
    if (weekdayRule) first += ((r.weekday - first % 7) % 7 + 7) % 7;
    icalcomponent* event = newEvent(e, e.uid, first, first, stamp);
    addRule(event, weekdayRule ? "FREQ=WEEKLY" + byDay : std::string("FREQ=DAILY"));
    icalcomponent_add_component(calendar, event);
    return;
  }
  if (entryLastDay(r) != 0) {
    // Dates that end: one span (or the two days of a range written backwards).
    std::vector<Span> spans = entrySpans(r, FirstCompleteDay, INT32_MAX);
    entryOccurrences(r, spans.front().start, spans.back().end, occurrences);
    if (weekdayRule && spans.size() == 1) {
      icalcomponent* event = newEvent(e, e.uid, occurrences.front().day, occurrences.front().day, stamp);
      addRule(event,
              "FREQ=WEEKLY" + byDay + ";UNTIL=" + icalText(timeOn(occurrences.back().day, r.startTime)));
      icalcomponent_add_component(calendar, event);
    } else if (spans.size() == 1) {
      icalcomponent_add_component(calendar,
                                  newEvent(e, e.uid, spans.front().start, spans.front().end, stamp));
    } else {
      icalcomponent_add_component(calendar, daysEvent(e, days(), stamp));
    }
    return;
  }
  occurrences = occurrencesFor(r, span);
  std::string rule = recurringRule(r);
  bool range = kind == OccurrenceKind::MonthlyRange || kind == OccurrenceKind::YearlyRange;
  if (!range && !rule.empty()) {
    icalcomponent* event = newEvent(e, e.uid, occurrences.front().day, occurrences.front().day, stamp);
    addRule(event, rule + byDay);
    icalcomponent_add_component(calendar, event);
  } else if (!range || weekdayRule) {
    icalcomponent* event = daysEvent(e, days(), stamp);
    addExpanded(event, span);
    icalcomponent_add_component(calendar, event);
  } else if (!rule.empty() && constantLength(r)) {
    const Occurrence& o = occurrences.front();
    icalcomponent* event = newEvent(e, e.uid, o.spanStart, o.spanEnd, stamp);
    addRule(event, rule);
    icalcomponent_add_component(calendar, event);
  } else {
    // A range whose length changes: one event per occurrence, each with a UID of its own.
    DayNumber previous = 0;
    for (const Occurrence& o : occurrences) {
      if (o.spanStart == previous) continue;
      previous = o.spanStart;
      std::string uid = e.uid;
      std::string suffix(1, '-');
      suffix += icalText(timeOn(o.spanStart, -1));
      uid.insert(std::min(uid.find('@'), uid.size()), suffix);
      icalcomponent* event = newEvent(e, uid, o.spanStart, o.spanEnd, stamp);
      addExpanded(event, span);
      icalcomponent_add_component(calendar, event);
    }
  }
}

// A VTODO for an entry without a date and without a weekday.
void addNote(icalcomponent* calendar, const ExportEntry& e, icaltimetype stamp) {
  icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
  addCommon(todo, e, e.uid, stamp);
  icalcomponent_add_component(calendar, todo);
}

// Parses the text back and runs libical's checks; false with the problems in errors.
bool checkCalendar(const std::string& text, std::string& errors) {
  icalcomponent* parsed = icalparser_parse_string(text.c_str());
  if (parsed == nullptr) {
    errors += "sdbcal export: libical cannot read the calendar it wrote\n";
    return false;
  }
  icalrestriction_check(parsed);
  bool good = icalcomponent_count_errors(parsed) == 0;
  if (!good) {
    for (icalcomponent* c = icalcomponent_get_first_component(parsed, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(parsed, ICAL_ANY_COMPONENT)) {
      for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p != nullptr;
           p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        errors += std::string("sdbcal export: ") + icalproperty_get_xlicerror(p) + "\n";
      }
    }
  }
  icalcomponent_free(parsed);
  return good;
}

// What the command line asks for.
struct ExportRequest {
  DayNumber today;
  DayNumber from;  // the days for which dates without an exact rule are listed
  DayNumber to;
  bool help = false;
  std::vector<std::string> files;
};

// Reads the command line; false with the message (exit status 2).
bool readExportRequest(const std::vector<std::string>& args, ExportRequest& request, std::string& errors) {
  ParsedArguments parsed;
  std::string error;
  if (!splitArguments(args, {"--from", "--to"}, {"--help"}, parsed, error)) {
    errors += "sdbcal export: " + error + "\n" + exportUsage;
    return false;
  }
  request.today = todayDayNumber();
  request.from = request.today - DaysPerYear;
  request.to = request.today + 2 * DaysPerYear;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--help") {
      request.help = true;  // the usage, whatever follows
      return true;
    }
    DayNumber& day = name == "--from" ? request.from : request.to;
    if (!parseDateOption(value, request.today, day)) {
      errors += "sdbcal export: " + name + ": not a date: \"" + value + "\" (write d, m/d or y/m/d)\n";
      return false;
    }
  }
  if (request.from > request.to) {
    errors +=
        "sdbcal export: --from " + isoDate(request.from) + " is after --to " + isoDate(request.to) + "\n";
    return false;
  }
  if (parsed.operands.size() > MaxScheduleFiles) {
    errors += "sdbcal export: at most " + std::to_string(MaxScheduleFiles) + " schedule files\n";
    return false;
  }
  request.files = parsed.operands;
  return true;
}

}  // namespace

void addEntryComponents(icalcomponent* calendar, const Schedule& schedule, const ScheduleEntry& entry,
                        const std::string& uid, DayNumber from, DayNumber to, icaltimetype stamp) {
  ExportEntry e{&entry, entry.record, baseName(schedule.fileNames[entry.slot]), uid};
  if (entryKind(*entry.record) == OccurrenceKind::Note) {
    addNote(calendar, e, stamp);
  } else {
    addDatedEntry(calendar, e, ExportSpan{from, to}, stamp);
  }
}

std::string exportCalendar(const Schedule& schedule, DayNumber from, DayNumber to) {
  icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar, icalproperty_new_prodid("-//sdb//sdbcal//EN"));
  icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
  std::map<std::string, int> seen;  // how often a file and line came before: equal lines differ in UID
  for (const ScheduleEntry& entry : schedule.entries) {
    std::string key = baseName(schedule.fileNames[entry.slot]) + '\0' + entryLine(entry);
    int repeat = seen[key]++;
    char uid[64];
    std::snprintf(uid, sizeof uid, "sdb-%016llx@sdbcal",
                  static_cast<unsigned long long>(fnv1a(key + '\0' + std::to_string(repeat))));
    addEntryComponents(calendar, schedule, entry, uid, from, to, stamp);
  }
  std::string result = componentText(calendar);
  icalcomponent_free(calendar);
  return result;
}

std::string componentText(icalcomponent* component) {
  char* text = icalcomponent_as_ical_string_r(component);
  std::string result = escapedMarks(text);
  free(text);
  return result;
}

int exportCommand(const std::vector<std::string>& args, std::string& errors) {
  // Options.
  ExportRequest request;
  if (!readExportRequest(args, request, errors)) return 2;
  std::string calendar;
  if (request.help) {
    calendar = exportUsage;
  } else {
    // Load, compute (the calendar, checked by reading it back), report.
    Schedule schedule;
    if (!loadSchedule(request.files, request.today, schedule, errors)) return 1;
    calendar = exportCalendar(schedule, request.from, request.to);
    if (!checkCalendar(calendar, errors)) return 1;
  }
  OutputBuffer out;
  bufferAppend(out, calendar);
  if (!bufferFlush(out)) {
    errors += "sdbcal export: writing to the standard output failed\n";
    return 1;
  }
  return 0;
}
