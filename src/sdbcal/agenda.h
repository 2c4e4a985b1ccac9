// sdbcal's "agenda" command: every occurrence of every entry over a span of days, as aligned
// UTF-8 text or as JSON lines.
#pragma once
#include <string>
#include <vector>

#include "sdbcal/occurrences.h"

// Runs "sdbcal agenda" with the arguments after the command word, writing the agenda to
// standard output; messages for standard error are appended to errors. Returns the exit code.
int agendaCommand(const std::vector<std::string>& args, std::string& errors);

// The name of an occurrence kind in the output ("date", "monthly-range", "note", ...).
const char* occurrenceKindName(OccurrenceKind kind);

// The usage text of the agenda command.
extern const char* const agendaUsage;
