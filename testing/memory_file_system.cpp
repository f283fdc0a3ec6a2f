#include "testing/memory_file_system.h"

#include <algorithm>

#include "console/platform_error.h"

namespace kjconv {

namespace {

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

class MemoryFile : public File {
 public:
  MemoryFile(std::string path, std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
      : path_(std::move(path)), bytes_(std::move(bytes)), writable_(writable) {}

  const std::string& path() const override { return path_; }
  int64_t length() const override { return static_cast<int64_t>(bytes_->size()); }

  size_t read(int64_t offset, std::span<uint8_t> out) override {
    if (offset < 0 || offset >= length()) {
      return 0;
    }
    const size_t n = std::min(out.size(), bytes_->size() - static_cast<size_t>(offset));
    std::copy_n(bytes_->begin() + offset, n, out.begin());
    return n;
  }

  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    if (!writable_) {
      throw PlatformError("Bad file descriptor", path_);
    }
    const size_t end = static_cast<size_t>(offset) + bytes.size();
    if (bytes_->size() < end) {
      bytes_->resize(end, 0);
    }
    std::copy(bytes.begin(), bytes.end(), bytes_->begin() + offset);
  }

  void close() override {}

 private:
  std::string path_;
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  bool writable_;
};

}  // namespace

void MemoryFileSystem::addFile(const std::string& path, Bytes bytes) {
  files_[path] = std::make_shared<Bytes>(std::move(bytes));
}

MemoryFileSystem::Bytes MemoryFileSystem::contents(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? Bytes{} : *it->second;
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::vector<std::string> all;
  for (const auto& [path, bytes] : files_) {
    all.push_back(path);
  }
  return all;
}

std::unique_ptr<File> MemoryFileSystem::openForReading(const std::string& path) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", path);
  }
  return std::make_unique<MemoryFile>(path, it->second, false);
}

std::unique_ptr<File> MemoryFileSystem::createEmpty(const std::string& path) {
  if (directories_.count(directoryOf(path)) == 0) {
    throw PlatformError("No such file or directory", path);
  }
  auto bytes = std::make_shared<Bytes>();
  files_[path] = bytes;
  return std::make_unique<MemoryFile>(path, bytes, true);
}

void MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) == 0) {
    throw PlatformError("No such file or directory", path);
  }
}

std::vector<std::string> MemoryFileSystem::listDirectory(const std::string& directory,
                                                         const std::string& forName) {
  if (directories_.count(directory) == 0) {
    throw PlatformError("No such file or directory", forName);
  }
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files_) {
    if (directoryOf(path) == directory) {
      names.push_back(path.substr(directory.size()));
    }
  }
  return names;
}

}  // namespace kjconv
