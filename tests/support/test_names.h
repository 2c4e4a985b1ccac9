// Readable names for parameterised test cases, made from the case's own words.
#pragma once
#include <cctype>
#include <cstddef>
#include <string>

// The case's number and its text with every run of other characters than letters and digits
// as one "_" ("3_25_5_x" for case 3, "25-5 x"): unique by the number, readable by the text.
inline std::string readableTestName(size_t index, const std::string& text) {
  std::string name = std::to_string(index) + "_";
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  while (name.back() == '_') name.pop_back();
  return name;
}
