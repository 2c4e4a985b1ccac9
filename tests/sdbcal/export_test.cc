// The export command: the calendar parsed back with libical, the form each kind of entry takes,
// the same days as the agenda, stable UIDs, and option errors.
#include "sdbcal/export.h"

#include <libical/ical.h>

#include <map>
#include <set>

#include "sdbcal/occurrences.h"
#include "sdbcal_fixture.h"

namespace {

// A parsed calendar, freed at the end.
struct Parsed {
  icalcomponent* calendar;
  // Text that libical cannot parse gives a null calendar, so the destructor tests the pointer
  // before it frees it and tests assert on it before they read components.
  explicit Parsed(const std::string& text) : calendar(icalparser_parse_string(text.c_str())) {}
  ~Parsed() {
    if (calendar != nullptr) icalcomponent_free(calendar);
  }
  // The destructor frees the whole tree, so a copy would free the same tree a second time.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  // Lists the direct children of the calendar, events and to-dos alike, in the order libical holds
  // them. The pointers still belong to the calendar and are valid only while this Parsed lives.
  std::vector<icalcomponent*> components() const {
    std::vector<icalcomponent*> found;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
      found.push_back(c);
    }
    return found;
  }
};

// The value of an X- property, or "" when the component has none.
std::string xValue(icalcomponent* c, const char* name) {
  // libical gives all X- properties one kind, so the loop walks them and compares names. The first
  // match wins.
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
    if (std::string(icalproperty_get_x_name(p)) == name) return icalproperty_get_x(p);
  }
  return std::string();
}

// The text form of one property of a component ("" when it has none), without its line end.
std::string propertyText(icalcomponent* c, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(c, kind);
  if (p == nullptr) return std::string();
  // The returned string lies in a buffer that libical reuses for later calls, so it is copied at
  // once.
  std::string text = icalproperty_as_ical_string(p);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int propertyCount(icalcomponent* c, icalproperty_kind kind) {
  return icalcomponent_count_properties(c, kind);
}

// The components of a calendar by the summary (the entry's text).
std::multimap<std::string, icalcomponent*> bySummary(const Parsed& parsed) {
  // A multimap, because one entry can become several events with the same summary: "mr-changing"
  // below gives twelve. The pointers are good only as long as the parsed calendar.
  std::multimap<std::string, icalcomponent*> found;
  for (icalcomponent* c : parsed.components()) found.emplace(icalcomponent_get_summary(c), c);
  return found;
}

class ExportTest : public SdbcalTest {
 protected:
  // Exports lines over one year from 2026/12/20 (the fixed today).
  std::string exportLines(const std::vector<std::string>& lines, DayNumber from = day(2026, 12, 20),
                          DayNumber to = day(2027, 12, 19)) {
    Schedule schedule = load(lines);
    return exportCalendar(schedule, from, to);
  }
};

TEST_F(ExportTest, EachKindOfEntryTakesItsForm) {
  // The last word of each dated line is the summary by which the checks below find its component,
  // so it must differ from line to line.
  std::string text = exportLines({
      "2026/12/22 d-allday",
      "2026/12/22 09:30-10:00 ! @会議 ?memo d-timed",
      "2026/12/22 22:00-02:00 d-night",
      "2026/12/24- o-allday",
      "2026/12/24- =3 o-wed",
      "2026/12/22-2026/12/24 r-allday",
      "2026/12/22-2026/12/24 09:00-17:00 r-timed",
      "2026/12/01-2026/12/31 =1 r-weekday",
      "25 10:00 m-25",
      "31 m-31",
      "12/25 y-xmas",
      "2/29 y-leap",
      "=3 w-wed",
      "5-7 mr-constant",
      "25-5 mr-changing",
      "メモ",
  });
  Parsed parsed(text);
  ASSERT_NE(parsed.calendar, nullptr);
  EXPECT_EQ(icalcomponent_isa(parsed.calendar), ICAL_VCALENDAR_COMPONENT);
  // The check records what it finds as error properties inside the components. It has to run
  // before the count, which would otherwise see only the errors of parsing.
  icalrestriction_check(parsed.calendar);
  EXPECT_EQ(icalcomponent_count_errors(parsed.calendar), 0);
  auto c = bySummary(parsed);
  // Demands exactly one component, so an entry that was split into several events fails here by
  // name.
  auto one = [&](const char* summary) {
    EXPECT_EQ(c.count(summary), 1u) << summary;
    return c.find(summary)->second;
  };

  icalcomponent* e = one("d-allday");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261222");
  // DTEND of an all-day event is exclusive: one day, the 22nd, ends on the 23rd.
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND;VALUE=DATE:20261223");
  EXPECT_EQ(propertyCount(e, ICAL_PRIORITY_PROPERTY), 0);

  e = one("d-timed");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART:20261222T093000");
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND:20261222T100000");
  EXPECT_EQ(propertyText(e, ICAL_CATEGORIES_PROPERTY), "CATEGORIES:会議");
  EXPECT_EQ(propertyText(e, ICAL_PRIORITY_PROPERTY), "PRIORITY:1");
  EXPECT_EQ(xValue(e, "X-SDB-OPTIONS"), "?memo");
  EXPECT_EQ(xValue(e, "X-SDB-LINE"), "2026/12/22 09:30-10:00 ! @会議 ?memo d-timed");
  EXPECT_EQ(xValue(e, "X-SDB-FILE"), "SKED.DAT");

  // Over midnight: the end on the next day, never before the start.
  e = one("d-night");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART:20261222T220000");
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND:20261223T020000");

  // An open end: every day from the start on, or every day of the weekday from it.
  e = one("o-allday");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261224");
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND;VALUE=DATE:20261225");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=DAILY");
  e = one("o-wed");
  // The 24th is a Thursday, so the first Wednesday from it is the 30th. DTSTART has to be a day
  // the rule itself yields, or a reader would show the 24th as well.
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261230");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=WEEKLY;BYDAY=WE");

  e = one("r-allday");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261222");
  // Three days, the 22nd to the 24th, with the exclusive end on the 25th.
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND;VALUE=DATE:20261225");
  e = one("r-timed");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART:20261222T090000");
  // With times the range is one continuous event, from the start time on the first day to the end
  // time on the last. The end is a moment, so no day is added as for all-day events.
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND:20261224T170000");

  e = one("r-weekday");
  // 2026/12/01 is a Tuesday, so the Mondays run from the 7th to the 28th. DTSTART is the first of
  // them although it lies before the exported span, and UNTIL is the last Monday rather than the
  // 31st.
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261207");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=WEEKLY;UNTIL=20261228;BYDAY=MO");

  e = one("m-25");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART:20261225T100000");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=MONTHLY;BYMONTHDAY=25");
  EXPECT_EQ(propertyCount(e, ICAL_DTEND_PROPERTY), 0);

  // Day 31 has no exact rule: its days are listed, rolled-over ones included.
  e = one("m-31");
  // A rule with BYMONTHDAY=31 would skip the short months, where sdb rolls over: February's day 31
  // becomes 3 March and April's 1 May. After DTSTART on 2026/12/31 that leaves 11 dates: 1/31,
  // 3/3, 3/31, 5/1, 5/31, 7/1, 7/31, 8/31, 10/1, 10/31 and 12/1.
  EXPECT_EQ(propertyCount(e, ICAL_RRULE_PROPERTY), 0);
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261231");
  EXPECT_EQ(propertyCount(e, ICAL_RDATE_PROPERTY), 11);  // 2027/01/31 ... 2027/12/01, March twice
  // The listed dates are complete only for the exported span, so the component carries that span,
  // from its first day to its last.
  EXPECT_EQ(xValue(e, "X-SDB-EXPANDED"), "2026-12-20/2027-12-19");

  e = one("y-xmas");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=YEARLY;BYMONTHDAY=25;BYMONTH=12");
  // 2/29: the 60th day of each year, 29 February or (as sdb rolls it over) 1 March.
  e = one("y-leap");
  // January has 31 days, so 31 + 29 = 60 is 29 February in a leap year, and in 2027 day 60 is 1
  // March. One rule covers both, with no extra dates.
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=YEARLY;BYYEARDAY=60");
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20270301");
  EXPECT_EQ(propertyCount(e, ICAL_RDATE_PROPERTY), 0);

  e = one("w-wed");
  // An entry without a start date begins at its first matching day in the exported span:
  // 2026/12/20 is a Sunday, the next Wednesday the 23rd.
  EXPECT_EQ(propertyText(e, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20261223");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=WEEKLY;BYDAY=WE");

  e = one("mr-constant");
  EXPECT_EQ(propertyText(e, ICAL_RRULE_PROPERTY), "RRULE:FREQ=MONTHLY;BYMONTHDAY=5");
  // The December days 5 to 7 are before the span, so the first event is 5 to 7 January with its
  // end on the 8th. Each month's range has three days, so one DTEND fits the whole rule.
  EXPECT_EQ(propertyText(e, ICAL_DTEND_PROPERTY), "DTEND;VALUE=DATE:20270108");

  // A range whose length changes month by month: one event per occurrence, UIDs of their own.
  EXPECT_EQ(c.count("mr-changing"), 12u);  // from 2026/12/25 to 2027/11/25
  std::set<std::string> uids;
  for (auto it = c.equal_range("mr-changing").first; it != c.equal_range("mr-changing").second; ++it) {
    uids.insert(icalcomponent_get_uid(it->second));
    EXPECT_EQ(propertyCount(it->second, ICAL_RRULE_PROPERTY), 0);
  }
  EXPECT_EQ(uids.size(), 12u);

  e = one("メモ");
  // An entry without any date becomes a to-do, not an event.
  EXPECT_EQ(icalcomponent_isa(e), ICAL_VTODO_COMPONENT);
  EXPECT_EQ(propertyCount(e, ICAL_DTSTART_PROPERTY), 0);
}

// The days an exported component covers in from..to, expanded by libical.
void coveredDays(icalcomponent* component, DayNumber from, DayNumber to, std::set<DayNumber>& days) {
  // libical takes a plain function pointer, so the lambda below can capture nothing. What it needs
  // travels through the void pointer in this struct.
  struct Collect {
    std::set<DayNumber>* days;
    DayNumber from, to;
  } collect{&days, from, to};
  // libical gives spans as seconds since 1970 for floating times and dates alike.
  auto add = [](icalcomponent* comp, struct icaltime_span* span, void* data) {
    auto* c = static_cast<Collect*>(data);
    const DayNumber epochDay = day(1970, 1, 1);
    // An all-day span ends at 23:59:59 of its DTEND day, which the event does not cover.
    time_t last = icalcomponent_get_dtstart(comp).is_date ? span->end - 86400
                  : span->end > span->start               ? span->end - 1
                                                          : span->start;
    // Steps a day at a time from the start time, so a daily stretch such as 12/28 08:00 to 1/2
    // 09:00 gives six days, while a span over midnight shorter than 24 hours counts only for its
    // first day.
    for (time_t t = span->start; t <= last; t += 86400) {
      DayNumber d = epochDay + static_cast<DayNumber>(t / 86400);
      // The expansion reaches far beyond from..to, and a span can overlap either edge, so each day
      // is tested by itself. The set absorbs days met twice.
      if (d >= c->from && d <= c->to) c->days->insert(d);
    }
  };
  // Fixed bounds, 1990 to 2040, stop the endless rules. They must enclose from..to with room
  // before it, for events that start earlier and reach into it.
  icaltimetype start = icaltime_from_day_of_year(1, 1990);
  icaltimetype end = icaltime_from_day_of_year(1, 2040);
  icalcomponent_foreach_recurrence(component, start, end, add, &collect);
}

TEST_F(ExportTest, ExportedDaysAreTheAgendasDays) {
  const std::vector<std::string> lines = {
      "2026/12/22 a",
      "2026/12/22 09:30-10:00 b",
      "2026/12/22-2027/01/03 c",
      "2026/12/28-2027/01/02 08:00-09:00 d",
      "2026/12/01-2027/02/28 =4 e",
      "25 10:00 f",
      "31 g",
      "30 h",
      "29 =5 i",
      "12/25 j",
      "2/29 k",
      "2/28-3/1 l",
      "=3 m",
      "5-7 n",
      "25-5 o",
      "28-2027/01/02 p",
      "2026/12/30-2 q",
      "13 =5 r",
      "12/30-1/2 s",
      "1-1/3 t",
      "12/25 =5 u",
      "2/29 =1 v",
      "25-5 =1 w",
      "2026/12/30-2027/01/10 09:00 =2 x",
      "2027/01/10-2027/01/05 y",
      "=6 10:00-11:00 z",
      "2027/01/05- oa",
      "2027/01/05- =2 ob",
      "2027/01/10-2027/01/05 ! oc",
  };
  // Three years, so that 2028 brings a real 29 February beside the rolled-over ones of 2027 and
  // 2029.
  DayNumber from = day(2026, 12, 20), to = day(2029, 12, 19);
  Schedule schedule = load(lines);
  Parsed parsed(exportCalendar(schedule, from, to));
  ASSERT_NE(parsed.calendar, nullptr);
  std::map<std::string, std::set<DayNumber>> exported;
  // Days are pooled by summary, which joins the separate events of one entry again. Two entries
  // with the same text would be mixed up.
  for (icalcomponent* c : parsed.components())
    coveredDays(c, from, to, exported[icalcomponent_get_summary(c)]);
  for (const ScheduleEntry& e : schedule.entries) {
    std::vector<Occurrence> found;
    entryOccurrences(*e.record, from, to, found);
    std::set<DayNumber> listed;
    for (const Occurrence& o : found) listed.insert(o.day);
    std::string text = e.record->text.get();
    // An entry without a component gets an empty set here, so it passes only if it has no
    // occurrence in the span either.
    std::set<DayNumber>& got = exported[text];
    EXPECT_EQ(got, listed) << text << ": exported " << got.size() << " days, agenda " << listed.size();
  }
}

TEST_F(ExportTest, TextsComeBackUnchanged) {
  // Comma, semicolon and backslash all have a meaning in iCalendar text, so each must be escaped
  // on writing and restored on reading.
  const std::string line = "2026/12/22 @会議 ?x;y 議題, 予定; 円記号 \\ 終わり";
  std::string text = exportLines({line, "2026/12/23 blanks after  "});
  Parsed parsed(text);
  ASSERT_EQ(parsed.components().size(), 2u);
  icalcomponent* e = parsed.components()[0];
  EXPECT_STREQ(icalcomponent_get_summary(e), "議題, 予定; 円記号 \\ 終わり");
  EXPECT_EQ(xValue(e, "X-SDB-LINE"), line);
  EXPECT_EQ(xValue(e, "X-SDB-OPTIONS"), "?x;y");
  // "," and ";" in CATEGORIES and X- values are escaped, so that no reader takes them for
  // separators: the category is one, whole.
  std::string listed = exportLines({"2026/12/22 @a,b;c ?x,y;z " + std::string(80, 't') + ", end"});
  EXPECT_NE(listed.find("\r\nCATEGORIES:a\\,b\\;c\r\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\r\nX-SDB-OPTIONS:?x\\,y\\;z\r\n"), std::string::npos) << listed;
  Parsed back(listed);
  ASSERT_EQ(back.components().size(), 1u);
  e = back.components()[0];
  EXPECT_EQ(propertyCount(e, ICAL_CATEGORIES_PROPERTY), 1);
  EXPECT_STREQ(icalproperty_get_categories(icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY)),
               "a,b;c");
  EXPECT_EQ(xValue(e, "X-SDB-OPTIONS"), "?x,y;z");
  EXPECT_EQ(xValue(e, "X-SDB-LINE"), "2026/12/22 @a,b;c ?x,y;z " + std::string(80, 't') + ", end");
  // Walks the raw text from one CR LF to the next. The length is in bytes without the line end,
  // and 75 is iCalendar's limit; at + 2 steps over the CR LF.
  for (size_t at = 0, end; at < listed.size(); at = end + 2) {
    end = listed.find("\r\n", at);
    EXPECT_LE(end - at, 75u) << listed.substr(at, end - at);
  }

  // Trailing blanks of a text are written; libical's reader drops them from every line.
  EXPECT_NE(text.find("\r\nSUMMARY:blanks after  \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nX-SDB-LINE:2026/12/23 blanks after  \r\n"), std::string::npos);
}

TEST_F(ExportTest, UidsAreStableAndEqualLinesDiffer) {
  const std::vector<std::string> lines = {"2026/12/22 same", "2026/12/22 same", "25 other"};
  // Copies the UIDs into strings, since the parsed tree is freed when the lambda returns.
  auto uids = [&](const std::vector<std::string>& l) {
    Parsed parsed(exportLines(l));
    std::vector<std::string> found;
    for (icalcomponent* c : parsed.components()) found.push_back(icalcomponent_get_uid(c));
    return found;
  };
  std::vector<std::string> first = uids(lines);
  ASSERT_EQ(first.size(), 3u);
  // Equal lines still need different UIDs, or a reader would take the second event for the first.
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(uids(lines), first);
  // Another line before them changes no UID of the others.
  std::vector<std::string> more = uids({"2027/01/01 new", "2026/12/22 same", "2026/12/22 same", "25 other"});
  // Skips the UID of the new line. The rest must match although each entry now stands one place
  // later, so a UID cannot depend on the position in the file.
  EXPECT_EQ(std::vector<std::string>(more.begin() + 1, more.end()), first);
}

TEST_F(ExportTest, CommandWritesACheckedCalendar) {
  std::string file = writeSchedule("SKED.DAT", {"2026/12/22 x", "メモ"});
  CommandRun r = run(exportCommand, {"--from", "2026/1/1", "--to", "2027/1/1", file});
  EXPECT_EQ(r.code, 0) << r.err;
  // Position 0 means that nothing is written ahead of the calendar.
  EXPECT_EQ(r.out.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("END:VCALENDAR"), std::string::npos);
  EXPECT_NE(r.out.find("BEGIN:VTODO"), std::string::npos);

  // No case names a schedule file: each must fail on its options alone. The third has two valid
  // dates in the wrong order, and --days is an option of agenda that export does not take.
  struct {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--from", "x"}, "--from: not a date: \"x\""},
      {{"--to", "2026/13/1"}, "--to: not a date"},
      {{"--from", "2027/1/1", "--to", "2026/1/1"}, "is after --to"},
      {{"--days", "3"}, "unknown option --days"},
      {{"--to"}, "option --to needs a value"},
  };
  for (const auto& b : bad) {
    r = run(exportCommand, b.args);
    EXPECT_EQ(r.code, 2) << b.message;
    // Messages go to the error output alone, so a redirected export holds no stray text.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

}  // namespace
