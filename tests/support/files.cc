// Files for tests.
#include "support/files.h"

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A missing file adds nothing to the stream, so it reads the same as an empty one; use has to
  // tell them apart.
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The unnamed stream closes at the end of the statement, so the bytes are written out before the
  // function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string uniqueName(const std::string& prefix) {
  static std::mt19937 random(std::random_device{}());
  return prefix + std::to_string(random());
}

ScratchDir::ScratchDir(const std::string& prefix, const fs::path& copyOf) {
  dir = fs::temp_directory_path() / uniqueName(prefix);
  fs::create_directories(dir);
  // canonical needs a path that exists, so it comes after the folder is made.
  dir = fs::canonical(dir);
  if (!copyOf.empty()) fs::copy(copyOf, dir, fs::copy_options::recursive);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A folder without write or search permission keeps its entries from being removed.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The bits are added before the iterator steps into the folder, or it could not list it. Links
    // are left alone because permissions would follow them and change a folder outside.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(dir, ignored);
}

SmallDisk::SmallDisk(const fs::path& where, const std::string& size) : dir(where) {
  fs::create_directories(dir);
  const std::string options = "size=" + size;
  mounted = geteuid() == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files on the disk are still open.
  if (mounted) umount2(dir.c_str(), MNT_DETACH);
}

bool SmallDisk::remountReadOnly() {
  return mounted && mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
