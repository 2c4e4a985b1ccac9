// The test terminal: a byte-at-a-time parser of UTF-8 and CSI sequences over a cell grid,
// with the wrap, wide-character and scrolling rules xterm and tmux follow.
#include "support/vt_terminal.h"

#include <algorithm>
#include <cstdlib>

#include "host/terminal/renderer.h"
#include "host/terminal/screen_model.h"

namespace {

// Two columns for East Asian Wide and Fullwidth characters; ambiguous ones take one, as in
// a terminal set up for Western use.
int characterWidth(uint32_t cp) {
  // For example U+3042 lies in 0x3041-0x33FF and takes two columns, while the halfwidth katakana
  // U+FF71 lies between the last two ranges and takes one.
  bool wide =
      (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
      (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
  return wide ? 2 : 1;
}

// The numbers of a CSI parameter string; an empty one is 0 (each command applies its default).
std::vector<int> parameters(const std::string& text) {
  std::vector<int> out;
  std::string number;
  // The added ";" closes the last number, so "5;10" gives 5 and 10, and "" gives a single 0. The
  // result therefore has at least one element, which dispatch relies on when it reads p[0].
  for (char c : text + ";") {
    if (c == ';') {
      out.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += c;
    }
  }
  return out;
}

// The SGR sequence hostAttributeSequence would give for the attributes of a cell.
std::string canonicalSgr(const VtCell& cell) {
  // vtDifference compares this as a string, so the order of the parameters matters as much as
  // their values. A reversed cell in colour 2 gives "0;7;32" between the introducer and the "m".
  std::string params = "0";
  if (cell.reverse) params += ";7";
  if (cell.blink) params += ";5";
  if (cell.underline) params += ";4";
  if (cell.bold) params += ";1";
  if (cell.foreground >= 0) params += ";3" + std::to_string(cell.foreground);
  return "\x1b[" + params + "m";
}

std::string position(int column, int row) {
  return "(" + std::to_string(column) + "," + std::to_string(row) + ")";
}

}  // namespace

VtTerminal::VtTerminal(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)), bottom_(rows - 1) {}

const VtCell& VtTerminal::cell(int column, int row) const {
  // Turns the 1-based position into an index: with 80 columns, column 3 of row 2 is cell 82. The
  // position is not checked, so it must lie on the screen.
  return cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)];
}

void VtTerminal::feed(const std::string& bytes) {
  // The parser's state is kept in members, so a sequence or a character may be split between two
  // calls.
  for (char c : bytes) byte(static_cast<uint8_t>(c));
}

void VtTerminal::byte(uint8_t b) {
  // A sequence_ that is not empty means an escape sequence is being read, and it takes every byte
  // until it ends, control bytes included.
  if (!sequence_.empty()) {
    sequence_ += static_cast<char>(b);
    bool csi = sequence_.size() >= 2 && sequence_[1] == '[';
    // Only sequences that begin with ESC and "[" are interpreted; another byte after ESC ends the
    // sequence at once and is recorded with it as unknown.
    if (sequence_.size() == 2 && !csi) {
      unknown_.push_back(sequence_);
      sequence_.clear();
    } else if (csi && sequence_.size() > 2 && b >= 0x40 && b <= 0x7E) {
      // The "[" is itself in the range of final bytes, so the size test above keeps it from ending
      // the sequence it opens.
      dispatch();
      sequence_.clear();
    }
    return;
  }
  if (utf8Left_ > 0) {
    utf8_ += static_cast<char>(b);
    if (--utf8Left_ == 0) {
      // The lead byte's mask shrinks with the length: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four. E3 81 82 starts as 3 and, with six bits from each following byte, becomes 0x3042.
      uint32_t cp = static_cast<uint8_t>(utf8_[0]) & (0x3F >> (utf8_.size() - 1));
      for (size_t i = 1; i < utf8_.size(); ++i) cp = (cp << 6) | (static_cast<uint8_t>(utf8_[i]) & 0x3F);
      character(utf8_, cp);
    }
    return;
  }
  if (b == 0x1B) {
    sequence_ = "\x1b";
  } else if (b == '\r') {
    column_ = 0;
    pendingWrap_ = false;
  } else if (b == '\n') {
    lineFeed();
  } else if (b == '\b') {
    if (column_ > 0) --column_;
    pendingWrap_ = false;
  } else if (b >= 0xC0) {
    utf8_ = std::string(1, static_cast<char>(b));
    // The number of bytes still to come after the lead byte: one below 0xE0, two below 0xF0,
    // otherwise three.
    utf8Left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  } else if (b >= 0x20 && b < 0x7F) {
    character(std::string(1, static_cast<char>(b)), b);
  } else {
    // Other control bytes, DEL and continuation bytes without a lead byte end up here.
    unknown_.push_back(std::string(1, static_cast<char>(b)));
  }
}

// Writes a character at the cursor: a pending wrap first, both halves of a wide character
// that is partly overwritten cleared, the cursor moved on (or left at the margin to wrap).
void VtTerminal::character(const std::string& text, uint32_t codePoint) {
  int width = characterWidth(codePoint);
  if (pendingWrap_ || (width == 2 && column_ == columns_ - 1)) {
    // A wide character does not fit in the last column, so that cell is blanked and the character
    // goes to the next line. With a wrap pending the last cell holds a finished character and must
    // stay.
    if (!pendingWrap_) clearCell(column_, row_);
    column_ = 0;
    lineFeed();
  }
  pendingWrap_ = false;
  // This comes before the new cells are written, since clearCell finds the other half of an old
  // wide character by the rightHalf marks that the writing replaces.
  for (int c = column_; c < column_ + width; ++c) clearCell(c, row_);
  VtCell& left = at(column_, row_);
  left = pen_;
  left.text = text;
  if (width == 2) {
    VtCell& right = at(column_ + 1, row_);
    right = pen_;
    right.text.clear();
    right.rightHalf = true;
  }
  column_ += width;
  // The cursor stays on the last column and the wrap waits for the next character. With 80
  // columns, the 80th character leaves column_ at 79, and a carriage return or a cursor move can
  // still cancel the wrap.
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

// A cell made blank in the current attributes, and the other half of a wide character in it.
void VtTerminal::clearCell(int column, int row) {
  VtCell& target = at(column, row);
  // A right half has its character in the cell before it; a left half is known only by the
  // rightHalf mark of the cell after it. Either way the surviving half becomes an ordinary blank.
  if (target.rightHalf && column > 0) {
    at(column - 1, row).text = " ";
  } else if (!target.rightHalf && column + 1 < columns_ && at(column + 1, row).rightHalf) {
    at(column + 1, row).text = " ";
    at(column + 1, row).rightHalf = false;
  }
  target.text = " ";
  target.rightHalf = false;
}

// Both ends are included and the area runs in reading order: the first row from fromColumn, the
// last row up to toColumn, and the rows between them in full.
void VtTerminal::erase(int fromColumn, int fromRow, int toColumn, int toRow) {
  for (int r = fromRow; r <= toRow; ++r) {
    int first = r == fromRow ? fromColumn : 0;
    int last = r == toRow ? toColumn : columns_ - 1;
    for (int c = first; c <= last; ++c) {
      // Clearing first also blanks the half of a wide character that lies just outside the erased
      // area.
      clearCell(c, r);
      at(c, r) = VtCell{};  // the renderer erases only in plain attributes
    }
  }
}

void VtTerminal::scrollUp(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    // Going from the top down, each row is copied before it is overwritten; scrollDown goes from
    // the bottom up for the same reason.
    for (int r = top; r < bottom; ++r) {
      for (int c = 0; c < columns_; ++c) at(c, r) = at(c, r + 1);
    }
    for (int c = 0; c < columns_; ++c) at(c, bottom) = VtCell{};
  }
}

void VtTerminal::scrollDown(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    for (int r = bottom; r > top; --r) {
      for (int c = 0; c < columns_; ++c) at(c, r) = at(c, r - 1);
    }
    for (int c = 0; c < columns_; ++c) at(c, top) = VtCell{};
  }
}

void VtTerminal::lineFeed() {
  pendingWrap_ = false;
  // Only a cursor on the bottom margin scrolls, and only the region moves. A cursor below the
  // region goes down as far as the last row and stays there.
  if (row_ == bottom_) {
    scrollUp(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void VtTerminal::dispatch() {
  char final = sequence_.back();
  // Drops the ESC, the "[" and the final byte: a sequence ending in "5;10H" leaves "5;10".
  std::string body = sequence_.substr(2, sequence_.size() - 3);
  char prefix = !body.empty() && (body[0] == '?' || body[0] == '>') ? body[0] : 0;
  std::vector<int> p = parameters(prefix != 0 ? body.substr(1) : body);
  int first = p[0];
  // For counts and positions a missing or zero parameter means 1. The erasing commands use first
  // instead, because 0 is a mode of its own there.
  int n = std::max(first, 1);
  auto clampColumn = [this](int c) { return std::clamp(c, 0, columns_ - 1); };
  auto clampRow = [this](int r) { return std::clamp(r, 0, rows_ - 1); };
  // Stays true for the commands that place the cursor, which cancel a pending wrap at the end.
  // Erasing, attributes, scrolling and mode changes leave the wrap pending.
  bool moved = true;
  if (prefix == '?' && (final == 'h' || final == 'l')) {
    bool on = final == 'h';
    if (first == 25) {
      cursorVisible_ = on;
    } else if (first == 1049) {
      alternate_ = on;
      if (on) {
        // There is one grid for both screens: entering the alternate screen blanks it, and leaving
        // only changes the flag.
        for (VtCell& c : cells_) c = VtCell{};
      }
    } else {
      unknown_.push_back(sequence_);
    }
    moved = false;
  } else if (prefix != 0) {
    unknown_.push_back(sequence_);
    moved = false;
  } else if (final == 'H' || final == 'f') {
    row_ = clampRow(n - 1);
    // Positions are sent 1-based and kept 0-based, so "5;10" sets row_ to 4 and column_ to 9. A
    // missing column means the first.
    column_ = clampColumn(std::max(p.size() > 1 ? p[1] : 1, 1) - 1);
  } else if (final == 'G') {
    column_ = clampColumn(n - 1);
  } else if (final == 'd') {
    row_ = clampRow(n - 1);
  } else if (final == 'A') {
    // A cursor at or below the top margin stops at that margin; one already above it can go up to
    // the first row. Moving down mirrors this with the bottom margin.
    row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0);
  } else if (final == 'B') {
    row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1);
  } else if (final == 'C') {
    column_ = clampColumn(column_ + n);
  } else if (final == 'D') {
    column_ = clampColumn(column_ - n);
  } else if (final == 'J') {
    if (first == 0) erase(column_, row_, columns_ - 1, rows_ - 1);
    if (first == 1) erase(0, 0, column_, row_);
    if (first == 2) erase(0, 0, columns_ - 1, rows_ - 1);
    moved = false;
  } else if (final == 'K') {
    if (first == 0) erase(column_, row_, columns_ - 1, row_);
    if (first == 1) erase(0, row_, column_, row_);
    if (first == 2) erase(0, row_, columns_ - 1, row_);
    moved = false;
  } else if (final == 'm') {
    selectGraphics(p);
    moved = false;
  } else if (final == 'L' || final == 'M') {
    if (row_ >= top_ && row_ <= bottom_) {
      // Inserting and deleting lines shift only the rows from the cursor to the bottom margin. The
      // count is limited to those rows: with row_ 20 and bottom_ 23, at most 4.
      if (final == 'L') scrollDown(row_, bottom_, std::min(n, bottom_ - row_ + 1));
      if (final == 'M') scrollUp(row_, bottom_, std::min(n, bottom_ - row_ + 1));
    }
    column_ = 0;
  } else if (final == 'S' || final == 'T') {
    if (final == 'S') scrollUp(top_, bottom_, std::min(n, bottom_ - top_ + 1));
    if (final == 'T') scrollDown(top_, bottom_, std::min(n, bottom_ - top_ + 1));
    moved = false;
  } else if (final == 'r') {
    int top = std::max(first, 1) - 1;
    int bottom = (p.size() > 1 && p[1] > 0 ? p[1] : rows_) - 1;
    // "3;10" gives top_ 2 and bottom_ 9. A region of fewer than two rows or one past the screen
    // leaves the old margins, but the cursor goes to the top left corner in either case.
    if (top < bottom && bottom < rows_) {
      top_ = top;
      bottom_ = bottom;
    }
    row_ = 0;
    column_ = 0;
  } else {
    unknown_.push_back(sequence_);
    moved = false;
  }
  if (moved) pendingWrap_ = false;
}

void VtTerminal::selectGraphics(const std::vector<int>& params) {
  // Parameters apply from left to right, so "0;7" first resets the pen and then turns reverse on.
  // A sequence without parameters arrives as a single 0 and resets it.
  for (int p : params) {
    if (p == 0) {
      pen_ = VtCell{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 4) {
      pen_.underline = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 24) {
      pen_.underline = false;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = p - 30;
    } else if (p == 39 || p == 49) {
      pen_.foreground = -1;
    } else {
      unknown_.push_back("SGR " + std::to_string(p));
    }
  }
}

std::string vtDifference(const VtTerminal& terminal, const ScreenModel& model) {
  // The terminal must be at least as large as the model, since cell does not check positions.
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const ScreenCell& expected = model.cell(column, row);
      const VtCell& shown = terminal.cell(column, row);
      std::string where = position(column, row);
      if (expected.width == 0) {
        // The right half: covered by a wide character, or a blank beside a narrow one.
        if (!shown.rightHalf && shown.text != " ")
          return where + " shows \"" + shown.text + "\" in a right half";
      } else if (shown.text != cellText(expected) || shown.rightHalf) {
        return where + " shows \"" + shown.text + "\" instead of \"" + cellText(expected) + "\"";
      }
      // Right halves are checked too. Comparing the sequences rather than the attribute numbers
      // lets two attributes that map to the same sequence count as equal.
      if (canonicalSgr(shown) != hostAttributeSequence(expected.attribute)) {
        return where + " \"" + shown.text + "\" has other attributes than " +
               std::to_string(expected.attribute);
      }
    }
  }
  if (terminal.cursorVisible() != model.cursorVisible()) {
    return std::string("the cursor is ") + (terminal.cursorVisible() ? "shown" : "hidden");
  }
  // The position counts only while the cursor is visible; a hidden cursor may stand anywhere.
  if (model.cursorVisible() &&
      (terminal.cursorColumn() != model.cursorColumn() || terminal.cursorRow() != model.cursorRow())) {
    return "the cursor is at " + position(terminal.cursorColumn(), terminal.cursorRow()) + ", not " +
           position(model.cursorColumn(), model.cursorRow());
  }
  return std::string();
}
