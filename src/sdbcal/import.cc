// sdbcal's "import" command: the events and to-dos of an iCalendar file become lines at the end
// of a schedule file. The lines already there are copied byte for byte, but for those of a
// component imported before that has changed since, which are replaced where they stand; the
// new ones are written by sdb's own line writer, each with the component's UID in an option
// word, so that a second import of the same calendar finds them and adds nothing, and a hash of
// the line as written in the next one, so that a later import tells a line changed in sdb since
// (which it keeps, adding the calendar's new version beside it) from one it may replace. The file is
// replaced by the safe save (a temporary file renamed over it) and only when something changes.
#include "sdbcal/import.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "data/dates.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/environment.h"
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/terminal/console_out.h"
#include "sdbcal/ical_read.h"
#include "sdbcal/import_text.h"
#include "sdbcal/options.h"
#include "sdbcal/schedule.h"
#include "shell/config.h"
#include "shell/file_set.h"

namespace {

const char* const importUsage =
    "usage: sdbcal import [--into FILE] [--from DATE] [--to DATE] CALENDAR.ics\n"
    "Appends the events and to-dos of CALENDAR.ics to FILE (default: the first schedule file of\n"
    "SDB.ENV). Rules that sdb cannot say are expanded into dated entries from --from to --to\n"
    "(default: one year from today). DATE is d, m/d or y/m/d.\n";

// Exit codes: a malformed calendar or bad options, and a file that cannot be read or written.
constexpr int ExitBadInput = 2;
constexpr int ExitFileProblem = 1;

// The bytes of a file read through the program's own reader, up to its end mark (0x1A).
struct FileBytes {
  std::string content;     // the bytes before the end mark
  bool endMark = false;    // a lone 0x1A closes the file
  bool afterMark = false;  // bytes follow the end mark
};

// Reads a file up to its end mark, or (past) its end when past is set; false with the message
// when it cannot be read.
bool readBytes(const std::string& sjisName, FileBytes& bytes, std::string& error, bool past = false) {
  try {
    TextFile file;
    openTextRead(file, sjisName);
    for (;;) {
      // At an end mark the reader stops before it, with the mark the next byte of its buffer.
      const bool atMark = textAtEnd(file);
      if (atMark && !(past && file.next < file.fill)) break;
      bytes.content.push_back(static_cast<char>(textReadByte(file)));
    }
    const FileStamp stamp = stampOfRest(file);
    bytes.endMark = stamp.size > bytes.content.size();
    bytes.afterMark = stamp.size > bytes.content.size() + 1;
    closeText(file);
  } catch (const ProgramEnd& end) {
    error = "cannot read " + shownName(sjisName) + " (error " + std::to_string(end.code) + ")";
    clearExitMessages();
    return false;
  }
  return true;
}

// The schedule file that sdb would give new entries at start: slot 1 of SDB.ENV's set (in
// $SDB), else SKED.DAT in the current folder. False with sdb's message when SDB.ENV cannot be
// read.
bool configuredFile(std::string& sjisName, std::string& error) {
  resetShellState();
  resetDataState();
  baseDate = todayDayNumber();
  std::string messages;
  if (!readConfiguredSet(messages)) {
    error = "cannot read the schedule set: " + messages + " (name the file with --into)";
    return false;
  }
  sjisName = fileSlots[1].name;
  return true;
}

// The words of the file that the test takes (those that an import wrote).
std::set<std::string> wordsIn(const std::string& content, bool (*test)(const std::string&)) {
  std::set<std::string> words;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find_first_of(" \r\n", pos);
    if (end == std::string::npos) end = content.size();
    if (end > pos && test(content.substr(pos, end - pos))) words.insert(content.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// One line of a file: where it starts and where it ends, its line end included.
struct LineSpan {
  size_t start;
  size_t end;
};

std::vector<LineSpan> linesOf(const std::string& content) {
  std::vector<LineSpan> lines;
  for (size_t pos = 0; pos < content.size();) {
    const size_t lf = content.find('\n', pos);
    const size_t end = lf == std::string::npos ? content.size() : lf + 1;
    lines.push_back(LineSpan{pos, end});
    pos = end;
  }
  return lines;
}

// A line's bytes without its line end.
std::string lineText(const std::string& content, const LineSpan& line) {
  std::string text = content.substr(line.start, line.end - line.start);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// True when the line holds the word, blank-separated.
bool holdsWord(const std::string& line, const std::string& word) {
  for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    const size_t after = at + word.size();
    if ((at == 0 || line[at - 1] == ' ') && (after == line.size() || line[after] == ' ')) return true;
  }
  return false;
}

// The start date of a line as sdb reads it (a day number below FirstCompleteDay when it recurs).
DayNumber lineStartDate(const std::string& line) {
  if (line.size() > LongestLine) return 0;
  ParsedLine parsed;
  char room[OptionRoomSize];
  parseLine(line.c_str(), line.size(), parsed, room);
  return parsed.startDate;
}

// The line end the file uses (LF alone when its first line ends so, else CR LF).
std::string lineEndOf(const std::string& content) {
  const size_t lf = content.find('\n');
  return lf != std::string::npos && (lf == 0 || content[lf - 1] != '\r') ? "\n" : "\r\n";
}

// The bytes of the tag words sdb's writer puts before the text: weekday, mark, category and
// option, each with its blank.
size_t tagRunBytes(const CalendarEntry& entry, const std::string& category, const std::string& option) {
  return (entry.weekday < 7 ? 3 : 0) + (entry.marked ? 2 : 0) + (category.empty() ? 0 : category.size() + 2) +
         option.size() + 1;
}

// Where the blank before a word of importHashWordOf stands in a line, or npos.
size_t hashWordAt(const std::string& line) {
  for (size_t at = line.find(" ~imp:"); at != std::string::npos; at = line.find(" ~imp:", at + 1)) {
    const size_t after = at + 14;
    if (isImportHashWord(line.substr(at + 1, 13)) && (after == line.size() || line[after] == ' ')) return at;
  }
  return std::string::npos;
}

// The word of a line that importHashWordOf wrote, or empty.
std::string hashWordIn(const std::string& line) {
  const size_t at = hashWordAt(line);
  return at == std::string::npos ? std::string() : line.substr(at + 1, 13);
}

// The line without its hash word (and the blank before it): the line as import hashed it.
std::string withoutHashWord(const std::string& line) {
  const size_t at = hashWordAt(line);
  return at == std::string::npos ? line : line.substr(0, at) + line.substr(at + 14);
}

// The line sdb's writer gives an entry of slot 1, with the UID word and then the hash word as
// its last option words. sdb reads 255 bytes of tag words, so both are kept whole within them,
// the other option words left out from the last where needed; the whole line stays within the
// one-line rule, the text cut at a character boundary where needed. What was shortened goes to
// notes.
std::string entryLine(const ImportTexts& texts, const CalendarEntry& entry, const std::string& uidWord,
                      std::set<std::string>& notes) {
  std::string category = texts.category;
  std::vector<std::string> words;
  for (size_t pos = 0; pos < texts.options.size();) {
    size_t end = texts.options.find(' ', pos);
    if (end == std::string::npos) end = texts.options.size();
    // A hash word that came with the calendar (an export of imported lines) says nothing of
    // this file: the line gets its own.
    if (end > pos && !isImportHashWord(texts.options.substr(pos, end - pos)))
      words.push_back(texts.options.substr(pos, end - pos));
    pos = end + 1;
  }
  // The hash word is not known before the line is: a stand-in of its length holds its room.
  const std::string hashRoom = " ~imp:00000000";
  std::string option;
  bool leftOut = false;
  for (;;) {
    option.clear();
    for (const std::string& w : words) option += w + " ";
    option += uidWord + hashRoom;
    if (tagRunBytes(entry, category, option) <= CountedStringMax || words.empty()) break;
    words.pop_back();
    leftOut = true;
  }
  if (leftOut)
    notes.insert("option words left out, to keep the UID word within sdb's 255 bytes of tag words");
  std::string text = texts.text;
  ScheduleRecord record = entryRecord(entry, category, option, text, 1);
  std::string line = scheduleLineText(&record, 1);
  if (line.size() > LongestLine + 2) {
    // Each cut takes at least the excess; a double-byte character at the cut may take one more.
    while (line.size() > LongestLine + 2 && !text.empty()) {
      text = cutSjis(text, text.size() - std::min(text.size(), line.size() - LongestLine - 2));
      record = entryRecord(entry, category, option, text, 1);
      line = scheduleLineText(&record, 1);
    }
    notes.insert("the text cut to " + std::to_string(text.size()) +
                 " bytes (at a character), so that the line stays within sdb's " +
                 std::to_string(LongestLine) + " bytes");
  }
  if (line.empty()) return line;
  // The line without the hash word is what is hashed; the written line must give it back.
  option.erase(option.size() - hashRoom.size());
  record = entryRecord(entry, category, option, text, 1);
  const std::string bare = scheduleLineText(&record, 1);
  const std::string hashed = bare.substr(0, bare.size() - 2);
  option += " " + importHashWordOf(hashed);
  record = entryRecord(entry, category, option, text, 1);
  const std::string withHash = scheduleLineText(&record, 1);
  return withoutHashWord(withHash.substr(0, withHash.size() - 2)) == hashed ? withHash : bare;
}

// What the command line asks for.
struct ImportRequest {
  std::string calendar;  // as given (UTF-8)
  std::string into;      // as given, empty for SDB.ENV's file
  ExpansionSpan span;
};

// Reads the command line into the calendar, the target and the span; false with a message.
bool readRequest(const std::vector<std::string>& args, ImportRequest& request, bool& help,
                 std::string& error) {
  ParsedArguments parsed;
  if (!splitArguments(args, {"--into", "--from", "--to"}, {"--help"}, parsed, error)) return false;
  const DayNumber today = todayDayNumber();
  bool hasFrom = false;
  bool hasTo = false;
  bool hasInto = false;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--help") help = true;
    if (name == "--into") {
      request.into = value;
      hasInto = true;
    }
    DayNumber* day = name == "--from" ? &request.span.from : name == "--to" ? &request.span.to : nullptr;
    if (day == nullptr) continue;
    (name == "--from" ? hasFrom : hasTo) = true;
    if (!parseDateOption(value, today, *day)) {
      error = "not a date for " + name + ": " + value;
      return false;
    }
  }
  if (help) return true;
  if (!hasFrom) request.span.from = today;
  if (!hasTo) request.span.to = oneYearOn(request.span.from);
  if (request.span.to < request.span.from) {
    error = "--to is before --from";
    return false;
  }
  if (parsed.operands.size() != 1) {
    error = parsed.operands.empty() ? "a calendar file is needed" : "one calendar file at a time";
    return false;
  }
  if (hasInto && request.into.empty()) {
    error = "--into needs a file name";
    return false;
  }
  request.calendar = parsed.operands.front();
  return true;
}

// Writes the old bytes and the new lines over the file with the safe save.
bool writeSchedule(const std::string& sjisName, const FileBytes& old, const std::string& added,
                   std::string& error) {
  try {
    // A new file that cannot be given the file's owner and group would change who may read
    // it: then nothing is imported.
    TextFile file;
    int code = tryOpenTextWrite(file, sjisName);
    if (code == ReplaceNotPossible) {
      discardText(file);
      error = shownName(sjisName) +
              " cannot be replaced by a new file with its owner and group here (or its folder takes no"
              " new file); nothing imported, the file is as it was";
      return false;
    }
    if (code == 0) code = tryTextWrite(file, old.content.data(), old.content.size());
    if (code == 0) code = tryTextWrite(file, added.data(), added.size());
    if (code == 0 && old.endMark) code = tryTextWrite(file, "\x1A", 1);
    if (code == 0) code = tryCloseText(file);
    if (code != 0) {
      discardText(file);
      error = "cannot write " + shownName(sjisName) + " (error " + std::to_string(code) +
              "); the file is as it was";
      return false;
    }
  } catch (const ProgramEnd& end) {
    error = "cannot write " + shownName(sjisName) + " (error " + std::to_string(end.code) +
            "); the file is as it was";
    clearExitMessages();
    return false;
  }
  return true;
}

void say(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Appends a message for standard error.
void sayError(std::string& errors, const std::string& text) { errors += "sdbcal import: " + text + "\n"; }

// What the import does to the file: the lines it adds at the end, the lines it replaces (each
// removed line, and what takes its place), the lines it puts after a line kept, and what it
// reports.
struct ImportPlan {
  std::string added;
  std::vector<bool> replaced;
  std::vector<std::string> replacement;
  std::vector<std::string> after;  // lines that follow a line kept as it is
  std::string lineEnd;
  int entries = 0;       // lines added for new components
  int components = 0;    // new components
  int alreadyThere = 0;  // components whose lines are all there
  int changed = 0;       // components whose lines were replaced in place
  int keptBoth = 0;      // components changed in the calendar and in sdb: both versions kept
  int changedInSdb = 0;  // components changed in sdb only: left as they are
  std::string report;
};

// The lines of one component (without line ends); what was shortened or stood in goes to notes.
std::vector<std::string> componentLines(const CalendarItem& item, const std::string& word,
                                        std::set<std::string>& notes) {
  std::vector<std::string> lines;
  for (const CalendarEntry& entry : item.entries) {
    const ImportTexts texts = importTexts(entry, notes);
    std::string line = entryLine(texts, entry, word, notes);
    if (line.empty()) continue;
    line.erase(line.size() - 2);
    lines.push_back(line);
  }
  return lines;
}

// What becomes of a component whose UID word is in the file already.
enum class Update {
  AlreadyThere,  // every one of its lines is there (hash words aside)
  Replaced,      // changed in the calendar only: its lines replaced in place
  ChangedInSdb,  // changed in sdb only: left as it is
  KeptBoth,      // changed on both sides: sdb's lines kept, the calendar's added beside them
};

// The component's lines in the file, sorted by what happened to them in sdb since the import
// that wrote them. A line whose hash word no longer matches it was changed in sdb; a line
// without one (written before import kept hashes) counts as unchanged.
struct LinesThere {
  std::set<std::string> bare;     // every line of the UID, without its hash word
  std::vector<size_t> unchanged;  // lines to update (of an expanded rule, within the span)
  std::vector<size_t> edited;     // lines changed in sdb (of an expanded rule, within the span)
};

LinesThere linesThere(const CalendarItem& item, const std::string& word, const FileBytes& old,
                      const std::vector<LineSpan>& oldLines, ExpansionSpan span) {
  LinesThere there;
  for (size_t k = 0; k < oldLines.size(); ++k) {
    const std::string line = lineText(old.content, oldLines[k]);
    if (!holdsWord(line, word)) continue;
    const std::string bare = withoutHashWord(line);
    const std::string hashWord = hashWordIn(line);
    there.bare.insert(bare);
    const DayNumber day = lineStartDate(line);
    if (item.expanded && (day < span.from || day > span.to)) continue;
    (hashWord.empty() || hashWord == importHashWordOf(bare) ? there.unchanged : there.edited).push_back(k);
  }
  return there;
}

// Plans the update of a component whose UID word is in the file. Its lines not changed in sdb
// are marked for replacement and text (its new lines) takes the first one's place; with none
// but lines changed in sdb, text follows the last of those; else it stays to be added. count
// is the number of lines replaced, kept the number of lines changed in sdb that stay;
// hashWords are those of the whole file.
Update planReplacement(const CalendarItem& item, const std::string& word,
                       const std::vector<std::string>& lines, const FileBytes& old,
                       const std::vector<LineSpan>& oldLines, ExpansionSpan span,
                       const std::set<std::string>& hashWords, ImportPlan& plan, std::string& text,
                       size_t& count, size_t& kept) {
  const LinesThere there = linesThere(item, word, old, oldLines, span);
  if (std::all_of(lines.begin(), lines.end(),
                  [&](const std::string& l) { return there.bare.count(withoutHashWord(l)) > 0; })) {
    return Update::AlreadyThere;
  }
  // The calendar gives what an earlier import wrote: what differs was done in sdb, and stays.
  // The hash words of the whole file count, for a line of it that sync has since given a UID
  // of its own still carries the one it was imported with.
  if (!there.edited.empty() && std::all_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return hashWords.count(hashWordIn(l)) > 0;
      })) {
    return Update::ChangedInSdb;
  }
  count = there.unchanged.size();
  kept = there.edited.size();
  if (!there.unchanged.empty()) {
    for (size_t k : there.unchanged) plan.replaced[k] = true;
    plan.replacement[there.unchanged.front()] = text;
    text.clear();
  } else if (!there.edited.empty()) {
    plan.after[there.edited.back()] = text;
    text.clear();
  }
  return there.edited.empty() ? Update::Replaced : Update::KeptBoth;
}

std::string linesWord(size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// Works out what the calendar's components do to the file's bytes.
ImportPlan planImport(const CalendarRead& calendar, const FileBytes& old, ExpansionSpan span) {
  ImportPlan plan;
  const std::set<std::string> present = wordsIn(old.content, isUidWord);
  const std::set<std::string> hashWords = wordsIn(old.content, isImportHashWord);
  const std::string lineEnd = lineEndOf(old.content);
  const std::vector<LineSpan> oldLines = linesOf(old.content);
  plan.lineEnd = lineEnd;
  plan.replaced.assign(oldLines.size(), false);
  plan.replacement.assign(oldLines.size(), std::string());
  plan.after.assign(oldLines.size(), std::string());
  for (const std::string& note : calendar.notes) plan.report += "  " + note + "\n";
  std::set<std::string> done;  // UID words of this calendar dealt with
  for (const CalendarItem& item : calendar.items) {
    const std::string word = uidWordOf(item.uid);
    const std::string where = "  line " + std::to_string(item.line) + " \"" + item.summary + "\": ";
    if (item.entries.empty() || done.count(word) > 0) {
      if (!item.note.empty()) plan.report += where + item.note + "\n";
      continue;
    }
    done.insert(word);
    std::set<std::string> notes;
    const std::vector<std::string> lines = componentLines(item, word, notes);
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    if (present.count(word) > 0) {
      size_t count = 0;
      size_t kept = 0;
      switch (planReplacement(item, word, lines, old, oldLines, span, hashWords, plan, text, count, kept)) {
        case Update::AlreadyThere:
          ++plan.alreadyThere;
          continue;
        case Update::ChangedInSdb:
          ++plan.changedInSdb;
          plan.report += where + "changed in sdb since it was imported, not in the calendar: left as it is\n";
          continue;
        case Update::Replaced:
          plan.report += where + "changed in the calendar: " + linesWord(count) +
                         " of it replaced in place by " + std::to_string(lines.size()) + "\n";
          ++plan.changed;
          break;
        case Update::KeptBoth:
          plan.report += where + "changed in the calendar and in sdb: sdb's " + linesWord(kept) +
                         (kept == 1 ? " kept as it is" : " kept as they are") + ", the calendar's " +
                         linesWord(lines.size()) + " added beside them" +
                         (count > 0 ? " (in place of " + linesWord(count) + " not changed in sdb)" : "") +
                         "\n";
          ++plan.keptBoth;
          break;
      }
    } else {
      ++plan.components;
      plan.entries += static_cast<int>(lines.size());
      if (!item.note.empty()) plan.report += where + item.note + "\n";
    }
    plan.added += text;
    for (const std::string& note : notes) plan.report += where + note + "\n";
  }
  if (!plan.added.empty() && !old.content.empty() && old.content.back() != '\n') {
    plan.added = lineEnd + plan.added;
  }
  return plan;
}

// True when the plan changes lines already in the file.
bool changesLines(const ImportPlan& plan) { return plan.changed > 0 || plan.keptBoth > 0; }

// The file's bytes with the plan's replacements made (the lines to add not yet at the end).
FileBytes replacedLines(const FileBytes& old, const ImportPlan& plan) {
  FileBytes bytes = old;
  if (!changesLines(plan)) return bytes;
  const std::vector<LineSpan> oldLines = linesOf(old.content);
  bytes.content.clear();
  for (size_t k = 0; k < oldLines.size(); ++k) {
    bytes.content += plan.replaced[k]
                         ? plan.replacement[k]
                         : old.content.substr(oldLines[k].start, oldLines[k].end - oldLines[k].start);
    if (plan.after[k].empty()) continue;
    if (bytes.content.back() != '\n') bytes.content += plan.lineEnd;
    bytes.content += plan.after[k];
  }
  return bytes;
}

// The report on standard output.
void sayReport(const ImportPlan& plan, const std::string& targetShown) {
  say("sdbcal import: " + std::to_string(plan.entries) + (plan.entries == 1 ? " entry" : " entries") +
      " from " + std::to_string(plan.components) +
      (plan.components == 1 ? " event or to-do" : " events and to-dos") + " added to " + targetShown + "\n");
  if (plan.changed > 0) {
    say("  " + std::to_string(plan.changed) + (plan.changed == 1 ? " was" : " were") +
        " in the file already with other content (the same UID): updated in place\n");
  }
  if (plan.keptBoth > 0) {
    say("  " + std::to_string(plan.keptBoth) + (plan.keptBoth == 1 ? " was" : " were") +
        " changed in sdb too since the last import: sdb's lines kept, the calendar's added beside them\n");
  }
  if (plan.changedInSdb > 0) {
    say("  " + std::to_string(plan.changedInSdb) + (plan.changedInSdb == 1 ? " was" : " were") +
        " changed in sdb only since the last import: left as " +
        (plan.changedInSdb == 1 ? "it is" : "they are") + "\n");
  }
  if (plan.alreadyThere > 0) {
    say("  " + std::to_string(plan.alreadyThere) + (plan.alreadyThere == 1 ? " was" : " were") +
        " already there (the same UID), not added again\n");
  }
  say(plan.report);
}

// Reads and checks the calendar of the request; false with the message and the exit code.
bool loadCalendar(const ImportRequest& request, CalendarRead& calendar, std::string& errors, int& code) {
  FileBytes bytes;
  std::string error;
  const std::string name = sjisNameFromHost(request.calendar);
  if (!fileCanBeOpened(name) || !readBytes(name, bytes, error, true)) {
    sayError(errors, error.empty() ? "cannot read " + request.calendar : error);
    code = ExitFileProblem;
    return false;
  }
  if (!readCalendar(bytes.content, request.span, calendar)) {
    sayError(errors, request.calendar + ":" + std::to_string(calendar.errorLine) + ": " + calendar.error +
                         "; nothing imported");
    code = ExitBadInput;
    return false;
  }
  return true;
}

// Finds the target file, takes its folder's save lock and reads it; false with the message.
bool loadTarget(const ImportRequest& request, std::string& target, SaveLock& lock, FileBytes& old,
                std::string& errors) {
  std::string error;
  if (!request.into.empty()) {
    target = sjisNameFromHost(request.into);
  } else if (!configuredFile(target, error)) {
    sayError(errors, error);
    return false;
  } else {
    sayIfUtf8Text("sdbcal", configPath);
  }
  const std::string shown = shownName(target);
  // The new lines are Shift-JIS: appended to a file written in UTF-8 they would leave it in
  // two encodings, which neither sdb nor the conversion the notice gives can read whole.
  if (fileLooksLikeUtf8(target)) {
    sayIfUtf8Text("sdbcal", target);
    sayError(errors, shown + " is left as it is; nothing imported");
    return false;
  }
  const LockOutcome locked = lockForSaving(lock, target, [](const std::string& folder) {
    std::fputs(("sdbcal import: waiting for another program's save in " + folder + "\n").c_str(), stderr);
  });
  if (locked == LockOutcome::NoFolder) {
    sayError(errors, "cannot open the folder of " + shown);
    return false;
  }
  if (locked == LockOutcome::TimedOut) {
    sayError(errors, "another program held the save lock of the folder of " + shown + " for " +
                         std::to_string(saveLockLimitMs / 1000) +
                         " s; nothing imported, the file is as it was");
    return false;
  }
  if (filePresent(target) && !readBytes(target, old, error)) {
    sayError(errors, error);
    return false;
  }
  if (old.afterMark) {
    sayError(errors,
             shown + " has bytes after its end mark (0x1A), which sdb does not read; it is left as it is");
    return false;
  }
  return true;
}

}  // namespace

int importCommand(const std::vector<std::string>& args, std::string& errors) {
  // Options.
  ImportRequest request;
  bool help = false;
  std::string error;
  if (!readRequest(args, request, help, error)) {
    sayError(errors, error);
    errors += importUsage;
    return ExitBadInput;
  }
  if (help) {
    say(importUsage);
    return 0;
  }
  // Load: the calendar, then the target under its folder's save lock, held from reading the
  // file to renaming the new one over it, so that a save of another run (sdb's, or a second
  // import) cannot fall in between and be lost.
  CalendarRead calendar;
  int code = 0;
  if (!loadCalendar(request, calendar, errors, code)) return code;
  std::string target;
  SaveLock lock;
  FileBytes old;
  if (!loadTarget(request, target, lock, old, errors)) return ExitFileProblem;
  // Compute, write, report.
  const ImportPlan plan = planImport(calendar, old, request.span);
  if ((!plan.added.empty() || changesLines(plan)) &&
      !writeSchedule(target, replacedLines(old, plan), plan.added, error)) {
    sayError(errors, error);
    return ExitFileProblem;
  }
  sayReport(plan, shownName(target));
  return 0;
}
