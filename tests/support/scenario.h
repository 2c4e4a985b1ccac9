// Helpers that make whole-program scenarios read as keys in, screen rows out: key bytes by
// name, Shift-JIS from UTF-8, a ready session set-up, and checks of rows, texts and attributes.
#pragma once
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "support/session.h"

// DOS key bytes as the keyboard delivers them (the IBM PC codes of the cursor block).
namespace Keys {
inline const std::string up{"\0H", 2};
inline const std::string down{"\0P", 2};
inline const std::string left{"\0K", 2};
inline const std::string right{"\0M", 2};
inline const std::string pageUp{"\0I", 2};
inline const std::string pageDown{"\0Q", 2};
inline const std::string insert{"\0R", 2};
inline const std::string del{"\0S", 2};
inline const std::string home{"\0G", 2};
inline const std::string end{"\0O", 2};
inline const std::string wordLeft{"\0s", 2};
inline const std::string wordRight{"\0t", 2};
inline const std::string backTab{"\0\x0f", 2};
inline const std::string esc{"\x1b"};
inline const std::string enter{"\r"};
inline const std::string tab{"\t"};
inline const std::string backspace{"\b"};
// The byte of Ctrl and a letter: ctrl('E') is ^E.
inline std::string ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }
}  // namespace Keys

// Shift-JIS bytes of a UTF-8 text (for keys typed and expected screen bytes).
std::string sjis(const std::string& utf8);

// A session of the whole program with an empty SDB.ENV in its directory and these keys.
SessionSpec programSpec(const std::string& keys);

// Runs the whole program.
SessionResult runProgram(const SessionSpec& setup);

// The text of a screen row as UTF-8, trailing blanks dropped.
std::string rowText(const SessionResult& result, int row);

// The text on the screen from (column, row) over as many columns as `utf8` takes, as UTF-8.
std::string textAt(const SessionResult& result, int column, int row, const std::string& utf8);

// Expects the whole row (trailing blanks dropped) to be utf8.
void expectRow(const SessionResult& result, int row, const std::string& utf8,
               std::source_location where = std::source_location::current());

// Expects utf8 on the screen starting at (column, row).
void expectAt(const SessionResult& result, int column, int row, const std::string& utf8,
              std::source_location where = std::source_location::current());

// The attribute word of the cell at (column, row).
uint16_t attributeAt(const SessionResult& result, int column, int row);
