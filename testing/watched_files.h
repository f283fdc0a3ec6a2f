// The system's file calls with a watch kept on them, for tests that run the disk file system on
// a real folder. It keeps what a power cut would leave of that folder: the entries its last
// folder sync made durable (at first, those it had when the watch began), each with the bytes
// its file held at the file's last data sync (a file that began before the watch counts as
// durable as it was then; one created since and never synced as empty). And it can make any one
// call fail, as a failing device makes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/files/platform_files.h"

namespace kjconv {

class WatchedFiles : public PlatformFiles {
 public:
  using Bytes = std::vector<uint8_t>;

  // Watches `folder` (a path with its final separator) through the system's file calls.
  explicit WatchedFiles(std::string folder);

  // What a power cut now would leave in the folder: each entry that is a file, with its bytes.
  std::map<std::string, Bytes> afterPowerCut() const;

  // Makes the call that comes `count` calls from now (1: the next one) throw a PlatformError.
  // Every call counts but resolvedFolder, freeSpace, folderExists and whyNoNewEntries, which tell
  // a failure by their answer.
  void failCall(int count) { failAt_ = calls_ + count; }
  int calls() const { return calls_; }

  std::unique_ptr<PlatformFile> openForReading(const std::string& path, bool followLinks) override;
  std::unique_ptr<PlatformFile> createNew(const std::string& path) override;
  std::unique_ptr<PlatformFile> createTemporary(const std::string& prefix,
                                                const std::string& permissionsOf) override;
  void rename(const std::string& from, const std::string& to) override;
  Linked link(const std::string& path, const std::string& copy) override;
  void syncFolder(const std::string& directory) override;
  std::optional<FileStatus> entryStatus(const std::string& path) override;
  bool remove(const std::string& path) override;
  bool removeIfEmptyFile(const std::string& path, const FileIdentity& identity) override;
  std::optional<std::string> resolvedFolder(const std::string& directory) override;
  std::optional<int64_t> freeSpace(const std::string& directory) override;
  bool folderExists(const std::string& directory) override;
  std::optional<std::string> whyNoNewEntries(const std::string& directory) override;
  std::vector<FolderEntry> listFolder(const std::string& directory) override;

  // Counts a call on `path` and throws when it is the one made to fail.
  void call(const std::string& path);
  // After a data sync of `file`: its bytes are durable now.
  void synced(PlatformFile& file);

 private:
  using Identity = std::pair<uint64_t, uint64_t>;

  // The folder's files now, by name, and which file each is.
  std::map<std::string, Identity> entries();
  std::unique_ptr<PlatformFile> watched(std::unique_ptr<PlatformFile> file, bool created);

  std::unique_ptr<PlatformFiles> system_;
  std::string folder_;
  std::map<std::string, Identity> durableEntries_;
  std::map<Identity, Bytes> durableBytes_;
  int calls_ = 0;
  int failAt_ = 0;
};

}  // namespace kjconv
