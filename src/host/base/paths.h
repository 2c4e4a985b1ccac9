// File names on the host: expanding a name to a full path, joining a directory and a name,
// and the boundary between the program's Shift-JIS names and the file system's bytes. A name
// part that has no exact Shift-JIS form gets a stand-in (U+3013 where a character does not
// convert both ways) that the program shows and passes around; the stand-in leads back to
// the host's bytes whenever a file is reached.
#pragma once
#include <string>

// The full path of name: absolute (relative names start at the current directory), "."
// and ".." parts resolved, repeated "/" folded; letters keep their case.
std::string expandFullPath(const std::string& sjisName);

// The directory with "/" appended, unless it is empty or already ends with "/".
std::string withTrailingSeparator(const std::string& directory);

// A directory (empty, or ending with "/") followed by name; an absolute name stays as it is.
std::string joinPath(const std::string& directory, const std::string& sjisName);

// The current directory in Shift-JIS (kept byte for byte when it does not convert).
std::string currentDirectory();

// A file or directory name from the host (an argument, an environment value, the current
// directory; UTF-8 or any bytes) in Shift-JIS: converted exactly where every character
// converts both ways, and otherwise, part by part between "/", a stand-in that hostPathOf
// turns back into these bytes.
std::string sjisNameFromHost(const std::string& hostName);

// The bytes the file system knows a Shift-JIS name by: stand-ins (also inside a longer part,
// as in "NAME.save") back to the host's bytes, everything else converted to UTF-8 (kept as
// it is where it does not convert).
std::string hostPathOf(const std::string& sjisName);

// A name as messages show it: UTF-8 as the file system has it, control bytes escaped.
std::string shownName(const std::string& sjisName);
