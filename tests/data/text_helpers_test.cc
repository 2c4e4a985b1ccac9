// Integer and time reading, and the fixed-width texts.
#include "data/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct IntegerCase {
  std::string text;
  bool ok;
  // For text that cannot be read this is 0, the result textToInteger gives on failure.
  int32_t value;
};

TEST(TextHelpers, StandardIntegerReading) {
  // Leading blanks, a sign and "$" for hexadecimal are accepted, but anything after the digits
  // spoils the whole text. The range is checked with the sign, so -2147483648 passes while
  // 2147483648 does not; "$80000000" is refused as well instead of turning negative.
  const IntegerCase cases[] = {
      {"12", true, 12},
      {"  12", true, 12},
      {"-5", true, -5},
      {"+7", true, 7},
      {"$ff", true, 255},
      {"$1F", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$7FFFFFFF", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"12 ", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"$g", false, 0},
      {"1 2", false, 0},
      {"- 1", false, 0},
  };
  for (const IntegerCase& c : cases) {
    int32_t value = 12345;
    EXPECT_EQ(readStandardInteger(c.text, value), c.ok) << "'" << c.text << "'";
    // The output value is compared only after success, so nothing is promised about it on failure.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
    EXPECT_EQ(textToInteger(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(TextHelpers, TextToNumberIgnoresWhatFollows) {
  // Reading starts at the first character, so a leading blank or sign gives 0, and it stops at the
  // first character that is no digit. Hexadecimal keeps the low 32 bits, so "$100000001" is 1,
  // while a decimal number that is too large gives 0.
  const std::pair<std::string, int32_t> cases[] = {
      {"$47", 71}, {"$0Fx", 15}, {"$", 0},           {"40 x", 40},      {" 40", 0},
      {"-1", 0},   {"", 0},      {"123abc", 123},    {"$ffffffff", -1}, {"$100000001", 1},
      {"abc", 0},  {"007", 7},   {"99999999999", 0}, {"$x1", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(textToNumber(text), value) << "'" << text << "'";
}

TEST(TextHelpers, ParseTime) {
  // Hours, minutes and seconds are read separately, and a part that cannot be read counts as 0: "9
  // :30" loses its hour to the trailing blank and gives 1800. A fourth part is ignored, so
  // "1:2:3:4" is 3600 + 120 + 3 = 3723. Hours are not limited to a day and may be negative.
  const std::pair<std::string, TimeOfDay> cases[] = {
      {"9", 32400},      {"9:30", 34200}, {"9:30:15", 34215},  {"", 0},         {"9:x", 32400},
      {"12:00", 43200},  {"0:0:1", 1},    {"23:59:59", 86399}, {":30", 1800},   {"25:00", 90000},
      {"1:2:3:4", 3723}, {"x:1", 60},     {" 9", 32400},       {"9 :30", 1800}, {"-1:00", -3600},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseTime(text), value) << "'" << text << "'";
}

TEST(TextHelpers, CentreText) {
  // An odd blank goes to the right: 5 - 2 leaves 3, one before and two after.
  EXPECT_EQ(centreText("ab", 5), " ab  ");
  EXPECT_EQ(centreText("ab", 6), "  ab  ");
  EXPECT_EQ(centreText("ab", 2), "ab");
  EXPECT_EQ(centreText("abcdef", 4), "abcd");
  EXPECT_EQ(centreText("abc", 0), "");
  EXPECT_EQ(centreText("abc", -3), "");
  EXPECT_EQ(centreText("", 3), "   ");
  // The result is capped at 255 bytes whatever width is asked for.
  EXPECT_EQ(centreText("x", 1000).size(), 255u);
}

TEST(TextHelpers, IntegerText) {
  EXPECT_EQ(integerText(-12, 4), " -12");
  // The width is a minimum, so a longer number is never cut.
  EXPECT_EQ(integerText(12345, 2), "12345");
  EXPECT_EQ(integerText(7, 3), "  7");
  EXPECT_EQ(integerText(0, 0), "0");
  EXPECT_EQ(integerText(INT32_MIN, 0), "-2147483648");
}

TEST(TextHelpers, ZeroPaddedDigits) {
  EXPECT_EQ(zeroPaddedDigits(7, 2), "07");
  EXPECT_EQ(zeroPaddedDigits(1992, 4), "1992");
  // Here the width is exact and the leading digits are lost, unlike in integerText.
  EXPECT_EQ(zeroPaddedDigits(12345, 4), "2345");
  EXPECT_EQ(zeroPaddedDigits(5, 0), "");
  EXPECT_EQ(zeroPaddedDigits(5, -1), "");
  EXPECT_EQ(zeroPaddedDigits(0, 3), "000");
  // A negative value: truncating remainders give the bytes just below "0".
  EXPECT_EQ(zeroPaddedDigits(-1, 2), "0/");
}

TEST(TextHelpers, FitWidth) {
  EXPECT_EQ(fitWidth("abc", 5), "abc  ");
  // Text that is too long loses its end, and shorter text is padded on the right.
  EXPECT_EQ(fitWidth("abc", 2), "ab");
  EXPECT_EQ(fitWidth("abc", 3), "abc");
  EXPECT_EQ(fitWidth("abc", 0), "");
  EXPECT_EQ(fitWidth("", 255), std::string(255, ' '));
}

}  // namespace
