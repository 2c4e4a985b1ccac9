// The terminal renderer, rendered to strings: what it sends for a change, and a terminal fed
// with its output showing the same text as the screen emulation.
#include "host/terminal/renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/base/encoding.h"
#include "host/terminal/screen_model.h"
#include "support/vt_terminal.h"

namespace {

// A renderer that has drawn an empty 80 x 25 screen, and the screen it draws.
struct Fixture {
  ScreenModel model;
  Renderer renderer;
  Fixture() {
    renderer.enter();
    renderer.update(model);
  }
  // Feeds UTF-8 text (converted to Shift-JIS) into the model and returns what the renderer sends.
  std::string change(const std::string& utf8) {
    model.feed(utf8ToSjis(utf8));
    return renderer.update(model);
  }
};

TEST(Renderer, SendsOnlyTheChangedCells) {
  Fixture f;
  EXPECT_EQ(f.change("\x1b[3;5HAB"), "\x1b[?25l\x1b[3;5HAB\x1b[?25h");
  EXPECT_EQ(f.renderer.update(f.model), "");  // nothing changed
  EXPECT_EQ(f.change("\x1b[7m\x1b[m"), "");   // an attribute alone changes no cell
  EXPECT_EQ(f.change("\x1b[3;6HX"), "\x1b[?25l\x1b[3;6HX\x1b[?25h");
  EXPECT_EQ(f.change("\x1b[3;6HX"), "");  // the same character again
  EXPECT_EQ(f.change("\x1b[1;1H"), "\x1b[1;1H");
}

TEST(Renderer, PositionsExplicitlyAfterCharactersThatAreNotAscii) {
  Fixture f;
  EXPECT_EQ(f.change("漢A"), "\x1b[?25l漢\x1b[1;3HA\x1b[?25h");
  Fixture k;
  EXPECT_EQ(k.change("ｱB"), "\x1b[?25lｱ\x1b[1;2HB\x1b[?25h");
  // A character of ambiguous width: both columns are blanked before it is drawn.
  Fixture b;
  EXPECT_EQ(b.change("─C"), "\x1b[?25l  \x1b[1;1H─\x1b[1;3HC\x1b[?25h");
}

TEST(Renderer, RedrawsBothHalvesOfAnOverwrittenCharacter) {
  Fixture f;
  f.change("漢字");
  // "A" over the right half of 漢: the terminal must lose the whole 漢; 字 stays as it is.
  EXPECT_EQ(f.change("\x1b[1;2HA"), "\x1b[?25l\x1b[1;1H A\x1b[?25h");
  // A double-byte character where two single ones were.
  EXPECT_EQ(f.change("\x1b[1;1H語"), "\x1b[?25l\x1b[1;1H語\x1b[1;3H\x1b[?25h");
}

TEST(Renderer, PositionsAfterColumn80) {
  Fixture f;
  EXPECT_EQ(f.change("\x1b[1;80HXY"), "\x1b[?25l\x1b[1;80HX\x1b[2;1HY\x1b[?25h");
}

TEST(Renderer, CursorFollowsTheModel) {
  Fixture f;
  EXPECT_EQ(f.change("\x1b[>5h"), "\x1b[?25l");
  EXPECT_EQ(f.change("\x1b[10;20H"), "");  // a hidden cursor is not moved
  EXPECT_EQ(f.change("\x1b[>5l"), "\x1b[10;20H\x1b[?25h");
}

TEST(Renderer, AttributesAsSgr) {
  struct Case {
    uint16_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0, "\x1b[0m"},       {7, "\x1b[0m"},       {0x17, "\x1b[0;7m"}, {0xF0, "\x1b[0;7;5;4;1m"},
      {1, "\x1b[0;34m"},    {2, "\x1b[0;32m"},    {3, "\x1b[0;36m"},   {4, "\x1b[0;31m"},
      {5, "\x1b[0;35m"},    {6, "\x1b[0;33m"},    {8, "\x1b[0m"},      {9, "\x1b[0;7;34m"},
      {12, "\x1b[0;7;31m"}, {14, "\x1b[0;7;33m"}, {15, "\x1b[0;7m"},   {0x84, "\x1b[0;1;31m"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostAttributeSequence(c.attribute), c.sgr) << c.attribute;
  Fixture f;
  EXPECT_EQ(f.change("\x1b[7;37mA\x1b[mB"), "\x1b[?25l\x1b[0;7mA\x1b[0mB\x1b[?25h");
}

TEST(Renderer, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  Fixture f;
  f.change("HELLO");
  f.renderer.setTerminalSize(70, 24);
  std::string notice = f.renderer.update(f.model);
  EXPECT_NE(notice.find("80 x 25"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("HELLO"), std::string::npos);
  EXPECT_EQ(f.change("\x1b[2;1HWORLD"), "");  // nothing drawn meanwhile
  EXPECT_TRUE(f.renderer.noticeShown());
  f.renderer.setTerminalSize(100, 30);
  std::string redraw = f.renderer.update(f.model);
  EXPECT_FALSE(f.renderer.noticeShown());
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(redraw.find("HELLO"), std::string::npos);
  EXPECT_NE(redraw.find("WORLD"), std::string::npos);
  // 20-line mode needs only 20 rows; back in 25-line mode the notice returns.
  f.renderer.setTerminalSize(80, 20);
  EXPECT_NE(f.renderer.update(f.model).find("80 x 25"), std::string::npos);
  std::string twenty = f.change("\x1b[>3h");
  EXPECT_NE(twenty.find("HELLO"), std::string::npos);
  EXPECT_NE(f.change("\x1b[>3l").find("80 x 25"), std::string::npos);
}

// The notice on terminals of several sizes: its words wrapped to the width, never past the
// last row, the -M1 hint only where 20-line mode would fit, and how to quit.
TEST(Renderer, NoticeFitsTheTerminalAndSaysHowToGoOn) {
  struct Case {
    int columns;
    int rows;
    bool twentyLines;   // the model in 20-line mode
    const char* shown;  // the notice's lines joined by "|"
  };
  const Case cases[] = {
      {80, 15, false,
       "sdb needs a terminal of 80 x 25 (this one is 80 x 15).|"
       "Started as sdb -M1 (20 lines), it needs only 80 x 20.|To quit: ESC, then 0 and Return."},
      {79, 25, false,
       "sdb needs a terminal of 80 x 25 (this one is 79 x 25).|"
       "Started as sdb -M1 (20 lines), it needs only 80 x 20.|To quit: ESC, then 0 and Return."},
      {80, 19, true,
       "sdb needs a terminal of 80 x 20 (this one is 80 x 19).|To quit: ESC, then 0 and Return."},
      {40, 30, true,
       "sdb needs a terminal of 80 x 20 (this|one is 40 x 30).|To quit: ESC, then 0 and Return."},
      {30, 2, false, "sdb needs a terminal of 80 x|25 (this one is 30 x 2)."},
      {6, 3, true, "sdb|needs|a"},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (c.twentyLines) f.change("\x1b[>3h");
    f.change("HELLO");
    f.renderer.setTerminalSize(c.columns, c.rows);
    std::string bytes = f.renderer.update(f.model);
    EXPECT_TRUE(f.renderer.noticeShown());
    VtTerminal terminal(c.columns, c.rows);
    terminal.feed(bytes);
    std::string shown;
    for (int row = 1; row <= c.rows; ++row) {
      std::string line;
      for (int column = 1; column <= c.columns; ++column) line += terminal.cell(column, row).text;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.empty()) continue;
      if (!shown.empty()) shown += "|";
      shown += line;
    }
    EXPECT_EQ(shown, c.shown) << c.columns << " x " << c.rows;
  }
}

TEST(Renderer, LeaveRestoresTheTerminal) {
  Fixture f;
  EXPECT_EQ(f.renderer.enter(), "\x1b[?1049h");
  EXPECT_EQ(f.renderer.leave(), "\x1b[0m\x1b[?25h\x1b[?1049l");
}

// A terminal (here a second screen model) fed with everything the renderer sends shows the
// same text as the model, through a long run of mixed changes.
TEST(Renderer, TerminalShowsWhatTheModelShows) {
  Fixture f;
  ScreenModel terminal;
  terminal.feed(utf8ToSjis(f.renderer.enter()));
  f.renderer.setTerminalSize(80, 25);
  terminal.feed(utf8ToSjis(f.renderer.update(f.model)));
  const char* pieces[] = {"ABC", "漢字", "ｶﾀｶﾅ", "予定表", "x", "─┼─", "  ", "日付 12/31"};
  const char* operations[] = {"\x1b[0K", "\x1b[1L", "\x1b[2M", "\x1b[7m", "\x1b[m", "\x1b[0J", "\x1b[34m"};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 400; ++step) {
    std::string change = "\x1b[" + std::to_string(1 + next(25)) + ";" + std::to_string(1 + next(80)) + "H";
    change += next(4) == 0 ? operations[next(7)] : pieces[next(8)];
    terminal.feed(utf8ToSjis(f.change(change)));
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(terminal.rowText(row), f.model.rowText(row)) << "step " << step << " row " << row;
    }
    ASSERT_EQ(terminal.cursorColumn(), f.model.cursorColumn()) << "step " << step;
    ASSERT_EQ(terminal.cursorRow(), f.model.cursorRow()) << "step " << step;
  }
}

TEST(Renderer, RewritesAShortRunOfUnchangedCellsInsteadOfMovingPastIt) {
  Fixture f;
  f.change("\x1b[3;1HABCDEFGHIJ漢字KL");
  // Two unchanged cells between x and y: written again, shorter than a cursor position.
  EXPECT_EQ(f.change("\x1b[3;1Hx\x1b[3;4Hy"), "\x1b[?25l\x1b[3;1HxBCy\x1b[?25h");
  // Seven: the cursor is positioned past them.
  EXPECT_EQ(f.change("\x1b[3;1Hz\x1b[3;10Hw"), "\x1b[?25l\x1b[3;1Hz\x1b[3;10Hw\x1b[?25h");
  // After a character that is not ASCII the column is not certain: positioned again.
  EXPECT_EQ(f.change("\x1b[3;13H語\x1b[3;16Hm"), "\x1b[?25l\x1b[3;13H語\x1b[3;16Hm\x1b[?25h");
  // Cells in other attributes than the one before them are not rewritten.
  f.change("\x1b[4;1Hab\x1b[7mcd\x1b[mef");
  EXPECT_EQ(f.change("\x1b[4;2HB\x1b[4;5HE"), "\x1b[?25l\x1b[4;2HB\x1b[4;5HE\x1b[?25h");
}

// A block of rows that moves by one row is moved on the terminal with line deletion and
// insertion, and only the row that comes in is drawn; the terminal (a VT, 80 x 25 or taller)
// shows the model afterwards, the rows outside the block included.
TEST(Renderer, ScrollsABlockMovedByOneRowOnTheTerminal) {
  struct Case {
    const char* name;
    const char* change;  // what the program sends
    const char* scroll;  // the line operations expected in the output
    int terminalRows;
  };
  const Case cases[] = {
      {"up to the last row", "\x1b[11;1H\x1b[1M\x1b[25;1Hnew bottom", "\x1b[11;1H\x1b[M", 25},
      {"down to the last row", "\x1b[11;1H\x1b[1L\x1b[11;1Hnew top", "\x1b[11;1H\x1b[L", 25},
      {"up on a taller terminal", "\x1b[11;1H\x1b[1M\x1b[25;1Hnew bottom", "\x1b[11;1H\x1b[M\x1b[25;1H\x1b[L",
       30},
      {"up, rows below kept", "\x1b[5;1H\x1b[1M\x1b[15;1H\x1b[1L\x1b[15;1Hmiddle",
       "\x1b[5;1H\x1b[M\x1b[15;1H\x1b[L", 25},
      {"down, rows below kept", "\x1b[15;1H\x1b[1M\x1b[5;1H\x1b[1L\x1b[5;1Hfresh",
       "\x1b[15;1H\x1b[M\x1b[5;1H\x1b[L", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.renderer.setTerminalSize(80, c.terminalRows);
    VtTerminal terminal(80, c.terminalRows);
    terminal.feed(f.renderer.enter());
    terminal.feed(f.change("\x1b[>5h"));  // the cursor hidden keeps the output to the rows
    for (int row = 1; row <= 25; ++row) {
      terminal.feed(
          f.change("\x1b[" + std::to_string(row) + ";1H予定 " + std::to_string(row * 7) + " 会議室"));
    }
    ASSERT_EQ(vtDifference(terminal, f.model), "");
    std::string sent = f.change(c.change);
    terminal.feed(sent);
    EXPECT_NE(sent.find(c.scroll), std::string::npos) << sent;
    EXPECT_LT(sent.size(), 80u) << sent;  // the new row, not the block again
    EXPECT_EQ(vtDifference(terminal, f.model), "");
    for (int row = 26; row <= c.terminalRows; ++row) EXPECT_EQ(terminal.cell(1, row).text, " ") << row;
  }
}

TEST(ScreenListing, PlainAndColoured) {
  ScreenModel model;
  model.feed(utf8ToSjis("\x1b[2;3H\x1b[7m予定\x1b[mA   \x1b[4;1HB"));
  EXPECT_EQ(screenListing(model, false), "\n  予定A\n\nB\n");
  EXPECT_EQ(screenListing(model, true), "\n  \x1b[0;7m予\x1b[5G定\x1b[0m\x1b[7GA\n\nB\n");
  ScreenModel empty;
  EXPECT_EQ(screenListing(empty, true), "");
}

}  // namespace
