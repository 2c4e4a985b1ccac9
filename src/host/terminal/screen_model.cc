// The PC-9801 text screen emulation: a parser for the console byte stream that writes into
// a grid of cells. Only the sequences the program uses are interpreted; every other
// sequence and control byte is swallowed whole.
#include "host/terminal/screen_model.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/base/encoding.h"
#include "host/base/sjis.h"

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr int MaxParams = 16;
constexpr size_t MaxSequenceBytes =
    64;  // longer parameter strings are cut, the sequence still ends at its final byte

// Splits a parameter string "12;;3" into numbers; a missing parameter is -1.
int parseParams(const std::string& text, int* params) {
  int count = 0;
  int value = -1;
  for (char ch : text) {
    if (ch == ';') {
      if (count < MaxParams) params[count++] = value;
      value = -1;
    } else if (ch >= '0' && ch <= '9') {
      value = std::min(9999, (value < 0 ? 0 : value) * 10 + (ch - '0'));
    }
  }
  if (count < MaxParams) params[count++] = value;
  return count;
}

// The colour number of an SGR colour parameter (30-37, 40-47), or -1 for any other parameter.
int colourOfParameter(int p) {
  // Colour numbers for 30..37 (black red green yellow blue magenta cyan white); 40..47 add 8.
  static const int foreground[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (p >= 30 && p <= 37) return foreground[p - 30];
  if (p >= 40 && p <= 47) return foreground[p - 40] + 8;
  return -1;
}

const ScreenCell outsideCell{};  // what a position outside the screen holds

}  // namespace

ScreenModel::ScreenModel() { reset(); }

void ScreenModel::reset() {
  for (auto& row : cells_) {
    for (auto& c : row) c = ScreenCell{};
  }
  rows_ = ScreenMaxRows;
  column_ = 1;
  row_ = 1;
  pendingWrap_ = false;
  cursorVisible_ = true;
  attribute_ = 0;
  pending_.clear();
  state_ = ParseState::Ground;
  changed();
}

void ScreenModel::feed(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) byte(static_cast<uint8_t>(bytes[i]));
}

const ScreenCell& ScreenModel::cell(int column, int row) const {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenMaxRows) return outsideCell;
  return cells_[row - 1][column - 1];
}

std::string ScreenModel::rowBytes(int row) const {
  std::string out;
  if (row < 1 || row > ScreenMaxRows) return out;
  for (const ScreenCell& c : cells_[row - 1]) {
    if (c.width == 0) continue;
    out += static_cast<char>(c.first);
    if (c.width == 2) out += static_cast<char>(c.second);
  }
  return out;
}

std::string ScreenModel::rowText(int row) const {
  std::string out;
  if (row < 1 || row > ScreenMaxRows) return out;
  const ScreenCell* cells = cells_[row - 1];
  bool ascii = true;
  for (int c = 0; c < ScreenColumns && ascii; ++c)
    ascii = cells[c].width == 1 && cells[c].first >= 0x20 && cells[c].first < 0x7F;
  if (ascii) {  // the text is the row's bytes
    out.resize(ScreenColumns);
    for (int c = 0; c < ScreenColumns; ++c) out[static_cast<size_t>(c)] = static_cast<char>(cells[c].first);
  } else {
    std::string texts[ScreenColumns];
    cellTexts(cells, ScreenColumns, texts);
    for (const std::string& text : texts) out += text;
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string ScreenModel::text() const {
  std::string out;
  size_t end = 0;  // length of out up to the last row that is not empty
  for (int r = 1; r <= rows_; ++r) {
    std::string line = rowText(r);
    out += line;
    out += '\n';
    if (!line.empty()) end = out.size();
  }
  out.resize(end);
  return out;
}

// One byte of the stream, by parser state.
void ScreenModel::byte(uint8_t b) {
  switch (state_) {
    case ParseState::Ground:
      if (b == Esc) {
        state_ = ParseState::Escape;
      } else if (b < 0x20 || b == 0x7F) {
        control(b);
      } else if (isLeadByte(b)) {
        pending_.assign(1, static_cast<char>(b));
        state_ = ParseState::Lead;
      } else {
        put(b, 0, 1);
      }
      return;
    case ParseState::Lead: {
      uint8_t lead = static_cast<uint8_t>(pending_[0]);
      pending_.clear();
      state_ = ParseState::Ground;
      if (isTrailByte(b)) {
        put(lead, b, 2);
      } else {
        put(lead, 0, 1);  // a lead byte without its trail stands alone; what follows is read anew
        byte(b);
      }
      return;
    }
    case ParseState::Escape:
    case ParseState::EscapeIntermediate:
      escapeByte(b);
      return;
    case ParseState::Csi:
      csiByte(b);
      return;
  }
}

// The control bytes the console acts on; all others are ignored.
void ScreenModel::control(uint8_t b) {
  switch (b) {
    case '\r':
      column_ = 1;
      pendingWrap_ = false;
      changed();
      break;
    case '\n':
      lineFeed();
      break;
    case '\b':
      if (column_ > 1 && !pendingWrap_) --column_;
      pendingWrap_ = false;
      changed();
      break;
    default:
      break;
  }
}

// A byte after ESC that is not "[": two-byte sequences and ESC + intermediates + final are
// swallowed.
void ScreenModel::escapeByte(uint8_t b) {
  if (b == Esc) {
    state_ = ParseState::Escape;
  } else if (state_ == ParseState::Escape && b == '[') {
    pending_.clear();
    state_ = ParseState::Csi;
  } else if (b >= 0x20 && b <= 0x2F) {
    state_ = ParseState::EscapeIntermediate;
  } else if (b < 0x20) {
    control(b);
  } else {
    state_ = ParseState::Ground;  // the final byte ends the sequence
    if (b >= 0x80) byte(b);       // no sequence ends in a byte above ASCII: it is read anew
  }
}

void ScreenModel::csiByte(uint8_t b) {
  if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
    if (pending_.size() < MaxSequenceBytes) pending_ += static_cast<char>(b);
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = ParseState::Ground;
    csiDispatch(b);
    pending_.clear();
  } else if (b == Esc) {
    pending_.clear();
    state_ = ParseState::Escape;
  } else if (b < 0x20) {
    control(b);
  } else {  // DEL or a byte above ASCII: the sequence is broken off, the byte read anew
    pending_.clear();
    state_ = ParseState::Ground;
    if (b != 0x7F) byte(b);
  }
}

void ScreenModel::csiDispatch(uint8_t final) {
  bool intermediates = pending_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
  if (intermediates) return;
  if (!pending_.empty() && pending_[0] == '>') {  // the console's own modes
    if (final != 'h' && final != 'l') return;
    bool set = final == 'h';
    if (pending_ == ">5") {
      cursorVisible_ = !set;
      changed();
    } else if (pending_ == ">3") {
      rows_ = set ? ScreenMinRows : ScreenMaxRows;
      if (row_ > rows_) {
        row_ = rows_;
        pendingWrap_ = false;
      }
      changed();
    }
    return;
  }
  if (!pending_.empty() && pending_[0] >= '<' && pending_[0] <= '?') return;  // other private modes

  int params[MaxParams];
  int count = parseParams(pending_, params);
  int first = params[0];
  switch (final) {
    case 'H':
      row_ = std::clamp(first < 1 ? 1 : first, 1, rows_);
      column_ = std::clamp(count < 2 || params[1] < 1 ? 1 : params[1], 1, ScreenColumns);
      pendingWrap_ = false;
      changed();
      break;
    case 'K':
      if (first > 0) return;
      eraseCells(row_, column_, ScreenColumns);
      pendingWrap_ = false;
      changed();
      break;
    case 'J':
      if (first == 2) {
        for (int r = 1; r <= rows_; ++r) eraseRow(r);
        row_ = 1;
        column_ = 1;
      } else if (first <= 0) {
        eraseCells(row_, column_, ScreenColumns);
        for (int r = row_ + 1; r <= rows_; ++r) eraseRow(r);
      } else {
        return;
      }
      pendingWrap_ = false;
      changed();
      break;
    case 'L':
      insertRows(first < 1 ? 1 : first);
      break;
    case 'M':
      deleteRows(first < 1 ? 1 : first);
      break;
    case 'm':
      selectGraphics(pending_);
      break;
    default:
      break;
  }
}

// SGR: attributes add to the current attribute word; an empty or 0 parameter resets it.
void ScreenModel::selectGraphics(const std::string& text) {
  int params[MaxParams];
  int count = parseParams(text, params);
  for (int i = 0; i < count; ++i) {
    int p = params[i] < 0 ? 0 : params[i];
    int colour = colourOfParameter(p);
    if (p == 0) {
      attribute_ = 0;
    } else if (p == 7) {
      attribute_ |= 0x10;
    } else if (p == 5) {
      attribute_ |= 0x20;
    } else if (p == 4) {
      attribute_ |= 0x40;
    } else if (p == 1) {
      attribute_ |= 0x80;
    } else if (colour >= 0) {
      attribute_ = static_cast<uint16_t>((attribute_ & ~0x0F) | colour);
    }
  }
}

// Writes one character of the given width at the cursor, wrapping first when a wrap is
// pending or a double-byte character would not fit.
void ScreenModel::put(uint8_t first, uint8_t second, int width) {
  if (pendingWrap_ || column_ + width - 1 > ScreenColumns) {
    pendingWrap_ = false;
    column_ = 1;
    lineFeed();
  }
  int r = row_ - 1;
  for (int c = column_; c < column_ + width; ++c) unsplit(c, row_);
  cells_[r][column_ - 1] = ScreenCell{first, second, static_cast<uint8_t>(width), attribute_};
  if (width == 2) cells_[r][column_] = ScreenCell{' ', 0, 0, attribute_};
  if (column_ + width - 1 == ScreenColumns) {
    column_ = ScreenColumns;
    pendingWrap_ = true;
  } else {
    column_ += width;
  }
  changed();
}

// Down one row; at the bottom of the current height the screen moves up one line.
void ScreenModel::lineFeed() {
  pendingWrap_ = false;
  if (row_ < rows_) {
    ++row_;
  } else {
    for (int r = 1; r < rows_; ++r) std::copy(cells_[r], cells_[r] + ScreenColumns, cells_[r - 1]);
    eraseRow(rows_);
  }
  changed();
}

void ScreenModel::blankCell(int column, int row, bool keepAttribute) {
  ScreenCell& c = cells_[row - 1][column - 1];
  uint16_t attribute = keepAttribute ? c.attribute : 0;
  c = ScreenCell{};
  c.attribute = attribute;
}

// Before a cell is overwritten: the other half of a double-byte character it is part of
// becomes a blank, so no half character is left on the screen.
void ScreenModel::unsplit(int column, int row) {
  const uint8_t width = cells_[row - 1][column - 1].width;
  if (width == 0 && column > 1) blankCell(column - 1, row, true);
  if (width == 2 && column < ScreenColumns) blankCell(column + 1, row, true);
}

// Erases columns fromColumn..toColumn of a row to blanks with attribute 0.
void ScreenModel::eraseCells(int row, int fromColumn, int toColumn) {
  unsplit(fromColumn, row);
  unsplit(toColumn, row);
  for (int c = fromColumn; c <= toColumn; ++c) blankCell(c, row, false);
}

void ScreenModel::eraseRow(int row) {
  for (int c = 1; c <= ScreenColumns; ++c) blankCell(c, row, false);
}

// Inserts blank lines at the cursor row inside the current height; the bottom lines fall off.
void ScreenModel::insertRows(int count) {
  count = std::min(count, rows_ - row_ + 1);
  for (int r = rows_; r >= row_ + count; --r) {
    std::copy(cells_[r - count - 1], cells_[r - count - 1] + ScreenColumns, cells_[r - 1]);
  }
  for (int r = row_; r < row_ + count; ++r) eraseRow(r);
  column_ = 1;
  pendingWrap_ = false;
  changed();
}

// Deletes lines at the cursor row; the lines below move up and blank lines come in at the bottom.
void ScreenModel::deleteRows(int count) {
  count = std::min(count, rows_ - row_ + 1);
  for (int r = row_; r + count <= rows_; ++r) {
    std::copy(cells_[r + count - 1], cells_[r + count - 1] + ScreenColumns, cells_[r - 1]);
  }
  for (int r = rows_ - count + 1; r <= rows_; ++r) eraseRow(r);
  column_ = 1;
  pendingWrap_ = false;
  changed();
}

namespace {

// Whether a cell holds a well-formed Shift-JIS character beyond ASCII: these are converted
// together (any other cell on its own).
bool convertedCell(const ScreenCell& cell) {
  if (cell.width == 2) return isLeadByte(cell.first) && isTrailByte(cell.second);
  return cell.width == 1 && cell.first >= 0xA1 && cell.first <= 0xDF;
}

// Whether a byte starts a UTF-8 sequence.
bool startsSequence(char b) { return (static_cast<uint8_t>(b) & 0xC0) != 0x80; }

// The text of a double-byte cell from its UTF-8: user-defined characters (private use in
// Unicode) have no glyph on the host.
std::string doubleCellText(std::string text) {
  uint8_t b0 = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
  uint8_t b1 = text.size() < 2 ? 0 : static_cast<uint8_t>(text[1]);
  bool privateUse = b0 == 0xEE || (b0 == 0xEF && b1 < 0xA4);
  if (privateUse || text.empty()) return "??";
  return text;
}

}  // namespace

void cellTexts(const ScreenCell* cells, int count, std::string* texts) {
  std::string sjis;
  int converted = 0;
  for (int i = 0; i < count; ++i) {
    const ScreenCell& cell = cells[i];
    if (cell.width == 1 && cell.first >= 0x20 && cell.first < 0x7F) {
      texts[i].assign(1, static_cast<char>(cell.first));  // the common cell, without a new string
      continue;
    }
    if (!convertedCell(cell)) {
      texts[i] = cellText(cell);
      continue;
    }
    sjis += static_cast<char>(cell.first);
    if (cell.width == 2) sjis += static_cast<char>(cell.second);
    ++converted;
  }
  if (converted == 0) return;
  // Each Shift-JIS character is one code point: the UTF-8 splits back into the cells' texts
  // when every character converted.
  std::string utf8;
  int pieces = 0;
  if (sjisToUtf8Whole(sjis, utf8)) {
    for (char b : utf8) pieces += startsSequence(b) ? 1 : 0;
  }
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const ScreenCell& cell = cells[i];
    if (!convertedCell(cell)) continue;
    if (pieces != converted) {
      texts[i] = cellText(cell);
      continue;
    }
    size_t end = at + 1;
    while (end < utf8.size() && !startsSequence(utf8[end])) ++end;
    std::string text = utf8.substr(at, end - at);
    at = end;
    texts[i] = cell.width == 2 ? doubleCellText(std::move(text)) : std::move(text);
  }
}

std::string cellText(const ScreenCell& cell) {
  if (cell.width == 0) return std::string();
  if (cell.width == 1) {
    if (cell.first >= 0x20 && cell.first < 0x7F) return std::string(1, static_cast<char>(cell.first));
    if (cell.first >= 0xA1 && cell.first <= 0xDF) {
      return sjisToUtf8(std::string(1, static_cast<char>(cell.first)));
    }
    return "?";
  }
  std::string pair{static_cast<char>(cell.first), static_cast<char>(cell.second)};
  return doubleCellText(sjisToUtf8(pair));
}
