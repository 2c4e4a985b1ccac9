// The PC-9801 text screen emulation: 80 columns by 25 (or 20) rows of cells, each holding a
// character and a display attribute, driven by the console byte stream. It never writes to
// the host; the renderer and the tests read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int ScreenColumns = 80;
constexpr int ScreenMaxRows = 25;
constexpr int ScreenMinRows = 20;  // the 20-line mode

struct ScreenCell {
  uint8_t first = ' ';     // the byte of a single-byte character, or the lead byte
  uint8_t second = 0;      // the trail byte of a double-byte character (left half only)
  uint8_t width = 1;       // 1 single, 2 left half of a double-byte character, 0 right half
  uint16_t attribute = 0;  // attribute word as the console encodes it: colour 0-15 | 0x10 reverse
                           // | 0x20 blink | 0x40 underline | 0x80 bold
};

class ScreenModel {
 public:
  ScreenModel();

  // Back to the power-on state: 25 lines, blank, cursor at (1,1) and shown, attribute 0.
  void reset();

  // Interprets bytes of the console stream.
  void feed(const char* bytes, size_t count);
  void feed(const std::string& bytes) { feed(bytes.data(), bytes.size()); }

  int rows() const { return rows_; }                  // 25, or 20 in 20-line mode
  const ScreenCell& cell(int column, int row) const;  // 1-based
  // The Shift-JIS bytes of a row, all 80 columns.
  std::string rowBytes(int row) const;
  // A row as UTF-8 with trailing blanks dropped.
  std::string rowText(int row) const;
  // The whole screen as UTF-8 lines, trailing blanks and trailing empty rows dropped.
  std::string text() const;

  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  bool cursorVisible() const { return cursorVisible_; }
  uint16_t currentAttribute() const { return attribute_; }

  // Increases on every change of a cell, the cursor, its visibility or the line mode.
  uint64_t generation() const { return generation_; }

 private:
  // Implementation state (parser state included) lives here.
  ScreenCell cells_[ScreenMaxRows][ScreenColumns];
  int rows_ = 25;
  int column_ = 1;
  int row_ = 1;
  bool pendingWrap_ = false;
  bool cursorVisible_ = true;
  uint16_t attribute_ = 0;
  uint64_t generation_ = 0;
  std::string pending_;  // bytes of an unfinished escape sequence or a lead byte

  // Where the parser stands between two bytes.
  enum class ParseState { Ground, Lead, Escape, EscapeIntermediate, Csi };
  ParseState state_ = ParseState::Ground;

  void byte(uint8_t b);
  void control(uint8_t b);
  void escapeByte(uint8_t b);
  void csiByte(uint8_t b);
  void csiDispatch(uint8_t final);
  void selectGraphics(const std::string& params);
  void put(uint8_t first, uint8_t second, int width);
  void lineFeed();
  void blankCell(int column, int row, bool keepAttribute);
  void unsplit(int column, int row);
  void eraseCells(int row, int fromColumn, int toColumn);
  void eraseRow(int row);
  void insertRows(int count);
  void deleteRows(int count);
  void changed() { ++generation_; }
};

// The text of one cell as UTF-8: a character, a blank, or one "?" per cell that does not
// decode; the right half of a double-byte character gives nothing.
std::string cellText(const ScreenCell& cell);
// cellText of count cells side by side, texts[i] for cells[i], with one conversion of all
// their Shift-JIS characters where that converts (a row of text costs one call, not one a
// character).
void cellTexts(const ScreenCell* cells, int count, std::string* texts);
