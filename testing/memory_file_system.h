// Files held in memory, for tests that run a phase or a whole conversion without a disk.
// Directories exist only when added; "" (the current directory, kMemoryCurrentDirectory from
// the root) always exists.
//
// Faults. Every call that can fail on a disk can be made to fail, as a failing device makes
// it, or to be interrupted by a stop request: the changes (a write, a sync, a file created,
// renamed, given a second name or removed, a folder synced) and the lookups (an entry tested,
// a folder listed, a file opened). A byte quota makes writes fail as a full disk does, after
// writing what still fits; a refused folder fails every change of its entries as a folder
// without write permission does.
//
// Crash model. For every file the system keeps the bytes its last sync made durable, and for
// every folder the entries its last folder sync made durable together with the unsynced
// changes of its entries, in the order they were made. crashed() gives the file system that a
// power cut at this moment leaves:
//  - of each folder's unsynced entry changes, a prefix in the order they were made reaches the
//    disk (journaling file systems keep metadata operations in order): none, some or all;
//  - of each file's unsynced data, the pages from the start of the file up to a boundary reach
//    the disk: none (every unsynced write is lost), some (the file is torn at a page) or all;
//  - what a sync made durable is never lost; a file is reached through the entries that
//    survived, and two names of one file stay names of one file.
// Files given by addFile count as long on the disk: durable, entry and bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/files.h"
#include "console/system/stop_requests.h"

namespace kjconv {

inline constexpr std::string_view kMemoryCurrentDirectory = "/home/user/";

class MemoryFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<uint8_t>;

  void addDirectory(const std::string& directory) { directories_.insert(directory); }
  void addFile(const std::string& path, Bytes bytes);
  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  // The bytes of a file; empty when it does not exist.
  Bytes contents(const std::string& path) const;
  std::vector<std::string> paths() const;
  // Every file with its bytes.
  std::map<std::string, Bytes> snapshot() const;
  // Whether two paths are names of one file.
  bool sameFile(const std::string& a, const std::string& b) const;

  // Makes the call that comes `count` calls from now (1: the next one) throw a PlatformError,
  // leaving everything as it was before it.
  void failCall(int count);
  // Makes that call throw `request`, as a call interrupted by a stop request does.
  void interruptCall(int count, StopRequest request);
  // The calls made or tried so far, and the changes among them.
  int calls() const { return calls_; }
  int changes() const { return changes_; }
  int fileSyncs() const { return fileSyncs_; }
  int folderSyncs() const { return folderSyncs_; }
  // Runs `hook` after every change that took effect.
  void afterEachChange(std::function<void()> hook) { afterChange_ = std::move(hook); }
  // From now on the files may grow by `bytes` in all; a write beyond that fails with "No space
  // left on device" after writing what fits.
  void limitFreeSpace(int64_t bytes);
  // Every change of the entries of `directory` fails with "Permission denied".
  void refuseChangesIn(const std::string& directory) { refused_.insert(directory); }
  // From now on a rename fails with "Permission denied" where it would replace a file that is
  // open, as on Windows.
  void refuseReplacingOpenFiles() { refuseReplacingOpen_ = true; }

  // How much of what is not yet durable a crash keeps.
  struct Crash {
    // The unsynced entry changes of each folder that reach the disk, from the first.
    size_t folderChanges = 0;
    // The pages of each file's unsynced data that reach the disk, from the file's start.
    size_t dataPages = 0;
  };
  static constexpr size_t kAll = std::numeric_limits<size_t>::max();
  static constexpr int64_t kPage = 4096;
  // The file system a power cut leaves, every file and entry in it durable.
  MemoryFileSystem crashed(const Crash& crash) const;
  // The most unsynced entry changes any folder has.
  size_t unsyncedFolderChanges() const;

  std::unique_ptr<File> createNew(const std::string& path) override;
  std::unique_ptr<File> createTemporary(const std::string& prefix,
                                        const std::string& permissionsOf) override;
  void rename(const std::string& from, const std::string& to) override;
  bool keepAlsoAs(const std::string& path, const std::string& copy) override;
  void syncDirectory(const std::string& directory) override;
  bool holdsSameBytes(const std::string& path, File& file) override;
  bool removeIfStillEmpty(const std::string& path, File& file) override;
  bool entryExists(const std::string& path) override;
  bool remove(const std::string& path) override;
  std::optional<int64_t> freeSpace(const std::string& directory) override;
  bool folderExists(const std::string& directory) override {
    return directories_.count(directory) != 0;
  }
  // A refused folder refuses every new entry.
  std::optional<std::string> whyNoNewEntries(const std::string& directory) override;
  std::string fullPath(const std::string& path) override {
    return path.starts_with("/") ? path : std::string(kMemoryCurrentDirectory) + path;
  }
  std::vector<FolderEntry> listFolder(const std::string& directory) override;

  // A file's bytes and its lock, shared by every name it has and every open file.
  struct Node {
    Bytes bytes;    // as the program sees them
    Bytes durable;  // as its last sync left them on the disk
    bool locked = false;
    int openFiles = 0;
  };
  // The file operations of the open files.
  void write(Node& node, const std::string& path, int64_t offset, std::span<const uint8_t> bytes);
  void sync(Node& node, const std::string& path);

 protected:
  std::unique_ptr<File> openRegularFile(const std::string& path, int64_t readLimit) override;

 private:
  using Entries = std::map<std::string, std::shared_ptr<Node>>;
  struct Folder {
    Entries durable;
    // The folder's entries after each change since its last sync.
    std::vector<Entries> unsynced;
  };

  std::shared_ptr<Node> newNode();
  std::unique_ptr<File> create(const std::string& path);
  // Counts a call and throws when it is the one made to fail.
  void call(const std::string& path);
  // The same for a change.
  void change(const std::string& path);
  // The same for a change of the entries of the folder of `path`, which may be refused.
  void entryChange(const std::string& path);
  // After a change of the entries of the folder of `path`: records them.
  void entriesChanged(const std::string& path);
  void tookEffect();
  Entries entriesIn(const std::string& directory) const;
  int64_t used() const;

  Entries files_;
  std::map<std::string, Folder> folders_;
  std::set<std::string> directories_{""};
  std::set<std::string> refused_;
  std::vector<std::weak_ptr<Node>> nodes_;  // every file made, for the space open files use
  std::optional<int64_t> quota_;
  std::function<void()> afterChange_;
  int calls_ = 0;
  int changes_ = 0;
  int fileSyncs_ = 0;
  int folderSyncs_ = 0;
  int failAt_ = 0;
  std::optional<StopRequest> interruption_;
  int temporaries_ = 0;
  bool refuseReplacingOpen_ = false;
};

}  // namespace kjconv
