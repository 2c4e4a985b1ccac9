// Reading integers and times from text, and producing fixed-width texts.
#pragma once
#include <cstdint>

#include "data/types.h"

// The standard integer reading: leading blanks, optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them, within signed 32 bits. False on any error.
bool readStandardInteger(const CountedString& text, int32_t& value);

// The standard integer reading of text, or 0 when it fails.
int32_t textToInteger(const CountedString& text);
// The leading decimal digits of text, or after "$" its leading hexadecimal digits (wrapping); 0 when none.
int32_t textToNumber(const CountedString& text);
// Seconds since midnight of "h:m:s" (missing or unreadable fields 0), in wrapping 32-bit arithmetic.
TimeOfDay parseTime(const CountedString& text);
// text centred in width blanks (an odd blank on the right); cut to width when it is longer.
CountedString centreText(const CountedString& text, int16_t width);
// value in decimal, right-aligned in width columns; longer when it needs more.
CountedString integerText(int32_t value, int16_t width);
// The last count decimal digits of value, padded with zeros on the left.
CountedString zeroPaddedDigits(int32_t value, int16_t count);
// text cut or padded with blanks to exactly width bytes.
CountedString fitWidth(const CountedString& text, uint8_t width);
