// The agenda: the occurrences of every entry in the window, sorted by day, time and file
// order, with the overdue marked entries and the notes listed apart.
#include "sdbcal/agenda.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "data/line_format.h"
#include "sdbcal/occurrences.h"
#include "sdbcal/options.h"
#include "sdbcal/output.h"
#include "sdbcal/schedule.h"

const char* const agendaUsage =
    "usage: sdbcal agenda [--from DATE] [--days N] [--json] [FILE...]\n"
    "  --from DATE  first day (d, m/d or y/m/d; default today)\n"
    "  --days N     number of days, 1 to 36600 (default 11)\n"
    "  --json       one JSON object a line\n";

namespace {

// The longest window: a hundred years.
constexpr long MaxDays = 36600;

// One listed line: an occurrence of an entry.
struct AgendaRow {
  Occurrence occurrence;
  TimeOfDay time;  // the entry's start time, the sort key within a day
  uint32_t entry;  // index into the schedule's entries (file order)
};

// The columns of an entry's line after the date, converted once per listed entry.
struct EntryTexts {
  std::string time;      // sdb's time text, "09:30-17:00"
  std::string flags;     // "!" for the mark, "#" for slot 0
  std::string category;  // "@" and the category, UTF-8
  std::string text;      // UTF-8
};

// Column widths of the text form.
struct Widths {
  int time = 0;
  int flags = 0;
  int category = 0;
};

EntryTexts textsOf(const ScheduleEntry& e) {
  EntryTexts texts;
  texts.time = timeText(e.record);
  if (e.record->marked) texts.flags += '!';
  if (e.slot == 0) texts.flags += '#';
  std::string category = utf8Of(e.record->category);
  if (!category.empty()) texts.category = "@" + category;
  texts.text = utf8Of(e.record->text);
  return texts;
}

// Appends text padded with blanks to width columns, and a blank; nothing for an empty column.
void column(std::string& line, const std::string& text, int width) {
  if (width == 0) return;
  line += text;
  line.append(static_cast<size_t>(width - displayWidth(text)), ' ');
  line += ' ';
}

// The part of each listed entry's line that does not change from row to row, kept only for
// the entries that have a row.
struct EntryTails {
  std::vector<uint32_t> index;     // by entry: its place in tails, or NotListed
  std::vector<std::string> tails;  // one per listed entry

  static constexpr uint32_t NotListed = UINT32_MAX;
  const std::string& of(uint32_t entry) const { return tails[index[entry]]; }
};

// Numbers the entries that have a row, in file order.
EntryTails listedEntries(size_t entryCount, const std::vector<const std::vector<AgendaRow>*>& rows) {
  EntryTails listed;
  listed.index.assign(entryCount, EntryTails::NotListed);
  for (const auto* list : rows) {
    for (const AgendaRow& row : *list) listed.index[row.entry] = 0;
  }
  uint32_t count = 0;
  for (uint32_t& place : listed.index) {
    if (place != EntryTails::NotListed) place = count++;
  }
  listed.tails.resize(count);
  return listed;
}

// The text lines' part after the date and weekday, for every entry that has a row: measured
// over all of them first, so that the columns line up; each line is then two copies.
EntryTails textTails(const Schedule& schedule, const std::vector<const std::vector<AgendaRow>*>& rows) {
  EntryTails listed = listedEntries(schedule.entries.size(), rows);
  std::vector<EntryTexts> texts(listed.tails.size());
  Widths widths;
  for (size_t i = 0; i < listed.index.size(); ++i) {
    if (listed.index[i] == EntryTails::NotListed) continue;
    EntryTexts& t = texts[listed.index[i]];
    t = textsOf(schedule.entries[i]);
    widths.time = std::max(widths.time, displayWidth(t.time));
    widths.flags = std::max(widths.flags, displayWidth(t.flags));
    widths.category = std::max(widths.category, displayWidth(t.category));
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string& tail = listed.tails[i];
    column(tail, texts[i].time, widths.time);
    column(tail, texts[i].flags, widths.flags);
    column(tail, texts[i].category, widths.category);
    tail += texts[i].text;
    tail += '\n';
  }
  return listed;
}

// The date and weekday columns of a text line ("2026/12/20 Sun "), blank for a note.
std::string datePart(const Occurrence& o) {
  if (o.kind == OccurrenceKind::Note) return std::string(15, ' ');
  return slashDate(o.day) + " " + weekdayName(o.day) + " ";
}

// A day as a JSON string; null for none and for the end of a range with an open end.
std::string jsonDate(DayNumber day) {
  if (day == 0 || day == OpenEnd) return "null";
  std::string text(1, '"');
  text += isoDate(day);
  text += '"';
  return text;
}

std::string jsonTime(TimeOfDay time) { return time < 0 ? "null" : jsonString(clockText(time)); }

// The fields of an entry's JSON line after those of the occurrence, closing brace included.
std::string jsonTail(const Schedule& schedule, const ScheduleEntry& e) {
  const ScheduleRecord& r = *e.record;
  std::string line = ",\"start_time\":" + jsonTime(r.startTime);
  line += ",\"end_time\":" + jsonTime(r.startTime < 0 ? -1 : r.endTime);
  line += ",\"entry_weekday\":" + (r.weekday < 7 ? std::to_string(r.weekday) : std::string("null"));
  line += std::string(",\"marked\":") + (r.marked ? "true" : "false");
  line += ",\"category\":" + jsonString(utf8Of(r.category));
  line += ",\"options\":" + jsonString(utf8Of(r.option));
  line += ",\"text\":" + jsonString(utf8Of(r.text));
  line += ",\"file\":" + jsonString(utf8Of(schedule.fileNames[e.slot].c_str()));
  line += ",\"slot\":" + std::to_string(e.slot);
  line += ",\"line\":" + std::to_string(e.line);
  return line + "}\n";
}

// The occurrence's fields of a JSON line, from its opening brace.
std::string jsonHead(const Occurrence& o) {
  bool dated = o.kind != OccurrenceKind::Note;
  std::string line = "{\"date\":" + jsonDate(dated ? o.day : 0);
  line += ",\"weekday\":";
  if (dated) {
    line += '"';
    line += weekdayName(o.day);
    line += '"';
  } else {
    line += "null";
  }
  line += ",\"kind\":\"" + std::string(occurrenceKindName(o.kind)) + "\"";
  line += ",\"span_start\":" + jsonDate(dated ? o.spanStart : 0);
  line += ",\"span_end\":" + jsonDate(dated ? o.spanEnd : 0);
  return line;
}

// Sorts the window's rows by day, then time (entries without a time first), then file order.
// The rows arrive in file order; they are bucketed by day and each day sorted stably by time.
std::vector<AgendaRow> sortedByDay(const std::vector<AgendaRow>& rows, DayNumber first, DayNumber last) {
  std::vector<size_t> starts(static_cast<size_t>(last - first) + 2, 0);
  for (const AgendaRow& row : rows) ++starts[static_cast<size_t>(row.occurrence.day - first) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<AgendaRow> sorted(rows.size());
  std::vector<size_t> fill(starts.begin(), starts.end() - 1);
  for (const AgendaRow& row : rows) sorted[fill[static_cast<size_t>(row.occurrence.day - first)]++] = row;
  auto byTime = [](const AgendaRow& a, const AgendaRow& b) { return a.time < b.time; };
  for (size_t d = 0; d + 1 < starts.size(); ++d) {
    std::stable_sort(sorted.begin() + static_cast<long>(starts[d]),
                     sorted.begin() + static_cast<long>(starts[d + 1]), byTime);
  }
  return sorted;
}

// What the command line asks for.
struct AgendaRequest {
  DayNumber today;
  DayNumber first;
  long days = 11;
  bool json = false;
  bool help = false;
  std::vector<std::string> files;
};

// Reads the command line; false with the message (exit status 2).
bool readAgendaRequest(const std::vector<std::string>& args, AgendaRequest& request, std::string& errors) {
  ParsedArguments parsed;
  std::string error;
  if (!splitArguments(args, {"--from", "--days"}, {"--json", "--help"}, parsed, error)) {
    errors += "sdbcal agenda: " + error + "\n" + agendaUsage;
    return false;
  }
  request.today = todayDayNumber();
  request.first = request.today;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--help") {
      request.help = true;  // the usage, whatever follows
      return true;
    }
    if (name == "--json") request.json = true;
    if (name == "--from" && !parseDateOption(value, request.today, request.first)) {
      errors += "sdbcal agenda: --from: not a date: \"" + value + "\" (write d, m/d or y/m/d)\n";
      return false;
    }
    if (name == "--days" && !parseCountOption(value, 1, MaxDays, request.days)) {
      errors += "sdbcal agenda: --days: not a number from 1 to " + std::to_string(MaxDays) + ": \"" + value +
                "\"\n";
      return false;
    }
  }
  if (parsed.operands.size() > MaxScheduleFiles) {
    errors += "sdbcal agenda: at most " + std::to_string(MaxScheduleFiles) + " schedule files\n";
    return false;
  }
  request.files = parsed.operands;
  return true;
}

// The agenda's rows: the overdue entries, the window's days in order, the notes.
struct AgendaRows {
  std::vector<AgendaRow> overdue, window, notes;
};

AgendaRows agendaRows(const Schedule& schedule, DayNumber first, DayNumber last) {
  AgendaRows rows;
  std::vector<Occurrence> occurrences;
  for (uint32_t i = 0; i < schedule.entries.size(); ++i) {
    const ScheduleRecord& record = *schedule.entries[i].record;
    occurrences.clear();
    entryOccurrences(record, first, last, occurrences);
    for (const Occurrence& o : occurrences) {
      AgendaRow row{o, record.startTime, i};
      if (o.kind == OccurrenceKind::Note) {
        rows.notes.push_back(row);
      } else if (o.kind == OccurrenceKind::Overdue) {
        rows.overdue.push_back(row);
      } else {
        rows.window.push_back(row);
      }
    }
  }
  rows.window = sortedByDay(rows.window, first, last);
  return rows;
}

// The rows as JSON lines, one an occurrence.
void writeJson(const Schedule& schedule, const AgendaRows& rows, OutputBuffer& out) {
  EntryTails tails = listedEntries(schedule.entries.size(), {&rows.overdue, &rows.window, &rows.notes});
  for (const auto* list : {&rows.overdue, &rows.window, &rows.notes}) {
    for (const AgendaRow& row : *list) {
      std::string& tail = tails.tails[tails.index[row.entry]];
      if (tail.empty()) tail = jsonTail(schedule, schedule.entries[row.entry]);
      bufferAppend(out, jsonHead(row.occurrence) + tail);
    }
  }
}

// The rows as aligned text in three parts, each day's date written once.
void writeText(const Schedule& schedule, const AgendaRows& rows, DayNumber first, long days,
               OutputBuffer& out) {
  EntryTails tails = textTails(schedule, {&rows.overdue, &rows.window, &rows.notes});
  std::vector<std::string> dayParts(static_cast<size_t>(days));
  if (!rows.overdue.empty()) bufferAppend(out, "Overdue:\n");
  for (const AgendaRow& row : rows.overdue) bufferAppend(out, datePart(row.occurrence) + tails.of(row.entry));
  if (!rows.overdue.empty() && !rows.window.empty()) bufferAppend(out, "Agenda:\n");
  for (const AgendaRow& row : rows.window) {
    std::string& part = dayParts[static_cast<size_t>(row.occurrence.day - first)];
    if (part.empty()) part = datePart(row.occurrence);
    bufferAppend(out, part);
    bufferAppend(out, tails.of(row.entry));
  }
  if (!rows.notes.empty()) bufferAppend(out, "Notes:\n");
  for (const AgendaRow& row : rows.notes) bufferAppend(out, datePart(row.occurrence) + tails.of(row.entry));
}

}  // namespace

const char* occurrenceKindName(OccurrenceKind kind) {
  switch (kind) {
    case OccurrenceKind::Date:
      return "date";
    case OccurrenceKind::Range:
      return "range";
    case OccurrenceKind::Monthly:
      return "monthly";
    case OccurrenceKind::Yearly:
      return "yearly";
    case OccurrenceKind::MonthlyRange:
      return "monthly-range";
    case OccurrenceKind::YearlyRange:
      return "yearly-range";
    case OccurrenceKind::Weekly:
      return "weekly";
    case OccurrenceKind::Note:
      return "note";
    case OccurrenceKind::Overdue:
      return "overdue";
  }
  return "";
}

int agendaCommand(const std::vector<std::string>& args, std::string& errors) {
  // Options.
  AgendaRequest request;
  if (!readAgendaRequest(args, request, errors)) return 2;
  OutputBuffer out;
  if (request.help) {
    bufferAppend(out, agendaUsage);
  } else {
    // Load, compute, report.
    Schedule schedule;
    if (!loadSchedule(request.files, request.today, schedule, errors)) return 1;
    const DayNumber last = request.first + static_cast<DayNumber>(request.days) - 1;
    const AgendaRows rows = agendaRows(schedule, request.first, last);
    if (request.json) {
      writeJson(schedule, rows, out);
    } else {
      writeText(schedule, rows, request.first, request.days, out);
    }
  }
  if (!bufferFlush(out)) {
    errors += "sdbcal agenda: writing to the standard output failed\n";
    return 1;
  }
  return 0;
}
