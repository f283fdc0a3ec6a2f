// Files on disk. Each file keeps the parts it has touched in memory pages and writes its
// changed pages back when it is closed, so that converting a database costs a few system
// calls per file instead of one per record field.
#pragma once

#include "console/files.h"

namespace kjconv {

class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> openForReading(const std::string& path) override;
  std::unique_ptr<File> createEmpty(const std::string& path) override;
  void remove(const std::string& path) override;

 protected:
  std::vector<std::string> listDirectory(const std::string& directory,
                                         const std::string& forName) override;
};

}  // namespace kjconv
