// Files held in memory, for tests that run a phase or a whole conversion without a disk.
// Directories exist only when added; "" (the current directory) always exists.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/files.h"

namespace kjconv {

class MemoryFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<uint8_t>;

  void addDirectory(const std::string& directory) { directories_.insert(directory); }
  void addFile(const std::string& path, Bytes bytes);
  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  // The bytes of a file; empty when it does not exist.
  Bytes contents(const std::string& path) const;
  std::vector<std::string> paths() const;

  std::unique_ptr<File> openForReading(const std::string& path) override;
  std::unique_ptr<File> createEmpty(const std::string& path) override;
  void remove(const std::string& path) override;

 protected:
  std::vector<std::string> listDirectory(const std::string& directory,
                                         const std::string& forName) override;

 private:
  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::set<std::string> directories_{""};
};

}  // namespace kjconv
