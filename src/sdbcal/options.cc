// Option and date reading for sdbcal's commands.
#include "sdbcal/options.h"

#include <algorithm>
#include <cstdio>

#include "data/dates.h"

// Reads command-line text into options, dates and counts, and turns day numbers back into text.
// Splitting keeps option values as raw strings. The date and count readers check their text
// themselves and report failure by their result alone, without a message. No call leaves state
// behind for the next.
bool splitArguments(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
                    const std::vector<std::string>& flags, ParsedArguments& parsed, std::string& error) {
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are operands too, being shorter than two characters.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    size_t equals = arg.find('=');
    // Without "=", equals is npos and the whole argument is the name; "--a=b=c" splits at the
    // first "=" into "--a" and "b=c".
    std::string name = arg.substr(0, equals);
    if (listed(withValue, name)) {
      if (equals != std::string::npos) {
        parsed.options.emplace_back(name, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is the value even when it starts with "-"; advancing i keeps it from
        // being read again as an option.
        parsed.options.emplace_back(name, args[++i]);
      } else {
        error = "option " + name + " needs a value";
        return false;
      }
    } else if (listed(flags, name) && equals == std::string::npos) {
      parsed.options.emplace_back(name, "");
    } else if (listed(flags, name)) {
      error = "option " + name + " takes no value";
      return false;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

bool parseDateOption(const std::string& text, DayNumber today, DayNumber& day) {
  // One to three pieces of digits separated by "/": day, month/day or year/month/day.
  std::vector<long> pieces{0};
  bool digits = false;
  for (char c : text) {
    if (c == '/') {
      // Each piece needs a digit, so "/5" and "5//6" fail here and "5/" fails after the loop.
      if (!digits || pieces.size() == 3) return false;
      pieces.push_back(0);
      // The bound is tested before multiplying, so a piece stays at or below 999999 and cannot
      // overflow.
      digits = false;
    } else if (c >= '0' && c <= '9' && pieces.back() < 100000) {
      pieces.back() = pieces.back() * 10 + (c - '0');
      digits = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  DateParts parts{0, 0, static_cast<int16_t>(pieces.back())};
  if (pieces.back() < 1 || pieces.back() > 31) return false;
  if (pieces.size() >= 2) {
    long month = pieces[pieces.size() - 2];
    if (month < 1 || month > 12) return false;
    parts.month = static_cast<int16_t>(month);
  }
  if (pieces.size() == 3) {
    if (pieces[0] < 5 || pieces[0] > 9999) return false;
    parts.year = static_cast<int16_t>(pieces[0]);
  }
  // A month or year not given is still 0 here, and day is written only on success.
  day = resolveDate(encodeDate(parts), today);
  return true;
}

bool parseCountOption(const std::string& text, long min, long max, long& value) {
  // Nine digits stay below 1000000000, which fits a 32-bit long; leading zeros count towards the
  // nine.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= min && value <= max;
}

std::string isoDate(DayNumber day) {
  DateParts parts = decodeDate(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
  return text;
}

std::string slashDate(DayNumber day) {
  DateParts parts = decodeDate(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", parts.year, parts.month, parts.day);
  return text;
}

std::string weekdayName(DayNumber day) {
  static const char* const names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // The remainder of a negative number is negative or zero in C++: day -1 gives -1, then 6, "Sat".
  return names[((day % 7) + 7) % 7];
}
