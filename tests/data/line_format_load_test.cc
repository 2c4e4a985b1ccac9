// The loader's side of the line format: the parser's own base date, the loader's road for a
// line, lines that would grow past what the loader reads as one line, and far dates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "data/dates.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/text_helpers.h"
#include "data_fixture.h"
#include "host/base/encoding.h"
#include "host/base/end.h"

namespace {

std::string str(HeapString s) { return s == nullptr ? std::string() : std::string(s); }

DayNumber day(int y, int m, int d) {
  return encodeDate(DateParts{static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d)});
}

class LineLoad : public DataTest {
 protected:
  // A record read from a line with the given base date.
  ScheduleRecord* parse(const std::string& line, DayNumber base) {
    ScheduleRecord* record = allocateRecord();
    parseScheduleLine(record, line.c_str(), base);
    record->slot = 1;
    return record;
  }

  // A line written, read back and written again n times; the last line written.
  std::string savedTimes(const std::string& line, int n, std::vector<ScheduleRecord*>* records = nullptr) {
    std::string current = line;
    for (int i = 0; i < n; ++i) {
      ScheduleRecord* record = parse(current, day(1992, 1, 22));
      if (records != nullptr) records->push_back(record);
      current = scheduleLineText(record, 1);
      EXPECT_GE(current.size(), 2u);
      EXPECT_LE(current.size(), LongestLine + 2) << "the loader would split this line";
      current.resize(current.size() - 2);
    }
    return current;
  }
};

TEST_F(LineLoad, PartialDatesResolveAgainstTheBaseDateGiven) {
  // The same line against three base dates, twice each: the parser keeps nothing of the last.
  for (int round = 0; round < 2; ++round) {
    for (DayNumber base : {day(1992, 1, 22), day(2026, 12, 20), day(2000, 2, 29)}) {
      ScheduleRecord* r = parse("25-2/10 x", base);
      EXPECT_EQ(r->startKey, resolveDate(25, base));
      EXPECT_EQ(r->endKey, resolveDate(day(0, 2, 10), base));
    }
  }
  // Every kind of written date over many bases reads to the keys resolveDate gives.
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) {
    const DayNumber base = day(1990, 1, 1) + static_cast<DayNumber>(random() % 20000);
    const DayNumber written = static_cast<DayNumber>(random() % 1500);
    const std::string line = formatDate(written) + " x";
    ScheduleRecord* r = parse(line, base);
    ASSERT_EQ(r->startKey, resolveDate(r->startDate, base)) << line;
  }
}

TEST_F(LineLoad, TheLoadersRoadGivesWhatParsingAndLinkingGive) {
  const std::string line = utf8ToSjis("1992/01/22-1992/01/24 09:30-17:00 =3 ! @会議 ?memo 定例会議 本社");
  ScheduleRecord* parsed = parse(line, day(1992, 1, 22));
  const int64_t before = heapUsedBytes();
  ScheduleRecord* loaded = loadScheduleLine(line.c_str(), line.size(), day(1992, 1, 22), 1);
  // The same bytes counted as a record, three texts and a node.
  EXPECT_EQ(heapUsedBytes() - before,
            static_cast<int64_t>(CountedRecordSize + CountedNodeSize + str(parsed->category).size() + 1 +
                                 str(parsed->option).size() + 1 + str(parsed->text).size() + 1));
  EXPECT_EQ(heapBlockSize(loaded), CountedRecordSize);
  EXPECT_EQ(heapBlockSize(loaded->text), str(loaded->text).size() + 1);
  EXPECT_EQ(masterList.last, ownerOf(loaded));
  EXPECT_EQ(masterCursor, ownerOf(loaded));
  EXPECT_EQ(recordOf(ownerOf(loaded)), loaded);
  EXPECT_EQ(scheduleLineText(loaded, 1), scheduleLineText(parsed, 1));
  // Each block of the entry is released on its own, with its own size; the node goes with the
  // record's leaving masterList.
  freeHeapString(loaded->category);
  freeHeapString(loaded->option);
  freeHeapString(loaded->text);
  const int64_t withNode = heapUsedBytes();
  unlinkMaster(loaded);
  EXPECT_EQ(withNode - heapUsedBytes(), static_cast<int64_t>(CountedNodeSize));
  EXPECT_EQ(ownerOf(loaded), nullptr);
  EXPECT_EQ(masterList.first, nullptr);
  heapFree(loaded, CountedRecordSize);
  EXPECT_EQ(heapUsedBytes(), before);
}

TEST_F(LineLoad, EqualTextsShareOneBlockEachCountedAsItsOwn) {
  // Two sessions: the second must not take the first one's blocks, whose chunk is cleared.
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    heapReleaseAll();
    resetDataState();
    const char* lines[] = {"1992/01/22 a",    "1992/01/23 @c b",    "1992/01/24 @c ?o t", "1992/01/25",
                           "1992/01/26 @t t", "1992/01/27 @c ?c c", "1992/01/28 @cc ?o b"};
    std::vector<ScheduleRecord*> loaded;
    for (const char* line : lines) {
      const int64_t before = heapUsedBytes();
      ScheduleRecord* r = loadScheduleLine(line, std::strlen(line), day(1992, 1, 22), 1);
      EXPECT_EQ(heapUsedBytes() - before,
                static_cast<int64_t>(CountedRecordSize + CountedNodeSize + str(r->category).size() + 1 +
                                     str(r->option).size() + 1 + str(r->text).size() + 1))
          << line;
      loaded.push_back(r);
    }
    // Every text is a live block of its length; equal texts take one block, whatever the field,
    // and the empty texts are one block.
    const char* empty = loaded[0]->category;
    for (ScheduleRecord* r : loaded) {
      for (const char* text : {r->category.get(), r->option.get(), r->text.get()}) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(heapBlockSize(text), std::strlen(text) + 1);
        if (text[0] == '\0') {
          EXPECT_EQ(text, empty);
        }
      }
    }
    EXPECT_EQ(loaded[2]->category.get(), loaded[1]->category.get());
    EXPECT_EQ(loaded[5]->category.get(), loaded[1]->category.get());
    EXPECT_EQ(loaded[5]->text.get(), loaded[1]->category.get());
    EXPECT_EQ(loaded[4]->text.get(), loaded[2]->text.get());
    EXPECT_EQ(loaded[4]->category.get(), loaded[2]->text.get());
    EXPECT_EQ(str(loaded[6]->category), "cc");
    EXPECT_EQ(str(loaded[5]->option), "?c");
    EXPECT_EQ(str(loaded[6]->text), "b");
    // Releasing a shared text uncounts its bytes; the others still read as they were.
    for (HeapText* released : {&loaded[1]->category, &loaded[0]->option}) {
      const int64_t used = heapUsedBytes();
      const size_t size = std::strlen(*released) + 1;
      freeHeapString(*released);
      EXPECT_EQ(*released, nullptr);
      EXPECT_EQ(used - heapUsedBytes(), static_cast<int64_t>(size));
    }
    EXPECT_EQ(str(loaded[2]->category), "c");
    EXPECT_EQ(heapBlockSize(loaded[2]->category), 2u);
    EXPECT_EQ(str(loaded[5]->text), "c");
    EXPECT_EQ(heapBlockSize(loaded[1]->option), 1u);
    EXPECT_STREQ(loaded[3]->text, "");
  }
}

TEST_F(LineLoad, AnEntryThatDoesNotFitIsNotCountedInPart) {
  const std::string line = "1992/01/22 @cat opt some text";
  const int64_t before = heapUsedBytes();
  loadScheduleLine(line.c_str(), line.size(), day(1992, 1, 22), 1);
  const auto entry = static_cast<size_t>(heapUsedBytes() - before);
  ASSERT_GT(entry, CountedRecordSize + CountedNodeSize);
  // Room for every block but one byte, then for the whole entry exactly.
  for (size_t room : {entry - 1, entry}) {
    SCOPED_TRACE(room);
    const int64_t used = heapUsedBytes();
    MasterNode* last = masterList.last;
    heapSetBudget(used + static_cast<int64_t>(room));
    int code = 0;
    try {
      loadScheduleLine(line.c_str(), line.size(), day(1992, 1, 22), 1);
    } catch (const ProgramEnd& end) {
      code = end.code;
    }
    if (room < entry) {
      EXPECT_EQ(code, 203);
      EXPECT_EQ(heapUsedBytes(), used);
      EXPECT_EQ(masterList.last, last);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(heapFreeBytes(), 0);
      EXPECT_EQ(masterList.last->prev, last);
    }
  }
  heapSetBudget(DefaultHeapBudget);
}

TEST_F(LineLoad, ALineThatGrowsWhenWrittenStaysOneEntryOverEverySave) {
  const std::string z(1010, 'z');
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      // A day alone and a bare hour spelled out would make 1,027 bytes.
      {"day and hour", "25 " + z + " 10 99"},
      {"times", "3 9-10 " + z + "zzzz"},
      {"range and weekday", "1/5-1/7 8:5 =2 ! " + std::string(1000, 'v')},
      {"no date", std::string(1022, 'y')},
      {"complete dates", "1992/1/2-1992/1/3 " + std::string(1005, 'w')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.line.size(), LongestLine);
    std::vector<ScheduleRecord*> records;
    const std::string thrice = savedTimes(c.line, 3, &records);
    ScheduleRecord* first = records.front();
    ScheduleRecord* last = parse(thrice, day(1992, 1, 22));
    EXPECT_EQ(last->startDate, first->startDate);
    EXPECT_EQ(last->endDate, first->endDate);
    EXPECT_EQ(last->startTime, first->startTime);
    EXPECT_EQ(last->endTime, first->endTime);
    EXPECT_EQ(last->weekday, first->weekday);
    EXPECT_EQ(last->marked, first->marked);
    EXPECT_EQ(str(last->text), str(first->text));
    EXPECT_EQ(savedTimes(thrice, 1), thrice) << "the written form is settled";
  }
  // A short line keeps its full written form.
  EXPECT_EQ(savedTimes("25 10 x", 1), "0000/00/25 10:00 x");
}

TEST_F(LineLoad, FarYearsAreWrittenAsDigitsThatReadBackAsDates) {
  struct Case {
    const char* name;
    std::string line;
    std::string written;  // the date the line is written with
    DayNumber meant;      // the day the written date reads back as
  };
  const Case cases[] = {
      {"past the 16-bit year", "32767/12/32 10:00 =3 ! @cat far", "32767/12/32", day(32767, 12, 32)},
      {"five digits", "12345/06/07 10:00 =3 ! @cat far", "12345/06/07", day(12345, 6, 7)},
      {"four digits", "9999/12/31 10:00 =3 ! @cat far", "9999/12/31", day(9999, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = savedTimes(c.line, 1);
    EXPECT_EQ(once, c.written + " 10:00 =3 ! @cat far");
    ScheduleRecord* back = parse(once, day(1992, 1, 22));
    EXPECT_EQ(back->startDate, c.meant);
    EXPECT_EQ(back->startTime, 36000);
    EXPECT_EQ(back->weekday, 3);
    EXPECT_TRUE(back->marked);
    EXPECT_EQ(str(back->category), "cat");
    EXPECT_EQ(str(back->text), "far");
    EXPECT_EQ(savedTimes(once, 2), once);
  }
  // Dates moved further than a 16-bit day can reach past 32767/12 (the date entry can step
  // there) still come out as digits and a date; every other field stays.
  ScheduleRecord* r = parse("1 10:00 @cat far", day(1992, 1, 22));
  for (DayNumber far : {day(32767, 12, 31) + 1, day(32767, 12, 31) + 40000, INT32_MAX}) {
    r->startDate = r->endDate = far;
    std::string line = scheduleLineText(r, 1);
    ASSERT_EQ(line.compare(0, 9, "32767/12/"), 0) << line;
    line.resize(line.size() - 2);
    ScheduleRecord* back = parse(line, day(1992, 1, 22));
    EXPECT_GT(back->startDate, day(32767, 12, 31)) << line;
    EXPECT_EQ(back->startTime, 36000) << line;
    EXPECT_EQ(str(back->category), "cat") << line;
    EXPECT_EQ(str(back->text), "far") << line;
  }
}

TEST_F(LineLoad, DateAndTimeRunsReadAsParseDateAndParseTimeReadThem) {
  // Random runs of digits and separators, the written forms among them, read in place.
  std::mt19937 random(17);
  for (int i = 0; i < 20000; ++i) {
    std::string run;
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0) {
      run = formatDate(static_cast<DayNumber>(random() % 4000000));
    } else {
      const size_t length = 1 + random() % 14;
      for (size_t k = 0; k < length; ++k)
        run += random() % 4 == 0 ? (kind == 1 ? '/' : ':') : static_cast<char>('0' + random() % 10);
    }
    SCOPED_TRACE(run);
    storeCounted(run + " x", lineBuffer);
    int pos = 1;
    if (kind == 2) {
      ASSERT_EQ(readTimeToken(pos), parseTime(run));
    } else {
      ASSERT_EQ(readDateToken(pos), parseDate(run));
    }
    ASSERT_EQ(pos, static_cast<int>(run.size()) + 1);
  }
}

TEST_F(LineLoad, TheWrittenFormsReadAsThePlainReadingReadsThem) {
  // Lines that begin like a date and a time, near the written forms yyyy/mm/dd and hh:mm and in
  // them: both readings of the date at the line start and of the time behind it, the position
  // they leave included, must agree.
  std::mt19937 random(23);
  auto digits = [&](int n) {
    std::string text;
    for (int k = 0; k < n; ++k) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  auto oneOf = [&](std::initializer_list<const char*> pieces) {
    return std::string(pieces.begin()[random() % pieces.size()]);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string date = digits(4) + "/" + digits(2) + "/" + digits(2);
    if (random() % 4 == 0) date.erase(random() % date.size(), 1);  // a near form
    const std::string time = random() % 4 == 0 ? digits(1 + random() % 3) + ":" + digits(1 + random() % 3)
                                               : digits(2) + ":" + digits(2);
    const std::string line = oneOf({"", " "}) + date + oneOf({"", "/", "1", ":"}) + oneOf({" ", "  ", "-"}) +
                             time + oneOf({"", " x", "-12:00", ":30", "x", "/"});
    SCOPED_TRACE(line);
    storeCounted(line, lineBuffer);
    int fast = 1;
    int plain = 1;
    ASSERT_EQ(readDateToken(fast), readDateTokenPlain(plain));
    ASSERT_EQ(fast, plain);
    ASSERT_EQ(readTimeToken(fast), readTimeTokenPlain(plain));
    ASSERT_EQ(fast, plain);
  }
}

// The fields of a parsed line as text, for comparing two readings of it.
std::string fieldsText(const ParsedLine& p, const char* line) {
  auto piece = [&](const char* at, size_t length) {
    const bool inLine = at >= line && at <= line + std::strlen(line);
    return std::string(at, length) + (inLine ? "@" + std::to_string(at - line) : std::string("@room"));
  };
  return std::to_string(p.startDate) + " " + std::to_string(p.endDate) + " " + std::to_string(p.startTime) +
         " " + std::to_string(p.endTime) + " w" + std::to_string(p.weekday) + " m" +
         std::to_string(p.marked) + " [" + std::string(p.category, p.categoryLength) + "] [" +
         std::string(p.option, p.optionLength) + "] [" + piece(p.text, p.textLength) + "]";
}

TEST_F(LineLoad, EveryLineParsesAsThePlainReadingParsesIt) {
  // Lines made of the pieces a line may hold, near the common forms and in them, with one to
  // three blanks between pieces, and every prefix of some of them (where the line ends inside
  // a form). Each is copied into a block of exactly its bytes and its 0, so that a reading past
  // the line's end is a fault under the sanitizers.
  std::mt19937 random(29);
  auto pick = [&](std::initializer_list<const char*> pieces) {
    return std::string(pieces.begin()[random() % pieces.size()]);
  };
  auto digits = [&](int n) {
    std::string text;
    for (int k = 0; k < n; ++k) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  auto blanks = [&] { return std::string(1 + (random() % 4 == 0 ? random() % 3 : 0), ' '); };
  auto date = [&]() -> std::string {
    switch (random() % 6) {
      case 0:
        return pick({"0000/00/", "0000/", "2026/", "1992/"}) + digits(2) +
               (random() % 2 ? "" : "/" + digits(2));
      case 1:
        return digits(1 + random() % 5) + pick({"", "/", "/1", "//3"});
      case 2:
        return "";
      default:
        return digits(4) + "/" + digits(2) + "/" + digits(2);
    }
  };
  auto time = [&]() -> std::string {
    switch (random() % 5) {
      case 0:
        return digits(1 + random() % 3) + pick({"", ":", ":5", ":30:15", "::"});
      case 1:
        return pick({"-", ":", "1-", "x", "12:3x"});
      default:
        return digits(2) + ":" + digits(2);
    }
  };
  auto tagWord = [&]() -> std::string {
    switch (random() % 12) {
      case 0:
        return "@" + std::string(random() % 300, 'c');  // past the bytes of the run read for words
      case 1:
        return pick({"~", "_x", "\"q", "'", "?"}) + digits(random() % 10);
      case 2:
        return utf8ToSjis(pick({"@病院", "@家族", "?会議室"}));
      default:
        return pick({"!", "!x", "=", "=3", "=0", "=6", "=7", "=9x", "@", "@work", "@a", "?memo"});
    }
  };
  for (int i = 0; i < 40000; ++i) {
    std::string line = pick({"", "", "", " "}) + date();
    if (random() % 5 == 0) line += pick({"-", "- ", "-x"}) + date();
    if (random() % 3 != 0) {
      line += pick({" ", " ", " ", "  ", ""}) + time();
      if (random() % 3 == 0) line += pick({"-", "-", "- ", "--"}) + time();
    }
    for (int words = static_cast<int>(random() % 6); words > 0; --words) line += blanks() + tagWord();
    if (random() % 8 != 0) {
      line += blanks() + pick({"text", "10:00 x", "-x", "@late", "= x", "!"});
      line += utf8ToSjis(pick({"", " 定例会議 本社", " 通院", " a b  c "}));
    }
    if (random() % 16 == 0) line += blanks();
    const size_t shortest = random() % 8 == 0 ? 0 : line.size();
    for (size_t length = shortest; length <= line.size(); ++length) {
      const std::string cut = line.substr(0, length);
      std::unique_ptr<char[]> exact(new char[length + 1]);
      std::memcpy(exact.get(), cut.c_str(), length + 1);
      ParsedLine fast;
      ParsedLine plain;
      char fastRoom[OptionRoomSize];
      char plainRoom[OptionRoomSize];
      parseLine(exact.get(), length, fast, fastRoom);
      parseLinePlain(exact.get(), length, plain, plainRoom);
      ASSERT_EQ(fieldsText(fast, exact.get()), fieldsText(plain, exact.get())) << "line [" << cut << "]";
    }
  }
}

}  // namespace
