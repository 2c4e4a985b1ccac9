// Faults that random whole-program sessions found, each replayed as the keys that showed it.
#include <gtest/gtest.h>

#include <string>

#include "data/dates.h"
#include "data/heap_strings.h"
#include "data/line_format.h"
#include "data/records.h"
#include "data/run_state.h"
#include "data/state.h"
#include "support/invariants.h"
#include "support/scenario.h"
#include "table/state.h"

namespace {

void failOnBroken(const std::string& what, size_t keysRead) {
  ADD_FAILURE() << what << " after " << keysRead << " key bytes";
  throw what;
}

// A lead byte whose trail byte is no trail byte (CR, NUL, a blank) is not typed into a text:
// its CR would cut the saved line in two, a NUL or blank would leave half a character.
TEST(SessionRegression, StrayLeadBytesAreNotTypedIntoAText) {
  const struct {
    const char* name;
    std::string trail;
  } cases[] = {{"CR", "\r"}, {"LF", "\n"}, {"^Z", "\x1a"}, {"NUL", std::string(1, '\0')}, {"blank", " "}};
  for (const auto& c : cases) {
    const std::string keys = std::string(7, '\t') + "ab\x9d" + c.trail + "c" + Keys::enter + quittingKeys();
    SessionResult result = runCheckedSession(keys, failOnBroken);
    ASSERT_NE(rowNodes[tableTop], nullptr) << c.name;
    const std::string text = rowNodes[tableTop]->record->text.get();
    EXPECT_EQ(text.substr(0, 3), "abc") << c.name;
    EXPECT_EQ(savedFilesMismatch(result, sessionFixtures()), "") << c.name;
  }
  // A whole character still goes in.
  SessionResult result =
      runCheckedSession(std::string(7, '\t') + sjis("予") + Keys::enter + quittingKeys(), failOnBroken);
  EXPECT_EQ(std::string(rowNodes[tableTop]->record->text).substr(0, 2), sjis("予"));
}

// A negative day (typed with a "-" into the date entry) has no written form; the line must
// still read back with the entry's times and tags, so it is written as no date.
TEST(SessionRegression, ANegativeDateIsSavedAsNoDateAndKeepsTheRestOfTheEntry) {
  // Column 0 of the first row: 3, left, "-", Return takes -3; Return leaves the editor.
  const std::string keys = "3" + Keys::left + "-" + Keys::enter + Keys::enter + quittingKeys();
  SessionResult result = runCheckedSession(keys, failOnBroken);
  ASSERT_NE(rowNodes[tableTop], nullptr);
  const ScheduleRecord* record = rowNodes[tableTop]->record;
  EXPECT_EQ(record->startDate, -3);
  EXPECT_EQ(savedFilesMismatch(result, sessionFixtures()), "");

  // The writer on its own: the rest of the line reads as it was.
  baseDate = encodeDate(DateParts{1992, 1, 22});
  copyText(lineBuffer, "1992/01/22 09:30-17:00 =3 ! @work ?memo text");
  ScheduleRecord* written = allocateRecord();
  parseScheduleLine(written, lineBuffer, baseDate);
  written->slot = 1;
  written->startDate = -3;
  written->endDate = -30;
  EXPECT_EQ(scheduleLineText(written, 1), "0000/00/00 09:30-17:00 =3 ! @work ?memo text\r\n");
}

}  // namespace
