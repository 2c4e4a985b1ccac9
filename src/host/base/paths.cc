// Full-path expansion and joining of Shift-JIS file names, and the stand-ins of names that have
// no exact Shift-JIS form. "/" and "." are never the trail byte of a Shift-JIS character, so
// the names can be split at them byte by byte.
#include "host/base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "host/base/encoding.h"

namespace {

// Stand-in name parts (Shift-JIS) with the host bytes they stand for, longest first.
std::vector<std::pair<std::string, std::string>> standIns;

// Parts of host names that converted exactly to Shift-JIS bytes that would also read as
// UTF-8 (half-width katakana pairs): they, and names made from them, are Shift-JIS.
std::vector<std::string> sjisParts;

// True when the bytes are UTF-8 with at least one character beyond ASCII.
bool isUtf8Beyond(const std::string& bytes) {
  bool beyond = false;
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    size_t length = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    beyond = beyond || length > 1;
    i += length;
  }
  return beyond;
}

// True when a part of a Shift-JIS name came from the host as Shift-JIS (or is made from one).
bool knownSjis(const std::string& part) {
  for (const std::string& known : sjisParts) {
    if (part.find(known) != std::string::npos) return true;
  }
  return false;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The stand-in of one part of a host name, registered; the part itself when it converts.
std::string sjisPart(const std::string& hostPart) {
  bool exact = true;
  std::string sjis = utf8ToSjisMarked(hostPart, exact);
  if (exact) return sjis;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const auto& [standIn, host] : standIns) {
      if (standIn != sjis) continue;
      if (host == hostPart) return sjis;
      taken = true;
    }
    if (!taken) break;
    // Another name has the same stand-in: this one is told apart by a number.
    sjis = utf8ToSjisMarked(hostPart, exact) + "#" + std::to_string(n);
  }
  auto at = standIns.begin();
  while (at != standIns.end() && at->first.size() >= sjis.size()) ++at;
  standIns.insert(at, {sjis, hostPart});
  return sjis;
}

// One part of a Shift-JIS name in host bytes.
std::string hostPart(const std::string& sjisPart) {
  if (standIns.empty()) return sjisToUtf8OrKeep(sjisPart);
  std::string host;
  std::string plain;  // Shift-JIS between stand-ins
  size_t i = 0;
  while (i < sjisPart.size()) {
    bool found = false;
    for (const auto& [standIn, bytes] : standIns) {
      if (sjisPart.compare(i, standIn.size(), standIn) != 0) continue;
      host += sjisToUtf8OrKeep(plain) + bytes;
      plain.clear();
      i += standIn.size();
      found = true;
      break;
    }
    if (found) continue;
    uint8_t b = static_cast<uint8_t>(sjisPart[i]);
    size_t length = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sjisPart.size() ? 2 : 1;
    plain.append(sjisPart, i, length);
    i += length;
  }
  return host + sjisToUtf8OrKeep(plain);
}

// Applies convert to every part of name between "/".
template <typename Convert>
std::string byParts(const std::string& name, Convert convert) {
  std::string out;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = name.find('/', start);
    out += convert(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

}  // namespace

std::string sjisNameFromHost(const std::string& hostName) {
  bool exact = true;
  std::string sjis = utf8ToSjisMarked(hostName, exact);
  if (!exact) return byParts(hostName, sjisPart);
  if (isUtf8Beyond(sjis)) {
    byParts(sjis, [](const std::string& part) {
      if (isUtf8Beyond(part) && !knownSjis(part)) sjisParts.push_back(part);
      return part;
    });
  }
  return sjis;
}

std::string hostPathOf(const std::string& sjisName) {
  std::string path;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = sjisName.find('/', start);
    std::string part = sjisName.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string host = hostPart(part);
    // Bytes that read as UTF-8 as well as Shift-JIS (a name written in UTF-8 into SDB.ENV):
    // Shift-JIS when a file has that name, otherwise the UTF-8 the user most likely wrote.
    if (host != part && isUtf8Beyond(part) && !knownSjis(part) && !exists(path + host)) host = part;
    path += host;
    if (slash == std::string::npos) return path;
    path += '/';
    start = slash + 1;
  }
}

std::string shownName(const std::string& sjisName) { return escapeControls(hostPathOf(sjisName)); }

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return sjisNameFromHost(buffer.data());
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
