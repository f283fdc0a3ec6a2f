// Files on disk, through the file calls of the system (or a layer a test puts over them). A file
// opened for reading is read into memory at its opening; a file written keeps its pages in
// memory (a PageCache) and writes the changed ones back when it is synced, so that converting a
// database costs a few system calls per file instead of one per record field.
#pragma once

#include <memory>

#include "console/files/files.h"
#include "console/files/platform_files.h"

namespace kjconv {

class DiskFileSystem : public FileSystem {
 public:
  // Over the system's file calls.
  DiskFileSystem();
  // Over `platform`, which must outlive it.
  explicit DiskFileSystem(PlatformFiles& platform);

  std::unique_ptr<File> createNew(const std::string& path) override;
  std::unique_ptr<File> createTemporary(const std::string& prefix,
                                        const std::string& permissionsOf) override;
  void rename(const std::string& from, const std::string& to) override;
  bool keepAlsoAs(const std::string& path, const std::string& copy) override;
  void syncDirectory(const std::string& directory) override;
  bool holdsSameBytes(const std::string& path, File& file) override;
  bool removeIfStillEmpty(const std::string& path, File& file) override;
  bool entryExists(const std::string& path) override;
  std::string fullPath(const std::string& path) override;
  std::vector<FolderEntry> listFolder(const std::string& directory) override;
  bool remove(const std::string& path) override;
  std::optional<int64_t> freeSpace(const std::string& directory) override;
  bool folderExists(const std::string& directory) override;
  std::optional<std::string> whyNoNewEntries(const std::string& directory) override;

 protected:
  std::unique_ptr<File> openRegularFile(const std::string& path, int64_t readLimit) override;

 private:
  std::unique_ptr<PlatformFiles> system_;  // the system's calls, when they are not given
  PlatformFiles& platform_;
};

}  // namespace kjconv
