// Helpers for whole-program scenarios.
#include "support/scenario.h"

#include "host/base/encoding.h"
#include "shell/program.h"

namespace {

// The screen, numbered by rows, for failure messages.
std::string screenDump(const SessionResult& result) {
  std::string dump;
  for (int row = 1; row <= result.screen.rows(); ++row) {
    std::string number = std::to_string(row);
    // Right-aligns the row number in three columns, so row 7 starts "  7|" and row 25 starts "
    // 25|". The padding count is unsigned, so this holds for row numbers up to 999.
    dump += std::string(3 - number.size(), ' ') + number + "|" + result.screen.rowText(row) + "\n";
  }
  return dump;
}

}  // namespace

std::string sjis(const std::string& utf8) { return utf8ToSjis(utf8); }

SessionSpec programSpec(const std::string& keys) {
  SessionSpec setup;
  setup.keys = keys;
  setup.files["SDB.ENV"] = "";
  return setup;
}

SessionResult runProgram(const SessionSpec& setup) { return runSession(setup, programMain); }

std::string rowText(const SessionResult& result, int row) { return result.screen.rowText(row); }

std::string textAt(const SessionResult& result, int column, int row, const std::string& utf8) {
  std::string bytes = result.screen.rowBytes(row);
  // A column outside the row gives an empty text; substr would throw for a start beyond the end of
  // the bytes.
  if (column < 1 || column > static_cast<int>(bytes.size())) return std::string();
  // In Shift-JIS a double-width character takes two bytes and two columns, so columns serve as
  // byte offsets. For one kanji at column 5 this cuts the two bytes from offset 4. A text that
  // runs past the end of the bytes comes back shorter.
  return sjisToUtf8(bytes.substr(static_cast<size_t>(column - 1), sjis(utf8).size()));
}

void expectRow(const SessionResult& result, int row, const std::string& utf8, std::source_location where) {
  std::string actual = rowText(result, row);
  if (actual != utf8) {
    // The failure is reported at the caller's line, because the default argument
    // source_location::current() is evaluated at the call. It is not fatal, so the test goes on to
    // its next check.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "row " << row << " is \"" << actual << "\", expected \"" << utf8 << "\"\n"
        << screenDump(result);
  }
}

void expectAt(const SessionResult& result, int column, int row, const std::string& utf8,
              std::source_location where) {
  std::string actual = textAt(result, column, row, utf8);
  if (actual != utf8) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "at column " << column << ", row " << row << ": \"" << actual << "\", expected \"" << utf8
        << "\"\n"
        << screenDump(result);
  }
}

uint16_t attributeAt(const SessionResult& result, int column, int row) {
  return result.screen.cell(column, row).attribute;
}
