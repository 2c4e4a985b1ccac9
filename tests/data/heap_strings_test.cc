// Heap strings, the Shift-JIS aware text operations, and reading lines into the line buffer.
#include "data/heap_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_fixture.h"
#include "host/base/encoding.h"

namespace {

std::string sj(const std::string& utf8) { return utf8ToSjis(utf8); }

using HeapStrings = DataTest;

TEST(ShiftJisBytes, LeadAndTrailRanges) {
  const struct {
    int b;
    bool lead;
    bool trail;
  } cases[] = {
      {0x3F, false, false}, {0x40, false, true},  {0x7E, false, true},  {0x7F, false, false},
      {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},
      {0xA1, false, true},  {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},
      {0xFD, false, false}, {0x20, false, false}, {0x00, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLeadByte(static_cast<uint8_t>(c.b)), c.lead) << std::hex << c.b;
    EXPECT_EQ(isTrailByte(static_cast<uint8_t>(c.b)), c.trail) << std::hex << c.b;
  }
}

TEST_F(HeapStrings, BlocksAreExactlyLengthPlusOneAndFreedWithTheirSize) {
  const int64_t before = heapUsedBytes();
  const std::string meeting = sj("会議");
  HeapString s = newHeapString(meeting.data(), meeting.size());
  EXPECT_EQ(heapUsedBytes() - before, 5);
  EXPECT_STREQ(s, meeting.c_str());
  HeapString empty = newHeapString("", 0);
  EXPECT_EQ(heapUsedBytes() - before, 6);
  EXPECT_STREQ(empty, "");
  // The heap checks the size on release, so a wrong size would end the program here.
  freeHeapString(s);
  freeHeapString(empty);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(heapUsedBytes(), before);
  HeapString none = nullptr;
  freeHeapString(none);
  EXPECT_EQ(heapUsedBytes(), before);
}

TEST(HeapStringText, NilIsTheEmptyText) {
  EXPECT_EQ(textLength(nullptr), 0);
  EXPECT_EQ(textLength(""), 0);
  EXPECT_EQ(textLength("abc"), 3);
  EXPECT_EQ(findInText("a", nullptr), 0);
  EXPECT_EQ(findInText("", nullptr), 0);
  EXPECT_EQ(charKind(nullptr, 1), -2);
  EXPECT_EQ(sliceToWidth(nullptr, 3, 1), "   ");
  char buffer[8] = "xyz";
  copyText(buffer, nullptr);
  EXPECT_STREQ(buffer, "");
}

struct KindCase {
  std::string text;
  std::vector<int> kinds;  // for positions 1 .. size + 1
};

TEST(HeapStringText, CharKind) {
  const KindCase cases[] = {
      {sj("会議"), {1, -1, 1, -1, -2}},
      {"a" + sj("会") + "b", {0, 1, -1, 0, -2}},
      {sj("ア"), {1, -1, -2}},           // 0x83 0x41: an ASCII letter as the trail byte
      {"\x89\x8b\x41", {1, -1, 0, -2}},  // lead, lead-as-trail, then a single byte
      {"\xb1\xb2", {0, 0, -2}},          // half-width kana are single bytes
      {"x\x89", {0, 1, -2}},             // a lone lead byte at the end
      {"\x89 ", {1, 0, -2}},             // a lead byte not followed by a trail byte
      {"", {-2}},
  };
  for (const KindCase& c : cases) {
    for (size_t pos = 1; pos <= c.kinds.size(); ++pos) {
      EXPECT_EQ(charKind(c.text.c_str(), static_cast<uint16_t>(pos)), c.kinds[pos - 1])
          << sjisToUtf8(c.text) << " at " << pos;
    }
  }
  EXPECT_EQ(charKind("abc", 0), -2);
  // Positions beyond 255 are classified like any other.
  const std::string longText = std::string(299, 'a') + sj("会議");
  EXPECT_EQ(charKind(longText.c_str(), 300), 1);
  EXPECT_EQ(charKind(longText.c_str(), 301), -1);
  EXPECT_EQ(charKind(longText.c_str(), 302), 1);
  EXPECT_EQ(charKind(longText.c_str(), 303), -1);
  EXPECT_EQ(charKind(longText.c_str(), 304), -2);
  // A long run of bytes that are both lead and trail bytes is walked back to its start.
  std::string allKai;
  for (int i = 0; i < 200; ++i) allKai += sj("会");
  EXPECT_EQ(charKind(allKai.c_str(), 399), 1);
  EXPECT_EQ(charKind(allKai.c_str(), 400), -1);
}

struct FindCase {
  std::string key;
  std::string text;
  uint16_t result;
};

TEST(HeapStringText, FindInText) {
  const FindCase cases[] = {
      {sj("会議"), sj("定例会会議"), 11},
      {"ab", "aab", 4},
      {"ab", "xyz", 0},
      {"ab", "a", 0},
      {"B", "abc", 0},  // case matters
      {"", "abc", 2},
      {"", sj("会議"), 3},
      {"", "", 0},
      {"a", "", 0},
      // The key would end on the lead byte of a double-byte character: no match.
      {"x\x89", "x" + sj("会"), 0},
      {"\xef"
       "a\x8b",
       sj("会") + "a" + sj("議"), 0},
      // A match may begin inside a character as long as it ends on a character's last byte.
      {"\xef"
       "a",
       sj("会") + "a" + sj("議"), 4},
      {"\xef\x8b\x63", sj("会議"), 5},
      // The earliest occurrence that counts wins; an earlier one ending on a lead byte does not.
      {"\x89",
       "\x89\xef"
       "a\x89",
       5},
      {"c", "abcabc", 4},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(findInText(c.key.c_str(), c.text.c_str()), c.result)
        << "'" << sjisToUtf8(c.key) << "' in '" << sjisToUtf8(c.text) << "'";
  }
}

struct SliceCase {
  int width;
  int start;
  std::string expected;
};

TEST(HeapStringText, SliceToWidthNeverShowsHalfACharacter) {
  const std::string text = "a" + sj("会議") + "b";  // a 89 ef 8b 63 b
  const SliceCase cases[] = {
      {6, 1, text},
      {3, 3, " " + sj("議")},  // starts on the second byte of 会
      {2, 1, "a "},            // ends on the first byte of 会
      {4, 1, "a" + sj("会") + " "},
      {1, 2, " "},
      {1, 3, " "},
      {3, 6, "b  "},
      {3, 10, "   "},  // past the end
      {0, 1, ""},
      {-2, 1, ""},
      {2, 2, sj("会")},
  };
  for (const SliceCase& c : cases) {
    const CountedString slice = sliceToWidth(text.c_str(), c.width, c.start);
    EXPECT_EQ(slice, c.expected) << c.width << " from " << c.start;
  }
  EXPECT_EQ(sliceToWidth(std::string(300, 'x').c_str(), 1000, 1), std::string(255, 'x'));
  EXPECT_EQ(sliceToEnd(text.c_str(), 3), " " + sj("議") + "b");
  EXPECT_EQ(sliceToEnd(text.c_str(), 1), text);
  EXPECT_EQ(sliceToEnd(text.c_str(), 7), "");
}

TEST(HeapStringText, StoreCountedAndCopyText) {
  char buffer[16];
  std::memset(buffer, 'z', sizeof buffer);
  storeCounted("abc", buffer);
  EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
  char copy[16];
  copyText(copy, buffer);
  EXPECT_STREQ(copy, "abc");
  storeCounted("", buffer);
  EXPECT_STREQ(buffer, "");
}

struct EditCase {
  std::string before;
  int pos;
  std::string argument;  // inserted text
  std::string after;
};

TEST(HeapStringText, InsertTextKeepsCharactersWhole) {
  const std::string kai = sj("会");
  const EditCase cases[] = {
      {"a" + kai + "b", 3, "XY", "a XY b"},  // inside 会: both halves become blanks
      {"a" + kai + "b", 2, "XY", "aXY" + kai + "b"},
      {"a" + kai + "b", 4, "XY", "a" + kai + "XYb"},
      {"a" + kai + "b", 5, "XY", "a" + kai + "bXY"},
      {"a" + kai + "b", 100, "XY", "a" + kai + "bXY"},
      {"", 1, kai, kai},
      {"abc", 1, "", "abc"},
      {"a" + kai, 3, "", "a  "},
  };
  for (const EditCase& c : cases) {
    char buffer[LineBufferSize];
    storeCounted(c.before, buffer);
    insertText(buffer, c.pos, c.argument);
    EXPECT_EQ(std::string(buffer), c.after) << sjisToUtf8(c.before) << " at " << c.pos;
  }
}

struct DeleteCase {
  std::string before;
  int pos;
  int count;
  std::string after;
};

TEST(HeapStringText, DeleteBytesLeavesNoHalfCharacter) {
  const std::string kai = sj("会");
  const std::string gi = sj("議");
  const DeleteCase cases[] = {
      {"a" + kai + "b", 2, 1, "a b"},  // the first byte: its second byte stays as a blank
      {"a" + kai + "b", 3, 1, "a b"},  // the second byte: its first byte stays as a blank
      {"a" + kai + "b", 2, 2, "ab"},
      {"a" + kai + "b", 1, 2, " b"},  // the range ends on a first byte
      {"a" + kai + gi + "b", 3, 3, "a b"},
      {"a" + kai + gi + "b", 1, 4, " b"},
      {"abcdef", 3, 2, "abef"},
      {"abcdef", 3, 100, "ab"},
      {"abcdef", 7, 1, "abcdef"},
      {"abcdef", 6, 1, "abcde"},
      // A lone lead byte that ends the text: the 0 byte after it is not turned into a blank.
      {"ab\x89", 3, 1, "ab"},
      {"ab\x89", 2, 2, "a"},
  };
  for (const DeleteCase& c : cases) {
    char buffer[LineBufferSize];
    std::memset(buffer, 'Z', sizeof buffer);
    storeCounted(c.before, buffer);
    deleteBytes(buffer, c.pos, c.count);
    EXPECT_EQ(std::string(buffer), c.after) << sjisToUtf8(c.before) << " " << c.pos << "+" << c.count;
  }
}

TEST_F(HeapStrings, WriteHeapStringWritesTheBytesOnly) {
  const std::string meeting = sj("会議");
  HeapString s = newHeapString(meeting.data(), meeting.size());
  HeapString empty = newHeapString("", 0);
  TextFile file;
  openTextWrite(file, path("out.dat"));
  writeHeapString(file, s);
  writeHeapString(file, nullptr);
  writeHeapString(file, empty);
  writeHeapString(file, s);
  closeText(file);
  EXPECT_EQ(readBytes("out.dat"), meeting + meeting);
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(HeapStrings, ReadLineIntoBuffer) {
  const std::string long1500(1500, 'x');
  const LinesCase cases[] = {
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"no end on the last line", "one\ntwo", {"one", "two"}},
      {"empty lines", "\n\r\nx\n", {"", "", "x"}},
      {"CR and 0 dropped anywhere", std::string("a\rb\0c\n", 6), {"abc"}},
      {"0x1A ends the file", "one\ntw\x1Ao\nthree\n", {"one", "tw"}},
      {"0x1A at a line start", "one\n\x1Atwo\n", {"one"}},
      {"1500 bytes split", long1500 + "\nnext\n", {std::string(1023, 'x'), std::string(477, 'x'), "next"}},
      // 1023 bytes fill the buffer before the LF is read, so the LF ends an empty line of its own.
      {"exactly 1023 bytes", std::string(1023, 'y') + "\nz", {std::string(1023, 'y'), "", "z"}},
      {"Shift-JIS passes through", sj("会議\r\n定例"), {sj("会議"), sj("定例")}},
      {"empty file", "", {}},
  };
  for (const LinesCase& c : cases) EXPECT_EQ(linesOf(c.bytes), c.lines) << c.name;
  EXPECT_EQ(linesOf(long1500)[0].size(), 1023u);
}

}  // namespace
