/*
 * Keeps a file system in maps: a name leads to a shared node, which holds the bytes as written and
 * as last synced. A change is first counted, and there an armed fault is thrown; then it alters
 * the node or the name map, and last runs the hook. A change of names also records the folder's
 * new entries, and crashed() later builds a new file system from those records and the synced
 * bytes. Open files share the node with its names, so a file renamed or removed while open stays
 * usable.
 */
#include "testing/memory_file_system.h"

#include <algorithm>

#include "console/system/platform_error.h"

namespace kjconv {

namespace {

// An open file. A writable one works on the node's live bytes and sees the writes made through
// other open files; a read-only one keeps the bytes and length it found at its opening.
class MemoryFile : public File {
 public:
  // With a readLimit of 100 and a file of 250 bytes, length() gives 250, but the snapshot, and so
  // read(), ends at byte 100.
  MemoryFile(MemoryFileSystem& files, std::string path,
             std::shared_ptr<MemoryFileSystem::Node> node, bool writable, int64_t readLimit)
      : files_(files), path_(std::move(path)), node_(std::move(node)), writable_(writable) {
    ++node_->openFiles;
    if (!writable_) {
      // Read at the opening, as the disk does it.
      length_ = static_cast<int64_t>(node_->bytes.size());
      const auto& bytes = node_->bytes;
      snapshot_.assign(bytes.begin(), bytes.begin() + std::min<int64_t>(readLimit, length_));
    }
  }
  // The open count decides whether a nameless file still takes room and whether a rename may
  // replace it. The lock is freed only by the file that took it, so closing another open file of
  // the same node leaves it held.
  ~MemoryFile() override {
    --node_->openFiles;
    if (holdsLock_) {
      node_->locked = false;
    }
  }

  const std::string& path() const override { return path_; }
  int64_t length() const override {
    return writable_ ? static_cast<int64_t>(node_->bytes.size()) : length_;
  }

  // Gives what is there, which may be less than asked: with 10 bytes held, a read of 4 at offset 8
  // returns 2, and one at offset 10 returns 0.
  size_t read(int64_t offset, std::span<uint8_t> out) override {
    const MemoryFileSystem::Bytes& bytes = writable_ ? node_->bytes : snapshot_;
    if (offset < 0 || offset >= static_cast<int64_t>(bytes.size())) {
      return 0;
    }
    const size_t n = std::min(out.size(), bytes.size() - static_cast<size_t>(offset));
    std::copy_n(bytes.begin() + offset, n, out.begin());
    return n;
  }

  // Empty for a writable file: a write may grow the node's vector and move its bytes, which would
  // leave a span dangling.
  std::span<const uint8_t> heldBytes() const override {
    return writable_ ? std::span<const uint8_t>() : std::span<const uint8_t>(snapshot_);
  }

  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    // Thrown before the file system is called, so a write to a read-only file counts neither as a
    // call nor as a change.
    if (!writable_) {
      throw PlatformError("Bad file descriptor", path_);
    }
    files_.write(*node_, path_, offset, bytes);
  }
  // Held in memory like every other write: a crash keeps what was synced.
  void writeOut(int64_t offset, std::span<const uint8_t> bytes) override { write(offset, bytes); }

  void sync() override {
    if (writable_) {
      files_.sync(*node_, path_);
    }
  }

  const std::shared_ptr<MemoryFileSystem::Node>& node() const { return node_; }

  // The lock lies in the node, so it also holds against files opened under another name of it.
  // Asking again through the holder succeeds.
  bool tryLock() override {
    if (node_->locked && !holdsLock_) {
      return false;
    }
    node_->locked = holdsLock_ = true;
    return true;
  }

 private:
  // The file system must outlive its open files.
  MemoryFileSystem& files_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool writable_;
  bool holdsLock_ = false;
  int64_t length_ = 0;
  MemoryFileSystem::Bytes snapshot_;
};

// The bytes of a file after a crash that keeps the first `pages` pages of its unsynced data.
MemoryFileSystem::Bytes crashedBytes(const MemoryFileSystem::Node& node, size_t pages) {
  const auto page = static_cast<size_t>(MemoryFileSystem::kPage);
  // Comparing page counts first keeps kAll from overflowing the product. For 10000 bytes, 2 pages
  // keep 8192, while 3 exceed 10000 / 4096 = 2 and keep all 10000.
  const size_t kept = pages > node.bytes.size() / page ? node.bytes.size() : pages * page;
  MemoryFileSystem::Bytes bytes(node.bytes.begin(),
                                node.bytes.begin() + static_cast<std::ptrdiff_t>(kept));
  // Past the kept pages the synced bytes remain. With 10000 bytes written, 6000 synced and 1 page
  // kept, the result is 4096 new bytes followed by synced bytes 4096 to 5999.
  if (node.durable.size() > kept) {
    bytes.insert(bytes.end(), node.durable.begin() + static_cast<std::ptrdiff_t>(kept),
                 node.durable.end());
  }
  return bytes;
}

}  // namespace

// Stores an absolute call number: after 7 calls, a count of 2 lets call 8 pass, fails call 9 and
// lets call 10 pass. Only one fault is armed at a time; a new one replaces the old, and an earlier
// stop request is dropped.
void MemoryFileSystem::failCall(int count) {
  failAt_ = calls_ + count;
  interruption_.reset();
}

void MemoryFileSystem::interruptCall(int count, StopRequest request) {
  failAt_ = calls_ + count;
  interruption_ = std::move(request);
}

void MemoryFileSystem::call(const std::string& path) {
  if (++calls_ == failAt_) {
    if (interruption_) {
      throw *interruption_;
    }
    throw PlatformError("Input/output error", path);
  }
}

// Counts the change only once call() has let it pass, so an armed fault adds to calls_ but not to
// changes_.
void MemoryFileSystem::change(const std::string& path) {
  call(path);
  ++changes_;
}

// A refused attempt still counts as a call and a change, and an armed fault comes before the
// refusal. Callers run this before touching files_, so a throw leaves the entries as they were.
void MemoryFileSystem::entryChange(const std::string& path) {
  change(path);
  if (refused_.count(directoryOf(path)) != 0) {
    throw PlatformError("Permission denied", path);
  }
}

// Call this after files_ has been altered, since it records the folder's whole list of entries as
// it now stands, not the difference.
void MemoryFileSystem::entriesChanged(const std::string& path) {
  const std::string directory = directoryOf(path);
  folders_[directory].unsynced.push_back(entriesIn(directory));
  tookEffect();
}

void MemoryFileSystem::tookEffect() {
  if (afterChange_) {
    afterChange_();
  }
}

// Takes only files directly in the folder. The nodes are shared, not copied, so a recorded list
// keeps a removed file's node alive for crashed().
MemoryFileSystem::Entries MemoryFileSystem::entriesIn(const std::string& directory) const {
  Entries entries;
  for (const auto& [path, node] : files_) {
    if (directoryOf(path) == directory) {
      entries[path] = node;
    }
  }
  return entries;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::newNode() {
  auto node = std::make_shared<Node>();
  // The list holds weak pointers so as not to keep nodes alive; dropping the expired ones here
  // stops it from growing with every file made.
  std::erase_if(nodes_, [](const std::weak_ptr<Node>& n) { return n.expired(); });
  nodes_.push_back(node);
  return node;
}

// The files that take room: those with a name, and those still open.
int64_t MemoryFileSystem::used() const {
  // A file with two names, or with a name and an open handle, must count once.
  std::set<const Node*> counted;
  int64_t bytes = 0;
  const auto count = [&](const Node* node) {
    if (counted.insert(node).second) {
      bytes += static_cast<int64_t>(node->bytes.size());
    }
  };
  for (const auto& [path, node] : files_) {
    count(node.get());
  }
  for (const std::weak_ptr<Node>& weak : nodes_) {
    // A node without a name may live on merely because a folder's record holds it; only an open
    // file makes it count.
    if (const std::shared_ptr<Node> node = weak.lock(); node && node->openFiles > 0) {
      count(node.get());
    }
  }
  return bytes;
}

void MemoryFileSystem::limitFreeSpace(int64_t bytes) {
  // The quota is a total: with 300 bytes used and 100 allowed it is 400, so removing a file makes
  // room again.
  quota_ = used() + bytes;
}

// Only growth needs room. With a file of 100 bytes and room for 50, writing 60 bytes at offset 120
// cuts the end from 180 to 150: bytes 100 to 119 become zero, 30 bytes are written, and then the
// call throws.
void MemoryFileSystem::write(Node& node, const std::string& path, int64_t offset,
                             std::span<const uint8_t> bytes) {
  change(path);
  size_t end = static_cast<size_t>(offset) + bytes.size();
  bool full = false;
  if (quota_ && end > node.bytes.size()) {
    const auto room = static_cast<size_t>(std::max<int64_t>(0, *quota_ - used()));
    if (end > node.bytes.size() + room) {
      end = node.bytes.size() + room;
      full = true;
    }
  }
  // If the room ends at or before the offset, nothing is written and the file does not grow;
  // without this test the subtraction below could wrap around.
  if (end > static_cast<size_t>(offset)) {
    if (node.bytes.size() < end) {
      node.bytes.resize(end, 0);
    }
    std::copy_n(bytes.begin(), end - static_cast<size_t>(offset), node.bytes.begin() + offset);
  }
  if (full) {
    throw PlatformError("No space left on device", path, Failure::NoSpace);
  }
  tookEffect();
}

// Makes the bytes durable for every name of the node, but not the names: a new file can still
// vanish in a crash until its folder is synced.
void MemoryFileSystem::sync(Node& node, const std::string& path) {
  change(path);
  node.durable = node.bytes;
  ++fileSyncs_;
  tookEffect();
}

void MemoryFileSystem::addFile(const std::string& path, Bytes bytes) {
  std::shared_ptr<Node> node = newNode();
  node->bytes = node->durable = std::move(bytes);
  files_[path] = node;
  Folder& folder = folders_[directoryOf(path)];
  folder.durable[path] = node;
  // The file must be in every recorded state as well, or a crash that keeps some of the unsynced
  // changes would lose it.
  for (Entries& entries : folder.unsynced) {
    entries[path] = node;
  }
}

MemoryFileSystem::Bytes MemoryFileSystem::contents(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? Bytes{} : it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::vector<std::string> all;
  for (const auto& [path, node] : files_) {
    all.push_back(path);
  }
  return all;
}

std::map<std::string, MemoryFileSystem::Bytes> MemoryFileSystem::snapshot() const {
  std::map<std::string, Bytes> all;
  for (const auto& [path, node] : files_) {
    all[path] = node->bytes;
  }
  return all;
}

// Compares nodes, not contents: two files with equal bytes are different files, and a missing path
// matches nothing.
bool MemoryFileSystem::sameFile(const std::string& a, const std::string& b) const {
  const auto first = files_.find(a);
  const auto second = files_.find(b);
  return first != files_.end() && second != files_.end() && first->second == second->second;
}

// The result keeps the directories and the quota, but starts with no open files, locks, armed
// faults, refusals or hook, and with its counters at zero.
MemoryFileSystem MemoryFileSystem::crashed(const Crash& crash) const {
  MemoryFileSystem after;
  after.directories_ = directories_;
  after.quota_ = quota_;
  // Maps each old node to its one copy, so that two surviving names share a node again.
  std::map<const Node*, std::shared_ptr<Node>> survivors;
  for (const auto& [directory, folder] : folders_) {
    const size_t kept = std::min(crash.folderChanges, folder.unsynced.size());
    // Each record is a full state, so keeping 2 of 3 changes means taking unsynced[1]; keeping
    // none falls back to the last folder sync.
    const Entries& entries = kept == 0 ? folder.durable : folder.unsynced[kept - 1];
    Folder& afterFolder = after.folders_[directory];
    for (const auto& [path, node] : entries) {
      std::shared_ptr<Node>& survivor = survivors[node.get()];
      if (!survivor) {
        survivor = after.newNode();
        survivor->bytes = survivor->durable = crashedBytes(*node, crash.dataPages);
      }
      after.files_[path] = survivor;
      afterFolder.durable[path] = survivor;
    }
  }
  return after;
}

// The useful upper bound for Crash::folderChanges: crashed() caps larger values, so they change
// nothing.
size_t MemoryFileSystem::unsyncedFolderChanges() const {
  size_t most = 0;
  for (const auto& [directory, folder] : folders_) {
    most = std::max(most, folder.unsynced.size());
  }
  return most;
}

std::unique_ptr<File> MemoryFileSystem::openRegularFile(const std::string& path,
                                                        int64_t readLimit) {
  call(path);
  const auto it = files_.find(path);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", path);
  }
  return std::make_unique<MemoryFile>(*this, path, it->second, false, readLimit);
}

std::unique_ptr<File> MemoryFileSystem::create(const std::string& path) {
  // A missing folder throws before the call is counted.
  if (directories_.count(directoryOf(path)) == 0) {
    throw PlatformError("No such file or directory", path);
  }
  entryChange(path);
  std::shared_ptr<Node> node = newNode();
  files_[path] = node;
  entriesChanged(path);
  return std::make_unique<MemoryFile>(*this, path, node, true, 0);
}

std::unique_ptr<File> MemoryFileSystem::createNew(const std::string& path) {
  return exists(path) ? nullptr : create(path);
}

std::unique_ptr<File> MemoryFileSystem::createTemporary(const std::string& prefix,
                                                        const std::string&) {
  // Six characters, as a temporary name on the disk has.
  std::string path;
  do {
    const std::string number = std::to_string(++temporaries_);
    // Pads the number to six characters: 12 gives "TTTT12". The min keeps the subtraction from
    // wrapping once the number has more than six digits.
    path = prefix + std::string(6 - std::min<size_t>(6, number.size()), 'T') + number;
  } while (exists(path));
  return create(path);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  entryChange(to);
  const auto it = files_.find(from);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", from);
  }
  // Checked before the entries change, so a refused rename leaves both names in place.
  if (const auto replaced = files_.find(to);
      refuseReplacingOpen_ && replaced != files_.end() && replaced->second->openFiles > 0) {
    throw PlatformError("Permission denied", to);
  }
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
  // Each folder has its own record of changes, so a crash after a move between folders can leave
  // the file under both names or under neither.
  if (directoryOf(from) != directoryOf(to)) {
    folders_[directoryOf(from)].unsynced.push_back(entriesIn(directoryOf(from)));
  }
  entriesChanged(to);
}

bool MemoryFileSystem::keepAlsoAs(const std::string& path, const std::string& copy) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", path);
  }
  if (exists(copy)) {
    return false;
  }
  entryChange(copy);
  // Both names lead to one node, so a write or sync through either shows in both. An existing copy
  // is never replaced.
  files_[copy] = it->second;
  entriesChanged(copy);
  return true;
}

// Makes names durable, not bytes: a new file whose data was not synced can survive a crash empty.
void MemoryFileSystem::syncDirectory(const std::string& directory) {
  change(directory.empty() ? "." : directory);
  Folder& folder = folders_[directory];
  folder.durable = entriesIn(directory);
  folder.unsynced.clear();
  ++folderSyncs_;
  tookEffect();
}

bool MemoryFileSystem::holdsSameBytes(const std::string& path, File& file) {
  const auto it = files_.find(path);
  if (it == files_.end() || static_cast<int64_t>(it->second->bytes.size()) != file.length()) {
    return false;
  }
  Bytes bytes(it->second->bytes.size());
  file.read(0, bytes);
  return bytes == it->second->bytes;
}

// Removes the name only if it still leads to the very node that was opened, so a different empty
// file put there meanwhile stays.
bool MemoryFileSystem::removeIfStillEmpty(const std::string& path, File& file) {
  const auto it = files_.find(path);
  const auto* opened = dynamic_cast<const MemoryFile*>(&file);
  if (it == files_.end() || !it->second->bytes.empty() || opened == nullptr ||
      opened->node() != it->second) {
    return false;
  }
  entryChange(path);
  files_.erase(it);
  entriesChanged(path);
  return true;
}

bool MemoryFileSystem::entryExists(const std::string& path) {
  call(path);
  return exists(path);
}

bool MemoryFileSystem::remove(const std::string& path) {
  if (!exists(path)) {
    // Looking for a missing file can fail too, so it counts as a call, though not as a change.
    call(path);
    return false;
  }
  entryChange(path);
  files_.erase(path);
  entriesChanged(path);
  return true;
}

std::optional<int64_t> MemoryFileSystem::freeSpace(const std::string&) {
  if (!quota_) {
    return std::nullopt;
  }
  // addFile ignores the quota, so the use can exceed it; the result then stays at zero.
  return std::max<int64_t>(0, *quota_ - used());
}

std::optional<std::string> MemoryFileSystem::whyNoNewEntries(const std::string& directory) {
  if (refused_.count(directory) != 0) {
    return "Permission denied";
  }
  return std::nullopt;
}

std::vector<FolderEntry> MemoryFileSystem::listFolder(const std::string& directory) {
  const std::string name = directory.empty() ? "." : directory;
  call(name);
  if (directories_.count(directory) == 0) {
    throw PlatformError("No such file or directory", name);
  }
  std::vector<FolderEntry> entries;
  for (const auto& [path, node] : files_) {
    if (directoryOf(path) == directory) {
      entries.push_back(FolderEntry{lastComponentOf(path), false});
    }
  }
  // The current directory is held as "", which has no final "/" to cut off and is not an entry of
  // any folder.
  for (const std::string& folder : directories_) {
    // A folder is held with its final "/".
    if (!folder.empty() && directoryOf(folder.substr(0, folder.size() - 1)) == directory) {
      // For "a/b/" listed in "a/", this takes 4 - 2 - 1 = 1 character from position 2: "b".
      entries.push_back(
          FolderEntry{folder.substr(directory.size(), folder.size() - directory.size() - 1), true});
    }
  }
  return entries;
}

}  // namespace kjconv
