// The terminal renderer: a diff between the screen emulation and what the terminal shows,
// sent as cursor positioning, SGR and UTF-8 text.
#include "host/terminal/renderer.h"

#include <string>
#include <vector>

namespace {

const char* const Plain = "\x1b[0m";

// The first code point of a UTF-8 text (0 when empty).
uint32_t firstCodePoint(const std::string& text) {
  if (text.empty()) return 0;
  uint8_t b = static_cast<uint8_t>(text[0]);
  int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
  for (int i = 1; i < length && i < static_cast<int>(text.size()); ++i) {
    cp = (cp << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
  }
  return cp;
}

// True when every terminal shows the character two columns wide (East Asian Wide and
// Fullwidth); characters of ambiguous width (Greek, Cyrillic, box drawing) are not.
bool surelyWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
}

std::string cursorPosition(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool sameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.first == b.first && a.second == b.second && a.width == b.width && a.attribute == b.attribute;
}

bool isBlank(const ScreenCell& c) { return c.width == 1 && c.first == ' '; }

// A single-byte character that is ASCII on the terminal too (the cursor's column after it is
// certain).
bool plainAscii(const ScreenCell& c) { return c.width == 1 && c.first >= 0x20 && c.first < 0x7F; }

}  // namespace

std::string hostAttributeSequence(uint16_t attribute) {
  int colour = attribute & 0x0F;
  bool reverse = (attribute & 0x10) != 0 || colour >= 9;
  std::string params = "0";
  if (reverse) params += ";7";
  if (attribute & 0x20) params += ";5";
  if (attribute & 0x40) params += ";4";
  if (attribute & 0x80) params += ";1";
  int hue = colour & 7;  // bit 0 blue, bit 1 green, bit 2 red
  if (hue >= 1 && hue <= 6) {
    int ansi = ((hue & 1) << 2) | (hue & 2) | ((hue & 4) >> 2);  // bit 0 red, bit 2 blue
    params += ";3" + std::to_string(ansi);
  }
  return "\x1b[" + params + "m";
}

Renderer::Renderer() { invalidate(); }

void Renderer::invalidate() {
  for (auto& row : shownKnown_) {
    for (bool& known : row) known = false;
  }
  redrawAll_ = true;
  cursorColumn_ = 0;
  cursorRow_ = 0;
  cursorShown_ = -1;
  attributes_.clear();
}

std::string Renderer::enter() {
  invalidate();
  noticeShown_ = false;
  return "\x1b[?1049h";
}

std::string Renderer::leave() {
  invalidate();
  return std::string(Plain) + "\x1b[?25h\x1b[?1049l";
}

void Renderer::setTerminalSize(int columns, int rows) {
  terminalColumns_ = columns;
  terminalRows_ = rows;
  invalidate();
  noticeShown_ = false;
}

std::string Renderer::notice(int modelRows) const {
  const std::string size = std::to_string(ScreenColumns) + " x ";
  std::vector<std::string> sentences = {"sdb needs a terminal of " + size + std::to_string(modelRows) +
                                        " (this one is " + std::to_string(terminalColumns_) + " x " +
                                        std::to_string(terminalRows_) + ")."};
  if (modelRows > ScreenMinRows) {
    sentences.push_back("Started as sdb -M1 (20 lines), it needs only " + size +
                        std::to_string(ScreenMinRows) + ".");
  }
  sentences.push_back("To quit: ESC, then 0 and Return.");
  // Each sentence on lines of its own, its words wrapped to the terminal's width; a word
  // longer than the width is cut.
  const size_t width = terminalColumns_ > 0 ? static_cast<size_t>(terminalColumns_) : 1;
  std::vector<std::string> lines;
  for (const std::string& text : sentences) {
    lines.emplace_back();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      at = end + 1;
      if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
      if (!lines.back().empty()) lines.back() += ' ';
      lines.back() += word;
      if (lines.back().size() > width) lines.back().resize(width);
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < terminalRows_; ++i) {
    out += cursorPosition(1, static_cast<int>(i) + 1) + lines[i];
  }
  return out;
}

std::string Renderer::update(const ScreenModel& model) {
  if (!redrawAll_ && drawn_ && model.generation() == generation_) return std::string();
  generation_ = model.generation();
  std::string out;
  if (tooSmallFor(model.rows())) {
    if (noticeShown_ && shownRows_ == model.rows()) return out;
    invalidate();  // the screen is drawn whole once the terminal is large enough
    noticeShown_ = true;
    shownRows_ = model.rows();
    return std::string(Plain) + "\x1b[?25l\x1b[H\x1b[2J" + notice(model.rows());
  }
  noticeShown_ = false;
  if (model.rows() != shownRows_) redrawAll_ = true;
  if (redrawAll_) {
    // A cleared terminal shows blanks in plain attributes: only the rest needs drawing.
    out += Plain;
    out += "\x1b[2J";
    attributes_ = Plain;
    cursorColumn_ = 0;
    for (int r = 0; r < ScreenMaxRows; ++r) {
      for (int c = 0; c < ScreenColumns; ++c) {
        shown_[r][c] = ScreenCell{};
        shownKnown_[r][c] = true;
      }
    }
    shownRows_ = model.rows();
    redrawAll_ = false;
  }
  drawn_ = true;
  scrollWherePaying(model, out);
  for (int row = 1; row <= model.rows(); ++row) drawRow(model, row, out);
  if (model.cursorVisible()) {
    moveTo(model.cursorColumn(), model.cursorRow(), out);
    setCursorShown(true, out);
  } else {
    setCursorShown(false, out);
  }
  return out;
}

// The cells of a model row that differ from a row the terminal shows (shownRow 0: a blank
// row); a row with cells the renderer does not know counts as all different.
int Renderer::differingCells(const ScreenModel& model, int modelRow, int shownRow) const {
  int count = 0;
  for (int c = 1; c <= ScreenColumns; ++c) {
    if (shownRow == 0) {
      count += sameCell(ScreenCell{}, model.cell(c, modelRow)) ? 0 : 1;
    } else if (!shownKnown_[shownRow - 1][c - 1]) {
      return ScreenColumns;
    } else {
      count += sameCell(shown_[shownRow - 1][c - 1], model.cell(c, modelRow)) ? 0 : 1;
    }
  }
  return count;
}

// When a block of rows moved up or down by one (the table scrolled by a line), moves it on
// the terminal too, if that saves more cells than the few bytes it costs; drawRow then
// draws the row that came in and whatever else changed (the cursor cell, say).
void Renderer::scrollWherePaying(const ScreenModel& model, std::string& out) {
  const int rows = model.rows();
  int here[ScreenMaxRows + 1] = {};   // cells that differ in place
  int blank[ScreenMaxRows + 1] = {};  // cells to draw on a blank row
  for (int r = 1; r <= rows; ++r) {
    here[r] = differingCells(model, r, r);
    blank[r] = differingCells(model, r, 0);
  }
  int bestGain = 0;
  int bestTop = 0;
  int bestBottom = 0;
  bool bestUp = true;
  for (bool up : {true, false}) {
    // saved[r]: cells saved at row r when it shows the terminal's row r + 1 (up) or r - 1.
    int sum[ScreenMaxRows + 1] = {};  // prefix sums of saved
    for (int r = 1; r <= rows; ++r) {
      int from = up ? r + 1 : r - 1;
      int saved = from >= 1 && from <= rows ? here[r] - differingCells(model, r, from) : 0;
      sum[r] = sum[r - 1] + saved;
    }
    for (int top = 1; top <= rows; ++top) {
      for (int bottom = top + 2; bottom <= rows; ++bottom) {
        // Up: rows top..bottom-1 take the row below, bottom comes in blank; down: rows
        // top+1..bottom take the row above, top comes in blank.
        int enters = up ? bottom : top;
        int moved = up ? sum[bottom - 1] - sum[top - 1] : sum[bottom] - sum[top];
        int cost = bottom < terminalRows_ ? 24 : 12;  // one or two line operations
        int gain = moved + here[enters] - blank[enters] - cost;
        if (gain > bestGain) {
          bestGain = gain;
          bestTop = top;
          bestBottom = bottom;
          bestUp = up;
        }
      }
    }
  }
  if (bestTop != 0) scrollRows(bestTop, bestBottom, bestUp, out);
}

// Moves the rows top..bottom up (or down) by one with line deletion and insertion, the row
// that comes in blank. The rows below bottom are put back by the second operation, which a
// region reaching the terminal's last row does not need.
void Renderer::scrollRows(int top, int bottom, bool up, std::string& out) {
  setCursorShown(false, out);
  if (attributes_ != Plain) {  // inserted lines take the current background
    out += Plain;
    attributes_ = Plain;
  }
  bool restoreBelow = bottom < terminalRows_;
  if (up) {
    out += cursorPosition(1, top) + "\x1b[M";
    if (restoreBelow) out += cursorPosition(1, bottom) + "\x1b[L";
  } else {
    if (restoreBelow) out += cursorPosition(1, bottom) + "\x1b[M";
    out += cursorPosition(1, top) + "\x1b[L";
  }
  cursorColumn_ = 0;  // the line operations leave the cursor in column 1 or where it was
  int enters = up ? bottom : top;
  for (int r = up ? top : bottom; r != enters; r += up ? 1 : -1) {
    int from = up ? r + 1 : r - 1;
    for (int c = 0; c < ScreenColumns; ++c) {
      shown_[r - 1][c] = shown_[from - 1][c];
      shownKnown_[r - 1][c] = shownKnown_[from - 1][c];
    }
  }
  for (int c = 0; c < ScreenColumns; ++c) {
    shown_[enters - 1][c] = ScreenCell{};
    shownKnown_[enters - 1][c] = true;
  }
}

// Draws the cells of one row that differ from what the terminal shows. A double-byte
// character is drawn whole, and a terminal character partly overwritten is drawn again.
void Renderer::drawRow(const ScreenModel& model, int row, std::string& out) {
  bool dirty[ScreenColumns + 2] = {};
  ScreenCell* shown = shown_[row - 1];
  for (int c = 1; c <= ScreenColumns; ++c) {
    dirty[c] = !shownKnown_[row - 1][c - 1] || !sameCell(shown[c - 1], model.cell(c, row));
  }
  for (bool spread = true; spread;) {
    spread = false;
    for (int c = 1; c <= ScreenColumns; ++c) {
      if (!dirty[c]) continue;
      int modelWidth = model.cell(c, row).width;
      int shownWidth = shownKnown_[row - 1][c - 1] ? shown[c - 1].width : 1;
      bool left = (modelWidth == 0 || shownWidth == 0) && c > 1;
      bool right = (modelWidth == 2 || shownWidth == 2) && c < ScreenColumns;
      if (left && !dirty[c - 1]) spread = dirty[c - 1] = true;
      if (right && !dirty[c + 1]) spread = dirty[c + 1] = true;
    }
  }
  // A few unchanged cells between two changed ones are written again where that is shorter
  // than positioning the cursor past them: ASCII cells after an ASCII one, in its attributes.
  for (int c = 2; c <= ScreenColumns; ++c) {
    if (dirty[c] || !dirty[c - 1] || !plainAscii(model.cell(c - 1, row))) continue;
    const std::string attributes = hostAttributeSequence(model.cell(c - 1, row).attribute);
    int end = c;
    while (end <= ScreenColumns && end - c < 5 && !dirty[end] && plainAscii(model.cell(end, row)) &&
           hostAttributeSequence(model.cell(end, row).attribute) == attributes) {
      ++end;
    }
    if (end <= ScreenColumns && dirty[end]) {
      for (int g = c; g < end; ++g) dirty[g] = true;
    }
  }
  bool any = false;
  for (int c = 1; c <= ScreenColumns; ++c) any = any || dirty[c];
  if (!any) return;
  setCursorShown(false, out);  // no cursor flickering over the cells being drawn
  for (int c = 1; c <= ScreenColumns; ++c) {
    if (dirty[c] && model.cell(c, row).width != 0) drawUnit(model, c, row, out);
  }
}

// Draws the character that starts in this cell, and remembers what the terminal now shows.
void Renderer::drawUnit(const ScreenModel& model, int column, int row, std::string& out) {
  const ScreenCell& cell = model.cell(column, row);
  std::string text = cellText(cell);
  moveTo(column, row, out);
  std::string attributes = hostAttributeSequence(cell.attribute);
  if (attributes != attributes_) {
    out += attributes;
    attributes_ = attributes;
  }
  bool ascii = firstCodePoint(text) < 0x80;
  if (cell.width == 2 && !ascii && !surelyWide(firstCodePoint(text))) {
    // A terminal may show this character one column wide: blank both columns first.
    out += "  ";
    out += cursorPosition(column, row);
  }
  out += text;
  int width = cell.width;
  if (ascii && column + width <= ScreenColumns) {
    cursorColumn_ = column + width;
  } else {
    cursorColumn_ = 0;  // where the terminal put its cursor is not certain
  }
  for (int c = column; c < column + width; ++c) {
    shown_[row - 1][c - 1] = model.cell(c, row);
    shownKnown_[row - 1][c - 1] = true;
  }
}

void Renderer::moveTo(int column, int row, std::string& out) {
  if (cursorColumn_ == column && cursorRow_ == row) return;
  out += cursorPosition(column, row);
  cursorColumn_ = column;
  cursorRow_ = row;
}

void Renderer::setCursorShown(bool shown, std::string& out) {
  if (cursorShown_ == (shown ? 1 : 0)) return;
  out += shown ? "\x1b[?25h" : "\x1b[?25l";
  cursorShown_ = shown ? 1 : 0;
}

std::string screenListing(const ScreenModel& model, bool colours) {
  if (!colours) return model.text();
  std::string out;
  size_t end = 0;  // length of out up to the last row that is not empty
  for (int row = 1; row <= model.rows(); ++row) {
    int last = ScreenColumns;
    while (last >= 1 && isBlank(model.cell(last, row))) --last;
    std::string attributes = Plain;
    bool anyColour = false;
    bool positionNext = false;
    std::string texts[ScreenColumns];
    if (last >= 1) cellTexts(&model.cell(1, row), last, texts);
    for (int c = 1; c <= last; ++c) {
      const ScreenCell& cell = model.cell(c, row);
      if (cell.width == 0) continue;
      std::string wanted = hostAttributeSequence(cell.attribute);
      if (wanted != attributes) {
        out += wanted;
        attributes = wanted;
        anyColour = true;
      }
      if (positionNext) out += "\x1b[" + std::to_string(c) + "G";
      const std::string& text = texts[c - 1];
      out += text;
      positionNext = firstCodePoint(text) >= 0x80;
    }
    if (anyColour && attributes != Plain) out += Plain;
    out += '\n';
    if (last >= 1) end = out.size();
  }
  out.resize(end);
  return out;
}
