#include "console/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "console/platform_error.h"

namespace kjconv {

namespace {

constexpr int64_t kPageSize = 1 << 14;

[[noreturn]] void fail(const std::string& path) {
  throw PlatformError(std::strerror(errno), path);
}

// The path as the system calls take it. Cut short at a NUL byte it would denote another file,
// which could then be replaced or removed.
const char* systemPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw PlatformError("Bad file name", path);
  }
  return path.c_str();
}

class DiskFile : public File {
 public:
  DiskFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable) {
    struct stat info;
    const bool opened = ::fstat(fd_, &info) == 0;
    if (!opened || S_ISDIR(info.st_mode)) {
      // A directory opens for reading but is no database file.
      const int error = opened ? EISDIR : errno;
      ::close(fd_);
      errno = error;
      fail(path_);
    }
    diskLength_ = info.st_size;
    length_ = diskLength_;
  }

  ~DiskFile() override {
    if (fd_ >= 0) {
      // Closing without close() happens only while a PlatformError unwinds the run: what was
      // written still goes to disk, and a second error has nobody to tell.
      try {
        writeBack();
      } catch (const PlatformError&) {
      }
      ::close(fd_);
    }
  }

  const std::string& path() const override { return path_; }
  int64_t length() const override { return length_; }

  size_t read(int64_t offset, std::span<uint8_t> out) override {
    if (offset < 0 || offset >= length_) {
      return 0;
    }
    const size_t count =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(out.size()), length_ - offset));
    size_t done = 0;
    while (done < count) {
      const int64_t at = offset + static_cast<int64_t>(done);
      Page& page = pageAt(at / kPageSize);
      const size_t inPage = static_cast<size_t>(at % kPageSize);
      const size_t n = std::min(count - done, static_cast<size_t>(kPageSize) - inPage);
      std::memcpy(out.data() + done, page.bytes.data() + inPage, n);
      done += n;
    }
    return count;
  }

  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    if (!writable_) {
      errno = EBADF;
      fail(path_);
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const int64_t at = offset + static_cast<int64_t>(done);
      Page& page = pageAt(at / kPageSize);
      const size_t inPage = static_cast<size_t>(at % kPageSize);
      const size_t n = std::min(bytes.size() - done, static_cast<size_t>(kPageSize) - inPage);
      std::memcpy(page.bytes.data() + inPage, bytes.data() + done, n);
      page.dirty = true;
      done += n;
    }
    length_ = std::max(length_, offset + static_cast<int64_t>(bytes.size()));
  }

  void close() override {
    writeBack();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      fail(path_);
    }
  }

 private:
  struct Page {
    std::vector<uint8_t> bytes;
    bool dirty = false;
  };

  Page& pageAt(int64_t index) {
    auto [it, inserted] = pages_.try_emplace(index);
    Page& page = it->second;
    if (inserted) {
      page.bytes.assign(kPageSize, 0);
      const int64_t start = index * kPageSize;
      int64_t done = 0;
      const int64_t want = std::min(kPageSize, diskLength_ - start);
      while (done < want) {
        const ssize_t n =
            ::pread(fd_, page.bytes.data() + done, static_cast<size_t>(want - done), start + done);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n <= 0) {
          pages_.erase(it);
          if (n == 0) {
            errno = EIO;
          }
          fail(path_);
        }
        done += n;
      }
    }
    return page;
  }

  void writeBack() {
    for (auto& [index, page] : pages_) {
      if (!page.dirty) {
        continue;
      }
      const int64_t start = index * kPageSize;
      const int64_t want = std::min(kPageSize, length_ - start);
      int64_t done = 0;
      while (done < want) {
        const ssize_t n =
            ::pwrite(fd_, page.bytes.data() + done, static_cast<size_t>(want - done), start + done);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n <= 0) {
          if (n == 0) {
            errno = ENOSPC;
          }
          fail(path_);
        }
        done += n;
      }
      page.dirty = false;
    }
    diskLength_ = std::max(diskLength_, length_);
  }

  int fd_;
  std::string path_;
  bool writable_;
  int64_t diskLength_ = 0;
  int64_t length_ = 0;
  std::map<int64_t, Page> pages_;
};

}  // namespace

std::unique_ptr<File> DiskFileSystem::openForReading(const std::string& path) {
  const int fd = ::open(systemPath(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(path);
  }
  return std::make_unique<DiskFile>(fd, path, false);
}

std::unique_ptr<File> DiskFileSystem::createEmpty(const std::string& path) {
  const int fd = ::open(systemPath(path), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail(path);
  }
  return std::make_unique<DiskFile>(fd, path, true);
}

void DiskFileSystem::remove(const std::string& path) {
  if (::unlink(systemPath(path)) != 0) {
    fail(path);
  }
}

std::vector<std::string> DiskFileSystem::listDirectory(const std::string& directory,
                                                       const std::string& forName) {
  const std::string path = directory.empty() ? "." : directory;
  DIR* dir = ::opendir(systemPath(path));
  if (dir == nullptr) {
    fail(forName);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    errno = error;
    fail(forName);
  }
  return names;
}

}  // namespace kjconv
