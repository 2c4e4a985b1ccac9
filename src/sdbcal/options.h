// Command-line reading shared by sdbcal's commands: options with values, sdb's date forms.
#pragma once
#include <string>
#include <vector>

#include "data/types.h"

// The arguments of one command split into options and the rest.
struct ParsedArguments {
  std::vector<std::pair<std::string, std::string>> options;  // name (with "--") and value
  std::vector<std::string> operands;                         // FILE arguments, in order
};

// Splits args: options are "--name", "--name VALUE" or "--name=VALUE"; names listed in
// withValue take a value, those in flags none; "--" ends the options. False with a message
// (for standard error) on an unknown option or a missing value.
bool splitArguments(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
                    const std::vector<std::string>& flags, ParsedArguments& parsed, std::string& error);

// Reads a date in sdb's forms (d, m/d or y/m/d) resolved against today as sdb resolves a
// recurring date: the next such day on or after today. False when the text is not a date.
bool parseDateOption(const std::string& text, DayNumber today, DayNumber& day);

// Reads a whole decimal number in min..max. False when the text is not one.
bool parseCountOption(const std::string& text, long min, long max, long& value);

// The ISO form (yyyy-mm-dd) of a complete day.
std::string isoDate(DayNumber day);

// sdb's form (yyyy/mm/dd) of a complete day.
std::string slashDate(DayNumber day);

// The English three-letter name of a day's weekday.
std::string weekdayName(DayNumber day);
