// Conversions between Shift-JIS (CP932), the program's own encoding, and UTF-8.
#pragma once
#include <string>

// Shift-JIS to UTF-8; an undecodable byte becomes '?'.
std::string sjisToUtf8(const std::string& sjis);

// UTF-8 to Shift-JIS; a character without a Shift-JIS form is dropped.
std::string utf8ToSjis(const std::string& utf8);

// UTF-8 to Shift-JIS only when the whole text converts; otherwise the text unchanged.
std::string utf8ToSjisOrKeep(const std::string& utf8);

// Shift-JIS to UTF-8 only when the whole text converts; otherwise the text unchanged.
std::string sjisToUtf8OrKeep(const std::string& sjis);
