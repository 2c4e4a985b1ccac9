// The six schedule file slots: loading them at start and saving the changed ones at exit.
#pragma once
#include <string>

// Exit code of a run in which a slot's file was loaded only in part, or a modified slot's
// entries went to a recovery file instead of its file (changed by someone else, unreadable,
// its folder's save lock held too long, bytes after the end mark).
constexpr int PartlyLoadedExit = 8;

// True when name is not empty and names a regular file that can be read.
bool fileExists(const std::string& name);
// Says on standard error, before the screen opens, what the user should know about the
// named slots' files: not a regular file, loaded by another running sdb, recovery files beside.
void announceSlotFiles();
// Says on standard error (program: "sdb" or "sdbcal") when a file the program reads, a schedule
// file or SDB.ENV, is UTF-8 text rather than Shift-JIS, with the command that converts it.
// Nothing is converted: the file is left as it is.
void sayIfUtf8Text(const std::string& program, const std::string& sjisName);
// Loads every named slot into masterList.
void loadAllSlots();
// Loads every named slot into masterList for another program: nothing goes to the console
// and the program is not ended. 0, or the error number of the fault that stopped the loading
// (a read error, the heap used up) with its report lines in report.
int loadSlotsQuietly(std::string& report);
// Saves the changed slots; a slot that cannot be saved goes to a recovery file.
void saveChangedSlots();
// 0, or PartlyLoadedExit when the run must end with it after the normal exit sequence.
int fileSetExitCode();
