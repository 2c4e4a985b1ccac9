// Reading integers and times from text, and producing fixed-width texts.
#pragma once
#include <cstdint>

#include "data/types.h"

// The standard integer reading: leading blanks, optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them, within signed 32 bits. False on any error.
bool readStandardInteger(const CountedString& text, int32_t& value);

int32_t textToInteger(const CountedString& text);
int32_t textToNumber(const CountedString& text);
TimeOfDay parseTime(const CountedString& text);
CountedString centreText(const CountedString& text, int16_t width);
CountedString integerText(int32_t value, int16_t width);
CountedString zeroPaddedDigits(int32_t value, int16_t count);
CountedString fitWidth(const CountedString& text, uint8_t width);
