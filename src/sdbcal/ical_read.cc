// Reading an iCalendar text into schedule entries: once its lines are checked (ical_check.h),
// libical's tree of the whole text gives the events and to-dos, in the same order as the
// lines, which ties each one back to its BEGIN line; each becomes entries of sdb's kinds.
#include "sdbcal/ical_read.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/dates.h"
#include "host/base/local_time.h"
#include "sdbcal/ical_check.h"

namespace {

using Fault = CalendarFault;

// Steps of libical's walk along a rule (one step per unit of its FREQ times its INTERVAL) that
// one rule, and all the rules of one calendar together, may take before an expansion is cut
// off. libical walks a rule of seconds through every second, even when its BY parts leave
// out nearly all of them (a rule of seconds on 30 February walks for ever), at about half a
// million steps a second; the limits keep a hostile calendar to a second or two of work.
constexpr int64_t MaxRuleSteps = 200000;
constexpr int64_t MaxCalendarSteps = 1000000;
// Dated entries one component may give before its expansion is cut off.
constexpr size_t MaxOccurrences = 5000;

// A time as the local clock reads it: a day and a time of day (-1 for a date alone).
struct LocalMoment {
  DayNumber day;
  TimeOfDay time;
  bool operator==(const LocalMoment&) const = default;
};

// The first libical error property in a component or below it, or nullptr.
icalproperty* firstError(icalcomponent* component) {
  icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
  if (p != nullptr) return p;
  for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
    if ((p = firstError(c)) != nullptr) return p;
  }
  return nullptr;
}

// What one calendar component is read against: its calendar (for VTIMEZONEs) and its lines.
struct Context {
  icalcomponent* calendar;
  const ComponentLines* lines;
  ExpansionSpan span;
  int64_t* stepsLeft;  // of MaxCalendarSteps, shared by the calendar's rules
};

// The line of the component's first property of that name, else of its BEGIN.
int lineOf(const Context& context, const std::string& name) {
  const auto found = context.lines->firstLine.find(name);
  return found != context.lines->firstLine.end() ? found->second : context.lines->begin;
}

// The time zone named by a TZID: a VTIMEZONE of the calendar, else libical's own zone of that
// name (with or without the prefix some writers put before an Olson name).
const icaltimezone* zoneNamed(icalcomponent* calendar, const char* tzid) {
  if (icaltimezone* zone = icalcomponent_get_timezone(calendar, tzid)) return zone;
  if (icaltimezone* zone = icaltimezone_get_builtin_timezone(tzid)) return zone;
  std::string name = tzid;
  if (!name.empty() && name[0] == '/') {
    // "/mozilla.org/20050126_1/Europe/Berlin" and the like: try the last two or three parts.
    for (size_t cut = name.find('/', 1); cut != std::string::npos; cut = name.find('/', cut + 1)) {
      if (icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str() + cut + 1)) return zone;
    }
  }
  return nullptr;
}

// The time of a date-valued property with its time zone put in place; false when the zone
// is unknown.
bool zonedTime(const Context& context, icalproperty* p, icaltimetype& t) {
  const char* tzid = icalproperty_get_parameter_as_string(p, "TZID");
  if (tzid == nullptr || t.is_date || icaltime_is_utc(t)) return true;
  const icaltimezone* zone = zoneNamed(context.calendar, tzid);
  if (zone == nullptr) return false;
  t.zone = zone;
  return true;
}

// Seconds since 1970-01-01 00:00 of a time on its own clock (zone left aside), the scale
// libical's walk steps on; any year (libical's own conversion gives 0 before 1970).
int64_t clockSeconds(const icaltimetype& t) {
  // Days from the civil date (a year that starts in March, so that leap days come last).
  const int64_t year = t.month <= 2 ? t.year - 1 : t.year;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
}

// The UTC offset of a zone at the instant utcSeconds, in seconds.
int64_t offsetAt(const icaltimezone* zone, int64_t utcSeconds) {
  icaltimetype utc =
      icaltime_from_timet_with_zone(static_cast<time_t>(utcSeconds), 0, icaltimezone_get_utc_timezone());
  int daylight = 0;
  return icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(zone), &utc, &daylight);
}

// The UTC seconds of a time of a zone, read as RFC 5545 says: a time that the zone's clock
// shows twice (when it is put back) is the first of them, a time it skips (when it is put
// forward) is read with the offset from before the change. The zone is taken to change its
// offset at most once within a day of the time.
int64_t utcSecondsOf(const icaltimetype& t) {
  const int64_t wall = clockSeconds(t);
  const int64_t before = offsetAt(t.zone, wall - 86400);
  const int64_t after = offsetAt(t.zone, wall + 86400);
  const bool beforeFits = offsetAt(t.zone, wall - before) == before;
  const bool afterFits = offsetAt(t.zone, wall - after) == after;
  if (beforeFits && afterFits) return std::min(wall - before, wall - after);
  if (afterFits) return wall - after;
  return wall - before;  // fits, or the time lies in a gap
}

// Seconds on one scale for the times of a component: UTC seconds for a zoned time, the clock's
// own reading (as if UTC) for a floating time or a date.
int64_t scaleSeconds(const icaltimetype& t) {
  if (t.zone == nullptr || t.is_date) {
    icaltimetype plain = t;
    plain.zone = nullptr;
    return static_cast<int64_t>(icaltime_as_timet(plain));
  }
  return utcSecondsOf(t);
}

DayNumber dayOf(int year, int month, int day) {
  return encodeDate(
      DateParts{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day)});
}

// The local reading of t moved on by seconds: a zoned time through the machine's time zone, a
// floating time as it stands, a date as a day.
LocalMoment localAfter(const icaltimetype& t, int64_t seconds) {
  if (t.is_date)
    return LocalMoment{static_cast<DayNumber>(dayOf(t.year, t.month, t.day) + seconds / 86400), -1};
  if (t.zone == nullptr) {
    const icaltimetype moved =
        icaltime_from_timet_with_zone(static_cast<time_t>(scaleSeconds(t) + seconds), 0, nullptr);
    return LocalMoment{dayOf(moved.year, moved.month, moved.day),
                       moved.hour * 3600 + moved.minute * 60 + moved.second};
  }
  const LocalTimeParts local = localTimeOf(scaleSeconds(t) + seconds);
  return LocalMoment{dayOf(local.year, local.month, local.day),
                     local.hour * 3600 + local.minute * 60 + local.second};
}

// One line of text: control characters become blanks, blanks at both ends go.
std::string oneLine(const char* text) {
  std::string s = text == nullptr ? "" : text;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// What every entry of a component shares: its text, category and mark.
CalendarEntry entryBase(icalcomponent* component) {
  CalendarEntry entry;
  entry.text = oneLine(icalcomponent_get_summary(component));
  if (icalproperty* p = icalcomponent_get_first_property(component, ICAL_CATEGORIES_PROPERTY)) {
    entry.category = oneLine(icalproperty_get_categories(p));
    std::replace(entry.category.begin(), entry.category.end(), ' ', '_');
  }
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    if (name != nullptr && upperAscii(name) == "X-SDB-OPTIONS")
      entry.options = oneLine(icalproperty_get_x(p));
  }
  if (icalproperty* p = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY)) {
    const int priority = icalproperty_get_priority(p);
    entry.marked = priority >= 1 && priority <= 4;  // RFC 5545's high priorities
  }
  return entry;
}

// The entry of one occurrence that starts at start and lasts seconds.
CalendarEntry occurrenceEntry(const CalendarEntry& base, const icaltimetype& start, int64_t seconds) {
  CalendarEntry entry = base;
  const LocalMoment first = localAfter(start, 0);
  entry.startDate = entry.endDate = first.day;
  if (start.is_date) {
    const LocalMoment last = localAfter(start, seconds - 86400);  // DTEND is the day after
    if (last.day > first.day) entry.endDate = last.day;
    return entry;
  }
  entry.startTime = first.time;
  if (seconds <= 0) return entry;
  const LocalMoment last = localAfter(start, seconds);
  if (last.day == first.day) {
    entry.endTime = last.time;
  } else if (last.day == first.day + 1 && last.time == 0) {
    entry.endTime = 24 * 3600;  // up to midnight
  } else if (last.day == first.day + 1 && last.time < first.time) {
    entry.endTime = last.time;  // over midnight: a one-day entry whose end time is the earlier
  } else if (last.time == 0) {
    entry.endDate = last.day - 1;  // a range of days with a start time runs to its last midnight
  } else {
    entry.endDate = last.day;
    entry.endTime = last.time;
  }
  return entry;
}

// The time of a component's DTSTART (or, for a to-do without one, its DUE).
bool componentStart(const Context& context, icalcomponent* component, icaltimetype& start, bool& present,
                    Fault& fault) {
  icalproperty* p = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
  const char* name = "DTSTART";
  if (p == nullptr && icalcomponent_isa(component) == ICAL_VTODO_COMPONENT) {
    p = icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY);
    name = "DUE";
  }
  present = p != nullptr;
  if (!present) return true;
  start = icalproperty_isa(p) == ICAL_DUE_PROPERTY ? icalproperty_get_due(p) : icalproperty_get_dtstart(p);
  if (!zonedTime(context, p, start)) {
    fault = {lineOf(context, name), std::string("unknown time zone in ") + name};
    return false;
  }
  return true;
}

// How long a component's occurrences last, in seconds: DTEND - DTSTART, or DURATION (0 when
// neither is given; a to-do's DUE counts as its day).
bool componentLength(const Context& context, icalcomponent* component, const icaltimetype& start,
                     int64_t& seconds, Fault& fault) {
  seconds = start.is_date ? 86400 : 0;
  if (icalcomponent_isa(component) == ICAL_VTODO_COMPONENT) return true;
  if (icalproperty* p = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
    icaltimetype end = icalproperty_get_dtend(p);
    if (!zonedTime(context, p, end)) {
      fault = {lineOf(context, "DTEND"), "unknown time zone in DTEND"};
      return false;
    }
    if (start.is_date) end.is_date = 1;
    const int64_t length = scaleSeconds(end) - scaleSeconds(start);
    if (length < 0) {
      fault = {lineOf(context, "DTEND"), "DTEND is before DTSTART"};
      return false;
    }
    if (length > 0 || !start.is_date) seconds = length;
  } else if (icalproperty* p = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
    const int length = icaldurationtype_as_int(icalproperty_get_duration(p));
    if (length < 0) {
      fault = {lineOf(context, "DURATION"), "a negative DURATION"};
      return false;
    }
    if (length > 0 || !start.is_date) seconds = length;
  }
  return true;
}

// True when a BY list is empty.
bool none(const short* list) { return list[0] == ICAL_RECURRENCE_ARRAY_MAX; }

// True when a BY list holds exactly the one value.
bool onlyValue(const short* list, int value) {
  return list[0] == value && list[1] == ICAL_RECURRENCE_ARRAY_MAX;
}

enum class Repeat { Other, Weekly, Monthly, Yearly };

// The kind of sdb entry that says the rule exactly, judged on the rule alone: every week on
// DTSTART's weekday, every month on its day (up to the 28th, as sdb rolls later days over), or
// every year on its month and day (not 29 February); no interval, count, end or other parts.
Repeat plainRepeat(const icalrecurrencetype& rule, const icaltimetype& start) {
  if (rule.interval > 1 || rule.count != 0 || !icaltime_is_null_time(rule.until) || rule.rscale != nullptr) {
    return Repeat::Other;
  }
  if (!none(rule.by_second) || !none(rule.by_minute) || !none(rule.by_hour) || !none(rule.by_year_day) ||
      !none(rule.by_week_no) || !none(rule.by_set_pos)) {
    return Repeat::Other;
  }
  switch (rule.freq) {
    case ICAL_WEEKLY_RECURRENCE: {
      if (!none(rule.by_month_day) || !none(rule.by_month)) return Repeat::Other;
      const int weekday = icaltime_day_of_week(start);  // 1 = Sunday
      if (none(rule.by_day)) return Repeat::Weekly;
      const bool same = rule.by_day[1] == ICAL_RECURRENCE_ARRAY_MAX &&
                        icalrecurrencetype_day_position(rule.by_day[0]) == 0 &&
                        static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[0])) == weekday;
      return same ? Repeat::Weekly : Repeat::Other;
    }
    case ICAL_MONTHLY_RECURRENCE:
      if (!none(rule.by_day) || !none(rule.by_month) || start.day > 28) return Repeat::Other;
      return none(rule.by_month_day) || onlyValue(rule.by_month_day, start.day) ? Repeat::Monthly
                                                                                : Repeat::Other;
    case ICAL_YEARLY_RECURRENCE:
      if (!none(rule.by_day) || (start.month == 2 && start.day == 29)) return Repeat::Other;
      if (!none(rule.by_month) && !onlyValue(rule.by_month, start.month)) return Repeat::Other;
      return none(rule.by_month_day) || onlyValue(rule.by_month_day, start.day) ? Repeat::Yearly
                                                                                : Repeat::Other;
    default:
      return Repeat::Other;
  }
}

// The local start and end of an occurrence: the key that the local clock gives it.
struct LocalSpan {
  LocalMoment first;
  LocalMoment last;
};

// The rule said as one recurring sdb entry, if it starts by the entry's first day in the span
// and its local readings over the span and the year
// after it all keep the same time and the same weekday, day or month and day (a zone whose
// daylight saving differs from the local one moves the local time; such rules are expanded).
bool recurringEntry(const icalrecurrencetype& rule, const icaltimetype& start, int64_t seconds,
                    const CalendarEntry& base, ExpansionSpan span, CalendarEntry& entry) {
  const Repeat repeat = plainRepeat(rule, start);
  if (repeat == Repeat::Other) return false;
  const CalendarEntry first = occurrenceEntry(base, start, seconds);
  if (first.endDate != first.startDate) return false;  // a recurring span of days: expanded
  const DateParts day = decodeDate(first.startDate);
  // sdb's entry has no first day: the rule must not start after the entry's first day in the
  // span, or the entry would show days before the rule's start.
  const DayNumber firstInSpan =
      repeat == Repeat::Weekly    ? span.from + ((first.startDate - span.from) % 7 + 7) % 7
      : repeat == Repeat::Monthly ? resolveDate(dayOf(0, 0, day.day), span.from)
                                  : resolveDate(dayOf(0, day.month, day.day), span.from);
  if (first.startDate > firstInSpan) return false;
  if (repeat == Repeat::Monthly && day.day > 28) return false;
  if (repeat == Repeat::Yearly && day.month == 2 && day.day == 29) return false;
  icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
  if (it == nullptr) return false;
  bool same = true;
  const DayNumber until = std::max(span.to, first.startDate) + 366;
  for (int step = 0; same && step < 2000; ++step) {
    const icaltimetype t = icalrecur_iterator_next(it);
    if (icaltime_is_null_time(t)) break;
    const CalendarEntry e = occurrenceEntry(base, t, seconds);
    if (e.startDate > until) break;
    const DateParts d = decodeDate(e.startDate);
    same = e.startTime == first.startTime && e.endTime == first.endTime && e.endDate == e.startDate &&
           (repeat != Repeat::Weekly || e.startDate % 7 == first.startDate % 7) &&
           (repeat != Repeat::Monthly || d.day == day.day) &&
           (repeat != Repeat::Yearly || (d.month == day.month && d.day == day.day));
  }
  icalrecur_iterator_free(it);
  if (!same) return false;
  entry = first;
  if (repeat == Repeat::Weekly) {
    entry.weekday = static_cast<int16_t>(first.startDate % 7);
    entry.startDate = entry.endDate = 0;
  } else if (repeat == Repeat::Monthly) {
    entry.startDate = entry.endDate = dayOf(0, 0, day.day);
  } else {
    entry.startDate = entry.endDate = dayOf(0, day.month, day.day);
  }
  return true;
}

// The local moments of a component's date-valued properties of one kind (EXDATE, RDATE,
// RECURRENCE-ID of the changed occurrences).
bool localMoments(const Context& context, icalcomponent* component, icalproperty_kind kind, const char* name,
                  std::vector<icaltimetype>& times, Fault& fault) {
  for (icalproperty* p = icalcomponent_get_first_property(component, kind); p != nullptr;
       p = icalcomponent_get_next_property(component, kind)) {
    icaltimetype t;
    if (kind == ICAL_RDATE_PROPERTY) {
      const icaldatetimeperiodtype dp = icalproperty_get_rdate(p);
      t = icaltime_is_null_time(dp.time) ? dp.period.start : dp.time;
    } else if (kind == ICAL_EXDATE_PROPERTY) {
      t = icalproperty_get_exdate(p);
    } else {
      t = icalproperty_get_recurrenceid(p);
    }
    if (!zonedTime(context, p, t)) {
      fault = {lineOf(context, name), std::string("unknown time zone in ") + name};
      return false;
    }
    times.push_back(t);
  }
  return true;
}

// True when the occurrence at t is one of the times listed (a date alone matches the day).
bool listed(const icaltimetype& t, const std::vector<icaltimetype>& times) {
  const LocalMoment m = localAfter(t, 0);
  for (const icaltimetype& x : times) {
    const LocalMoment n = localAfter(x, 0);
    if (n.day == m.day && (x.is_date || t.is_date || n.time == m.time)) return true;
  }
  return false;
}

std::string dateText(DayNumber n) { return formatDate(n); }

// The seconds of one step of libical's walk along a rule: its FREQ's unit (the shortest month
// and year) times its INTERVAL.
int64_t stepSeconds(const icalrecurrencetype& rule) {
  int64_t unit = 86400;
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
      unit = 1;
      break;
    case ICAL_MINUTELY_RECURRENCE:
      unit = 60;
      break;
    case ICAL_HOURLY_RECURRENCE:
      unit = 3600;
      break;
    case ICAL_WEEKLY_RECURRENCE:
      unit = 7 * 86400;
      break;
    case ICAL_MONTHLY_RECURRENCE:
      unit = 28 * 86400;
      break;
    case ICAL_YEARLY_RECURRENCE:
      unit = 365 * 86400;
      break;
    default:
      break;
  }
  return unit * std::max<int64_t>(1, rule.interval);
}

// t moved on by seconds on its own clock.
icaltimetype movedOn(icaltimetype t, int64_t seconds) {
  icaltime_adjust(&t, static_cast<int>(seconds / 86400), 0, 0, static_cast<int>(seconds % 86400));
  return t;
}

// The first time on t's own clock at which an occurrence that lasts seconds can still reach
// the local day span.from (an hour early, for a change of daylight saving that day).
int64_t firstReaching(const icaltimetype& t, DayNumber from, int64_t seconds) {
  const DateParts day = decodeDate(from);
  icaltimetype midnight = icaltime_null_time();
  midnight.year = day.year;
  midnight.month = day.month;
  midnight.day = day.day;
  const int64_t asUtc = clockSeconds(midnight);
  if (t.zone == nullptr) return asUtc - 3600 - seconds;  // a floating time reads as local
  const LocalTimeParts local = localTimeOf(asUtc);
  icaltimetype reading = icaltime_null_time();
  reading.year = local.year;
  reading.month = local.month;
  reading.day = local.day;
  reading.hour = local.hour;
  reading.minute = local.minute;
  reading.second = local.second;
  const int64_t instant = asUtc - (clockSeconds(reading) - asUtc) - 3600;  // local midnight in UTC
  const icaltimetype there =
      icaltime_from_timet_with_zone(static_cast<time_t>(instant), 0, const_cast<icaltimezone*>(t.zone));
  return clockSeconds(there) - seconds;
}

// libical's walk along one rule, bounded: where it starts, how far it may go, and whether that
// bound (rather than the rule's own end or the span's) ends it.
struct RuleWalk {
  icalrecur_iterator* it = nullptr;
  icaltimetype from;  // the first time the walk can give
  int64_t step = 1;   // seconds of one step
  bool bounded = false;
};

// A walk along the rule from start, at most allowed steps, never far past the span. A rule
// without a COUNT that starts well before the span is moved on to just before it: a rule of
// days or longer by libical (which keeps the rule's steps from its start), a rule of hours,
// minutes or seconds by a whole number of its steps (which libical does not do).
RuleWalk ruleWalk(const icalrecurrencetype& rule, const icaltimetype& start, int64_t seconds,
                  ExpansionSpan span, int64_t allowed) {
  RuleWalk walk;
  walk.step = stepSeconds(rule);
  walk.from = start;
  const bool daysOrLonger = rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE ||
                            rule.freq == ICAL_MONTHLY_RECURRENCE || rule.freq == ICAL_YEARLY_RECURRENCE;
  const DayNumber near = span.from - 2;  // a day's margin for the difference of time zones
  const DayNumber startDay = dayOf(start.year, start.month, start.day);
  icaltimetype at = start;  // the day daysOrLonger rules are moved on to
  const bool moveOn = rule.count == 0 && startDay < near;
  if (moveOn && !daysOrLonger && !start.is_date) {
    const int64_t gap = firstReaching(start, span.from, seconds) - clockSeconds(start);
    if (gap > 0) walk.from = movedOn(start, gap / walk.step * walk.step);
  } else if (moveOn && daysOrLonger) {
    const DateParts day = decodeDate(near);
    at.year = day.year;
    at.month = day.month;
    at.day = day.day;
    at.hour = at.minute = at.second = 0;
  }
  // The walk ends at the earliest of the rule's own UNTIL, the end of the span (with a margin
  // for time zones) and the steps allowed.
  icalrecurrencetype bounded = rule;
  const icaltimetype walkStart = moveOn && daysOrLonger ? at : walk.from;
  const int64_t toSpanEnd =
      (static_cast<int64_t>(span.to) + 3 - dayOf(walkStart.year, walkStart.month, walkStart.day)) * 86400;
  const int64_t byAllowed = allowed * walk.step;
  const icaltimetype end = movedOn(walkStart, std::max<int64_t>(0, std::min(toSpanEnd, byAllowed)));
  if (icaltime_is_null_time(rule.until) || icaltime_compare(end, rule.until) < 0) {
    bounded.until = end;
    walk.bounded = byAllowed < toSpanEnd;
  }
  walk.it = icalrecur_iterator_new(bounded, walk.from);
  if (walk.it != nullptr && moveOn && daysOrLonger && icalrecur_iterator_set_start(walk.it, at) == 0) {
    icalrecur_iterator_free(walk.it);
    walk.it = icalrecur_iterator_new(bounded, walk.from);
  }
  if (moveOn && daysOrLonger) walk.from = at;
  return walk;
}

// The steps a walk took from its start to t (at least one).
int64_t stepsTo(const RuleWalk& walk, const icaltimetype& t) {
  return std::max<int64_t>(1, (clockSeconds(t) - clockSeconds(walk.from)) / walk.step + 1);
}

// The entries of a component with RRULE, RDATE or changed occurrences: one recurring entry
// when sdb can say the rule, else a dated entry for every occurrence that touches the span.
bool repeatedEntries(const Context& context, icalcomponent* component, const icaltimetype& start,
                     int64_t seconds, const std::vector<icaltimetype>& changed, CalendarItem& item,
                     Fault& fault) {
  const CalendarEntry base = entryBase(component);
  std::vector<icalrecurrencetype> rules;
  std::string ruleText;
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
    rules.push_back(icalproperty_get_rrule(p));
    ruleText += std::string(ruleText.empty() ? "" : ", ") + "RRULE:" + icalproperty_get_value_as_string(p);
  }
  std::vector<icaltimetype> excluded;
  std::vector<icaltimetype> added;
  if (!localMoments(context, component, ICAL_EXDATE_PROPERTY, "EXDATE", excluded, fault) ||
      !localMoments(context, component, ICAL_RDATE_PROPERTY, "RDATE", added, fault)) {
    return false;
  }
  if (rules.size() == 1 && excluded.empty() && added.empty() && changed.empty()) {
    CalendarEntry entry;
    if (recurringEntry(rules[0], start, seconds, base, context.span, entry)) {
      item.entries.push_back(entry);
      return true;
    }
  }
  if (!excluded.empty()) ruleText += ruleText.empty() ? "EXDATE" : " with EXDATE";
  if (!added.empty()) ruleText += ruleText.empty() ? "RDATE" : " with RDATE";
  if (!changed.empty()) ruleText += " with changed occurrences";

  std::vector<icaltimetype> starts = added;
  starts.push_back(start);
  bool cut = false;
  bool outOfSteps = false;
  for (const icalrecurrencetype& rule : rules) {
    const int64_t allowed = std::min(MaxRuleSteps, *context.stepsLeft);
    if (allowed <= 0) {
      cut = outOfSteps = true;
      break;
    }
    RuleWalk walk = ruleWalk(rule, start, seconds, context.span, allowed);
    icalrecur_iterator* it = walk.it;
    if (it == nullptr) {
      fault = {lineOf(context, "RRULE"), "libical cannot expand this rule"};
      return false;
    }
    // No occurrence that starts before this day on its own clock reaches the span.
    const DayNumber earliest = context.span.from - 2 - static_cast<DayNumber>(seconds / 86400);
    icaltimetype ruleFirst = icaltime_null_time();
    bool ended = false;
    bool lastKept = false;
    size_t kept = 0;
    int64_t used = allowed;  // when the walk ran to its bound
    for (int64_t step = 0;; ++step) {
      const icaltimetype t = icalrecur_iterator_next(it);
      if ((ended = icaltime_is_null_time(t))) {
        if (walk.bounded) cut = outOfSteps = true;
        break;
      }
      used = std::min(allowed, stepsTo(walk, t));
      if (step == 0) ruleFirst = t;
      if (dayOf(t.year, t.month, t.day) > context.span.to + 2) break;
      if (step >= allowed || kept > MaxOccurrences) {
        cut = true;
        break;
      }
      // Occurrences that end before the span are not kept, so that a long past does not
      // crowd out the span (the day read first on the rule's own clock, which is cheap).
      lastKept = dayOf(t.year, t.month, t.day) >= earliest &&
                 occurrenceEntry(base, t, seconds).endDate >= context.span.from;
      if (lastKept) {
        starts.push_back(t);
        ++kept;
      }
    }
    icalrecur_iterator_free(it);
    *context.stepsLeft -= used;
    // DTSTART counts as the first of a COUNT even when it is off the rule (RFC 5545), while
    // libical counts only the days the rule gives: then its last one is one too many.
    const bool offRule = icaltime_is_null_time(ruleFirst) || icaltime_compare(ruleFirst, start) != 0;
    if (rule.count > 0 && ended && offRule && lastKept) starts.pop_back();
  }
  std::vector<CalendarEntry> entries;
  for (const icaltimetype& t : starts) {
    if (listed(t, excluded) || listed(t, changed)) continue;
    const CalendarEntry e = occurrenceEntry(base, t, seconds);
    if (e.endDate < context.span.from || e.startDate > context.span.to) continue;
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(), [](const CalendarEntry& a, const CalendarEntry& b) {
    return a.startDate != b.startDate ? a.startDate < b.startDate : a.startTime < b.startTime;
  });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const CalendarEntry& a, const CalendarEntry& b) {
                              return a.startDate == b.startDate && a.startTime == b.startTime;
                            }),
                entries.end());
  if (entries.size() > MaxOccurrences) {
    entries.resize(MaxOccurrences);
    cut = true;
  }
  item.expanded = true;
  item.note = "expanded (" + ruleText + ") into " + std::to_string(entries.size()) + " dated entries";
  if (!entries.empty()) {
    item.note += " from " + dateText(entries.front().startDate) + " to " + dateText(entries.back().startDate);
  }
  item.note += " within " + dateText(context.span.from) + " to " + dateText(context.span.to);
  if (cut) {
    item.note += ", cut off at " + std::to_string(entries.size());
    if (outOfSteps) item.note += " (the rule takes too many steps to follow it further)";
  }
  item.entries.insert(item.entries.end(), entries.begin(), entries.end());
  return true;
}

// True for a component that is not to be imported (a cancelled event, a finished to-do), with
// the reason.
bool leftOut(icalcomponent* component, std::string& reason) {
  const icalproperty_status status = icalcomponent_get_status(component);
  if (status == ICAL_STATUS_CANCELLED) {
    reason = "left out: cancelled";
    return true;
  }
  if (icalcomponent_isa(component) == ICAL_VTODO_COMPONENT &&
      (status == ICAL_STATUS_COMPLETED ||
       icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY) != nullptr)) {
    reason = "left out: completed";
    return true;
  }
  return false;
}

// The entries of one event or to-do (the master of its UID), with its changed occurrences.
bool itemEntries(const Context& context, icalcomponent* component, const std::vector<icaltimetype>& changed,
                 CalendarItem& item, Fault& fault) {
  if (leftOut(component, item.note)) return true;
  icaltimetype start = icaltime_null_time();
  bool present = false;
  if (!componentStart(context, component, start, present, fault)) return false;
  if (!present) {
    if (icalcomponent_isa(component) == ICAL_VEVENT_COMPONENT) {
      fault = {context.lines->begin, "an event without DTSTART"};
      return false;
    }
    item.entries.push_back(entryBase(component));  // a to-do without a date: a note
    return true;
  }
  int64_t seconds = 0;
  if (!componentLength(context, component, start, seconds, fault)) return false;
  const bool repeats = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY) != nullptr ||
                       icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY) != nullptr ||
                       !changed.empty();
  if (!repeats) {
    item.entries.push_back(occurrenceEntry(entryBase(component), start, seconds));
    return true;
  }
  return repeatedEntries(context, component, start, seconds, changed, item, fault);
}

// An override of one occurrence (a component with RECURRENCE-ID): one dated entry.
bool changedEntry(const Context& context, icalcomponent* component, CalendarItem& item, Fault& fault) {
  std::string reason;
  if (leftOut(component, reason)) return true;
  icaltimetype start = icaltime_null_time();
  bool present = false;
  if (!componentStart(context, component, start, present, fault)) return false;
  if (!present) {
    if (icalproperty* p = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
      start = icalproperty_get_recurrenceid(p);
      if (!zonedTime(context, p, start)) {
        fault = {lineOf(context, "RECURRENCE-ID"), "unknown time zone in RECURRENCE-ID"};
        return false;
      }
    }
  }
  int64_t seconds = 0;
  if (!componentLength(context, component, start, seconds, fault)) return false;
  item.entries.push_back(occurrenceEntry(entryBase(component), start, seconds));
  return true;
}

// The UID of a component, or one made from its text when it has none.
std::string uidOf(icalcomponent* component) {
  const char* uid = icalcomponent_get_uid(component);
  if (uid != nullptr && *uid != '\0') return uid;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a of the component's text
  for (const char* c = icalcomponent_as_ical_string(component); *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  }
  char text[40];
  snprintf(text, sizeof text, "sdbcal-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// One event or to-do of the tree with what it is read against.
struct TreeItem {
  icalcomponent* component;
  icalcomponent* calendar;
  const ComponentLines* lines;
};

// Turns the events and to-dos into items, one for each UID: the first component without
// RECURRENCE-ID is the master, the others with that UID change single occurrences.
bool readItems(const std::vector<TreeItem>& tree, ExpansionSpan span, CalendarRead& result, Fault& fault) {
  int64_t stepsLeft = MaxCalendarSteps;
  std::map<std::string, size_t> itemOfUid;
  std::vector<const TreeItem*> masters;
  std::vector<std::vector<const TreeItem*>> changes;
  for (const TreeItem& t : tree) {
    const std::string uid = uidOf(t.component);
    auto [found, fresh] = itemOfUid.emplace(uid, result.items.size());
    if (fresh) {
      CalendarItem item;
      item.uid = uid;
      item.line = t.lines->begin;
      result.items.push_back(item);
      masters.push_back(nullptr);
      changes.emplace_back();
    }
    const size_t k = found->second;
    const bool change = icalcomponent_get_first_property(t.component, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    if (change) {
      changes[k].push_back(&t);
    } else if (masters[k] == nullptr) {
      masters[k] = &t;
      result.items[k].line = t.lines->begin;
    }
  }
  for (size_t k = 0; k < result.items.size(); ++k) {
    CalendarItem& item = result.items[k];
    std::vector<icaltimetype> changedTimes;
    for (const TreeItem* c : changes[k]) {
      const Context context{c->calendar, c->lines, span, &stepsLeft};
      if (!localMoments(context, c->component, ICAL_RECURRENCEID_PROPERTY, "RECURRENCE-ID", changedTimes,
                        fault) ||
          !changedEntry(context, c->component, item, fault)) {
        return false;
      }
    }
    const TreeItem* master = masters[k] != nullptr ? masters[k] : changes[k].front();
    item.summary = oneLine(icalcomponent_get_summary(master->component));
    if (masters[k] == nullptr) continue;
    const Context context{master->calendar, master->lines, span, &stepsLeft};
    std::vector<CalendarEntry> changedEntries;
    changedEntries.swap(item.entries);
    if (!itemEntries(context, master->component, changedTimes, item, fault)) return false;
    item.entries.insert(item.entries.end(), changedEntries.begin(), changedEntries.end());
  }
  return true;
}

// The events and to-dos of the parsed tree in the order of the text, tied to their lines.
bool treeItems(icalcomponent* root, const std::vector<ComponentLines>& components,
               std::vector<TreeItem>& tree, Fault& fault) {
  std::vector<icalcomponent*> calendars;
  if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root);
  } else {
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
      calendars.push_back(c);
    }
  }
  size_t k = 0;
  for (icalcomponent* calendar : calendars) {
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
      const icalcomponent_kind kind = icalcomponent_isa(c);
      if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
      if (k >= components.size()) break;
      tree.push_back(TreeItem{c, calendar, &components[k]});
      ++k;
    }
  }
  if (k != components.size()) {
    fault = {k < components.size() ? components[k].begin : 1, "libical did not read this component"};
    return false;
  }
  return true;
}

// False when libical put an error property into the tree: in an event or to-do (the fault is
// on its BEGIN line) or elsewhere (on the first line).
bool noErrors(icalcomponent* root, const std::vector<TreeItem>& tree, Fault& fault) {
  for (const TreeItem& t : tree) {
    if (icalproperty* error = firstError(t.component)) {
      fault = {t.lines->begin, std::string("libical: ") + icalproperty_get_xlicerror(error)};
      return false;
    }
  }
  if (icalproperty* error = firstError(root)) {
    fault = {1, std::string("libical: ") + icalproperty_get_xlicerror(error)};
    return false;
  }
  return true;
}

}  // namespace

bool readCalendar(const std::string& text, ExpansionSpan span, CalendarRead& result) {
  result = CalendarRead();
  Fault fault;
  CheckedText checked;
  bool good = checkCalendarText(text, checked, fault);
  if (good) {
    result.notes = checked.notes;
    icalcomponent* root = icalparser_parse_string(textForLibical(checked).c_str());
    if (root == nullptr) {
      fault = {1, "libical cannot read this calendar"};
      good = false;
    } else {
      std::vector<TreeItem> tree;
      good = treeItems(root, checked.components, tree, fault) && noErrors(root, tree, fault) &&
             readItems(tree, span, result, fault);
      icalcomponent_free(root);
    }
  }
  if (!good) {
    result.items.clear();
    result.notes.clear();
    result.errorLine = fault.line;
    result.error = fault.message;
  }
  return good;
}
