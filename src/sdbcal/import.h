// sdbcal's "import" command: appends the events and to-dos of an iCalendar file to a schedule file.
#pragma once
#include <string>
#include <vector>

// Runs "sdbcal import" with the arguments after the command word, writing its report to
// standard output; messages for standard error are appended to errors. Returns the exit code.
int importCommand(const std::vector<std::string>& args, std::string& errors);
