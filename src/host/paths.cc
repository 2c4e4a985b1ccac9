// Full-path expansion and joining of Shift-JIS file names. "/" and "." are never the trail
// byte of a Shift-JIS character, so the names can be split at them byte by byte.
#include "host/paths.h"

#include <unistd.h>

#include <vector>

#include "host/encoding.h"

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return utf8ToSjisOrKeep(buffer.data());
}

std::string expandFullPath(const std::string& sjisName) {
  std::string whole = sjisName;
  if (whole.empty() || whole[0] != '/') whole = withTrailingSeparator(currentDirectory()) + whole;
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= whole.size()) {
    std::string::size_type slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty()) return "/";
  return full;
}

std::string withTrailingSeparator(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + "/";
}

std::string joinPath(const std::string& directory, const std::string& sjisName) {
  if (!sjisName.empty() && sjisName[0] == '/') return sjisName;
  return directory + sjisName;
}
