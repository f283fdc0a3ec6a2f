// Files held in memory, for tests that run a phase or a whole conversion without a disk.
// Directories exist only when added; "" (the current directory, kMemoryCurrentDirectory from
// the root) always exists. Every change
// (a write, a sync, a file created, a rename, a second name, a folder synced) can be made to
// fail, as a full disk or a failing device would make it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"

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

  // Makes the change that comes `count` changes from now (1: the next one) throw a
  // PlatformError, leaving everything as it was before it.
  void failChange(int count) { failAt_ = changes_ + count; }
  // The number of changes made or tried so far.
  int changes() const { return changes_; }

  std::unique_ptr<File> createNew(const std::string& path) override;
  std::unique_ptr<File> createTemporary(const std::string& prefix,
                                        const std::string& permissionsOf) override;
  void rename(const std::string& from, const std::string& to) override;
  bool keepAlsoAs(const std::string& path, const std::string& copy) override;
  void syncDirectory(const std::string& directory) override;
  bool holdsSameBytes(const std::string& path, File& file) override;
  bool removeIfStillEmpty(const std::string& path, File& file) override;
  bool entryExists(const std::string& path) override { return exists(path); }
  std::string fullPath(const std::string& path) override {
    return path.starts_with("/") ? path : std::string(kMemoryCurrentDirectory) + path;
  }
  std::vector<FolderEntry> listFolder(const std::string& directory) override;

  // A file's bytes and its lock, shared by every name it has and every open file.
  struct Node {
    Bytes bytes;
    bool locked = false;
  };
  // Counts a change and throws when it is the one made to fail.
  void change(const std::string& path);

 protected:
  std::unique_ptr<File> openRegularFile(const std::string& path, int64_t readLimit) override;
  std::vector<std::string> listDirectory(const std::string& directory,
                                         const std::string& forName) override;

 private:
  std::unique_ptr<File> create(const std::string& path);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_{""};
  int changes_ = 0;
  int failAt_ = 0;
  int temporaries_ = 0;
};

}  // namespace kjconv
