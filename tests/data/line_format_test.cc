// The schedule line format: parsing lines, writing records, and the round trip between them.
#include "data/line_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/dates.h"
#include "data/run_state.h"
#include "data_fixture.h"
#include "host/base/encoding.h"

namespace {

std::string sj(const std::string& utf8) { return utf8ToSjis(utf8); }

// A null field and an empty one both come out as "", so a comparison through this function cannot
// tell them apart; where that matters the pointer has to be checked itself.
std::string str(HeapString s) { return s == nullptr ? std::string() : std::string(s); }

// A plain number, so the expected dates of the parse table do not depend on encodeDate.
const DayNumber Jan22 = 727219;  // 1992/01/22

DayNumber day(int16_t y, int16_t m, int16_t d) { return encodeDate(DateParts{y, m, d}); }

// Each test starts from the same base date; one that changes baseDate affects its own later
// parses, because parse() passes the value current at the call.
class LineFormat : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    baseDate = Jan22;
  }

  // Parses a Shift-JIS line the way the loader does: through lineBuffer into a new record.
  ScheduleRecord* parse(const std::string& sjisLine) {
    // The line goes in without its CR LF. lineBuffer is shared, so each call overwrites the line
    // before it, while records parsed earlier keep their own strings.
    storeCounted(sjisLine, lineBuffer);
    ScheduleRecord* record = allocateRecord();
    parseScheduleLine(record, lineBuffer, baseDate);
    return record;
  }

  // Builds an unlinked record without going through the parser, so fields can be set that no line
  // would give. Dates, slot and mark stay as allocateRecord leaves them: the tests count on date 0
  // (written 0000/00/00), slot 0 and no mark.
  ScheduleRecord* makeRecord(const std::string& category, const std::string& option,
                             const std::string& text) {
    ScheduleRecord* r = allocateRecord();
    // -1 stands for "no time", since 0 is midnight and is written as 00:00; in the same way
    // weekday 7 means none, and no "=" word is written for it.
    r->startTime = r->endTime = -1;
    r->weekday = 7;
    r->category = newHeapString(category.data(), category.size());
    r->option = newHeapString(option.data(), option.size());
    r->text = newHeapString(text.data(), text.size());
    return r;
  }
};

// One line with the fields it must give and the line those fields are written as. The two lines
// often differ, since the writer pads numbers, puts the tagged words in a fixed order and leaves
// out what says nothing.
struct ParseCase {
  std::string line;  // UTF-8
  DayNumber startDate, endDate;
  TimeOfDay startTime, endTime;
  int16_t weekday;
  bool marked;
  std::string category, option, text;  // UTF-8
  std::string written;                 // UTF-8, without CR LF; empty: nothing is written
};

TEST_F(LineFormat, ParsesAndWritesBack) {
  // Times are seconds since midnight: 09:30 is 9 * 3600 + 30 * 60 = 34200. A day alone is its own
  // number, 25. A month and day without a year count from 1096 for 1/1 through a year of 366 days,
  // so 12/25, its 360th day, is 1096 + 359 = 1455. A line without an end date gives an end equal
  // to the start, and an equal end is not written.
  const ParseCase cases[] = {
      {"1992/01/22-1992/01/24 09:30-17:00 =3 ! @会議 ?memo 定例会議 本社", Jan22, Jan22 + 2, 34200, 61200, 3,
       true, "会議", "?memo", "定例会議 本社",
       "1992/01/22-1992/01/24 09:30-17:00 =3 ! @会議 ?memo 定例会議 本社"},
      {"25 10:00 @病院 通院", 25, 25, 36000, -1, 7, false, "病院", "", "通院", "0000/00/25 10:00 @病院 通院"},
      {"=3 ! @work text", 0, 0, -1, -1, 3, true, "work", "", "text", "0000/00/00 =3 ! @work text"},
      {"@c =2 ! ?o t", 0, 0, -1, -1, 2, true, "c", "?o", "t", "0000/00/00 =2 ! @c ?o t"},
      {"25 10am text", 25, 25, -1, -1, 7, false, "", "", "10am text", "0000/00/25 10am text"},
      {"25 10 people", 25, 25, 36000, -1, 7, false, "", "", "people", "0000/00/25 10:00 people"},
      {"25-27 9-10 x", 25, 27, 32400, 36000, 7, false, "", "", "x", "0000/00/25-0000/00/27 09:00-10:00 x"},
      {"25- 27 x", 25, 27, -1, -1, 7, false, "", "", "x", "0000/00/25-0000/00/27 x"},
      {"25 10:00 -12:00 x", 25, 25, 36000, -1, 7, false, "", "", "-12:00 x", "0000/00/25 10:00 -12:00 x"},
      {"1992/01/22 -1992/01/24 x", Jan22, Jan22, -1, -1, 7, false, "", "", "1992/01/24 x",
       "1992/01/22 1992/01/24 x"},
      {"25 -12:00 x", 25, 25, -1, 43200, 7, false, "", "", "x", "0000/00/25 x"},
      {"25 10:00- x", 25, 25, 36000, -1, 7, false, "", "", "x", "0000/00/25 10:00 x"},
      {"25 12:00x", 25, 25, -1, -1, 7, false, "", "", "12:00x", "0000/00/25 12:00x"},
      {"1/1 9:30:15-10:00:00 x", 1096, 1096, 34215, 36000, 7, false, "", "", "x",
       "0000/01/01 09:30:15-10:00 x"},
      {"12/25 クリスマス", 1455, 1455, -1, -1, 7, false, "", "", "クリスマス", "0000/12/25 クリスマス"},
      {"1992/1/22-1992/1/22 x", Jan22, Jan22, -1, -1, 7, false, "", "", "x", "1992/01/22 x"},
      {"meeting", 0, 0, -1, -1, 7, false, "", "", "meeting", "0000/00/00 meeting"},
      {"!urgent x", 0, 0, -1, -1, 7, true, "", "", "x", "0000/00/00 ! x"},
      {"! ! x", 0, 0, -1, -1, 7, true, "", "!", "x", "0000/00/00 ! ! x"},
      {"=35 x", 0, 0, -1, -1, 3, false, "", "", "x", "0000/00/00 =3 x"},
      {"= x", 0, 0, -1, -1, 7, false, "", "", "x", "0000/00/00 x"},
      {"=7 x", 0, 0, -1, -1, 7, false, "", "", "x", "0000/00/00 x"},
      {"=x y", 0, 0, -1, -1, 7, false, "", "", "y", "0000/00/00 y"},
      {"=3 =4 x", 0, 0, -1, -1, 3, false, "", "=4", "x", "0000/00/00 =3 =4 x"},
      {"@ x", 0, 0, -1, -1, 7, false, "", "", "x", "0000/00/00 x"},
      {"@a @b x", 0, 0, -1, -1, 7, false, "a", "@b", "x", "0000/00/00 @a @b x"},
      {"\"q 'r _s ~t ?u x", 0, 0, -1, -1, 7, false, "", "\"q 'r _s ~t ?u", "x",
       "0000/00/00 \"q 'r _s ~t ?u x"},
      {"?a  ?b   x", 0, 0, -1, -1, 7, false, "", "?a  ?b", "x", "0000/00/00 ?a  ?b x"},
      {"?a ! x", 0, 0, -1, -1, 7, true, "", "?a ", "x", "0000/00/00 ! ?a  x"},  // the blank before "!" stays
      {"  25   x  ", 25, 25, -1, -1, 7, false, "", "", "x  ", "0000/00/25 x  "},  // trailing blanks stay
      {"\t25 x", 0, 0, -1, -1, 7, false, "", "", "\t25 x", "0000/00/00 \t25 x"},  // a tab is not a blank
      {"25 x ! @y", 25, 25, -1, -1, 7, false, "", "", "x ! @y", "0000/00/25 x ! @y"},
      {"25", 25, 25, -1, -1, 7, false, "", "", "", ""},
      {"25 10:00 ! @c", 25, 25, 36000, -1, 7, true, "c", "", "", ""},
      {"", 0, 0, -1, -1, 7, false, "", "", "", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ScheduleRecord* r = parse(sj(c.line));
    // Parsing only fills the record; putting it into masterList is a separate step of the caller.
    EXPECT_EQ(ownerOf(r), nullptr);
    EXPECT_EQ(r->startDate, c.startDate);
    EXPECT_EQ(r->endDate, c.endDate);
    EXPECT_EQ(r->startTime, c.startTime);
    EXPECT_EQ(r->endTime, c.endTime);
    EXPECT_EQ(r->weekday, c.weekday);
    EXPECT_EQ(r->marked, c.marked);
    EXPECT_EQ(sjisToUtf8(str(r->category)), c.category);
    EXPECT_EQ(sjisToUtf8(str(r->option)), c.option);
    EXPECT_EQ(sjisToUtf8(str(r->text)), c.text);
    // The parser always makes blocks, empty ones included.
    EXPECT_NE(r->category, nullptr);
    EXPECT_NE(r->option, nullptr);
    EXPECT_NE(r->text, nullptr);
    // The expected line gets its CR LF here. A record with an empty text gives no line at all, not
    // even a line ending, whatever its other fields hold.
    EXPECT_EQ(scheduleLineText(r, 0), c.written.empty() ? "" : sj(c.written) + "\r\n");
  }
}

// Against 1992/01/22, day 25 is still to come and stays in January, while day 20 has passed and
// moves to February 20. In "20-1/5" the end is resolved from the base date as well, not from the
// start: January 5 has passed, so it becomes 1993/01/05.
TEST_F(LineFormat, KeysAreResolvedAgainstTheBaseDateEachOnItsOwn) {
  const ScheduleRecord* r = parse("25 10:00 x");
  EXPECT_EQ(r->startKey, day(1992, 1, 25));
  r = parse("20-1/5 x");
  EXPECT_EQ(r->startKey, day(1992, 2, 20));
  EXPECT_EQ(r->endKey, day(1993, 1, 5));
  r = parse("meeting");
  // Without a date in the line both keys fall on the base date.
  EXPECT_EQ(r->startKey, baseDate);
  EXPECT_EQ(r->endKey, baseDate);
  r = parse("1990/5/5 x");
  // A date with a year is taken as it stands, even when it lies before the base date.
  EXPECT_EQ(r->startKey, day(1990, 5, 5));
  // From December 20 the next day 10 lies in January, so the month step must also carry into the
  // next year.
  baseDate = day(1992, 12, 20);
  r = parse("10 x");
  EXPECT_EQ(r->startKey, day(1993, 1, 10));
}

TEST_F(LineFormat, TagRunIsCutTo255Bytes) {
  const ScheduleRecord* r = parse("?" + std::string(300, 'a') + " x");
  // The "?" and 254 letters make up the 255 bytes. The text is still "x": the rest of the run is
  // dropped, not pushed into the text.
  EXPECT_EQ(str(r->option), "?" + std::string(254, 'a'));
  EXPECT_EQ(str(r->text), "x");
  // The cut falls after the first 255 bytes of the run, wherever the words stand.
  r = parse("! ?" + std::string(260, 'b') + " x");
  EXPECT_TRUE(r->marked);
  // "! ?" takes three bytes of the run, leaving 255 - 3 = 252 letters. The mark word uses up room
  // although it is taken out of the option.
  EXPECT_EQ(str(r->option), "?" + std::string(252, 'b'));
}

TEST_F(LineFormat, DateAndTimeTokensMoveThePosition) {
  struct TokenCase {
    const char* text;
    bool date;  // readDateToken, else readTimeToken
    int32_t value;
    int pos;  // after the call, from position 1
  };
  // Positions count from 1. In "  12/25x" the token fills 3 to 7, so the reader stops at 8, on the
  // "x". A failed read gives 0 for a date and -1 for a time, and leaves the position after the
  // blanks at the start of the word, so that the word can still be read as something else. A date
  // may be followed directly by other characters; a time such as "10:00x" is refused as a whole.
  const TokenCase cases[] = {
      {"  12/25x", true, 1455, 8}, {"x", true, 0, 1},
      {"  x", true, 0, 3},         {"", true, 0, 1},
      {"25-27", true, 25, 3},      {"  10:00 x", false, 36000, 8},
      {"  10:00x", false, -1, 3},  {"10-", false, 36000, 3},
      {"10", false, 36000, 3},     {"  x", false, -1, 3},
      {"", false, -1, 1},          {":", false, 0, 2},
  };
  for (const TokenCase& c : cases) {
    storeCounted(c.text, lineBuffer);
    int pos = 1;
    const int32_t value = c.date ? readDateToken(pos) : readTimeToken(pos);
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    EXPECT_EQ(pos, c.pos) << "'" << c.text << "'";
  }
}

TEST_F(LineFormat, TimeText) {
  struct TimeCase {
    TimeOfDay start, end;
    const char* text;
  };
  // Seconds are written only when they are not zero, for each time by itself: 3600 and 3601 give
  // "01:00-01:00:01". Hours keep their last two digits, so 100 hours and one minute come out as
  // "00:01". An end without a start gives nothing.
  const TimeCase cases[] = {
      {34200, 61200, "09:30-17:00"},  {36030, -1, "10:00:30"}, {-1, 43200, ""},
      {0, 0, "00:00-00:00"},          {86399, -1, "23:59:59"}, {100 * 3600 + 60, -1, "00:01"},
      {3600, 3601, "01:00-01:00:01"},
  };
  for (const TimeCase& c : cases) {
    ScheduleRecord* r = makeRecord("", "", "x");
    r->startTime = c.start;
    r->endTime = c.end;
    EXPECT_EQ(timeText(r), c.text) << c.start << "-" << c.end;
  }
  EXPECT_EQ(timeText(nullptr), "");
}

TEST_F(LineFormat, WriterSkipsOtherSlotsAndEmptyTexts) {
  ScheduleRecord* a = makeRecord("", "", "a");
  a->slot = 1;
  ScheduleRecord* emptyText = makeRecord("", "", "");
  emptyText->slot = 1;
  ScheduleRecord* nilText = makeRecord("", "", "x");
  freeHeapString(nilText->text);
  nilText->slot = 1;
  ScheduleRecord* b = makeRecord("", "", sj("定例"));
  b->slot = 1;
  b->startDate = b->endDate = 1455;
  ScheduleRecord* other = makeRecord("", "", "other");
  other->slot = 2;

  TextFile file;
  openTextWrite(file, path("slot1.dat"));
  // Five records give two lines, "a" and then "b": two are dropped for their text and one for its
  // slot.
  for (const ScheduleRecord* r : {a, emptyText, nilText, b, other}) writeScheduleLine(file, r, 1);
  closeText(file);
  EXPECT_EQ(readBytes("slot1.dat"), "0000/00/00 a\r\n0000/12/25 " + sj("定例") + "\r\n");
  // The same record yields a line only when asked for under its own slot.
  EXPECT_EQ(scheduleLineText(other, 1), "");
  EXPECT_EQ(scheduleLineText(other, 2), "0000/00/00 other\r\n");
}

TEST_F(LineFormat, FieldsTheFormatCannotHoldComeBackAsText) {
  // An option that does not begin with a tag character reads back as the start of the text.
  ScheduleRecord* r = makeRecord("", "abc", "text");
  std::string line = scheduleLineText(r, 0);
  EXPECT_EQ(line, "0000/00/00 abc text\r\n");
  // The parser takes a line without its CR LF; left in, the two bytes would end up in the text.
  line.resize(line.size() - 2);
  const ScheduleRecord* back = parse(line);
  EXPECT_EQ(str(back->option), "");
  EXPECT_EQ(str(back->text), "abc text");
  // A category holding a blank reads back shorter, the rest starting the text.
  r = makeRecord("a b", "", "text");
  line = scheduleLineText(r, 0);
  line.resize(line.size() - 2);
  back = parse(line);
  EXPECT_EQ(str(back->category), "a");
  EXPECT_EQ(str(back->text), "b text");
  // An end time without a start time is not written.
  r = makeRecord("", "", "x");
  r->endTime = 43200;
  EXPECT_EQ(scheduleLineText(r, 0), "0000/00/00 x\r\n");
}

// Generates records that the line format can express, with every kind of field.
class RecordGenerator {
 public:
  // A fixed seed gives the same records on each run with the same standard library, so a failure
  // can be repeated. Adding, removing or reordering calls of pick() changes all records that
  // follow.
  explicit RecordGenerator(uint32_t seed) : random_(seed) {}

  // Both bounds are included.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Draws one of the four written forms: no date, a day, a month and day, or a complete date.
  // Numbers from 100 up to FirstYearlyDay are left out because a day alone is written with two
  // digits: 105 would come back as 5.
  DayNumber date() {
    switch (pick(0, 3)) {
      case 0:
        return 0;
      case 1:
        return pick(1, 99);  // a day of every month (two digits are written)
      case 2:
        return pick(FirstYearlyDay, 1461);  // a month and day of every year
      default:
        return pick(FirstCompleteDay, encodeDate(DateParts{9999, 12, 31}));
    }
  }

  // The upper bound is 99:59:59, the last time whose hours fit in the two digits written.
  TimeOfDay time() { return pick(0, 99 * 3600 + 3599); }

  // One Shift-JIS double-byte character: any lead byte with any trail byte.
  std::string doubleByte() {
    // The lead bytes leave out 0xA0 to 0xDF, where the half-width kana lie, and the trail bytes
    // leave out 0x7F. Some pairs stand for no character, which does not matter here: the fields
    // are compared as bytes. A trail byte can equal an ASCII character such as "@" (0x40) or "~"
    // (0x7E).
    const int lead = pick(0, 1) == 0 ? pick(0x81, 0x9F) : pick(0xE0, 0xFC);
    const int trail = pick(0, 1) == 0 ? pick(0x40, 0x7E) : pick(0x80, 0xFC);
    return std::string{static_cast<char>(lead), static_cast<char>(trail)};
  }

  // A character that is not a blank; ASCII of every kind, half-width kana or a double-byte character.
  std::string nonBlank() {
    switch (pick(0, 3)) {
      case 0:
        return doubleByte();
      case 1:
        return std::string(1, static_cast<char>(pick(0xA1, 0xDF)));
      default:
        // 0x21 to 0x7E is printable ASCII without the blank, which would end a word.
        return std::string(1, static_cast<char>(pick(0x21, 0x7E)));
    }
  }

  // The limit counts characters, not bytes, so a word can take up to twice as many bytes. It may
  // also be empty.
  std::string word(int most) {
    std::string s;
    for (int n = pick(0, most); n > 0; --n) s += nonBlank();
    return s;
  }

  // A text that does not start with anything the parser would take before the free text.
  std::string text() {
    std::string s = pick(0, 1) == 0
                        ? doubleByte()
                        : std::string(1, static_cast<char>(pick(0, 1) ? pick('a', 'z') : pick('A', 'Z')));
    // Blanks and tabs may come in runs and may also end the text, since the parser keeps
    // everything after the first character of the text.
    for (int n = pick(0, 40); n > 0; --n)
      s += pick(0, 4) == 0 ? std::string(pick(1, 3), pick(0, 3) ? ' ' : '\t') : nonBlank();
    return s;
  }

  // Option words each begin with a tag character; "!", "=" and "@" words only where a mark,
  // weekday or category word is written first, since the first such word would be taken.
  std::string option(bool marked, int16_t weekday, bool hasCategory) {
    // At most three words of 11 bytes with two gaps of two blanks make 37 bytes. Together with the
    // mark, weekday and category words this stays well below the 255 bytes at which the tag run is
    // cut; longer options would break the round trip.
    std::string tags = "\"'?_~";
    if (marked) tags += '!';
    if (weekday < 7) tags += '=';
    if (hasCategory) tags += '@';
    std::string s;
    for (int n = pick(0, 3); n > 0; --n) {
      // Blanks go only between words. Their number there is kept by the parser, but blanks at the
      // end of the option would be lost before the text.
      if (!s.empty()) s += std::string(pick(1, 2), ' ');
      s += tags[pick(0, static_cast<int>(tags.size()) - 1)];
      s += word(5);
    }
    return s;
  }

  // Sets the written fields and the slot but not startKey and endKey, which the parser derives
  // from the dates. The strings are new heap blocks held by the record.
  void fill(ScheduleRecord* r, int16_t slot) {
    r->startDate = date();
    // Equal dates are drawn often because they are written as one date. Otherwise the end is drawn
    // independently and may lie before the start; the format does not order them.
    r->endDate = pick(0, 1) ? r->startDate : date();
    r->startTime = pick(0, 2) == 0 ? -1 : time();
    // An end time is drawn only beside a start time, since the writer leaves out an end that
    // stands alone.
    r->endTime = r->startTime >= 0 && pick(0, 1) ? time() : -1;
    r->weekday = static_cast<int16_t>(pick(0, 7));
    r->marked = pick(0, 1) == 1;
    const std::string category = pick(0, 1) ? word(10) : std::string();
    // Comes after the mark, weekday and category because they decide which tags an option word may
    // have. An empty category counts as none, as no "@" word with a name is written for it.
    const std::string opt = option(r->marked, r->weekday, !category.empty());
    const std::string txt = text();
    r->category = newHeapString(category.data(), category.size());
    r->option = newHeapString(opt.data(), opt.size());
    r->text = newHeapString(txt.data(), txt.size());
    r->slot = slot;
  }

 private:
  std::mt19937 random_;
};

TEST_F(LineFormat, WrittenRecordsReadBackToTheSameFieldsAndTheSameLine) {
  RecordGenerator generate(20240611);
  // Nothing is released inside the loop, so two records per round, 40000 in all, have to fit in
  // the heap budget.
  for (int i = 0; i < 20000; ++i) {
    ScheduleRecord* original = allocateRecord();
    generate.fill(original, 4);
    const std::string line = scheduleLineText(original, 4);
    // The generated text is never empty, so a line must come out; without this check the size() -
    // 2 below would wrap around on an empty one.
    ASSERT_GE(line.size(), 2u);
    // The line has to fit in lineBuffer, or parse() could not give the whole of it back.
    ASSERT_LT(line.size(), static_cast<size_t>(LineBufferSize));
    ScheduleRecord* back = parse(line.substr(0, line.size() - 2));
    SCOPED_TRACE(sjisToUtf8(line));
    ASSERT_EQ(back->startDate, original->startDate);
    ASSERT_EQ(back->endDate, original->endDate);
    // The generated record has no keys of its own, so the expected ones are worked out from its
    // written dates.
    ASSERT_EQ(back->startKey, resolveDate(original->startDate, baseDate));
    ASSERT_EQ(back->endKey, resolveDate(original->endDate, baseDate));
    ASSERT_EQ(back->startTime, original->startTime);
    ASSERT_EQ(back->endTime, original->endTime);
    ASSERT_EQ(back->weekday, original->weekday);
    ASSERT_EQ(back->marked, original->marked);
    ASSERT_EQ(str(back->category), str(original->category));
    ASSERT_EQ(str(back->option), str(original->option));
    ASSERT_EQ(str(back->text), str(original->text));
    // The slot is not part of the line. It has to be set again before writing, or the writer would
    // skip the record as one of another slot.
    back->slot = 4;
    ASSERT_EQ(scheduleLineText(back, 4), line);
  }
}

TEST_F(LineFormat, FilesOfWrittenLinesLoadAndSaveByteForByte) {
  // Lines in written form, read through a real file as the loader does, write back unchanged.
  RecordGenerator generate(7);
  std::string content;
  for (int i = 0; i < 500; ++i) {
    ScheduleRecord* r = allocateRecord();
    // Slot 0 is what a freshly parsed record has, so the loaded records can be written under it
    // without setting their slot.
    generate.fill(r, 0);
    content += scheduleLineText(r, 0);
  }
  // This line is already in the form the writer gives; a shorter spelling such as "1992/1/22"
  // would be changed by the save and fail the byte comparison.
  content += sj("1992/01/22-1992/01/24 09:30-17:00 =3 ! @会議 ?memo 定例会議 本社\r\n");
  writeBytes("in.dat", content);
  TextFile in;
  openTextRead(in, path("in.dat"));
  TextFile out;
  openTextWrite(out, path("out.dat"));
  int lines = 0;
  while (!textAtEnd(in)) {
    readLineIntoBuffer(in, lineBuffer);
    ScheduleRecord* r = allocateRecord();
    parseScheduleLine(r, lineBuffer, baseDate);
    // A null position appends, so masterList keeps the order of the file, which the byte
    // comparison needs.
    linkMaster(r, nullptr);
    ++lines;
  }
  closeText(in);
  // The walk uses the shared masterCursor, which is null again once the loop ends.
  for (masterCursor = masterList.first; masterCursor != nullptr; masterCursor = masterCursor->next) {
    writeScheduleLine(out, recordOf(masterCursor), 0);
  }
  // The output has to be closed before it is read back below, so that all of its bytes are in the
  // file.
  closeText(out);
  // 500 generated lines and the one added by hand.
  EXPECT_EQ(lines, 501);
  EXPECT_EQ(readBytes("out.dat"), content);
}

}  // namespace
