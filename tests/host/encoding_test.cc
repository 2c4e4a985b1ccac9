// Shift-JIS (CP932) and UTF-8 conversions, including what happens to bytes that do not convert.
#include "host/base/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/sjis.h"
#include "support/real_binary.h"

namespace {

struct Conversion {
  std::string from;
  std::string to;
};

TEST(Encoding, SjisToUtf8) {
  const Conversion cases[] = {
      {"", ""},
      {"SDB ver 0.16", "SDB ver 0.16"},
      {"\x8a\xbf\x8e\x9a", "漢字"},
      {"\x97\x5c\x92\xe8", "予定"},  // a trail byte that is "\" in ASCII
      {"\xb1\xdf", "ｱﾟ"},
      {"0:\x8f\x49\x97\xb9", "0:終了"},
      {"\x81\x60", "～"},
      {"\x80\x41", "?A"},  // bytes that are no character: one "?" each
      {"\xa0\xfd\xfe\xff", "????"},
      {"A\x88", "A?"},          // a lead byte at the end
      {"\x88 B", "? B"},        // a lead byte without a trail byte
      {"\x85\x40\x43", "??C"},  // a pair without a character
  };
  for (const Conversion& c : cases) EXPECT_EQ(sjisToUtf8(c.from), c.to) << testing::PrintToString(c.from);
}

TEST(Encoding, Utf8ToSjis) {
  const Conversion cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"予定", "\x97\x5c\x92\xe8"},
      {"ﾌｧｲﾙ変更", "\xcc\xa7\xb2\xd9\x95\xcf\x8d\x58"},
      {"〜～", "\x81\x60\x81\x60"},  // both tildes an input method may give
      {"aéb😀c", "abc"},              // characters without a Shift-JIS form are dropped
      {"x\xff\x80y", "xy"},          // bytes that start no character are dropped
      {"z\xe6\x97", "z"},            // a character cut off at the end
      {"\xe6\x97\x41", "A"},         // a character broken off by the next one
  };
  for (const Conversion& c : cases) EXPECT_EQ(utf8ToSjis(c.from), c.to) << testing::PrintToString(c.from);
}

TEST(Encoding, OrKeepConvertsOnlyWholeTexts) {
  EXPECT_EQ(utf8ToSjisOrKeep("/tmp/予定.dat"), "/tmp/\x97\x5c\x92\xe8.dat");
  EXPECT_EQ(utf8ToSjisOrKeep("/tmp/caf\xc3\xa9.dat"), "/tmp/caf\xc3\xa9.dat");  // é has no form
  EXPECT_EQ(utf8ToSjisOrKeep("/tmp/\xff.dat"), "/tmp/\xff.dat");
  EXPECT_EQ(sjisToUtf8OrKeep("/tmp/\x97\x5c\x92\xe8.dat"), "/tmp/予定.dat");
  EXPECT_EQ(sjisToUtf8OrKeep("/tmp/\x80.dat"), "/tmp/\x80.dat");
  EXPECT_EQ(sjisToUtf8OrKeep(""), "");
}

// Every kanji of the first and second levels survives the way to UTF-8 and back.
// Text of ASCII alone is taken as it is, without a conversion: that must be what a conversion
// of the same bytes next to a character beyond ASCII gives, for every ASCII byte.
TEST(Encoding, WholeTextsOfAsciiComeOutAsAConversionGivesThem) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  const std::string sjisKanji = "\x8a\xbf";
  const std::string utf8Kanji = "漢";
  EXPECT_EQ(sjisToUtf8OrKeep(sjisKanji + ascii), utf8Kanji + ascii);
  EXPECT_EQ(sjisToUtf8OrKeep(ascii), ascii);
  EXPECT_EQ(utf8ToSjisOrKeep(utf8Kanji + ascii), sjisKanji + ascii);
  EXPECT_EQ(utf8ToSjisOrKeep(ascii), ascii);
  std::string whole = "kept ";
  ASSERT_TRUE(sjisToUtf8Whole(ascii, whole));
  EXPECT_EQ(whole, "kept " + ascii);
}

// The C library's CP932 conversion of the whole bytes, or nothing when any part of them is no
// character.
bool iconvToUtf8(iconv_t cd, const std::string& sjis, std::string& utf8) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[8];
  char out[32];
  sjis.copy(in, sizeof in);
  char* inPointer = in;
  size_t inLeft = sjis.size();
  char* outPointer = out;
  size_t outLeft = sizeof out;
  const bool whole = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &outPointer, &outLeft) != static_cast<size_t>(-1);
  if (whole) utf8.assign(out, static_cast<size_t>(outPointer - out));
  return whole;
}

// The decoding table gives what the C library's conversion gives, for every byte and every pair
// of bytes: the same characters, and no character where it has none.
TEST(Encoding, DecodingEveryByteAndPairAsTheCLibraryDoes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int pairs = 0;
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string sjis(1, static_cast<char>(first));
      if (second >= 0) sjis += static_cast<char>(second);
      std::string expected;
      const bool converts = iconvToUtf8(cd, sjis, expected);
      std::string decoded = "x";
      ASSERT_EQ(sjisToUtf8Whole(sjis, decoded), converts) << testing::PrintToString(sjis);
      if (converts) {
        ASSERT_EQ(decoded, "x" + expected) << testing::PrintToString(sjis);
      }
      if (converts && second >= 0 && isLeadByte(static_cast<uint8_t>(first))) ++pairs;
    }
  }
  iconv_close(cd);
  EXPECT_GT(pairs, 7000);  // the double-byte characters are there at all
}

// The C library's conversion of the whole UTF-8 text to CP932, or nothing when any part of it
// does not convert.
bool iconvToSjis(iconv_t cd, const std::string& utf8, std::string& sjis) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = utf8;
  char out[64];
  char* inPointer = in.data();
  size_t inLeft = in.size();
  char* outPointer = out;
  size_t outLeft = sizeof out;
  const bool whole = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &outPointer, &outLeft) != static_cast<size_t>(-1);
  if (whole) sjis.assign(out, static_cast<size_t>(outPointer - out));
  return whole;
}

// The UTF-8 form of a code point (any below 0x200000, surrogates too).
std::string utf8Of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Encoding gives what the C library's conversion gives for every code point and for malformed
// UTF-8. A whole text (here beside a kanji, so that it is not ASCII alone) gives the same bytes,
// or stays as it is where any part of it does not convert; a character alone is dropped where
// it does not convert.
TEST(Encoding, EncodingEveryCodePointAndMalformedTextAsTheCLibraryDoes) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::vector<std::string> texts;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) texts.push_back(utf8Of(code));
  const size_t codePoints = texts.size();
  for (const char* malformed : {"\x80",
                                "\xbf",
                                "\xc0\x80",
                                "\xc1\xbf",
                                "\xe0\x80\x80",
                                "\xe0\x9f\xbf",
                                "\xed\xa0\x80",
                                "\xed\xbf\xbf",
                                "\xf0\x80\x80\x80",
                                "\xf0\x8f\xbf\xbf",
                                "\xf4\x90\x80\x80",
                                "\xf5\x80\x80\x80",
                                "\xf8\x88\x80\x80\x80",
                                "\xfe",
                                "\xff",
                                "\xe6\x97",
                                "\xe6\x97"
                                "A",
                                "\xe6"
                                "A\x97",
                                "\xc3",
                                "\xf0\x9f\x98",
                                "\xe6\x97\xa5\x80"}) {
    texts.push_back(malformed);
  }
  int converted = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string utf8 = "漢" + texts[i];
    std::string expected;
    const bool converts = iconvToSjis(cd, utf8, expected);
    ASSERT_EQ(utf8ToSjisOrKeep(utf8), converts ? expected : utf8) << testing::PrintToString(texts[i]);
    if (converts) ++converted;
    if (i < codePoints && i >= 0x80) {
      std::string alone;
      if (!iconvToSjis(cd, texts[i], alone)) alone.clear();
      ASSERT_EQ(utf8ToSjis(texts[i]), alone) << testing::PrintToString(texts[i]);
    }
  }
  iconv_close(cd);
  EXPECT_GT(converted, 7000);  // the characters are there at all
}

TEST(Encoding, KanjiRoundTrip) {
  int converted = 0;
  for (int lead = 0x88; lead <= 0x9F; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      std::string utf8 = sjisToUtf8(sjis);
      if (utf8.find('?') != std::string::npos) continue;  // an unused code point
      ASSERT_EQ(utf8ToSjis(utf8), sjis) << std::hex << lead << " " << trail;
      ++converted;
    }
  }
  EXPECT_GT(converted, 4000);
}

// Names: a character that does not come back exactly from Shift-JIS gets the stand-in mark.
TEST(Encoding, MarkedConversionKeepsOnlyExactCharacters) {
  struct Case {
    std::string utf8, sjis;
    bool exact;
  } cases[] = {
      {"plain.DAT", "plain.DAT", true},
      {"予定.dat", "\x97\x5c\x92\xe8.dat", true},
      {"ｱ", "\xb1", true},
      {"a\xef\xbd\x9e\x62", "a\x81\x60\x62", true},   // U+FF5E: CP932's own form of 0x8160
      {"a\xe3\x80\x9c\x62", "a\x81\xac\x62", false},  // U+301C comes back as U+FF5E
      {"x\xe2\x88\x92y", "x\x81\xacy", false},        // U+2212 comes back as U+FF0D
      {"caf\xc3\xa9", "caf\x81\xac", false},          // no Shift-JIS form
      {"caf\xe9", "caf\x81\xac", false},              // not UTF-8
      {"ab\x1b\x63", "ab\x1b\x63", true},             // control bytes are names' bytes too
  };
  for (const Case& c : cases) {
    bool exact = !c.exact;
    EXPECT_EQ(utf8ToSjisMarked(c.utf8, exact), c.sjis) << c.utf8;
    EXPECT_EQ(exact, c.exact) << c.utf8;
  }
}

TEST(Encoding, EscapeControlsForMessages) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/tmp/a.DAT", "/tmp/a.DAT"},
      {"予定\tx", "予定\tx"},
      {"ab\x1b[31mc", "ab\\x1b[31mc"},
      {"\r\n\x7f", "\\x0d\\x0a\\x7f"},
      {"c1\xc2\x9b\x32J", "c1\\xc2\\x9b\x32J"},  // the C1 form of CSI
      {"caf\xe9 ok", "caf\\xe9 ok"},             // a byte that is not UTF-8
      {"\xc2\xa0é", "\xc2\xa0é"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.in;
}

// Which starts of a file count as UTF-8 text beyond ASCII; a Shift-JIS text (here the demo
// schedule and single characters) must not.
TEST(Encoding, Utf8BeyondAscii) {
  struct Case {
    std::string bytes;
    bool cutShort;
    bool utf8;
  };
  const Case cases[] = {
      {"", false, false},
      {"1992/01/22 10:00 @work meeting\r\n", false, false},  // ASCII is both
      {"1992/01/22 10:00 @仕事 会議\r\n", false, true},
      {"é", false, true},
      {"😀", false, true},
      {utf8ToSjis("1992/01/22 10:00 @仕事 会議\r\n"), false, false},
      {utf8ToSjis("予定"), false, false},
      {utf8ToSjis("ﾌｧｲﾙ"), false, false},
      {"会議 \xff", false, false},         // a byte that never occurs in UTF-8
      {"会議 \x81", false, false},         // a stray continuation byte
      {"\xc0\x80", false, false},          // an overlong form
      {"\xe0\x80\x80", false, false},      // an overlong three-byte form
      {"\xed\xa0\x80", false, false},      // a surrogate
      {"\xf4\x90\x80\x80", false, false},  // past U+10FFFF
      {"会議 \xe4\xba", true, true},       // the file goes on: the character is cut
      {"会議 \xe4\xba", false, false},     // the file ends there
      {"\xe4\xba", true, false},           // nothing beyond ASCII complete
      {"ab \xe4\x41\x42", true, false},    // a lead byte before ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isUtf8BeyondAscii(c.bytes, c.cutShort), c.utf8)
        << testing::PrintToString(c.bytes) << c.cutShort;
  }
  const std::string demo = readFile(std::filesystem::path(SDB_SOURCE_DIR) / "examples" / "schedule.dat");
  ASSERT_FALSE(demo.empty());
  EXPECT_FALSE(isUtf8BeyondAscii(demo, false));
  EXPECT_TRUE(isUtf8BeyondAscii(sjisToUtf8(demo), false));
}

}  // namespace
