// Day numbers: encoding and decoding against an independent calendar, partial dates,
// resolution with roll-over, and the yyyy/mm/dd text form.
#include "data/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/base/encoding.h"

namespace {

// The day number of a complete date by the standard library's proleptic Gregorian calendar.
DayNumber chronoDay(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return static_cast<DayNumber>((sys_days{year{y} / month{m} / day{d}} - sys_days{year{1} / 1 / 1}).count()) +
         1;
}

DayNumber date(int16_t y, int16_t m, int16_t d) { return encodeDate(DateParts{y, m, d}); }

void expectParts(DateParts p, int16_t y, int16_t m, int16_t d, const std::string& what) {
  EXPECT_EQ(p.year, y) << what;
  EXPECT_EQ(p.month, m) << what;
  EXPECT_EQ(p.day, d) << what;
}

TEST(Dates, KnownDays) {
  EXPECT_EQ(date(1992, 1, 22), 727219);
  EXPECT_EQ(727219 % 7, 3);  // Wednesday
  expectParts(decodeDate(727219), 1992, 1, 22, "1992/01/22");
  EXPECT_EQ(date(5, 1, 1), FirstCompleteDay);
  EXPECT_EQ(date(0, 1, 1), FirstYearlyDay);
  EXPECT_EQ(date(0, 2, 29), 1155);
  EXPECT_EQ(date(0, 3, 1), 1156);
  EXPECT_EQ(date(0, 12, 25), 1455);
  EXPECT_EQ(date(0, 12, 31), 1461);
  EXPECT_EQ(date(0, 0, 25), 25);
  EXPECT_EQ(date(1992, 0, 25), 25);  // without a month the year does not count
  // Days are added linearly: day 0 and days past the month's end run over.
  EXPECT_EQ(date(1992, 2, 30), date(1992, 3, 1));
  EXPECT_EQ(date(1992, 3, 0), date(1992, 2, 29));
  EXPECT_EQ(date(1991, 13, 1), date(1992, 1, 1));
  EXPECT_EQ(date(1991, 14, 1), date(1992, 2, 1));
}

TEST(Dates, CompleteDatesAgreeWithTheGregorianCalendar) {
  // Every day from 0005/01/01 to 2400/12/31, plus samples up to the largest 16-bit year.
  DayNumber n = FirstCompleteDay;
  for (int y = 5; y <= 2400; ++y) {
    for (int16_t m = 1; m <= 12; ++m) {
      const int16_t length = daysInMonth(DateParts{static_cast<int16_t>(y), m, 1});
      for (int16_t d = 1; d <= length; ++d, ++n) {
        ASSERT_EQ(chronoDay(y, m, d), n) << y << "/" << m << "/" << d;
        ASSERT_EQ(date(static_cast<int16_t>(y), m, d), n);
        const DateParts p = decodeDate(n);
        ASSERT_TRUE(p.year == y && p.month == m && p.day == d) << n;
      }
    }
  }
  for (int y = 2401; y <= 32767; y += 97) {
    for (unsigned m : {1u, 2u, 3u, 12u}) {
      const DayNumber k = chronoDay(y, m, 1);
      EXPECT_EQ(date(static_cast<int16_t>(y), static_cast<int16_t>(m), 1), k);
      expectParts(decodeDate(k), static_cast<int16_t>(y), static_cast<int16_t>(m), 1, std::to_string(k));
      expectParts(decodeDate(k - 1), static_cast<int16_t>(m == 1 ? y - 1 : y),
                  static_cast<int16_t>(m == 1 ? 12 : m - 1),
                  daysInMonth(DateParts{static_cast<int16_t>(m == 1 ? y - 1 : y),
                                        static_cast<int16_t>(m == 1 ? 12 : m - 1), 1}),
                  std::to_string(k - 1));
    }
  }
}

TEST(Dates, EncodeIsTheInverseOfDecodeOverPartialAndCompleteValues) {
  for (DayNumber n = -32768; n <= 4000000; ++n) {
    ASSERT_EQ(encodeDate(decodeDate(n)), n) << n;
  }
  // Partial values decode to their partial forms.
  expectParts(decodeDate(0), 0, 0, 0, "0");
  expectParts(decodeDate(-5), 0, 0, -5, "-5");
  expectParts(decodeDate(366), 0, 0, 366, "366");
  expectParts(decodeDate(1095), 0, 0, 1095, "1095");
  expectParts(decodeDate(1096), 0, 1, 1, "1096");
  expectParts(decodeDate(1155), 0, 2, 29, "1155");
  expectParts(decodeDate(1156), 0, 3, 1, "1156");
  expectParts(decodeDate(1461), 0, 12, 31, "1461");
  expectParts(decodeDate(1462), 5, 1, 1, "1462");
  // A day-only value keeps the low 16 bits of its day.
  expectParts(decodeDate(-70000), 0, 0, static_cast<int16_t>(-70000), "-70000");
}

TEST(Dates, TheWrittenPartsEncodeAsEncodePartsEncodesThem) {
  // Every year and month a written yyyy/mm/dd can hold, with the days that matter: none, the
  // first, month ends, and the largest two digits.
  for (uint32_t y = 0; y <= 9999; ++y) {
    for (uint32_t m = 0; m <= 99; ++m) {
      for (uint32_t d : {0u, 1u, 28u, 29u, 30u, 31u, 32u, 99u}) {
        const DayNumber plain =
            encodeParts(static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d));
        if (encodeWrittenParts(y, m, d) != plain) {
          FAIL() << y << "/" << m << "/" << d << ": " << encodeWrittenParts(y, m, d) << " != " << plain;
        }
      }
    }
  }
}

TEST(Dates, LastDaysOfCycles) {
  expectParts(decodeDate(730485), 2000, 12, 31, "end of a 400-year cycle");
  expectParts(decodeDate(730486), 2001, 1, 1, "after it");
  expectParts(decodeDate(146097), 400, 12, 31, "end of the first cycle");
  expectParts(decodeDate(727563), 1992, 12, 31, "end of a leap year");
  expectParts(decodeDate(727564), 1993, 1, 1, "after it");
  expectParts(decodeDate(chronoDay(1900, 12, 31)), 1900, 12, 31, "end of a common century year");
  expectParts(decodeDate(date(1900, 3, 1) - 1), 1900, 2, 28, "1900 has no 2/29");
}

TEST(Dates, LeapYearsAndMonthLengths) {
  EXPECT_EQ(daysInMonth(DateParts{2000, 2, 1}), 29);
  EXPECT_EQ(daysInMonth(DateParts{1900, 2, 1}), 28);
  EXPECT_EQ(daysInMonth(DateParts{0, 2, 1}), 29);
  EXPECT_EQ(daysInMonth(DateParts{1992, 2, 1}), 29);
  EXPECT_EQ(daysInMonth(DateParts{1993, 2, 1}), 28);
  EXPECT_EQ(daysInMonth(DateParts{1993, 4, 1}), 30);
  EXPECT_EQ(daysInMonth(DateParts{1993, 12, 1}), 31);
  // A month outside 1..12 has no length rather than a value read past the table.
  EXPECT_EQ(daysInMonth(DateParts{1993, 0, 1}), 0);
  EXPECT_EQ(daysInMonth(DateParts{1993, 13, 1}), 0);
  EXPECT_TRUE(isLeapYear(DateParts{0, 0, 0}));
  EXPECT_TRUE(isLeapYear(DateParts{2000, 0, 0}));
  EXPECT_FALSE(isLeapYear(DateParts{2100, 0, 0}));
  EXPECT_FALSE(isLeapYear(DateParts{1991, 0, 0}));
}

struct ResolveCase {
  const char* written;
  const char* reference;
  const char* expected;
};

TEST(Dates, ResolveWithOneRollOver) {
  const ResolveCase cases[] = {
      {"25", "1992/1/22", "1992/01/25"},
      {"20", "1992/1/22", "1992/02/20"},
      {"22", "1992/1/22", "1992/01/22"},  // the reference day itself does not roll
      {"12/25", "1992/1/22", "1992/12/25"},
      {"1/1", "1992/1/22", "1993/01/01"},
      {"0", "1992/1/22", "1992/01/22"},
      {"2/29", "1992/1/22", "1992/02/29"},
      {"30", "1992/1/31", "1992/03/01"},  // rolls to February, which has no 30th: runs over
      {"31", "1992/4/30", "1992/05/01"},  // April has no 31st: runs over without rolling
      {"2/29", "1993/1/22", "1993/03/01"},
      {"2/29", "1992/3/1", "1993/03/01"},
      {"10", "1992/11/20", "1992/12/10"},  // month 11 rolls to December of the same year
      {"10", "1992/12/20", "1993/01/10"},  // month 12 rolls to January of the next year
      {"12/31", "1992/12/31", "1992/12/31"},
      {"1990/5/5", "1992/1/22", "1990/05/05"},  // complete dates are returned unchanged
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(formatDate(resolveDate(parseDate(c.written), parseDate(c.reference))), c.expected)
        << c.written << " against " << c.reference;
  }
  // A day-only value beyond any month runs over after the roll, and is not compared again.
  const DayNumber ref = date(1992, 1, 22);
  EXPECT_EQ(resolveDate(40, ref), date(1992, 1, 40));
  EXPECT_EQ(resolveDate(-3, ref), date(1992, 2, -3));
}

TEST(Dates, FormatDate) {
  EXPECT_EQ(formatDate(727219), "1992/01/22");
  EXPECT_EQ(formatDate(25), "0000/00/25");
  EXPECT_EQ(formatDate(1455), "0000/12/25");
  EXPECT_EQ(formatDate(1462), "0005/01/01");
  EXPECT_EQ(formatDate(0), "0000/00/00");
  EXPECT_EQ(formatDate(366), "0000/00/66");  // only the lowest digits are kept
  EXPECT_EQ(formatDate(date(12345, 6, 7)), "2345/06/07");
}

TEST(Dates, ParseDate) {
  const std::pair<std::string, DayNumber> cases[] = {
      {"25", 25},
      {"12/25", 1455},
      {"2/29", 1155},
      {"4/3/1", 1156},
      {"2/1/1", 366},
      {"1992/1/22", 727219},
      {"1992/01/22", 727219},
      {"0000/00/25", 25},
      {"", 0},
      {"abc", 0},
      {"1992/1/22 ", date(1992, 1, 0)},
      {"9/1992/1/22", 727219},  // pieces before the last three are ignored
      {"1992//22", date(1992, 0, 22)},
      {"/", 0},
      {"$7C8/$1/$16", 727219},
      {"1992/1/40000", date(1992, 1, 0)},  // a piece outside 16 bits is 0
      {" 1992/ 1/ 22", 727219},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseDate(text), value) << "'" << text << "'";
  expectParts(decodeDate(parseDate("4/3/1")), 0, 3, 1, "4/3/1");
  expectParts(decodeDate(parseDate("2/1/1")), 0, 0, 366, "2/1/1");
  EXPECT_EQ(formatDate(parseDate("1992/1/22 ")), "1991/12/31");
}

TEST(Dates, WeekdayNames) {
  const char* expected[7] = {"日", "月", "火", "水", "木", "金", "土"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sjisToUtf8(weekdayNames[i]), expected[i]);
}

}  // namespace
