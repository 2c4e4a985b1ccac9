// Files for tests: whole files read and written, scratch folders removed with everything in
// them, and small disks (a tmpfs of a given size) for tests of full and read-only folders.
#pragma once
#include <filesystem>
#include <string>

// The bytes of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

// Writes bytes as the whole file.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// prefix followed by a random number, for names that runs at the same time do not share.
std::string uniqueName(const std::string& prefix);

// A fresh folder under the temporary folder, by its canonical path, holding a copy of the
// contents of copyOf (when given); removed with everything in it at the end, folders a test
// made unwritable or unreadable included.
struct ScratchDir {
  std::filesystem::path dir;

  explicit ScratchDir(const std::string& prefix, const std::filesystem::path& copyOf = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of a name in the folder.
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  std::string file(const std::string& name) const { return readFile(dir / name); }
  bool has(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

// A tmpfs of size bytes ("12k", "256k": the tmpfs size= option) mounted over the folder where
// (made when missing) for the life of the object. Only root may mount: mounted says whether it
// worked, and a test that needs it skips without it.
struct SmallDisk {
  std::filesystem::path dir;
  bool mounted = false;

  SmallDisk(const std::filesystem::path& where, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Makes the mounted disk read-only; false when that failed.
  bool remountReadOnly();
};
