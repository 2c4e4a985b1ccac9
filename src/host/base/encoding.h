// Conversions between Shift-JIS (CP932), the program's own encoding, and UTF-8.
#pragma once
#include <string>

// Shift-JIS to UTF-8; an undecodable byte becomes '?'.
std::string sjisToUtf8(const std::string& sjis);

// UTF-8 to Shift-JIS; a character without a Shift-JIS form is dropped.
std::string utf8ToSjis(const std::string& utf8);

// UTF-8 to Shift-JIS only when the whole text converts; otherwise the text unchanged.
std::string utf8ToSjisOrKeep(const std::string& utf8);

// Shift-JIS to UTF-8 in one conversion of the whole text; false (utf8 unchanged) when any part
// of it does not convert.
bool sjisToUtf8Whole(const std::string& sjis, std::string& utf8);

// Shift-JIS to UTF-8 only when the whole text converts; otherwise the text unchanged.
std::string sjisToUtf8OrKeep(const std::string& sjis);

// Shift-JIS of UTF-8 text, character by character, only where a character converts both ways
// exactly; every other character (look-alikes such as U+301C, characters without a Shift-JIS
// form, bytes that are not UTF-8) becomes the stand-in mark U+3013 and clears exact.
std::string utf8ToSjisMarked(const std::string& utf8, bool& exact);

// UTF-8 text as it may be shown on a terminal: control bytes (C0 but tab, DEL, C1) and bytes
// that are not UTF-8 written as \xNN.
std::string escapeControls(const std::string& utf8);

// True when the bytes are UTF-8 with at least one character beyond ASCII and nothing that is
// not UTF-8 (no stray byte, overlong form or surrogate): text written in UTF-8, not in
// Shift-JIS, whose double-byte characters and half-width katakana almost never form UTF-8.
// Pure ASCII is not. With cutShort (the bytes are the start of a longer file) a character
// cut at the end counts as UTF-8.
bool isUtf8BeyondAscii(const std::string& bytes, bool cutShort);

// The same check over one piece of a longer text: returns how many bytes were checked, which
// stops short of size before a character cut at the end (to be checked again with the bytes
// that follow it). Sets beyondAscii at a character beyond ASCII and invalid (checking stops
// there) at what cannot be UTF-8.
size_t scanUtf8(const char* bytes, size_t size, bool& beyondAscii, bool& invalid);
