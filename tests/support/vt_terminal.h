// A small xterm-like terminal for tests: it interprets the UTF-8 text and the control
// sequences the renderer sends (cursor addressing and moves, erasing, SGR, scrolling, the
// cursor's visibility, the alternate screen) into a grid of cells, so that a test can compare
// what a real terminal would show with the screen emulation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ScreenModel;

// One cell of the terminal: a character (empty for the right half of a wide one) and the SGR
// attributes it was written with.
struct VtCell {
  std::string text = " ";
  bool rightHalf = false;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  int foreground = -1;  // 0-7 for SGR 30-37, -1 the default colour
};

class VtTerminal {
 public:
  VtTerminal(int columns, int rows);

  // Interprets bytes sent to the terminal.
  void feed(const std::string& bytes);

  const VtCell& cell(int column, int row) const;  // 1-based
  int cursorColumn() const { return column_ + 1; }
  int cursorRow() const { return row_ + 1; }
  bool cursorVisible() const { return cursorVisible_; }
  bool alternateScreen() const { return alternate_; }
  // Sequences it did not know, in the order they came (a test expects none).
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  int columns_;
  int rows_;
  std::vector<VtCell> cells_;
  int column_ = 0;  // 0-based
  int row_ = 0;
  bool pendingWrap_ = false;
  bool cursorVisible_ = true;
  bool alternate_ = false;
  int top_ = 0;  // the scrolling region, 0-based and inclusive
  int bottom_;
  VtCell pen_;            // the attributes of the next character
  std::string sequence_;  // an escape sequence being read
  std::string utf8_;      // a character being read
  size_t utf8Left_ = 0;
  std::vector<std::string> unknown_;

  VtCell& at(int column, int row) { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  void byte(uint8_t b);
  void character(const std::string& text, uint32_t codePoint);
  void dispatch();
  void selectGraphics(const std::vector<int>& params);
  void clearCell(int column, int row);
  void erase(int fromColumn, int fromRow, int toColumn, int toRow);
  void scrollUp(int top, int bottom, int count);
  void scrollDown(int top, int bottom, int count);
  void lineFeed();
};

// "" when the terminal shows what the model shows (every character in its columns, with the
// SGR its attribute maps to, and the cursor); otherwise the first difference, described.
std::string vtDifference(const VtTerminal& terminal, const ScreenModel& model);
