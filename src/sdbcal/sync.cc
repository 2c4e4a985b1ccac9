// The sync of a schedule set with a vdir. Every synced line carries its item's UID in a
// "~uid:" option word, so a line keeps its identity through any edit, a move to another file
// of the set, and sdb's own saves; the status file in the vdir keeps, for every UID, what both
// sides held at the last sync (hashes of the item's bytes and of its lines), and a change is
// what differs from it. Each run:
//   1. takes the save lock of every folder of the set, loads the files with sdb's reader and
//      reads the vdir (only the items whose file figures changed are read again);
//   2. decides for every UID what goes which way, with the decided outcome written to the
//      status file as pending before anything else is written;
//   3. writes the vdir items, then the schedule files (what they lose goes first into a
//      removal file beside them), then the status file.
// Every file is replaced whole by a rename, so a run killed at any moment leaves whole files;
// the pending outcome lets the next run tell a side that this run already wrote from a change.
#include "sdbcal/sync.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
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
#include "host/base/paths.h"
#include "host/files/files.h"
#include "host/files/item_folder.h"
#include "sdbcal/export.h"
#include "sdbcal/ical_read.h"
#include "sdbcal/import_text.h"
#include "sdbcal/options.h"
#include "sdbcal/schedule.h"

namespace {

const char* const syncUsage =
    "usage: sdbcal sync --vdir DIR [--into FILE] [FILE...]\n"
    "Merges the schedule files (SDB.ENV's set, or the files named) with the vdir DIR both ways:\n"
    "what changed on either side since the last sync is carried to the other. New items of DIR\n"
    "go to FILE (a file of the set; default the first one). Run it between two\n"
    "\"vdirsyncer sync\" runs. The report goes to standard error (see sdbcal(1)).\n";

const char* const StatusName = ".sdbcal-sync-status";
const char* const StatusHead = "sdbcal-sync-status 1";
const char* const TempMark = ".sdbcal-tmp-";
const char* const RemovedSuffix = ".sync-removed";
const char* const ItemSuffix = ".ics";
constexpr DayNumber YearDays = 365;
constexpr uint64_t HashBasis = 1469598103934665603ULL;

uint64_t hashOf(const std::string& bytes, uint64_t hash = HashBasis) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

uint64_t fromHex(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

// A new UID for an entry made in sdb.
std::string freshUid() {
  static std::mt19937_64 generator{std::random_device{}() ^ static_cast<uint64_t>(std::time(nullptr))};
  return "sdb-" + hex(generator()) + "@sdbcal";
}

// The UID of a copy of the item uid whose other side held vhash: the same in a run that repeats
// a killed one, so that the copy is made once.
std::string copyUid(const std::string& uid, uint64_t vhash) {
  return "sdb-" + hex(hashOf(uid + '\0' + hex(vhash))) + "@sdbcal";
}

// The UID a word of uidWordOf stands for (the %XX written back); a hashed word stands for itself.
std::string uidOfWord(const std::string& word) {
  std::string uid;
  for (size_t i = 5; i < word.size(); ++i) {
    if (word[i] == '%' && i + 2 < word.size()) {
      uid += static_cast<char>(std::strtol(word.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      uid += word[i];
    }
  }
  return uid;
}

// The file name of an item in the vdir: the UID with every character but letters, digits and
// "@._-" made "_", and a hash of the UID added when that changed it or it is long.
std::string itemFileName(const std::string& uid) {
  std::string name;
  bool changed = uid.empty() || uid[0] == '.';
  for (char c : uid) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                c == '.' || c == '_' || c == '-';
    name += safe ? c : '_';
    changed = changed || !safe;
  }
  if (name.size() > 120) {
    name.resize(120);
    changed = true;
  }
  if (changed) name += "-" + hex(hashOf(uid)).substr(0, 8);
  return name + ItemSuffix;
}

// One line of a schedule file as the sync sees it.
struct Line {
  std::string text;  // sdb's normal form, Shift-JIS, without its line end
  std::string word;  // its UID word, or empty
  bool removed = false;
  std::vector<std::string> after;  // lines put in after this one
};

// A schedule file of the set.
struct SlotFile {
  std::string name;  // Shift-JIS, empty when the slot is unused
  std::vector<Line> lines;
  std::vector<std::string> appended;
  bool writable = false;
  std::string whyNot;  // why it is not written, for the report
  bool changed = false;
  std::vector<std::string> removedLines;  // for the removal file
};

// Where a line of an item is.
struct LinePlace {
  int slot;
  size_t index;
};

// What the status file keeps for one UID.
struct BaseRecord {
  std::string uid;
  std::string word;
  std::string file;    // the item's file name in the vdir
  uint64_t vhash = 0;  // the item's bytes (0: no item)
  uint64_t shash = 0;  // the lines (HashBasis: none)
  FolderFile figures;  // the item file's figures when vhash was taken
  DayNumber from = 0;  // the span in which dates without an exact rule are listed
  DayNumber to = 0;    // 0 when the item lists none
  int sequence = 0;
  uint64_t lineCount = 0;  // lines of the item at the last sync
  uint64_t pendingV = 0;   // the outcome a run decided and may not have finished writing
  uint64_t pendingS = 0;
};

// One item of the vdir.
struct VdirItem {
  FolderFile figures;
  uint64_t hash = 0;
  std::string uid;
  bool read = false;  // its text was read and parsed this run
  bool malformed = false;
  std::string fault;               // why it is left alone
  CalendarItem calendar;           // valid when read
  std::set<std::string> lineTags;  // its X-SDB-LINE values (Shift-JIS), without UID words
  std::string summary;
};

// The request of the command line.
struct SyncRequest {
  std::string vdir;  // host path
  std::string into;  // as given (UTF-8), empty for the first file
  std::vector<std::string> files;
};

// The counts and names of the report.
struct Report {
  int itemsCreated = 0, itemsChanged = 0, itemsDeleted = 0;
  int entriesCreated = 0, entriesChanged = 0, entriesDeleted = 0;
  int paired = 0;
  std::vector<std::string> conflicts;
  std::vector<std::string> leftAlone;  // items, lines and files left for a later sync
  std::vector<std::string> notes;
  bool partly = false;
};

// Everything one run works on.
struct SyncRun {
  DayNumber today = 0;
  Schedule schedule;
  SlotFile slots[SlotCount];
  int intoSlot = 1;
  std::string vdir;
  std::string setKey;
  std::map<std::string, BaseRecord> base;                 // by UID word
  std::map<std::string, VdirItem> items;                  // by UID word
  std::map<std::string, std::vector<LinePlace>> linesOf;  // by UID word: the lines as loaded
  std::map<std::string, BaseRecord> next;                 // the status to write
  std::set<std::string> writeItem;                        // words whose items are written from their lines
  std::map<std::string, int> writeSequence;
  std::set<std::string> deleteItem;          // item file names to remove
  std::map<std::string, std::string> uidOf;  // word -> UID, for items written
  std::map<std::string, DayNumber> fromOf;
  std::set<std::string> deferred;  // words whose status record stays as it was
  Report report;
};

std::string lineWithout(const std::string& text, const std::string& word) {
  if (word.empty()) return text;
  size_t at = text.find(" " + word);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(at + 1 + word.size());
}

// The hash of a word's lines: the file's base name and each line, in order.
uint64_t linesHash(const SyncRun& run, const std::vector<std::pair<int, std::string>>& lines) {
  uint64_t hash = HashBasis;
  for (const auto& [slot, text] : lines)
    hash = hashOf(baseName(run.slots[slot].name) + '\0' + text + '\n', hash);
  return hash;
}

// The lines of a word as they are now (before any change of this run).
std::vector<std::pair<int, std::string>> currentLines(const SyncRun& run, const std::string& word) {
  std::vector<std::pair<int, std::string>> lines;
  auto found = run.linesOf.find(word);
  if (found == run.linesOf.end()) return lines;
  for (const LinePlace& p : found->second) lines.emplace_back(p.slot, run.slots[p.slot].lines[p.index].text);
  return lines;
}

std::string wordOfOption(const char* option);
ScheduleRecord* recordOf(const std::string& text, int slot, DayNumber today);

// The lines of every word as the files will be written.
std::map<std::string, std::vector<std::pair<int, std::string>>> finalLines(const SyncRun& run) {
  std::map<std::string, std::vector<std::pair<int, std::string>>> out;
  auto add = [&](int slot, const std::string& text) {
    std::string word = wordOfOption(recordOf(text, slot, run.today)->option);
    if (!word.empty()) out[word].emplace_back(slot, text);
  };
  for (int slot = 0; slot < SlotCount; ++slot) {
    const SlotFile& file = run.slots[slot];
    for (const Line& line : file.lines) {
      if (!line.removed && !line.word.empty()) out[line.word].emplace_back(slot, line.text);
      for (const std::string& text : line.after) add(slot, text);
    }
    for (const std::string& text : file.appended) add(slot, text);
  }
  return out;
}

// The UID word of a record's option, or empty.
std::string wordOfOption(const char* option) {
  if (option == nullptr) return std::string();
  std::string words = option;
  size_t pos = 0;
  while (pos < words.size()) {
    size_t end = words.find(' ', pos);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(pos, end - pos);
    if (isUidWord(word)) return word;
    pos = end + 1;
  }
  return std::string();
}

std::string lineOf(const ScheduleRecord* record) {
  std::string line = scheduleLineText(record, record->slot);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// A record parsed from a line of sdb's form (its texts on the heap).
ScheduleRecord* recordOf(const std::string& text, int slot, DayNumber today) {
  ScheduleRecord* record = allocateRecord();
  parseScheduleLine(record, text.c_str(), text.size(), today);
  record->slot = static_cast<int16_t>(slot);
  return record;
}

// The line with the UID word put into its options; empty when the line would not carry it
// (too long, or more tag words than sdb reads).
std::string lineWithWord(const std::string& text, const std::string& word, int slot, DayNumber today) {
  ScheduleRecord* record = recordOf(text, slot, today);
  std::string option = record->option == nullptr ? "" : record->option.get();
  std::vector<std::string> kept;
  size_t pos = 0;
  while (pos < option.size()) {
    size_t end = option.find(' ', pos);
    if (end == std::string::npos) end = option.size();
    std::string w = option.substr(pos, end - pos);
    if (!w.empty() && !isUidWord(w)) kept.push_back(w);
    pos = end + 1;
  }
  kept.push_back(word);
  std::string joined;
  for (const std::string& w : kept) joined += (joined.empty() ? "" : " ") + w;
  ScheduleRecord copy = *record;
  copy.option = joined.data();
  std::string line = lineOf(&copy);
  if (line.empty() || line.size() > LongestLine) return std::string();
  ScheduleRecord* back = recordOf(line, slot, today);
  if (wordOfOption(back->option) != word ||
      lineWithout(lineOf(back), word) != lineWithout(lineOf(&copy), word))
    return std::string();
  return line;
}

// The lines that an item's entries make, each with the UID word.
std::vector<std::string> importedLines(const CalendarItem& item, const std::string& word, int slot,
                                       std::set<std::string>& standIns) {
  std::vector<std::string> lines;
  for (const CalendarEntry& entry : item.entries) {
    ImportTexts texts = importTexts(entry, standIns);
    std::string option =
        texts.options.empty() || word.empty() ? texts.options + word : texts.options + " " + word;
    ScheduleRecord record = entryRecord(entry, texts.category, option, texts.text, slot);
    std::string line = lineOf(&record);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// ---- the status file ---------------------------------------------------------------------

std::string statusPath(const SyncRun& run) { return run.vdir + "/" + StatusName; }

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return out;
}

std::string statusText(const SyncRun& run, const std::map<std::string, BaseRecord>& records) {
  std::string text = std::string(StatusHead) + "\n" + "set\t" + escaped(run.setKey) + "\n";
  for (const auto& [word, r] : records) {
    text += "item\t" + escaped(r.uid) + "\t" + escaped(r.word) + "\t" + escaped(r.file) + "\t" +
            hex(r.vhash) + "\t" + hex(r.shash) + "\t" + std::to_string(r.figures.size) + "\t" +
            std::to_string(r.figures.modified) + "\t" + std::to_string(r.figures.inode) + "\t" +
            std::to_string(r.from) + "\t" + std::to_string(r.to) + "\t" + std::to_string(r.sequence) + "\t" +
            std::to_string(r.lineCount) + "\t" + hex(r.pendingV) + "\t" + hex(r.pendingS) + "\n";
  }
  return text;
}

// Reads the status file; a missing one, or one made for another set of files, is no state.
bool readStatus(SyncRun& run, std::string& oldText) {
  std::string error;
  if (!readWholeFile(statusPath(run), oldText, error)) {
    oldText.clear();
    return true;
  }
  size_t pos = 0;
  int number = 0;
  bool sameSet = false;
  while (pos < oldText.size()) {
    size_t end = oldText.find('\n', pos);
    if (end == std::string::npos) end = oldText.size();
    std::string line = oldText.substr(pos, end - pos);
    pos = end + 1;
    if (++number == 1) {
      if (line != StatusHead) return false;
      continue;
    }
    std::vector<std::string> f = fields(line);
    if (f[0] == "set" && f.size() == 2) {
      sameSet = unescaped(f[1]) == run.setKey;
      if (!sameSet) {
        run.report.notes.push_back(
            "the status of the last sync was made for other schedule files: "
            "items and entries are paired anew");
        run.base.clear();
        return true;
      }
    } else if (f[0] == "item" && f.size() == 15 && sameSet) {
      BaseRecord r;
      r.uid = unescaped(f[1]);
      r.word = unescaped(f[2]);
      r.file = unescaped(f[3]);
      r.vhash = fromHex(f[4]);
      r.shash = fromHex(f[5]);
      r.figures.name = r.file;
      r.figures.size = std::strtoull(f[6].c_str(), nullptr, 10);
      r.figures.modified = std::strtoll(f[7].c_str(), nullptr, 10);
      r.figures.inode = std::strtoull(f[8].c_str(), nullptr, 10);
      r.from = static_cast<DayNumber>(std::strtol(f[9].c_str(), nullptr, 10));
      r.to = static_cast<DayNumber>(std::strtol(f[10].c_str(), nullptr, 10));
      r.sequence = static_cast<int>(std::strtol(f[11].c_str(), nullptr, 10));
      r.lineCount = std::strtoull(f[12].c_str(), nullptr, 10);
      r.pendingV = fromHex(f[13]);
      r.pendingS = fromHex(f[14]);
      run.base[r.word] = r;
    } else if (!line.empty()) {
      return false;
    }
  }
  return true;
}

// ---- the vdir ----------------------------------------------------------------------------

// The X-SDB-LINE values of an item's text (Shift-JIS, without UID words) and its summary.
void readTags(const std::string& text, VdirItem& item) {
  icalcomponent* root = icalparser_parse_string(text.c_str());
  if (root == nullptr) return;
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
      const char* name = icalproperty_get_x_name(p);
      const char* value = icalproperty_get_x(p);
      if (name == nullptr || value == nullptr || std::string(name) != "X-SDB-LINE") continue;
      std::string line = utf8ToSjisOrKeep(value);
      std::string word = wordOfOption(line.c_str());
      // The word sits among the tag words; taking it out of the text is enough to compare.
      size_t at = word.empty() ? std::string::npos : line.find(" " + word);
      if (at != std::string::npos) line.erase(at, word.size() + 1);
      item.lineTags.insert(line);
    }
  }
  icalcomponent_free(root);
}

// Reads the vdir: the figures of every item, the text of those that changed since the last sync.
bool readVdir(SyncRun& run, std::string& error) {
  std::vector<FolderFile> files;
  if (!listFolderFiles(run.vdir, ItemSuffix, files, error)) return false;
  std::map<std::string, const BaseRecord*> baseOfFile;
  for (const auto& [word, r] : run.base) baseOfFile[r.file] = &r;
  const ExpansionSpan span{run.today - YearDays, run.today + 2 * YearDays};
  for (const FolderFile& f : files) {
    VdirItem item;
    item.figures = f;
    auto known = baseOfFile.find(f.name);
    if (known != baseOfFile.end() && known->second->figures == f && known->second->vhash != 0) {
      item.hash = known->second->vhash;
      item.uid = known->second->uid;
      run.items[known->second->word] = item;
      continue;
    }
    std::string text;
    std::string why;
    const bool readable = readWholeFile(run.vdir + "/" + f.name, text, why);
    item.hash = hashOf(text);
    if (readable && known != baseOfFile.end() && known->second->vhash == item.hash) {
      item.uid = known->second->uid;
      run.items[known->second->word] = item;
      continue;
    }
    CalendarRead read;
    item.read = true;
    if (!readable) {
      item.malformed = true;
      item.fault = "cannot be read (" + why + ")";
    } else if (!readCalendar(text, span, read)) {
      item.malformed = true;
      item.fault = "line " + std::to_string(read.errorLine) + ": " + read.error;
    } else if (read.items.size() != 1) {
      item.malformed = true;
      item.fault = read.items.empty() ? "holds no event or to-do" : "holds more than one UID";
    } else {
      item.calendar = read.items.front();
      item.uid = item.calendar.uid;
      item.summary = item.calendar.summary;
      readTags(text, item);
    }
    std::string word = item.malformed ? std::string() : uidWordOf(item.uid);
    if (item.malformed && known != baseOfFile.end()) word = known->second->word;
    if (item.malformed) {
      run.report.leftAlone.push_back(f.name + ": " + item.fault + "; left alone");
      run.report.partly = true;
      // A malformed item stands for what the last sync knew of it: nothing is changed for it.
      if (!word.empty()) {
        item.malformed = true;
        run.items[word] = item;
      }
      continue;
    }
    if (run.items.count(word) != 0) {
      run.report.leftAlone.push_back(f.name + ": a second item with the UID " + item.uid + "; left alone");
      run.report.partly = true;
      continue;
    }
    run.items[word] = item;
  }
  return true;
}

// ---- the decisions -----------------------------------------------------------------------

bool writableFor(SyncRun& run, const std::vector<std::pair<int, std::string>>& lines, int extraSlot,
                 const std::string& what) {
  std::set<int> slots;
  for (const auto& l : lines) slots.insert(l.first);
  if (extraSlot >= 0) slots.insert(extraSlot);
  for (int s : slots) {
    if (!run.slots[s].writable) {
      run.report.leftAlone.push_back(what + ": waits, " + run.slots[s].whyNot);
      run.report.partly = true;
      return false;
    }
  }
  return true;
}

// Replaces the lines of word with newLines: the first of them where the first old line was,
// in its file; none old, at the end of slot's file. The old lines go to the removal file.
void replaceLines(SyncRun& run, const std::string& word, const std::vector<std::string>& newLines, int slot) {
  auto found = run.linesOf.find(word);
  if (found == run.linesOf.end() || found->second.empty()) {
    for (const std::string& l : newLines) run.slots[slot].appended.push_back(l);
    run.slots[slot].changed = run.slots[slot].changed || !newLines.empty();
    return;
  }
  bool first = true;
  for (const LinePlace& p : found->second) {
    SlotFile& file = run.slots[p.slot];
    Line& line = file.lines[p.index];
    if (first) {
      for (const std::string& l : newLines) line.after.push_back(l);
      first = false;
    }
    line.removed = true;
    file.removedLines.push_back(line.text);
    file.changed = true;
  }
}

// Adds lines beside the lines of word (after its last one), else at the end of slot's file.
void addBeside(SyncRun& run, const std::string& word, const std::vector<std::string>& newLines, int slot) {
  auto found = run.linesOf.find(word);
  if (found == run.linesOf.end() || found->second.empty() || found->second.back().slot == 0) {
    for (const std::string& l : newLines) run.slots[slot].appended.push_back(l);
    run.slots[slot].changed = true;
    return;
  }
  const LinePlace& last = found->second.back();
  for (const std::string& l : newLines) run.slots[last.slot].lines[last.index].after.push_back(l);
  run.slots[last.slot].changed = true;
}

std::string itemName(const SyncRun& run, const std::string& word) {
  auto item = run.items.find(word);
  if (item != run.items.end() && !item->second.summary.empty()) return "\"" + item->second.summary + "\"";
  auto lines = currentLines(run, word);
  if (!lines.empty()) return "\"" + sjisToUtf8OrKeep(lines.front().second) + "\"";
  return word;
}

// The outcome recorded for a word once the run has written it.
void settle(SyncRun& run, const std::string& word, const std::string& uid, DayNumber from) {
  BaseRecord r;
  auto old = run.base.find(word);
  if (old != run.base.end()) r = old->second;
  r.word = word;
  r.uid = uid;
  if (r.from == 0) r.from = from;
  r.pendingV = r.pendingS = 0;
  run.next[word] = r;
}

// A word left for a later sync: the status keeps what the last sync recorded for it.
void keepAsItWas(SyncRun& run, const BaseRecord& b) {
  run.next[b.word] = b;
  run.deferred.insert(b.word);
}

std::string itemText(SyncRun& run, const std::vector<std::pair<int, std::string>>& lines,
                     const std::string& uid, DayNumber from, DayNumber to, int sequence, bool& listed);

// The entry's fields that a recurring line keeps for all its days.
struct EntryLook {
  ImportTexts texts;
  TimeOfDay startTime;
  TimeOfDay endTime;
  bool marked;
  bool operator==(const EntryLook& o) const {
    return texts.category == o.texts.category && texts.text == o.texts.text &&
           texts.options == o.texts.options && startTime == o.startTime && endTime == o.endTime &&
           marked == o.marked;
  }
};

EntryLook lookOf(const CalendarEntry& entry, std::set<std::string>& standIns) {
  return EntryLook{importTexts(entry, standIns), entry.startTime, entry.startTime >= 0 ? entry.endTime : -1,
                   entry.marked};
}

// The days of a list of entries, in order.
std::vector<std::pair<DayNumber, DayNumber>> daysOf(const std::vector<CalendarEntry>& entries) {
  std::vector<std::pair<DayNumber, DayNumber>> days;
  for (const CalendarEntry& e : entries) days.emplace_back(e.startDate, e.endDate);
  std::sort(days.begin(), days.end());
  return days;
}

// The one line of word rewritten with the texts, time and mark of the vdir's item, when the item
// lists the line's days date by date and its entries have the same days as the item that was
// synced and all the same texts, time and mark; empty otherwise.
std::string recurringLineFor(SyncRun& run, const std::string& word, const std::pair<int, std::string>& line,
                             const BaseRecord& known, const VdirItem& item) {
  if (item.calendar.entries.empty()) return std::string();
  bool listed = false;
  const std::string synced = itemText(run, {line}, known.uid, known.from, known.to, 0, listed);
  CalendarRead read;
  const ExpansionSpan span{run.today - YearDays, run.today + 2 * YearDays};
  if (!listed || !readCalendar(synced, span, read) || read.items.size() != 1) return std::string();
  if (daysOf(read.items.front().entries) != daysOf(item.calendar.entries)) return std::string();
  std::set<std::string> standIns;
  const EntryLook look = lookOf(item.calendar.entries.front(), standIns);
  for (const CalendarEntry& e : item.calendar.entries) {
    if (!(lookOf(e, standIns) == look)) return std::string();
  }
  for (const std::string& s : standIns) run.report.notes.push_back(itemName(run, word) + ": " + s);
  ScheduleRecord copy = *recordOf(line.second, line.first, run.today);
  std::string option = look.texts.options.empty() ? word : look.texts.options + " " + word;
  std::string category = look.texts.category;
  std::string text = look.texts.text;
  copy.category = category.data();
  copy.option = option.data();
  copy.text = text.data();
  copy.startTime = look.startTime;
  copy.endTime = look.endTime;
  copy.marked = look.marked;
  const std::string rebuilt = lineOf(&copy);
  if (rebuilt.empty() || rebuilt.size() > LongestLine ||
      wordOfOption(recordOf(rebuilt, line.first, run.today)->option) != word)
    return std::string();
  return rebuilt;
}

void decide(SyncRun& run, const std::string& word) {
  const BaseRecord* b = run.base.count(word) ? &run.base.at(word) : nullptr;
  VdirItem* v = run.items.count(word) ? &run.items.at(word) : nullptr;
  if (v != nullptr && v->malformed) {
    if (b != nullptr) keepAsItWas(run, *b);
    return;
  }
  const auto lines = currentLines(run, word);
  const uint64_t shash = linesHash(run, lines);
  const bool sHas = !lines.empty();
  const bool vHas = v != nullptr;
  const std::string uid = b != nullptr ? b->uid : v != nullptr ? v->uid : uidOfWord(word);
  const DayNumber from = b != nullptr && b->from != 0 ? b->from : run.today - YearDays;
  const bool slotZero = sHas && lines.front().first == 0 && !run.slots[0].writable;
  const std::string name = itemName(run, word);

  BaseRecord known;
  bool hasBase = b != nullptr;
  if (b != nullptr) known = *b;
  // A run killed after deciding: a side that holds the decided outcome is not a change.
  if (b != nullptr && (b->pendingV != 0 || b->pendingS != 0)) {
    uint64_t vNow = vHas ? v->hash : 0;
    if (vNow == b->pendingV && shash == b->pendingS) {
      known.vhash = b->pendingV;
      known.shash = b->pendingS;
    }
  }
  const bool sChanged = !hasBase || shash != known.shash;
  const bool vChanged = !hasBase || (vHas ? v->hash : 0) != known.vhash;

  auto writeFromLines = [&]() {
    run.writeItem.insert(word);
    run.uidOf[word] = uid;
    run.fromOf[word] = from;
    run.writeSequence[word] = hasBase ? known.sequence + 1 : 0;
  };
  // The item's entries in place of the word's lines; the number of lines it makes.
  auto importIntoSdb = [&](int targetSlot) {
    std::set<std::string> standIns;
    std::vector<std::string> newLines = importedLines(v->calendar, word, targetSlot, standIns);
    for (const std::string& s : standIns) run.report.notes.push_back(name + ": " + s);
    if (v->calendar.note.size() > 0) run.report.notes.push_back(name + ": " + v->calendar.note);
    replaceLines(run, word, newLines, targetSlot);
    return static_cast<int>(newLines.size());
  };
  auto conflictCopy = [&](int targetSlot) {
    const std::string copy = copyUid(uid, v->hash);
    const std::string copyWord = uidWordOf(copy);
    std::set<std::string> standIns;
    std::vector<std::string> newLines = importedLines(v->calendar, copyWord, targetSlot, standIns);
    addBeside(run, word, newLines, targetSlot);
    run.report.entriesCreated += static_cast<int>(newLines.size());
    run.writeItem.insert(copyWord);
    run.uidOf[copyWord] = copy;
    run.fromOf[copyWord] = run.today - YearDays;
    run.writeSequence[copyWord] = 0;
    run.items.erase(copyWord);  // an earlier, killed run may have written it already
    const std::string sdbName = sHas ? "\"" + sjisToUtf8OrKeep(lines.front().second) + "\"" : name;
    const std::string why = slotZero
                                ? "changed in the vdir, an entry of slot 0 (which a sync does not change): "
                                : "changed on both sides: ";
    run.report.conflicts.push_back(why + "sdb's " + sdbName + " stays (UID " + uid + "); the vdir's " + name +
                                   " is added as a new entry and item (UID " + copy + ")");
    ++run.report.itemsCreated;
  };
  const int targetSlot = run.intoSlot;
  const int sameSlot = sHas ? lines.front().first : targetSlot;

  if (!sHas && !vHas) {
    return;  // gone on both sides
  }
  if (sHas && !vHas) {
    if (hasBase && known.vhash != 0 && !sChanged && !slotZero) {
      // Deleted in the vdir, unchanged in sdb: the lines go.
      if (!writableFor(run, lines, -1, name + " (deleted in the vdir)")) {
        keepAsItWas(run, *b);
        return;
      }
      replaceLines(run, word, {}, sameSlot);
      run.report.entriesDeleted += static_cast<int>(lines.size());
      return;
    }
    writeFromLines();  // new or changed in sdb (a change wins over a deletion)
    (hasBase && known.vhash != 0 ? run.report.itemsChanged : run.report.itemsCreated) += 1;
    settle(run, word, uid, from);
    return;
  }
  if (!sHas && vHas) {
    if (hasBase && known.shash != HashBasis && !vChanged) {
      run.deleteItem.insert(v->figures.name);  // deleted in sdb, unchanged in the vdir
      ++run.report.itemsDeleted;
      return;
    }
    if (!v->read || v->calendar.entries.empty()) {  // nothing that sdb would show: kept as it is
      settle(run, word, uid, from);
      run.next[word].vhash = v->hash;
      run.next[word].figures = v->figures;
      run.next[word].file = v->figures.name;
      run.next[word].shash = HashBasis;
      return;
    }
    if (!writableFor(run, {}, targetSlot, name + " (new in the vdir)")) {
      if (b != nullptr) keepAsItWas(run, *b);
      return;
    }
    run.report.entriesCreated += importIntoSdb(targetSlot);
    settle(run, word, uid, from);
    return;
  }
  // On both sides.
  if (!sChanged && !vChanged) {
    settle(run, word, uid, from);
    BaseRecord& r = run.next[word];
    r.vhash = known.vhash;
    r.shash = known.shash;
    r.figures = v->figures;
    // An item whose listed dates run out within a year is listed on from today.
    if (r.to != 0 && r.to - run.today < YearDays) writeFromLines();
    return;
  }
  if (sChanged && !vChanged) {
    writeFromLines();
    ++run.report.itemsChanged;
    settle(run, word, uid, from);
    return;
  }
  if (!v->read) {  // the item's bytes changed back to what was synced: nothing to read
    settle(run, word, uid, from);
    return;
  }
  // The item's entries as the vdir says them, to tell an outcome both sides reached already.
  std::set<std::string> standIns;
  std::vector<std::string> vLines = importedLines(v->calendar, word, sameSlot, standIns);
  std::vector<std::string> sLines;
  for (const auto& l : lines) sLines.push_back(l.second);
  std::vector<std::string> a = vLines, c = sLines;
  std::sort(a.begin(), a.end());
  std::sort(c.begin(), c.end());
  const bool agree = a == c;
  if (agree || (!hasBase && slotZero)) {
    settle(run, word, uid, from);
    BaseRecord& r = run.next[word];
    r.vhash = v->hash;
    r.figures = v->figures;
    r.file = v->figures.name;
    r.shash = shash;
    r.lineCount = lines.size();
    if (!agree) writeFromLines();
    if (hasBase || agree) ++run.report.paired;
    return;
  }
  if (!sChanged && vChanged && !slotZero) {
    if (!writableFor(run, lines, -1, name + " (changed in the vdir)")) {
      keepAsItWas(run, *b);
      return;
    }
    // A recurring line that the item lists date by date, with only its texts, time or mark
    // changed, is rewritten as that one line; anything else becomes the item's entries.
    const std::string recurring = hasBase && known.to != 0 && lines.size() == 1
                                      ? recurringLineFor(run, word, lines.front(), known, *v)
                                      : std::string();
    int made = 1;
    if (!recurring.empty()) {
      replaceLines(run, word, {recurring}, sameSlot);
    } else {
      made = importIntoSdb(sameSlot);
    }
    const int had = static_cast<int>(lines.size());
    run.report.entriesChanged += std::min(had, made);
    run.report.entriesCreated += std::max(0, made - had);
    run.report.entriesDeleted += std::max(0, had - made);
    settle(run, word, uid, from);
    return;
  }
  // Changed on both sides (or a change in the vdir to an entry that sdb keeps as it is).
  const int copySlot = slotZero ? targetSlot : sameSlot;
  if (!writableFor(run, {}, copySlot, name + " (changed on both sides)")) {
    if (b != nullptr) keepAsItWas(run, *b);
    return;
  }
  conflictCopy(copySlot);
  writeFromLines();
  ++run.report.itemsChanged;
  settle(run, word, uid, from);
}

// A status record that a killed run wrote for an item it was about to make.
bool pendingOnly(const BaseRecord& r) { return r.vhash == 0 && r.shash == HashBasis; }

// Pairs the lines without a UID word with the vdir's items that no line and no status names
// when their entries are the same (a second computer, a server filled by an earlier export).
void pairNewLines(SyncRun& run) {
  std::map<std::string, std::vector<LinePlace>> unpaired;
  for (int slot = 1; slot < SlotCount; ++slot) {
    SlotFile& file = run.slots[slot];
    if (!file.writable) continue;
    for (size_t i = 0; i < file.lines.size(); ++i) {
      if (file.lines[i].word.empty()) unpaired[file.lines[i].text].push_back({slot, i});
    }
  }
  if (unpaired.empty()) return;
  for (auto& [word, item] : run.items) {
    if (!item.read || item.malformed || run.linesOf.count(word)) continue;
    if (run.base.count(word) && !pendingOnly(run.base.at(word))) continue;
    std::vector<std::string> keys(item.lineTags.begin(), item.lineTags.end());
    if (keys.size() != 1) {
      std::set<std::string> standIns;
      keys = importedLines(item.calendar, "", 1, standIns);
      if (keys.size() != 1) continue;
    }
    auto found = unpaired.find(keys.front());
    if (found == unpaired.end() || found->second.empty()) continue;
    LinePlace place = found->second.front();
    found->second.erase(found->second.begin());
    Line& line = run.slots[place.slot].lines[place.index];
    std::string withWord = lineWithWord(line.text, word, place.slot, run.today);
    if (withWord.empty()) continue;
    line.text = withWord;
    line.word = word;
    run.slots[place.slot].changed = true;
    run.linesOf[word].push_back(place);
    // Paired: both sides hold the entry; the status takes both as they are.
    BaseRecord r;
    r.uid = item.uid;
    r.word = word;
    r.file = item.figures.name;
    r.vhash = item.hash;
    r.figures = item.figures;
    r.shash = linesHash(run, {{place.slot, withWord}});
    r.from = run.today - YearDays;
    r.lineCount = 1;
    run.base[word] = r;
    ++run.report.paired;
  }
}

// Gives every line without a UID word (and every copy of a line with its word) a new UID.
void tieNewLines(SyncRun& run) {
  std::map<std::string, int> repeats;
  for (int slot = 1; slot < SlotCount; ++slot) {
    SlotFile& file = run.slots[slot];
    for (size_t i = 0; i < file.lines.size(); ++i) {
      Line& line = file.lines[i];
      if (!line.word.empty()) continue;
      if (!file.writable) {
        run.report.leftAlone.push_back("a new entry of " + shownName(file.name) + " waits, " + file.whyNot);
        run.report.partly = true;
        continue;
      }
      // The UID that export gives the line, so that a run killed before this file was written
      // gives the line the same one again; a new one when that is taken.
      std::string key = baseName(file.name) + '\0' + line.text;
      int repeat = repeats[key]++;
      std::string uid = "sdb-" + hex(hashOf(key + '\0' + std::to_string(repeat))) + "@sdbcal";
      std::string word = uidWordOf(uid);
      if (run.linesOf.count(word) || (run.base.count(word) && !pendingOnly(run.base.at(word)))) {
        uid = freshUid();
        word = uidWordOf(uid);
      }
      std::string withWord = lineWithWord(line.text, word, slot, run.today);
      if (withWord.empty()) {
        run.report.leftAlone.push_back("\"" + sjisToUtf8OrKeep(line.text) +
                                       "\": too long to carry its UID word; not synced");
        run.report.partly = true;
        continue;
      }
      line.text = withWord;
      line.word = word;
      file.changed = true;
      run.linesOf[word].push_back({slot, i});
    }
  }
}

// A word on more lines than its item had at the last sync, where it had one: the lines beyond
// the one that was synced are copies, and become new entries.
void splitCopies(SyncRun& run) {
  for (auto& [word, places] : run.linesOf) {
    auto b = run.base.find(word);
    if (b == run.base.end() || b->second.lineCount != 1 || places.size() < 2) continue;
    size_t keep = 0;
    for (size_t k = 0; k < places.size(); ++k) {
      const Line& line = run.slots[places[k].slot].lines[places[k].index];
      if (linesHash(run, {{places[k].slot, line.text}}) == b->second.shash) {
        keep = k;
        break;
      }
    }
    std::vector<LinePlace> kept{places[keep]};
    for (size_t k = 0; k < places.size(); ++k) {
      if (k == keep) continue;
      Line& line = run.slots[places[k].slot].lines[places[k].index];
      if (!run.slots[places[k].slot].writable) {
        kept.push_back(places[k]);
        continue;
      }
      line.text = lineWithout(line.text, word);
      line.word.clear();
    }
    places = kept;
  }
}

// ---- writing -----------------------------------------------------------------------------

// Makes one component of an item the master and the others changes of single occurrences:
// their days become RDATEs of the master and their RECURRENCE-IDs.
void joinComponents(icalcomponent* calendar) {
  std::vector<icalcomponent*> parts;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    parts.push_back(c);
  }
  if (parts.size() < 2) return;
  auto recurs = [](icalcomponent* c) {
    return icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
  };
  icalcomponent* master = parts.front();
  for (icalcomponent* c : parts) {
    if (recurs(c)) {
      master = c;
      break;
    }
  }
  std::set<std::string> taken;
  icalproperty* masterStart = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
  if (masterStart == nullptr) return;
  taken.insert(icaltime_as_ical_string(icalproperty_get_dtstart(masterStart)));
  for (icalcomponent* c : parts) {
    if (c == master || recurs(c) || icalcomponent_isa(c) != icalcomponent_isa(master)) continue;
    icalproperty* start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    if (start == nullptr) continue;
    icaltimetype t = icalproperty_get_dtstart(start);
    if (!taken.insert(icaltime_as_ical_string(t)).second) continue;
    icaldatetimeperiodtype value;
    value.time = t;
    value.period = icalperiodtype_null_period();
    icalcomponent_add_property(master, icalproperty_new_rdate(value));
    icalcomponent_add_property(c, icalproperty_new_recurrenceid(t));
  }
}

// The text of the item of word, from its lines as the files will be written.
std::string itemText(SyncRun& run, const std::vector<std::pair<int, std::string>>& lines,
                     const std::string& uid, DayNumber from, DayNumber to, int sequence, bool& listed) {
  Schedule one;
  one.fileNames = run.schedule.fileNames;
  for (const auto& [slot, text] : lines)
    one.entries.push_back(ScheduleEntry{recordOf(text, slot, run.today), static_cast<int16_t>(slot), 0});
  icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar, icalproperty_new_prodid("-//sdb//sdbcal//EN"));
  icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
  for (const ScheduleEntry& entry : one.entries)
    addEntryComponents(calendar, one, entry, uid, from, to, stamp);
  listed = false;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY);
    if (p != nullptr) icalproperty_set_uid(p, uid.c_str());
    if (sequence > 0) icalcomponent_add_property(c, icalproperty_new_sequence(sequence));
    for (icalproperty* x = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); x != nullptr;
         x = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
      const char* name = icalproperty_get_x_name(x);
      if (name != nullptr && std::string(name) == "X-SDB-EXPANDED") listed = true;
    }
  }
  joinComponents(calendar);
  std::string result = componentText(calendar);
  icalcomponent_free(calendar);
  return result;
}

// The file text of a slot as sdb's save writes it.
std::string fileText(const SlotFile& file) {
  std::string text;
  for (const Line& line : file.lines) {
    if (!line.removed) text += line.text + "\r\n";
    for (const std::string& l : line.after) text += l + "\r\n";
  }
  for (const std::string& l : file.appended) text += l + "\r\n";
  return text;
}

bool writeSlot(SyncRun& run, int slot, std::string& error) {
  SlotFile& file = run.slots[slot];
  if (!file.removedLines.empty()) {
    const std::string removed = hostFileName(file.name) + RemovedSuffix;
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::string text = std::string("; sdbcal sync ") + stamp + ": removed from " + baseName(file.name) +
                       " (deleted or replaced through " + run.vdir + ")\r\n";
    for (const std::string& l : file.removedLines) text += l + "\r\n";
    if (!appendToOwnFile(removed, text, error)) {
      error = "cannot write " + removed + ": " + error + "; " + shownName(file.name) + " is left as it is";
      return false;
    }
  }
  TextFile out;
  int code = tryOpenTextWrite(out, file.name);
  const std::string text = fileText(file);
  if (code == 0) code = tryTextWrite(out, text.data(), text.size());
  if (code == 0) code = tryCloseText(out);
  if (code != 0) {
    discardText(out);
    error = "cannot write " + shownName(file.name) + " (error " + std::to_string(code) + "); it is as it was";
    return false;
  }
  return true;
}

bool writeStatus(SyncRun& run, const std::string& text, std::string& error) {
  if (!replaceFolderFile(run.vdir, StatusName, text, TempMark, error)) {
    error = "cannot write " + statusPath(run) + ": " + error;
    return false;
  }
  return true;
}

bool readRequest(const std::vector<std::string>& args, SyncRequest& request, bool& help, std::string& error) {
  ParsedArguments parsed;
  if (!splitArguments(args, {"--vdir", "--into"}, {"--help"}, parsed, error)) return false;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--help") help = true;
    if (name == "--vdir") request.vdir = value;
    if (name == "--into") request.into = value;
  }
  if (help) return true;
  if (request.vdir.empty()) {
    error = "--vdir DIR is needed";
    return false;
  }
  if (parsed.operands.size() > MaxScheduleFiles) {
    error = "at most " + std::to_string(MaxScheduleFiles) + " schedule files";
    return false;
  }
  request.files = parsed.operands;
  return true;
}

// Appends a line of the report to out.
void say(std::string& out, const std::string& text) { out += "sdbcal sync: " + text + "\n"; }

std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void printReport(const SyncRun& run, std::string& out) {
  const Report& r = run.report;
  say(out, "to " + run.vdir + ": " + counted(r.itemsCreated, "item", "items") + " created, " +
               std::to_string(r.itemsChanged) + " changed, " + std::to_string(r.itemsDeleted) + " deleted");
  say(out, "to the schedule: " + counted(r.entriesCreated, "entry", "entries") + " created, " +
               std::to_string(r.entriesChanged) + " changed, " + std::to_string(r.entriesDeleted) +
               " deleted");
  if (r.paired > 0)
    say(out, counted(r.paired, "entry and item", "entries and items") + " found on both sides, paired");
  if (!r.conflicts.empty())
    say(out, counted(static_cast<int>(r.conflicts.size()), "conflict", "conflicts") + " kept:");
  for (const std::string& c : r.conflicts) out += "  " + c + "\n";
  if (!r.leftAlone.empty())
    say(out, counted(static_cast<int>(r.leftAlone.size()), "thing", "things") + " left alone:");
  for (const std::string& c : r.leftAlone) out += "  " + c + "\n";
  for (const std::string& c : r.notes) out += "  " + c + "\n";
}

// Runs the sync once the request is read; the exit code.
int runSync(const SyncRequest& request, std::string& out) {
  SyncRun run;
  run.today = todayDayNumber();
  run.vdir = request.vdir;
  while (run.vdir.size() > 1 && run.vdir.back() == '/') run.vdir.pop_back();
  std::string error;
  if (!ensureFolder(run.vdir, error)) {
    say(out, "cannot use the vdir " + run.vdir + ": " + error);
    return SyncFailed;
  }

  // The names of the set, so that their folders are locked before anything is read.
  std::vector<std::string> names(SlotCount);
  resetShellState();
  resetDataState();
  baseDate = run.today;
  if (request.files.empty()) {
    std::string messages;
    if (!readConfiguredSet(messages)) {
      say(out, "cannot read the schedule set: " + messages);
      return SyncFailed;
    }
    for (int i = 0; i < SlotCount; ++i) names[i] = fileSlots[i].name;
  } else {
    for (size_t i = 0; i < request.files.size(); ++i)
      names[i + 1] = expandFullPath(sjisNameFromHost(request.files[i]));
  }
  std::map<std::string, SaveLock> locks;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const std::string folder = hostFolderOf(name);
    if (locks.count(folder) != 0) continue;
    const LockOutcome locked = lockForSaving(locks[folder], name, [](const std::string& waitedFor) {
      std::fputs(("sdbcal sync: waiting for another program's save in " + waitedFor + "\n").c_str(), stderr);
    });
    if (locked == LockOutcome::NoFolder) {
      say(out, "cannot open the folder of " + shownName(name));
      return SyncFailed;
    }
    if (locked == LockOutcome::TimedOut) {
      say(out, "another program held the save lock of the folder of " + shownName(name) + " for " +
                   std::to_string(saveLockLimitMs / 1000) + " s; nothing synced");
      return SyncFailed;
    }
  }
  if (!loadSchedule(request.files, run.today, run.schedule, out)) return SyncFailed;
  for (int i = 0; i < SlotCount; ++i) {
    SlotFile& file = run.slots[i];
    file.name = run.schedule.fileNames[i];
    run.setKey += baseName(file.name) + "|";
    if (file.name.empty()) continue;
    file.writable = true;
    if (i == 0 && request.files.empty()) {
      file.writable = false;
      file.whyNot = "the file of slot 0 is not changed by a sync";
    } else if (fileKind(file.name) == FileKind::NotRegular) {
      file.writable = false;
      file.whyNot = shownName(file.name) + " is not a regular file";
    } else if (filePresent(file.name) && markFileInUse(file.name)) {
      file.writable = false;
      file.whyNot = shownName(file.name) + " is loaded by a running sdb: it is synced once sdb has quit";
    } else {
      std::string bytes;
      std::string why;
      if (filePresent(file.name) && readWholeFile(hostFileName(file.name), bytes, why)) {
        size_t mark = bytes.find('\x1A');
        if (mark != std::string::npos && mark + 1 < bytes.size()) {
          file.writable = false;
          file.whyNot = shownName(file.name) + " holds bytes after its end mark (0x1A)";
        }
      }
    }
    if (!file.writable && i != 0) run.report.notes.push_back(file.whyNot + "; it is not written");
  }
  if (!request.into.empty()) {
    const std::string into = expandFullPath(sjisNameFromHost(request.into));
    run.intoSlot = -1;
    for (int i = 1; i < SlotCount; ++i) {
      if (run.slots[i].name == into) run.intoSlot = i;
    }
    if (run.intoSlot < 0) {
      say(out, "--into " + request.into + " is not a file of the set");
      releaseFilesInUse();
      return SyncBadUsage;
    }
  }

  // The lines, each with its UID word; a line of slot 0, which is not written, is known by
  // a UID made from its file, its text and how many equal lines come before it.
  std::map<std::string, int> repeats;
  for (const ScheduleEntry& entry : run.schedule.entries) {
    Line line;
    line.text = lineOf(entry.record);
    line.word = wordOfOption(entry.record->option);
    SlotFile& file = run.slots[entry.slot];
    if (line.word.empty() && entry.slot == 0 && !file.writable) {
      std::string key = baseName(file.name) + '\0' + line.text;
      int repeat = repeats[key]++;
      line.word = uidWordOf("sdb-" + hex(hashOf(key + '\0' + std::to_string(repeat))) + "@sdbcal");
    }
    if (!line.word.empty()) run.linesOf[line.word].push_back({entry.slot, file.lines.size()});
    file.lines.push_back(line);
  }

  std::string oldStatus;
  if (!readStatus(run, oldStatus)) {
    say(out,
        statusPath(run) + " is not a status file of sdbcal sync; remove it to pair items and entries anew");
    releaseFilesInUse();
    return SyncFailed;
  }
  // A file of the set that is not there would read as all its entries deleted.
  for (const SlotFile& file : run.slots) {
    if (!run.base.empty() && !file.name.empty() && !filePresent(file.name)) {
      say(out, shownName(file.name) +
                   " is not there, and its entries would count as deleted: nothing is synced (an empty file "
                   "will do)");
      releaseFilesInUse();
      return SyncFailed;
    }
  }
  for (const std::string& stale : removeFolderTemporaries(run.vdir, TempMark))
    run.report.notes.push_back("removed " + stale + ", left by a sync that was cut short");
  if (!readVdir(run, error)) {
    say(out, "cannot read the vdir " + run.vdir + ": " + error);
    releaseFilesInUse();
    return SyncFailed;
  }

  splitCopies(run);
  pairNewLines(run);
  tieNewLines(run);
  std::set<std::string> words;
  for (const auto& [w, r] : run.base) words.insert(w);
  for (const auto& [w, i] : run.items) words.insert(w);
  for (const auto& [w, l] : run.linesOf) words.insert(w);
  // Words with lines first: a conflict among them makes copies whose items a killed run may
  // have written already, and those are not new items of the vdir.
  for (const std::string& word : words) {
    if (run.linesOf.count(word) && !run.linesOf.at(word).empty()) decide(run, word);
  }
  for (const std::string& word : words) {
    if (!run.linesOf.count(word) || run.linesOf.at(word).empty()) decide(run, word);
  }

  // The outcome: every written item's text and every word's lines as they will be.
  const auto lines = finalLines(run);
  std::map<std::string, std::string> itemTexts;
  std::map<std::string, bool> itemListed;
  for (const std::string& word : run.writeItem) {
    auto l = lines.find(word);
    if (l == lines.end()) continue;
    const DayNumber from = run.fromOf[word];
    const DayNumber to = run.today + 2 * YearDays;
    bool listed = false;
    itemTexts[word] = itemText(run, l->second, run.uidOf[word], from, to, run.writeSequence[word], listed);
    itemListed[word] = listed;
  }
  for (const auto& [word, text] : itemTexts) {
    if (run.next.count(word) == 0) settle(run, word, run.uidOf[word], run.fromOf[word]);
  }
  for (auto& [word, r] : run.next) {
    if (run.deferred.count(word)) continue;
    auto l = lines.find(word);
    r.shash = l == lines.end() ? HashBasis : linesHash(run, l->second);
    r.lineCount = l == lines.end() ? 0 : l->second.size();
    if (itemTexts.count(word)) {
      if (run.items.count(word)) r.file = run.items.at(word).figures.name;
      if (r.file.empty()) {
        r.file = itemFileName(r.uid);
        for (const auto& [w, i] : run.items) {
          if (w != word && i.figures.name == r.file) r.file = itemFileName(r.uid + "#" + hex(hashOf(word)));
        }
      }
      r.vhash = hashOf(itemTexts[word]);
      r.sequence = run.writeSequence[word];
      r.to = itemListed[word] ? run.today + 2 * YearDays : 0;
      r.from = run.fromOf[word];
    } else if (run.items.count(word)) {
      const VdirItem& v = run.items.at(word);
      if (r.vhash == 0 || v.read) r.vhash = v.hash;
      r.figures = v.figures;
      r.file = v.figures.name;
    }
  }

  bool anySlot = false;
  for (const SlotFile& f : run.slots) anySlot = anySlot || f.changed;
  const bool anyWrite = anySlot || !itemTexts.empty() || !run.deleteItem.empty();
  int code = run.report.partly ? SyncPartly : SyncDone;
  if (anyWrite) {
    std::map<std::string, BaseRecord> pending = run.base;
    for (const auto& [word, r] : run.next) {
      BaseRecord& p = pending[word];
      if (p.word.empty()) p = r, p.vhash = 0, p.shash = HashBasis;
      p.pendingV = r.vhash;
      p.pendingS = r.shash;
      if (p.file.empty()) p.file = r.file;
    }
    if (!writeStatus(run, statusText(run, pending), error)) {
      say(out, error + "; nothing was written");
      releaseFilesInUse();
      return SyncFailed;
    }
  }
  for (const auto& [word, text] : itemTexts) {
    BaseRecord& r = run.next[word];
    if (!replaceFolderFile(run.vdir, r.file, text, TempMark, error)) {
      say(out,
          "cannot write " + run.vdir + "/" + r.file + ": " + error + "; the next sync goes on from here");
      releaseFilesInUse();
      return SyncFailed;
    }
    statFolderFile(run.vdir, r.file, r.figures);
  }
  for (const std::string& name : run.deleteItem) {
    if (!removeFolderFile(run.vdir, name, error)) {
      say(out, "cannot remove " + run.vdir + "/" + name + ": " + error + "; the next sync goes on from here");
      releaseFilesInUse();
      return SyncFailed;
    }
  }
  for (int i = 0; i < SlotCount; ++i) {
    if (!run.slots[i].changed || !run.slots[i].writable) continue;
    for (const std::string& stale : removeStaleTemporaries(run.slots[i].name))
      run.report.notes.push_back("removed " + stale + ", left by a save that was cut short");
    if (!writeSlot(run, i, error)) {
      say(out, error + "; the next sync goes on from here");
      releaseFilesInUse();
      return SyncFailed;
    }
    if (!run.slots[i].removedLines.empty())
      run.report.notes.push_back("what was removed from " + shownName(run.slots[i].name) + " is kept in " +
                                 hostFileName(run.slots[i].name) + RemovedSuffix);
  }
  const std::string newStatus = statusText(run, run.next);
  if ((anyWrite || newStatus != oldStatus) && !writeStatus(run, newStatus, error)) {
    say(out, error + "; the next sync goes on from here");
    releaseFilesInUse();
    return SyncFailed;
  }
  releaseFilesInUse();
  printReport(run, out);
  return code;
}

}  // namespace

int syncCommand(const std::vector<std::string>& args, std::string& errors) {
  SyncRequest request;
  bool help = false;
  std::string error;
  if (!readRequest(args, request, help, error)) {
    say(errors, error);
    errors += syncUsage;
    return SyncBadUsage;
  }
  if (help) {
    std::fputs(syncUsage, stdout);
    return SyncDone;
  }
  try {
    return runSync(request, errors);
  } catch (const ProgramEnd& end) {
    errors += exitMessages();
    clearExitMessages();
    releaseFilesInUse();
    return SyncFailed;
  }
}
