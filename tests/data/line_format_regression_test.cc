// Lines that the fuzzer found to change on a second save: each one is written, read back and
// written again, and must keep its fields and its written bytes.
#include <gtest/gtest.h>

#include <string>

#include "data/dates.h"
#include "data/line_format.h"
#include "data/run_state.h"
#include "data_fixture.h"

namespace {

std::string str(HeapString s) { return s == nullptr ? std::string() : std::string(s); }

class LineFormatRegression : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    baseDate = encodeDate(DateParts{1992, 1, 22});
  }

  ScheduleRecord* parse(const std::string& line) {
    storeCounted(line, lineBuffer);
    ScheduleRecord* record = allocateRecord();
    parseScheduleLine(record, lineBuffer, baseDate);
    record->slot = 0;
    return record;
  }

  // The written line without its CR LF.
  static std::string written(const ScheduleRecord* record) {
    std::string line = scheduleLineText(record, 0);
    return line.empty() ? line : line.substr(0, line.size() - 2);
  }
};

TEST_F(LineFormatRegression, AWrittenLineReadsBackToTheSameFields) {
  struct Case {
    const char* why;
    std::string line;     // as found in a file
    std::string written;  // the first save
    int weekday;
    std::string category, option, text;  // read back from it
    std::string second = "";             // the second save, when blanks of the option go
  };
  const Case cases[] = {
      // The "-" of an end time without a start time leaves a text that begins like a time:
      // right after the date it would become the start time, and a text "3" would vanish.
      {"text like a time", "25 -12:00 3 x", "0000/00/25 = 3 x", 7, "", "", "3 x"},
      {"text that is a time", "25 -12:00 3", "0000/00/25 = 3", 7, "", "", "3"},
      {"text with a dash", "25 -12:00 -5 x", "0000/00/25 = -5 x", 7, "", "", "-5 x"},
      // Blanks alone are no option: they do not stand between the date and the text.
      {"option of blanks", "25 -12:00 =x   @ 3 y", "0000/00/25 =    3 y", 7, "", "", "3 y",
       "0000/00/25 = 3 y"},
      // An "=" or "@" word that gives no weekday or category is not written; a later word with
      // the same tag in the option would then be read as the weekday or the category.
      {"second = word", "=x =3 y", "0000/00/00 = =3 y", 7, "", "=3", "y"},
      {"second @ word", "@ @b y", "0000/00/00 @ @b y", 7, "", "@b", "y"},
      {"both", "@ =x ?o =3 @b y", "0000/00/00 = @ ?o =3 @b y", 7, "", "?o =3 @b", "y"},
      // Two day numbers that are written alike (a day alone keeps two digits): the end date
      // is left out, since it would read back as no end date.
      {"end date written like the start", "5-105 y", "0000/00/05 y", 7, "", "", "y"},
      // Unchanged: a time, a weekday or a mark already stands between the date and the text.
      {"time before the text", "25 9 3 x", "0000/00/25 09:00 3 x", 7, "", "", "3 x"},
      {"mark before the text", "25 -12:00 ! 3 x", "0000/00/25 ! 3 x", 7, "", "", "3 x"},
      {"weekday before the text", "25 =2 -x", "0000/00/25 =2 -x", 2, "", "", "-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string first = written(parse(c.line));
    EXPECT_EQ(first, c.written);
    const ScheduleRecord* back = parse(first);
    EXPECT_EQ(back->weekday, c.weekday);
    EXPECT_EQ(str(back->category), c.category);
    EXPECT_EQ(str(back->option), c.option);
    EXPECT_EQ(str(back->text), c.text);
    const std::string second = written(back);
    EXPECT_EQ(second, c.second.empty() ? first : c.second);
    EXPECT_EQ(written(parse(second)), second);
  }
}

TEST_F(LineFormatRegression, AUserTextLikeATimeSurvivesTheSave) {
  // What the cell editor stores: a text "10" on a record without a time.
  ScheduleRecord* record = newRecord();
  record->slot = 0;
  record->marked = false;
  record->startDate = record->endDate = 25;
  record->text = newHeapString("10", 2);
  const ScheduleRecord* back = parse(written(record));
  EXPECT_EQ(back->startTime, -1);
  EXPECT_EQ(str(back->text), "10");
}

// A text edited to begin with blanks and a number: the reader skips the blanks, so without
// the empty weekday word the number would come back as the start time and the text would go.
TEST_F(LineFormatRegression, AnEditedTextWithLeadingBlanksKeepsItsNumber) {
  ScheduleRecord* record = allocateRecord();
  record->startDate = record->endDate = 25;
  record->startTime = record->endTime = -1;
  record->weekday = 7;
  record->text = newHeapString("  10 people", 11);
  EXPECT_EQ(written(record), "0000/00/25 =   10 people");
  const ScheduleRecord* back = parse(written(record));
  EXPECT_EQ(back->startTime, -1);
  EXPECT_EQ(str(back->text), "10 people");
}

}  // namespace
