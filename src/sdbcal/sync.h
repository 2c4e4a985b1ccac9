// sdbcal's "sync" command: a three-way merge of the schedule files with a vdir (a folder of
// .ics files, one event or to-do each) against the state of the last sync.
#pragma once
#include <string>
#include <vector>

// Exit codes of the sync: everything synced (kept conflicts included); a file could not be
// read or written (what was written is whole and the next sync goes on from it); a bad
// command line; synced except what the report lists as left for a later sync (an item that
// cannot be read, a file that a running sdb has loaded, a line too long to carry its UID).
constexpr int SyncDone = 0;
constexpr int SyncFailed = 1;
constexpr int SyncBadUsage = 2;
constexpr int SyncPartly = 3;

// Runs "sdbcal sync" with the arguments after the command word. The report, usage errors and
// failures are appended to errors (for standard error); only the line that says the sync waits
// for another program's save lock is written to standard error at once, while it waits.
// Returns one of the exit codes above.
int syncCommand(const std::vector<std::string>& args, std::string& errors);
