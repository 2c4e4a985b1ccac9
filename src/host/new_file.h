// Creating a file that must not exist yet, in one step: never over an existing file and
// never through a symbolic link.
#pragma once
#include <string>

// The DOS error number for "the file exists", the outcome AlreadyThere.
constexpr int FileExistsError = 80;

// How creating a new file ended.
enum class NewFileOutcome { Created, AlreadyThere, Failed };

// Creates sjisName with exactly these bytes (permissions 0666 less the umask), synced to disk.
// Nothing is written when a file, a link or anything else of that name is there. On a
// failure a partly written file is removed and whyNot says why (UTF-8); errorNumber is the
// DOS error number of the failure (0 when created).
NewFileOutcome createNewFile(const std::string& sjisName, const std::string& bytes, std::string& whyNot,
                             int& errorNumber);
