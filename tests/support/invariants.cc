// Consistency checks of a running program and of the files a session saved.
#include "support/invariants.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "host/base/encoding.h"
#include "host/base/end.h"
#include "host/base/heap.h"
#include "select/state.h"
#include "shell/file_set.h"
#include "shell/program.h"
#include "table/state.h"

namespace {

// What the walk of one list saw: its nodes and the records they point at.
struct ListContents {
  std::unordered_set<const void*> nodes;
  std::unordered_set<const ScheduleRecord*> records;
};

std::string textOf(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// A heap string is nil or a live block whose only NUL is its last byte.
std::string heapStringFault(const char* s, const char* field) {
  if (s == nullptr) return std::string();
  const size_t size = heapBlockSize(s);
  if (size == 0) return std::string(field) + " is not a live heap block";
  const void* nul = std::memchr(s, 0, size);
  if (nul == nullptr)
    return std::string(field) + ": no NUL in its block of " + std::to_string(size) + " bytes";
  const size_t length = static_cast<const char*>(nul) - s;
  if (length + 1 != size) {
    return std::string(field) + ": text of " + std::to_string(length) + " bytes in a block of " +
           std::to_string(size);
  }
  return std::string();
}

std::string recordFault(const ScheduleRecord* record) {
  if (record->slot < 0 || record->slot >= SlotCount)
    return "slot " + std::to_string(record->slot) + " out of range";
  if (fileSlots[record->slot].name.empty()) return "slot " + std::to_string(record->slot) + " has no file";
  for (const auto& [s, field] : {std::pair{record->category, "category"}, std::pair{record->option, "option"},
                                 std::pair{record->text, "text"}}) {
    std::string fault = heapStringFault(s, field);
    if (!fault.empty()) return fault;
  }
  return std::string();
}

// Walks a list: both ends nil together, the ends' outer links nil, prev and next agree, no
// cycle, every node and record a live block of its size (a node of masterList: inside a live
// record block), no record twice.
template <typename Node>
std::string listFault(const NodeList<Node>& list, ListContents& seen) {
  constexpr bool nodesInRecords = std::is_same_v<Node, MasterNode>;
  if ((list.first == nullptr) != (list.last == nullptr)) return "first and last are not nil together";
  if (list.first == nullptr) return std::string();
  if (list.first->prev != nullptr) return "first.prev is not nil";
  if (list.last->next != nullptr) return "last.next is not nil";
  const Node* previous = nullptr;
  for (const Node* node = list.first; node != nullptr; node = node->next) {
    if constexpr (nodesInRecords) {
      const char* holder = reinterpret_cast<const char*>(node) - offsetof(ScheduleRecord, master);
      if (heapBlockSize(holder) != CountedRecordSize) return "a node that is not inside a live record block";
    } else if (heapBlockSize(node) != CountedNodeSize) {
      return "a node that is not a live node block";
    }
    if (!seen.nodes.insert(node).second) return "a cycle";
    if (node->prev != previous) return "a node whose prev is not the node before it";
    const ScheduleRecord* record = recordOf(node);
    if (record == nullptr) return "a node without a record";
    if (heapBlockSize(record) != CountedRecordSize) return "a record that is not a live record block";
    if (!seen.records.insert(record).second) return "a record in two nodes";
    std::string fault = recordFault(record);
    if (!fault.empty()) return "a record: " + fault;
    previous = node;
  }
  if (previous != list.last) return "last is not the end of the walk";
  return std::string();
}

// The rows of the table: consecutive nodes of viewList from the top row down, each entry's
// next node on the row below, nil from the empty row on.
std::string tableFault(const ListContents& view) {
  if (tableTop != 11) return "tableTop is " + std::to_string(tableTop);
  if (tableSpan != lastLine - tableTop) return "tableSpan is " + std::to_string(tableSpan);
  if (shownList != &viewList) return "the table shows another list than viewList";
  const int bottom = tableTop + tableSpan;
  if (cursorRow < tableTop || cursorRow > bottom) return "cursorRow " + std::to_string(cursorRow);
  if (cursorColumn > 7) return "cursorColumn " + std::to_string(cursorColumn);
  if (rowNodes[tableTop] != nullptr && view.nodes.count(rowNodes[tableTop]) == 0) {
    return "the top row's node is not in viewList";
  }
  for (int row = tableTop + 1; row <= bottom; ++row) {
    const ListNode* above = rowNodes[row - 1];
    const ListNode* expected = above != nullptr ? above->next : nullptr;
    if (rowNodes[row] != expected) {
      return "row " + std::to_string(row) + " does not hold the next node of the row above";
    }
  }
  return std::string();
}

std::string boundedText(const char* buffer, size_t capacity, const char* name) {
  if (std::memchr(buffer, 0, capacity) == nullptr) return std::string(name) + " has no NUL";
  return std::string();
}

bool isTagByte(char c) { return c != '\0' && std::strchr("!=@\"'?_~", c) != nullptr; }

std::string trimmedBlanks(std::string s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  s.erase(0, first);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> blankSeparatedWords(const std::string& s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t end = i;
    while (end < s.size() && s[end] != ' ') ++end;
    if (end > i) words.push_back(s.substr(i, end - i));
    i = end;
  }
  return words;
}

// Why the line format cannot hold the record's fields so that they read back as they are, or
// nullptr. These are the format's own limits: a line is at most 1023 bytes and a tag run at
// most 255, a tag word ends at a blank, an option word that does not
// begin with a tag character (or begins with "!" on an unmarked record) is read as the text or
// the mark, and the text's leading blanks are skipped and a tag character at its start opens a
// tag word.
const char* formatLimit(const ScheduleRecord* record, size_t lineLength) {
  if (lineLength > LineBufferSize - 1) return "longer than a line";
  const std::string category = textOf(record->category);
  const std::string option = textOf(record->option);
  const std::string text = textOf(record->text);
  if (category.find(' ') != std::string::npos) return "a category with a blank";
  for (const std::string& word : blankSeparatedWords(option)) {
    if (!isTagByte(word[0])) return "an option word without a tag character";
    if (word[0] == '!' && !record->marked) return "an option word \"!\" on an unmarked record";
  }
  std::string tags;
  if (record->weekday < 7) tags += "=0 ";
  if (record->marked) tags += "! ";
  if (!category.empty()) tags += "@" + category + " ";
  tags += option;
  if (trimmedBlanks(tags).size() > static_cast<size_t>(CountedStringMax)) return "tag words past 255 bytes";
  if (text[0] == ' ') return "a text that begins with a blank";
  if (isTagByte(text[0])) return "a text that begins with a tag character";
  return nullptr;
}

// True when both dates have a written form that reads back: a year of at most four digits and
// no negative day (the date entry takes a typed "-"; such a date is written as no date).
bool writableDates(const ScheduleRecord* record) {
  const DayNumber lastWritable = encodeDate(DateParts{9999, 12, 31});
  return record->startDate >= 0 && record->endDate >= 0 && record->startDate <= lastWritable &&
         record->endDate <= lastWritable;
}

// The fields as the line format writes them (the form the line-format fuzz target compares),
// the dates left out when withDates is false. The format holds the weekdays 0 to 6; any other
// number (the weekday entry takes any) is written like none or as a word that reads as none.
std::string writtenFields(const ScheduleRecord* record, bool withDates) {
  const int weekday = record->weekday >= 0 && record->weekday < 7 ? record->weekday : 7;
  const std::string start = withDates ? formatDate(record->startDate) : std::string("?");
  const std::string end = withDates ? formatDate(record->endDate) : std::string("?");
  return start + "|" + (end != start ? end : "") + "|" + timeText(record) + "|" + std::to_string(weekday) +
         "|" + (record->marked ? "!" : "") + "|" + textOf(record->category) + "|" +
         trimmedBlanks(textOf(record->option)) + "|" + textOf(record->text);
}

std::string shown(const std::string& sjis) { return sjisToUtf8OrKeep(sjis); }

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lines the writer gives for the records of a slot, in masterList order.
std::string slotContent(int slot, std::string& fault) {
  std::string content;
  for (const MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    const ScheduleRecord* record = recordOf(node);
    if (record->slot != slot) continue;
    const std::string line = scheduleLineText(record, static_cast<int16_t>(slot));
    if (line.empty() != (textLength(record->text) == 0)) {
      if (fault.empty())
        fault =
            "the writer's line for \"" + shown(textOf(record->text)) + "\" is wrong: \"" + shown(line) + "\"";
      continue;
    }
    if (line.empty()) continue;
    if (fault.empty()) fault = readBackMismatch(record, line);
    content += line;
  }
  return content;
}

// The first line where two file contents part, for the report.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t lineStart = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
  auto lineFrom = [&](const std::string& s) {
    if (lineStart >= s.size()) return std::string("(end of file)");
    const size_t end = s.find('\n', lineStart);
    return "\"" + shown(s.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart)) +
           "\"";
  };
  return "at byte " + std::to_string(at) + ": " + lineFrom(actual) + ", expected " + lineFrom(expected);
}

// SDB.ENV: slots 1 and 2, slot 0, no options, nothing ignored; the file ends there.
const char* const fixtureEnv = "A.SDB\r\nB.SDB\r\n*\r\nZERO.SDB\r\n*\r\n*\r\n*\r\n";

const char* const fixtureZero =
    "1992/01/25 祝日\r\n"
    "2/11 建国記念の日\r\n"
    "1992/01/22-1992/01/23 ! 出張 大阪\r\n"
    "=0 @家 日曜の掃除\r\n";

const char* const fixtureA =
    "1992/01/22-1992/01/24 09:30-17:00 =3 ! @会議 ?memo 定例会議 本社\r\n"
    "25 10:00 @病院 通院\r\n"
    "=1 @週報 週報の提出\r\n"
    "1992/01/28 14:00-15:30 打ち合わせ\r\n"
    "\r\n"
    "12/25 クリスマス\r\n"
    "1992/02/10 範囲外の予定\r\n"
    "1992/01/23 10:00:30 ~x \"quoted 電話 \r\n"
    "1992/01/30 !! 確認\r\n"
    "24-26 旅行ｶﾀｶﾅ\r\n";

const char* const fixtureB =
    "1992/01/24 @買物 牛乳とパン\r\n"
    "=5 ゴミ出し\r\n"
    "3 給料日\r\n"
    "1992/01/26 ' note 日曜の予定\r\n"
    "meeting\r\n"
    "1992/01/22 08:00 ! 朝会\r\n";

}  // namespace

std::string brokenInvariant() {
  ListContents master;
  ListContents view;
  ListContents deleted;
  std::string fault = listFault(masterList, master);
  if (!fault.empty()) return "masterList: " + fault;
  const struct {
    const char* name;
    const RecordList& list;
    ListContents& seen;
  } lists[] = {{"viewList", viewList, view}, {"deletedList", deletedList, deleted}};
  for (const auto& l : lists) {
    fault = listFault(l.list, l.seen);
    if (!fault.empty()) return std::string(l.name) + ": " + fault;
  }
  for (const MasterNode* node = masterList.first; node != nullptr; node = node->next) {
    if (ownerOf(recordOf(node)) != node) return "masterList: a record whose owner is not its node";
  }
  for (const ScheduleRecord* record : view.records) {
    if (master.records.count(record) == 0) return "viewList: a record that is not in masterList";
  }
  for (const ScheduleRecord* record : deleted.records) {
    if (master.records.count(record) != 0 || view.records.count(record) != 0) {
      return "deletedList: a record that is also in masterList or viewList";
    }
    if (ownerOf(record) != nullptr) return "deletedList: a record that says it is in masterList";
  }
  fault = tableFault(view);
  if (!fault.empty()) return "table: " + fault;
  if (currentSlot < 0 || currentSlot >= SlotCount || fileSlots[currentSlot].name.empty()) {
    return "currentSlot " + std::to_string(currentSlot) + " is not a named slot";
  }
  if (mode < ModeQuit || mode > ModeFileChange) return "mode " + std::to_string(mode);
  for (const std::string& f : {boundedText(lineBuffer, LineBufferSize, "lineBuffer"),
                               boundedText(categoryKey, CategoryKeyMax + 1, "categoryKey"),
                               boundedText(textKey, TextKeyMax + 1, "textKey")}) {
    if (!f.empty()) return f;
  }
  return std::string();
}

int CheckedKeys::nextByte() {
  const std::string fault = brokenInvariant();
  if (!fault.empty()) onBroken(fault, next);
  if (next < bytes.size()) return static_cast<uint8_t>(bytes[next++]);
  ranOut = true;
  return -1;
}

const std::map<std::string, std::string>& sessionFixtures() {
  static const std::map<std::string, std::string> fixtures = {
      {"SDB.ENV", fixtureEnv},
      {"ZERO.SDB", utf8ToSjis(fixtureZero)},
      {"A.SDB", utf8ToSjis(fixtureA)},
      {"B.SDB", utf8ToSjis(fixtureB)},
  };
  return fixtures;
}

const std::string& quittingKeys() {
  static const std::string keys = [] {
    std::string once = "\x1b\x1b\x1b\x1b\r";
    return once + once + once;
  }();
  return keys;
}

SessionResult runCheckedSession(const std::string& keys, BrokenInvariantHandler onBroken,
                                int64_t heapBudget) {
  SessionSpec setup;
  setup.heapBudget = heapBudget;
  setup.files = sessionFixtures();
  CheckedKeys checked(keys, onBroken);
  SessionResult result = runSession(setup, [&] {
    setKeySource(&checked);
    programMain();
  });
  result.keysRanOut = checked.ranOut;
  result.keysRead = checked.next;
  return result;
}

std::string readBackMismatch(const ScheduleRecord* record, const std::string& line) {
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) return "a line not ended by CR LF";
  const std::string body = line.substr(0, line.size() - 2);
  // Bytes that end a line or the file when it is read again would cut the file there.
  for (char c : body) {
    if (c == '\0' || c == '\n' || c == '\r' || c == '\x1a') {
      return "the line \"" + shown(body) + "\" holds the byte " + std::to_string(static_cast<uint8_t>(c)) +
             ", which ends a line or the file when it is read";
    }
  }
  if (formatLimit(record, body.size()) != nullptr) return std::string();
  std::memcpy(lineBuffer, body.data(), body.size());
  lineBuffer[body.size()] = '\0';
  ScheduleRecord* back = allocateRecord();
  parseScheduleLine(back, lineBuffer, baseDate);
  back->slot = record->slot;
  const bool withDates = writableDates(record);
  const std::string wrote = writtenFields(record, withDates);
  const std::string read = writtenFields(back, withDates);
  if (wrote == read) return std::string();
  return "the line \"" + shown(body) + "\" reads back as " + shown(read) + ", written from " + shown(wrote);
}

std::string savedFilesMismatch(const SessionResult& result,
                               const std::map<std::string, std::string>& fixtures, bool lowMemory) {
  // A quit ends with PartlyLoadedExit when a slot could be loaded only in part.
  const bool partlyLoaded = lowMemory && result.exitCode == PartlyLoadedExit;
  const bool quit = result.programEnded && (result.exitCode == 0 || partlyLoaded) && !result.keysRanOut;
  const bool abandoned = result.programEnded && result.exitCode == 1 && result.keysRanOut;
  const bool heapOverflow = lowMemory && result.programEnded && result.exitCode == HeapOverflow;
  if (!quit && !abandoned && !heapOverflow) {
    return "the program ended with code " + std::to_string(result.exitCode) + ": " + result.messages;
  }
  std::map<std::string, std::string> expected = fixtures;
  for (int slot = 0; slot < SlotCount && !heapOverflow; ++slot) {
    if (fileSlots[slot].name.empty() || !fileSlots[slot].modified) continue;
    std::string fault;
    const std::string content = slotContent(slot, fault);
    if (!fault.empty()) return "slot " + std::to_string(slot) + ": " + fault;
    const std::string name = baseName(fileSlots[slot].name);
    const bool loadedInPart = result.messages.find(shown(fileSlots[slot].name) +
                                                   " was not saved: memory ran short") != std::string::npos;
    if (quit && loadedInPart) {
      if (!lowMemory) return name + " was loaded only in part with the heap to spare";
      // The file stays as it was; the part loaded and the edits are in its recovery file.
      expected[name + ".save"] = content;
      continue;
    }
    expected[quit ? name : name + ".save"] = content;
  }
  for (const auto& [name, bytes] : expected) {
    if (!result.hasFile(name)) return name + " is missing";
    const std::string actual = result.file(name);
    if (actual != bytes) return name + " differs " + firstDifference(actual, bytes);
  }
  for (const auto& [name, bytes] : result.files) {
    if (expected.count(name) == 0) return "an unexpected file " + name;
  }
  return std::string();
}
