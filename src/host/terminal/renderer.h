// Shows the screen emulation on a real terminal: the alternate screen, only the cells that
// changed, UTF-8 with every character in the columns the PC-9801 gives it; and the final
// screen as a listing for standard output.
#pragma once
#include <cstdint>
#include <string>

#include "host/terminal/screen_model.h"

// Keeps a model of what the terminal shows and produces the bytes that bring the terminal up
// to date with a ScreenModel. It writes nothing itself: the caller sends the bytes to the
// terminal (or a test reads them).
class Renderer {
 public:
  Renderer();

  // Enters the alternate screen; the next update draws everything.
  std::string enter();

  // The bytes that make the terminal show the model; empty when nothing changed.
  std::string update(const ScreenModel& model);

  // The terminal's size (a resize): the next update redraws everything, or shows a notice
  // while the terminal is smaller than the emulated screen.
  void setTerminalSize(int columns, int rows);

  // True while the terminal shows the too-small notice in place of the screen.
  bool noticeShown() const { return noticeShown_; }
  // True when the terminal is too small for a model of this many rows: an update shows the
  // notice.
  bool tooSmallFor(int modelRows) const {
    return terminalColumns_ < ScreenColumns || terminalRows_ < modelRows;
  }

  // Plain attributes, the cursor shown, the alternate screen left.
  std::string leave();

 private:
  void invalidate();
  // Moves a block of rows that moved by one row on the terminal too, where that is cheaper.
  void scrollWherePaying(const ScreenModel& model, std::string& out);
  // Moves rows top..bottom up or down by one with line deletion and insertion.
  void scrollRows(int top, int bottom, bool up, std::string& out);
  // The cells of a model row that differ from a terminal row (0: a blank row).
  int differingCells(const ScreenModel& model, int modelRow, int shownRow) const;
  void drawRow(const ScreenModel& model, int row, std::string& out);
  void drawUnit(const ScreenModel& model, int column, int row, std::string& out);
  void moveTo(int column, int row, std::string& out);
  void setCursorShown(bool shown, std::string& out);
  // The notice's lines, drawn from the top left, each cut to the terminal's width.
  std::string notice(int modelRows) const;

  ScreenCell shown_[ScreenMaxRows][ScreenColumns];  // what the terminal shows
  bool shownKnown_[ScreenMaxRows][ScreenColumns];
  int shownRows_ = 0;  // the model height the terminal was drawn for
  int terminalColumns_ = ScreenColumns;
  int terminalRows_ = ScreenMaxRows;
  bool redrawAll_ = true;
  bool noticeShown_ = false;
  int cursorColumn_ = 0;  // where the terminal's cursor is; 0 = not known
  int cursorRow_ = 0;
  int cursorShown_ = -1;    // 1 shown, 0 hidden, -1 not known
  std::string attributes_;  // the SGR sequence in effect; empty = not known
  bool drawn_ = false;      // an update has drawn the model at least once
  uint64_t generation_ = 0;
};

// The host terminal's SGR sequence for an attribute word: reverse, blink, underline and
// bold as they are; colours 1-6 as foreground colours, 9-14 as reverse colours, 15 as plain
// reverse; 7, 8 and 0 in the terminal's own colours.
std::string hostAttributeSequence(uint16_t attribute);

// The screen as UTF-8 text lines, trailing blanks and trailing empty rows dropped. With
// colours (a terminal's normal flow): attributes as SGR, and after every character that is
// not ASCII the column of the next one set explicitly.
std::string screenListing(const ScreenModel& model, bool colours);
