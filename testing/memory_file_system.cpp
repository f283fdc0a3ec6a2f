#include "testing/memory_file_system.h"

#include <algorithm>

#include "console/platform_error.h"

namespace kjconv {

namespace {

class MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& files, std::string path,
             std::shared_ptr<MemoryFileSystem::Node> node, bool writable, int64_t readLimit)
      : files_(files), path_(std::move(path)), node_(std::move(node)), writable_(writable) {
    if (!writable_) {
      // Read at the opening, as the disk does it.
      length_ = static_cast<int64_t>(node_->bytes.size());
      const auto& bytes = node_->bytes;
      snapshot_.assign(bytes.begin(), bytes.begin() + std::min<int64_t>(readLimit, length_));
    }
  }
  ~MemoryFile() override {
    if (holdsLock_) {
      node_->locked = false;
    }
  }

  const std::string& path() const override { return path_; }
  int64_t length() const override {
    return writable_ ? static_cast<int64_t>(node_->bytes.size()) : length_;
  }

  size_t read(int64_t offset, std::span<uint8_t> out) override {
    const MemoryFileSystem::Bytes& bytes = writable_ ? node_->bytes : snapshot_;
    if (offset < 0 || offset >= static_cast<int64_t>(bytes.size())) {
      return 0;
    }
    const size_t n = std::min(out.size(), bytes.size() - static_cast<size_t>(offset));
    std::copy_n(bytes.begin() + offset, n, out.begin());
    return n;
  }

  std::span<const uint8_t> heldBytes() const override {
    return writable_ ? std::span<const uint8_t>() : std::span<const uint8_t>(snapshot_);
  }

  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    if (!writable_) {
      throw PlatformError("Bad file descriptor", path_);
    }
    files_.change(path_);
    const size_t end = static_cast<size_t>(offset) + bytes.size();
    if (node_->bytes.size() < end) {
      node_->bytes.resize(end, 0);
    }
    std::copy(bytes.begin(), bytes.end(), node_->bytes.begin() + offset);
  }

  void expectLength(int64_t) override {}

  void sync() override {
    if (writable_) {
      files_.change(path_);
    }
  }

  const std::shared_ptr<MemoryFileSystem::Node>& node() const { return node_; }

  bool tryLock() override {
    if (node_->locked && !holdsLock_) {
      return false;
    }
    node_->locked = holdsLock_ = true;
    return true;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool writable_;
  bool holdsLock_ = false;
  int64_t length_ = 0;
  MemoryFileSystem::Bytes snapshot_;
};

}  // namespace

void MemoryFileSystem::change(const std::string& path) {
  if (++changes_ == failAt_) {
    throw PlatformError("Input/output error", path);
  }
}

void MemoryFileSystem::addFile(const std::string& path, Bytes bytes) {
  files_[path] = std::make_shared<Node>(Node{std::move(bytes)});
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

std::unique_ptr<File> MemoryFileSystem::openRegularFile(const std::string& path,
                                                        int64_t readLimit) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", path);
  }
  return std::make_unique<MemoryFile>(*this, path, it->second, false, readLimit);
}

std::unique_ptr<File> MemoryFileSystem::create(const std::string& path) {
  if (directories_.count(directoryOf(path)) == 0) {
    throw PlatformError("No such file or directory", path);
  }
  change(path);
  auto node = std::make_shared<Node>();
  files_[path] = node;
  return std::make_unique<MemoryFile>(*this, path, node, true, 0);
}

std::unique_ptr<File> MemoryFileSystem::createNew(const std::string& path) {
  return exists(path) ? nullptr : create(path);
}

std::unique_ptr<File> MemoryFileSystem::createTemporary(const std::string& prefix,
                                                        const std::string&) {
  std::string path;
  do {
    path = prefix + std::to_string(++temporaries_);
  } while (exists(path));
  return create(path);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", from);
  }
  change(to);
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
}

bool MemoryFileSystem::keepAlsoAs(const std::string& path, const std::string& copy) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    throw PlatformError("No such file or directory", path);
  }
  if (exists(copy)) {
    return false;
  }
  change(copy);
  files_[copy] = it->second;
  return true;
}

void MemoryFileSystem::syncDirectory(const std::string& directory) {
  change(directory);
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

bool MemoryFileSystem::removeIfStillEmpty(const std::string& path, File& file) {
  const auto it = files_.find(path);
  const auto* opened = dynamic_cast<const MemoryFile*>(&file);
  if (it == files_.end() || !it->second->bytes.empty() || opened == nullptr ||
      opened->node() != it->second) {
    return false;
  }
  change(path);
  files_.erase(it);
  return true;
}

std::vector<std::string> MemoryFileSystem::listDirectory(const std::string& directory,
                                                         const std::string& forName) {
  if (directories_.count(directory) == 0) {
    throw PlatformError("No such file or directory", forName);
  }
  std::vector<std::string> names;
  for (const auto& [path, node] : files_) {
    if (directoryOf(path) == directory) {
      names.push_back(path.substr(directory.size()));
    }
  }
  return names;
}

std::vector<FolderEntry> MemoryFileSystem::listFolder(const std::string& directory) {
  std::vector<FolderEntry> entries;
  if (directories_.count(directory) == 0) {
    return entries;
  }
  for (const std::string& name : listDirectory(directory, directory)) {
    entries.push_back(FolderEntry{name, false});
  }
  for (const std::string& folder : directories_) {
    // A folder is held with its final "/".
    if (!folder.empty() && directoryOf(folder.substr(0, folder.size() - 1)) == directory) {
      entries.push_back(
          FolderEntry{folder.substr(directory.size(), folder.size() - directory.size() - 1), true});
    }
  }
  return entries;
}

}  // namespace kjconv
