// The screen emulation: byte streams in, rows, attributes and the cursor out.
#include "host/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/base/encoding.h"

namespace {

// A screen fed with a stream written in UTF-8 (converted to Shift-JIS first).
ScreenModel screenOf(const std::string& utf8) {
  ScreenModel screen;
  screen.feed(utf8ToSjis(utf8));
  return screen;
}

// Rows "R1" .. "Rn" on rows 1 .. n.
std::string numberedRows(int n) {
  std::string s;
  // Each row is addressed by its own cursor position instead of by line feeds, so writing the last
  // row does not scroll the screen.
  for (int r = 1; r <= n; ++r) s += "\x1b[" + std::to_string(r) + ";1HR" + std::to_string(r);
  return s;
}

// One stream and what it must leave behind. The cases serve both tests of the suite, so a new
// entry is checked fed whole as well as byte by byte.
struct TextCase {
  // Used as the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  std::string input;
  // Only the rows listed here are compared. A row that must be blank has to be listed with "", as
  // trailing blanks are not part of a row's text.
  std::vector<std::pair<int, std::string>> rows;  // row number -> expected text
  // The cursor after the stream, counted from 1. With a wrap pending it is still 80, the column of
  // the character just written.
  int column;
  int row;
};

class ScreenText : public testing::TestWithParam<TextCase> {};

TEST_P(ScreenText, RowsAndCursor) {
  const TextCase& c = GetParam();
  ScreenModel screen = screenOf(c.input);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.rowText(row), text) << "row " << row;
  EXPECT_EQ(screen.cursorColumn(), c.column);
  EXPECT_EQ(screen.cursorRow(), c.row);
}

// Feeding the same stream one byte at a time gives the same screen.
TEST_P(ScreenText, SplitFeedsGiveTheSameScreen) {
  // The conversion comes before the split, so the pieces are Shift-JIS bytes: a double-byte
  // character arrives in two feeds and an escape sequence in several. The model has to keep its
  // unfinished state from one feed to the next.
  std::string bytes = utf8ToSjis(GetParam().input);
  ScreenModel whole;
  whole.feed(bytes);
  ScreenModel split;
  for (char b : bytes) split.feed(&b, 1);
  // The loop runs to ScreenMaxRows and not to rows(), so that rows hidden by 20-line mode are
  // compared as well.
  for (int r = 1; r <= ScreenMaxRows; ++r) {
    EXPECT_EQ(split.rowBytes(r), whole.rowBytes(r));
    for (int c = 1; c <= ScreenColumns; ++c) {
      // The bytes of a row say nothing about attributes, so these are compared cell by cell.
      // ASSERT ends the test at the first difference instead of reporting each cell of a screen
      // that has gone wrong.
      ASSERT_EQ(split.cell(c, r).attribute, whole.cell(c, r).attribute) << c << "," << r;
    }
  }
  EXPECT_EQ(split.cursorColumn(), whole.cursorColumn());
  EXPECT_EQ(split.cursorRow(), whole.cursorRow());
}

// Leaves the cursor on row 25 in column 4, right after the label. A line feed from there scrolls
// once and keeps the column, which is why LineFeedAtBottomScrolls expects 4, 25.
const std::string R25 = numberedRows(25);

// A character in column 80 does not move the cursor on; the next one wraps first, so X and Y from
// column 80 leave Y in row 2 and the cursor in column 2. A double-byte character never straddles
// rows: at column 80 it goes whole to the next row. Writing over one half blanks the other, so A
// on column 2 of 漢字 gives " A字". Inserting and deleting lines return the cursor to column 1, and a
// count beyond the last row is cut: five lines inserted at row 24 clear just rows 24 and 25.
INSTANTIATE_TEST_SUITE_P(
    Streams, ScreenText,
    testing::Values(
        TextCase{"Text", "ABC", {{1, "ABC"}}, 4, 1}, TextCase{"CursorTo", "\x1b[3;5HX", {{3, "    X"}}, 6, 3},
        TextCase{"CursorToMissingParameters", "\x1b[5;5H\x1b[HX\x1b[4HY", {{1, "X"}, {4, "Y"}}, 2, 4},
        TextCase{
            "CursorToClamped", "\x1b[99;99HX\x1b[0;0HY", {{1, "Y"}, {25, std::string(79, ' ') + "X"}}, 2, 1},
        TextCase{"CarriageReturnLineFeed", "AB\r\nC", {{1, "AB"}, {2, "C"}}, 2, 2},
        TextCase{"LineFeedKeepsColumn", "AB\nC", {{2, "  C"}}, 4, 2},
        TextCase{"Backspace", "AB\bC", {{1, "AC"}}, 3, 1},
        TextCase{"OtherControlBytesIgnored",
                 "A\x01\x07\x0c\x1a\x7f"
                 "B",
                 {{1, "AB"}},
                 3,
                 1},
        TextCase{
            "Column80LeavesWrapPending", "\x1b[1;80HX", {{1, std::string(79, ' ') + "X"}, {2, ""}}, 80, 1},
        TextCase{"PendingWrapHappensAtNextCharacter", "\x1b[1;80HXY", {{2, "Y"}}, 2, 2},
        TextCase{"CarriageReturnCancelsPendingWrap",
                 "\x1b[1;80HX\rY",
                 {{1, "Y" + std::string(78, ' ') + "X"}, {2, ""}},
                 2,
                 1},
        TextCase{"LastCellOfLastRowDoesNotScroll",
                 "TOP\x1b[25;80HZ",
                 {{1, "TOP"}, {25, std::string(79, ' ') + "Z"}},
                 80,
                 25},
        TextCase{"WrapAtBottomScrolls",
                 "TOP\x1b[25;80HZW",
                 {{1, ""}, {24, std::string(79, ' ') + "Z"}, {25, "W"}},
                 2,
                 25},
        TextCase{"LineFeedAtBottomScrolls", R25 + "\n", {{1, "R2"}, {24, "R25"}, {25, ""}}, 4, 25},
        TextCase{"DoubleByteCharacters", "漢字", {{1, "漢字"}}, 5, 1},
        TextCase{"DoubleByteAtColumn80WrapsWhole", "\x1b[1;80H漢", {{1, ""}, {2, "漢"}}, 3, 2},
        TextCase{"DoubleByteAtColumn79FillsTheRow",
                 "\x1b[1;79H漢A",
                 {{1, std::string(78, ' ') + "漢"}, {2, "A"}},
                 2,
                 2},
        TextCase{"OverwriteLeftHalf", "漢字\x1b[1;1HA", {{1, "A 字"}}, 2, 1},
        TextCase{"OverwriteRightHalf", "漢字\x1b[1;2HA", {{1, " A字"}}, 3, 1},
        TextCase{"DoubleByteOverTwoHalves", "漢字\x1b[1;2H語", {{1, " 語"}}, 4, 1},
        TextCase{"HalfWidthKatakana", "ﾌｧｲﾙ", {{1, "ﾌｧｲﾙ"}}, 5, 1},
        TextCase{"EraseToLineEnd",
                 "ABCDEF\x1b[1;3H\x1b[0KX\r\nGHI\x1b[2;2H\x1b[KY",
                 {{1, "ABX"}, {2, "GY"}},
                 3,
                 2},
        TextCase{"EraseFromRightHalf", "A漢B\x1b[1;3H\x1b[0K", {{1, "A"}}, 3, 1},
        TextCase{
            "EraseToScreenEnd", "111\r\n222\r\n333\x1b[2;2H\x1b[0J", {{1, "111"}, {2, "2"}, {3, ""}}, 2, 2},
        TextCase{"ClearScreenHomes", "111\r\n222\x1b[2JX", {{1, "X"}, {2, ""}}, 2, 1},
        TextCase{"UnknownSequencesIgnoredWhole",
                 "A\x1b[?25lB\x1b[5nC\x1b=D\x1b(BE\x1b[1;2;3XF\x1b[2KG\x1b[1KH\x1b[>1hI\x1b[1;2 qJ\x1b[3JK",
                 {{1, "ABCDEFGHIJK"}},
                 12,
                 1},
        TextCase{"EscapeRestartsASequence", "A\x1b[12\x1b[2;1HB", {{1, "A"}, {2, "B"}}, 2, 2},
        TextCase{"InsertLine",
                 R25 + "\x1b[11;5H\x1b[1L",
                 {{10, "R10"}, {11, ""}, {12, "R11"}, {25, "R24"}},
                 1,
                 11},
        TextCase{"DeleteLines",
                 R25 + "\x1b[11;1H\x1b[3M",
                 {{10, "R10"}, {11, "R14"}, {22, "R25"}, {23, ""}, {25, ""}},
                 1,
                 11},
        TextCase{
            "InsertMoreLinesThanRemain", R25 + "\x1b[24;1H\x1b[5L", {{23, "R23"}, {24, ""}, {25, ""}}, 1, 24},
        TextCase{"DeleteOnLastRow", R25 + "\x1b[25;1H\x1b[M", {{24, "R24"}, {25, ""}}, 1, 25},
        TextCase{"InsertLineIn20LineMode",
                 "\x1b[>3h" + numberedRows(20) + "\x1b[11;1H\x1b[1L",
                 {{11, ""}, {12, "R11"}, {20, "R19"}},
                 1,
                 11},
        TextCase{"DeleteLineIn20LineMode",
                 "\x1b[>3h" + numberedRows(20) + "\x1b[11;1H\x1b[1M",
                 {{11, "R12"}, {19, "R20"}, {20, ""}},
                 1,
                 11},
        TextCase{"ScrollIn20LineMode",
                 "\x1b[>3h" + numberedRows(20) + "\n",
                 {{1, "R2"}, {19, "R20"}, {20, ""}},
                 4,
                 20},
        TextCase{"CursorClampedTo20Lines", "\x1b[>3h\x1b[25;1HX", {{20, "X"}}, 2, 20},
        TextCase{"Switching20LinesMovesCursorUp", "\x1b[24;5H\x1b[>3hX", {{20, "    X"}}, 6, 20}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Rows beyond 20 are neither shown nor written in 20-line mode and come back unchanged.
TEST(ScreenModel, RowsBeyond20KeptWhileHidden) {
  // After the switch to 20 lines, the clearing, the insertion of five lines at row 11 and the
  // scroll from row 20 would each reach rows 21 to 25 if they worked on the full height.
  ScreenModel screen = screenOf(R25 + "\x1b[>3h\x1b[2J\x1b[11;1H\x1b[5L" + "\x1b[20;1H\n");
  EXPECT_EQ(screen.rows(), 20);
  EXPECT_EQ(screen.text(), "");
  screen.feed("\x1b[>3l");
  EXPECT_EQ(screen.rows(), 25);
  // Rows 1 to 20 do not come back: clearing them in 20-line mode was real, and only the hidden
  // rows keep their old text.
  EXPECT_EQ(screen.rowText(20), "");
  EXPECT_EQ(screen.rowText(21), "R21");
  EXPECT_EQ(screen.rowText(25), "R25");
}

TEST(ScreenModel, DoubleByteCells) {
  ScreenModel screen = screenOf("A漢");
  // cell takes the column first, then the row. The character starts in column 2 with width 2 and
  // both its bytes; column 3 is its right half, marked by width 0.
  EXPECT_EQ(screen.cell(2, 1).width, 2);
  EXPECT_EQ(screen.cell(2, 1).first, 0x8A);
  EXPECT_EQ(screen.cell(2, 1).second, 0xBF);
  EXPECT_EQ(screen.cell(3, 1).width, 0);
  EXPECT_EQ(screen.rowBytes(1).substr(0, 4), "A\x8a\xbf ");
  EXPECT_EQ(screen.rowBytes(1).size(), 80u);  // one byte per column
  ScreenModel undecodable;
  // The literal is split so that the B is not taken as a further hex digit of \x40.
  undecodable.feed(
      "\x85\x40"
      "B");  // a pair with no character: one "?" per cell
  EXPECT_EQ(undecodable.rowText(1), "??B");
  ScreenModel lone;
  // The escape that follows the lead byte must not be swallowed as its trail: the sequence still
  // runs as a whole, so no "[m" shows up, and the two single cells leave the cursor in column 3.
  lone.feed("\x88\x1b[mA");  // a lead byte without its trail stands alone
  EXPECT_EQ(lone.rowText(1), "?A");
  EXPECT_EQ(lone.cursorColumn(), 3);
}

// A stream that writes one A at the home position, and the attribute its cell must have.
struct AttributeCase {
  std::string input;
  uint16_t expected;
};

TEST(ScreenModel, GraphicsAttributes) {
  // The low three bits are the colour, with red as 4 and blue as 1, the reverse of the SGR digits:
  // 31 gives 4 and 34 gives 1. A background of 40 to 47 adds 8 to its colour, so 44 gives 9. Above
  // them, 7 sets 0x10, 5 sets 0x20, 4 sets 0x40 and 1 sets 0x80; thus 35;1 gives 5 + 0x80 = 0x85.
  const AttributeCase cases[] = {
      {"\x1b[7;37mA", 0x17},
      {"\x1b[7;37m\x1b[mA", 0},
      {"\x1b[7;5;4;1mA", 0xF0},
      {"\x1b[7m\x1b[m\x1b[37mA", 7},
      {"\x1b[7m\x1b[37mA", 0x17},  // parameters add to the attribute in effect
      {"\x1b[34m\x1b[32mA", 2},    // a colour replaces the colour
      {"\x1b[40mA", 8},
      {"\x1b[44mA", 9},
      {"\x1b[47mA", 15},
      {"\x1b[31mA", 4},
      {"\x1b[33mA", 6},
      {"\x1b[35;1mA", 0x85},
      {"\x1b[36mA", 3},
      {"\x1b[1;0;4mA", 0x40},             // 0 in the middle resets
      {"\x1b[1;;4mA", 0x40},              // so does an empty parameter
      {"\x1b[4m\x1b[39;22;8;2mA", 0x40},  // parameters of other consoles change nothing
  };
  for (const AttributeCase& c : cases) {
    // A new screen for each case, because the attribute in effect would otherwise carry over into
    // the next one.
    ScreenModel screen = screenOf(c.input);
    EXPECT_EQ(screen.cell(1, 1).attribute, c.expected) << testing::PrintToString(c.input);
  }
}

TEST(ScreenModel, ErasedCellsHaveAttributeZero) {
  // All letters are written in 0x11, reverse and blue. Erasing from column 2 of row 1 takes B and
  // C, erasing from the start of row 2 takes DEF, and the X written last shows that 0x11 is still
  // in effect.
  ScreenModel screen = screenOf("\x1b[7;34mABC\r\nDEF\x1b[1;2H\x1b[K\x1b[2;1H\x1b[J\x1b[1;1HX");
  EXPECT_EQ(screen.cell(1, 1).attribute, 0x11);
  EXPECT_EQ(screen.cell(2, 1).attribute, 0);
  EXPECT_EQ(screen.cell(1, 2).attribute, 0);
  // The row that comes in is blank with attribute 0, although 0x11 is in effect when it is
  // inserted.
  screen.feed("\x1b[11;1H\x1b[L");
  EXPECT_EQ(screen.cell(1, 11).attribute, 0);
  screen.feed("\x1b[2J");
  EXPECT_EQ(screen.cell(1, 1).attribute, 0);
  EXPECT_EQ(screen.currentAttribute(), 0x11);  // erasing does not change the attribute in effect
}

TEST(ScreenModel, CursorVisibilityAndLineMode) {
  ScreenModel screen;
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.rows(), 25);
  // Hiding the cursor changes no cell, yet the generation must advance. The test asks only for a
  // larger number, so the size of the step is left open.
  uint64_t before = screen.generation();
  screen.feed("\x1b[>5h");
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_GT(screen.generation(), before);
  screen.feed("\x1b[>5l\x1b[>3h");
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.rows(), 20);
  screen.feed("\x1b[>3l");
  EXPECT_EQ(screen.rows(), 25);
  // The numbers 3 and 5 count only behind ">": the same 5 behind "?" or with no prefix leaves the
  // cursor shown, and ">4" changes nothing either.
  screen.feed("\x1b[?5h\x1b[>4h\x1b[5h");  // other modes are not the console's
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.rows(), 25);
}

TEST(ScreenModel, GenerationMovesOnlyWithChanges) {
  ScreenModel screen;
  uint64_t start = screen.generation();
  // An attribute without a character after it changes nothing that is shown, and neither do
  // sequences the model ignores, so the generation must be exactly the same.
  screen.feed("\x1b[7m\x1b[1;2;3X\x1b(B");
  EXPECT_EQ(screen.generation(), start);
  screen.feed("A");
  EXPECT_GT(screen.generation(), start);
}

TEST(ScreenModel, TextDropsTrailingBlanksAndEmptyRows) {
  // The text starts at row 1 whatever is in it: the blank rows 1 and 3 stay as empty lines because
  // text follows them, while everything below row 4 is dropped.
  ScreenModel screen = screenOf("\x1b[2;3H予定   \x1b[4;1HB  ");
  EXPECT_EQ(screen.text(), "\n  予定\n\nB\n");
  // A reset clears the text and also sends the cursor home; before it, the cursor stood in row 4
  // behind the blanks.
  screen.reset();
  EXPECT_EQ(screen.text(), "");
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 1);
}

// The texts of a row come from one conversion of all its characters; they must be the texts of
// the cells one by one, also where a character does not convert (which sends the row back to
// one conversion a cell) and for user-defined characters, which show as "??".
TEST(ScreenModel, TextsOfARowAreTheTextsOfItsCells) {
  // Cells are built by hand rather than fed, so that combinations the parser would not store, such
  // as a pair with an invalid lead byte, can be tried too.
  auto pair = [](uint8_t first, uint8_t second) {
    ScreenCell cell;
    cell.first = first;
    cell.second = second;
    cell.width = 2;
    return cell;
  };
  auto single = [](uint8_t b) {
    ScreenCell cell;
    cell.first = b;
    return cell;
  };
  // Follows each pair in the rows below, as a double-byte character takes two cells and the second
  // has width 0.
  ScreenCell rightHalf;
  rightHalf.width = 0;
  // Some rows put a cell that does not convert between good ones: 0x85 0x40 stands after a kanji
  // and before a katakana, whose texts must not suffer from it.
  const std::vector<std::vector<ScreenCell>> rows = {
      {single('A'), pair(0x8A, 0xBF), rightHalf, single(0xB1), single(' '), pair(0x82, 0xA0), rightHalf},
      {pair(0xF0, 0x40), rightHalf, pair(0x88, 0x9F), rightHalf, single(0xDF)},  // user-defined first
      {pair(0x88, 0x9F), rightHalf, pair(0x85, 0x40), rightHalf, single(0xA1)},  // a pair without a character
      {single(0xB1), single(0x80), single(0xA0), single(0xFD), pair(0x81, 0x40), rightHalf},
      {pair(0x41, 0x81), rightHalf, pair(0x40, 0x41), rightHalf, single(0x88)},  // malformed cells
      {single('x'), single('y')},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<ScreenCell>& cells = rows[r];
    // The preset text makes a cell that cellTexts leaves out show up as a difference, right halves
    // included. The array needs one entry for each cell.
    std::vector<std::string> texts(cells.size(), "unset");
    cellTexts(cells.data(), static_cast<int>(cells.size()), texts.data());
    for (size_t c = 0; c < cells.size(); ++c)
      EXPECT_EQ(texts[c], cellText(cells[c])) << "row " << r << " cell " << c;
  }
  // The whole conversion in use: a row of kanji and kana as UTF-8.
  EXPECT_EQ(screenOf("A漢字 ｱｲかな").rowText(1), "A漢字 ｱｲかな");
}

}  // namespace
