// The disk in memory: names and data as the program sees them, and apart what a power cut
// would leave.
#include "support/fake_disk.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cstring>

// Files and folders are nodes in a tree under root_, and a node holds its present state beside its
// durable one. Path calls walk the tree with find and folderOf, while descriptor calls take the
// node from open_, where open put it. Both kinds pass through fails, which logs them and can turn
// one into an error before it touches the tree. fsync carries the present state over to the
// durable one; makeFolder and putFile set both at once and are not logged, so test setup does not
// shift the call numbers given to failCall.
FakeDisk::FakeDisk() : root_(std::make_shared<Node>()) {
  root_->folder = true;
  root_->mode = 0755;
}

std::string FakeDisk::baseOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks from the root one name at a time, whether or not path starts with a slash. An empty path
// gives the root itself, which folderOf relies on for "/x".
std::shared_ptr<FakeDisk::Node> FakeDisk::find(const std::string& path) const {
  std::shared_ptr<Node> node = root_;
  size_t start = 0;
  while (node != nullptr && start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    // Doubled slashes and "." add no step, so "/a//b/./c" finds the same node as "/a/b/c". ".."
    // has no such rule and is looked up as a plain name.
    if (part.empty() || part == ".") continue;
    // A file in the middle of a path ends the walk: "/f/x" is not found when "/f" is a file.
    if (!node->folder) return nullptr;
    auto entry = node->entries.find(part);
    node = entry == node->entries.end() ? nullptr : entry->second;
  }
  return node;
}

std::shared_ptr<FakeDisk::Node> FakeDisk::folderOf(const std::string& path) const {
  std::string::size_type slash = path.rfind('/');
  std::shared_ptr<Node> folder = find(slash == std::string::npos ? std::string() : path.substr(0, slash));
  // A parent that is a file counts as no parent, so callers may use entries without a check of
  // their own.
  return folder != nullptr && folder->folder ? folder : nullptr;
}

void FakeDisk::makeFolder(const std::string& path) {
  std::shared_ptr<Node> node = root_;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // The reference is to the slot in the map, which [] makes empty when the name is new; filling
    // next therefore puts the folder into the tree. A name already there is kept as it is.
    std::shared_ptr<Node>& next = node->entries[part];
    if (next == nullptr) {
      next = std::make_shared<Node>();
      next->folder = true;
      next->mode = 0755;
      node->durableEntries[part] = next;
    }
    node = next;
  }
}

void FakeDisk::putFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::string::size_type slash = path.rfind('/');
  makeFolder(path.substr(0, slash));
  // A new node takes the name instead of the old one being changed, so a descriptor open on an
  // earlier file of that name goes on reading the earlier bytes.
  auto node = std::make_shared<Node>();
  node->mode = mode;
  node->data = node->durable = bytes;
  std::shared_ptr<Node> folder = folderOf(path);
  folder->entries[baseOf(path)] = node;
  folder->durableEntries[baseOf(path)] = node;
}

// The pointer is into the node itself: later writes show through it, and it must not be used once
// the node is gone.
const std::string* FakeDisk::current(const std::string& path) const {
  std::shared_ptr<Node> node = find(path);
  return node != nullptr && !node->folder ? &node->data : nullptr;
}

mode_t FakeDisk::modeOf(const std::string& path) const {
  std::shared_ptr<Node> node = find(path);
  return node != nullptr ? node->mode : 0;
}

void FakeDisk::collect(const std::shared_ptr<Node>& folder, const std::string& path, bool durableView,
                       std::map<std::string, std::string>& out) const {
  // The two views can differ in names as well as in bytes, so the durable one follows
  // durableEntries at each level and takes durable at the leaves. A file whose name was synced but
  // whose data was not comes out empty.
  for (const auto& [name, node] : durableView ? folder->durableEntries : folder->entries) {
    std::string full = path + "/" + name;
    if (node->folder) {
      collect(node, full, durableView, out);
    } else {
      out[full] = durableView ? node->durable : node->data;
    }
  }
}

std::map<std::string, std::string> FakeDisk::durable() const {
  std::map<std::string, std::string> out;
  collect(root_, "", true, out);
  return out;
}

std::map<std::string, std::string> FakeDisk::files() const {
  std::map<std::string, std::string> out;
  collect(root_, "", false, out);
  return out;
}

bool FakeDisk::changesDisk(const Call& call) {
  return call.name == "create" || call.name == "write" || call.name == "fsync" || call.name == "rename" ||
         call.name == "unlink" || call.name == "ftruncate";
}

bool FakeDisk::readOnlyName(const std::string& path) const {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  // The folder is compared as text, not looked up: "/a" covers "/a/x" but not "/a/b/x", and it
  // must be spelled as the calls spell it.
  for (const auto& [readOnly, error] : readOnly_) {
    if (folder == readOnly) return errno = error, true;
  }
  return false;
}

bool FakeDisk::fails(const char* name, const std::string& path) {
  // Taken before this call acts, so the snapshot holds what the calls before it left durable.
  if (keepSnapshots) snapshots.push_back(durable());
  log_.push_back(Call{name, path});
  if (atCall) atCall(log_.back());
  // The call was just logged, so its 0-based number is the size less one. failAt_ starts at the
  // largest size_t, a number no log reaches, so nothing fails until failCall is used.
  if (log_.size() - 1 != failAt_) return false;
  errno = failError_;
  return true;
}

int FakeDisk::open(const std::string& path, int flags, mode_t mode) {
  std::shared_ptr<Node> node = find(path);
  // Decided before the call is logged, so that a test can tell an open that makes a file
  // ("create") from one that finds it ("open").
  bool creating = (flags & O_CREAT) != 0 && node == nullptr;
  if (fails(creating ? "create" : "open", path)) return -1;
  if (node != nullptr && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return errno = EEXIST, -1;
  if (node == nullptr) {
    std::shared_ptr<Node> folder = folderOf(path);
    if (folder == nullptr || (flags & O_CREAT) == 0) return errno = ENOENT, -1;
    if (readOnlyName(path)) return -1;
    node = std::make_shared<Node>();
    // Acts like a umask of 022: 0666 becomes 0644, and 0600 stays 0600.
    node->mode = mode & 0777 & ~022;
    // Only the present names gain the file. Until the folder is synced, a power cut leaves no
    // trace of it, even if its data was synced.
    folder->entries[baseOf(path)] = node;
  }
  if ((flags & O_DIRECTORY) != 0 && !node->folder) return errno = ENOTDIR, -1;
  bool writable = (flags & O_ACCMODE) != O_RDONLY;
  if (writable && node->folder) return errno = EISDIR, -1;
  // The durable bytes stay, so a power cut after a truncating open still gives the old contents.
  if ((flags & O_TRUNC) != 0 && writable) node->data.clear();
  // Numbers are not used twice, so a descriptor kept after its close gives EBADF and cannot reach
  // a later file.
  int fd = nextFd_++;
  open_[fd] = Open{node, 0, writable, path};
  return fd;
}

ssize_t FakeDisk::read(int fd, void* bytes, size_t count) {
  auto it = open_.find(fd);
  // An unknown descriptor returns before fails, so it is neither logged nor counted. The other
  // descriptor calls keep this order too.
  if (it == open_.end()) return errno = EBADF, -1;
  if (fails("read", it->second.path)) return -1;
  Open& file = it->second;
  if (file.node->folder) return errno = EISDIR, -1;
  // At or past the end n is 0, which the caller sees as end of file. With 10 bytes, offset 8 and
  // count 5, n is 2.
  size_t n = file.offset < file.node->data.size() ? std::min(count, file.node->data.size() - file.offset) : 0;
  std::memcpy(bytes, file.node->data.data() + file.offset, n);
  file.offset += n;
  return static_cast<ssize_t>(n);
}

ssize_t FakeDisk::write(int fd, const void* bytes, size_t count) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.writable) return errno = EBADF, -1;
  if (fails("write", it->second.path)) return -1;
  Open& file = it->second;
  std::string& data = file.node->data;
  // Grows the file to the end of the write first, so that replace swaps equal lengths. With 6
  // bytes, offset 4 and count 5 it grows to 9. If ftruncate cut the file below the offset, the gap
  // fills with NUL bytes.
  if (data.size() < file.offset + count) data.resize(file.offset + count);
  data.replace(file.offset, count, static_cast<const char*>(bytes), count);
  file.offset += count;
  return static_cast<ssize_t>(count);
}

namespace {

void describeNode(bool folder, mode_t mode, size_t size, struct stat& info) {
  // Fields not set below read as 0, owner, device and inode among them, so nodes cannot be told
  // apart by inode.
  std::memset(&info, 0, sizeof info);
  info.st_mode = (folder ? S_IFDIR : S_IFREG) | mode;
  info.st_size = static_cast<off_t>(size);
  info.st_nlink = 1;
}

}  // namespace

int FakeDisk::fstat(int fd, struct stat& info) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  if (fails("fstat", it->second.path)) return -1;
  const Node& node = *it->second.node;
  describeNode(node.folder, node.mode, node.data.size(), info);
  return 0;
}

int FakeDisk::stat(const std::string& path, struct stat& info) {
  if (fails("stat", path)) return -1;
  std::shared_ptr<Node> node = find(path);
  if (node == nullptr) return errno = ENOENT, -1;
  describeNode(node->folder, node->mode, node->data.size(), info);
  return 0;
}

// The tree has no symbolic links, so both calls agree; the log shows this one as "stat".
int FakeDisk::lstat(const std::string& path, struct stat& info) { return stat(path, info); }

ssize_t FakeDisk::readlink(const std::string& path, std::string&) {
  if (fails("readlink", path)) return -1;
  // EINVAL is what readlink gives for a name that exists but is no link.
  return errno = find(path) == nullptr ? ENOENT : EINVAL, -1;
}

int FakeDisk::access(const std::string& path, int) {
  if (fails("access", path)) return -1;
  // Only existence is tested; the mode asked for and the node's permission bits play no part.
  return find(path) == nullptr ? (errno = ENOENT, -1) : 0;
}

int FakeDisk::close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  // Copied first, since erase destroys the entry that holds it. The descriptor is gone even when
  // the close is made to fail.
  std::string path = it->second.path;
  open_.erase(it);
  return fails("close", path) ? -1 : 0;
}

int FakeDisk::fsync(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  if (fails("fsync", it->second.path)) return -1;
  Node& node = *it->second.node;
  if (node.folder) {
    // Makes the names durable but not the data behind them. Both maps share the nodes, so a later
    // fsync of a file shows through its durable name at once.
    node.durableEntries = node.entries;
  } else {
    node.durable = node.data;
  }
  return 0;
}

int FakeDisk::fchmod(int fd, mode_t mode) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  if (fails("fchmod", it->second.path)) return -1;
  // Modes have no durable copy, so a change counts at once and needs no fsync.
  it->second.node->mode = mode & 07777;
  return 0;
}

int FakeDisk::fchown(int fd, uid_t, gid_t) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  return fails("fchown", it->second.path) ? -1 : 0;
}

int FakeDisk::ftruncate(int fd, off_t length) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.writable) return errno = EBADF, -1;
  if (fails("ftruncate", it->second.path)) return -1;
  it->second.node->data.resize(static_cast<size_t>(length));
  return 0;
}

int FakeDisk::rename(const std::string& from, const std::string& to) {
  // Logged under the new name, so a test looking for a rename must match the target path.
  if (fails("rename", to) || readOnlyName(from) || readOnlyName(to)) return -1;
  std::shared_ptr<Node> fromFolder = folderOf(from), toFolder = folderOf(to);
  if (fromFolder == nullptr || toFolder == nullptr) return errno = ENOENT, -1;
  auto entry = fromFolder->entries.find(baseOf(from));
  if (entry == fromFolder->entries.end()) return errno = ENOENT, -1;
  std::shared_ptr<Node> node = entry->second;
  fromFolder->entries.erase(entry);
  // Replaces a file already at the target in the present names only. After "/a/x.tmp" is renamed
  // to "/a/x", a power cut still finds the old "/a/x" until "/a" is synced; a move between folders
  // needs both synced.
  toFolder->entries[baseOf(to)] = node;
  return 0;
}

int FakeDisk::unlink(const std::string& path) {
  if (fails("unlink", path) || readOnlyName(path)) return -1;
  std::shared_ptr<Node> folder = folderOf(path);
  // Descriptors already open share the node, so they can still read and write it after its name is
  // gone.
  if (folder == nullptr || folder->entries.erase(baseOf(path)) == 0) return errno = ENOENT, -1;
  return 0;
}

int FakeDisk::flock(int fd, int) {
  auto it = open_.find(fd);
  if (it == open_.end()) return errno = EBADF, -1;
  // No lock is recorded, so two descriptors can both lock the same file.
  return fails("flock", it->second.path) ? -1 : 0;
}

bool FakeDisk::listFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (fails("list", path)) return false;
  std::shared_ptr<Node> folder = find(path);
  if (folder == nullptr || !folder->folder) return false;
  // The map keeps its keys sorted, so names come out in byte order on each run.
  for (const auto& entry : folder->entries) names.push_back(entry.first);
  return true;
}
