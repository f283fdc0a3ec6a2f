#include "console/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/memory_region.h"
#include "console/platform_error.h"
#include "console/system_call.h"

namespace kjconv {

namespace {

constexpr int64_t kPageSize = 1 << 14;

[[noreturn]] void fail(const std::string& path) {
  // A file size limit stops a run as a full disk does: either way the files need more room.
  const bool noSpace = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
  throw PlatformError(std::strerror(errno), path, noSpace ? Failure::NoSpace : Failure::Other);
}

[[noreturn]] void fail(int error, const std::string& path) {
  errno = error;
  fail(path);
}

// The path as the system calls take it. Cut short at a NUL byte it would denote another file,
// which could then be replaced or removed.
const char* systemPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw PlatformError("Bad file name", path);
  }
  return path.c_str();
}

const char* directoryPath(const std::string& directory) {
  return directory.empty() ? "." : systemPath(directory);
}

// An error from closing is ignored: a file only read has nothing left to lose, and a file
// written has been synced, which reports every write error, before anything relies on it.
void closeDescriptor(int fd) {
  ::close(fd);
}

// Reads `count` bytes at `offset`; fewer when the file ends first.
size_t readFully(int fd, uint8_t* out, size_t count, int64_t offset, const std::string& path) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retryInterrupted(
        [&] { return ::pread(fd, out + done, count - done, offset + static_cast<int64_t>(done)); });
    if (n < 0) {
      fail(path);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

void writeFully(int fd, const uint8_t* bytes, size_t count, int64_t offset,
                const std::string& path) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retryInterrupted([&] {
      return ::pwrite(fd, bytes + done, count - done, offset + static_cast<int64_t>(done));
    });
    if (n < 0) {
      fail(path);
    }
    if (n == 0) {
      fail(ENOSPC, path);
    }
    done += static_cast<size_t>(n);
  }
}

bool lockDescriptor(int fd, const std::string& path) {
  if (retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
    return true;
  }
  if (errno == EWOULDBLOCK) {
    return false;
  }
  // A file system without locks (some network file systems) cannot keep two runs apart; the
  // run goes on as it would have without the lock.
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ||
      errno == EBADF) {
    return true;
  }
  fail(path);
}

// A file opened for reading: its bytes up to the read limit are taken at the opening. The
// descriptor stays open for the lock.
class ReadOnlyDiskFile : public File {
 public:
  ReadOnlyDiskFile(int fd, std::string path, const struct stat& info, int64_t readLimit)
      : fd_(fd), path_(std::move(path)), device_(info.st_dev), inode_(info.st_ino) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(info.st_size, readLimit));
    region_ = MemoryRegion(wanted);
    region_.useHugePages(0, wanted);
    size_ = readFully(fd_, region_.data(), wanted, 0, path_);
    // A file cut short while it was read is taken as far as it went.
    length_ = size_ < wanted ? static_cast<int64_t>(size_) : info.st_size;
  }
  ~ReadOnlyDiskFile() override { closeDescriptor(fd_); }

  const std::string& path() const override { return path_; }
  int64_t length() const override { return length_; }

  size_t read(int64_t offset, std::span<uint8_t> out) override {
    const auto size = static_cast<int64_t>(size_);
    if (offset < 0 || offset >= size) {
      return 0;
    }
    const size_t count =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(out.size()), size - offset));
    std::memcpy(out.data(), region_.data() + offset, count);
    return count;
  }

  std::span<const uint8_t> heldBytes() const override { return {region_.data(), size_}; }
  void write(int64_t, std::span<const uint8_t>) override { fail(EBADF, path_); }
  void sync() override {}
  void expectLength(int64_t) override {}
  bool tryLock() override { return lockDescriptor(fd_, path_); }

  bool isEntry(const struct stat& info) const {
    return info.st_dev == device_ && info.st_ino == inode_;
  }

 private:
  int fd_;
  std::string path_;
  dev_t device_;
  ino_t inode_;
  int64_t length_ = 0;
  MemoryRegion region_;
  size_t size_ = 0;  // the bytes held
};

// A file created by the run. Its pages stay in memory until sync writes the changed ones back;
// a file that outgrows kMostPagesInMemory (the conversion log of a badly damaged database) has
// its pages written back and released early and read again when needed.
class WritableDiskFile : public File {
 public:
  WritableDiskFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~WritableDiskFile() override { closeDescriptor(fd_); }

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
      const size_t inPage = static_cast<size_t>(at % kPageSize);
      const size_t n = std::min(count - done, static_cast<size_t>(kPageSize) - inPage);
      std::memcpy(out.data() + done, pageAt(at / kPageSize).bytes + inPage, n);
      done += n;
    }
    return count;
  }

  std::span<const uint8_t> heldBytes() const override { return {}; }

  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const int64_t at = offset + static_cast<int64_t>(done);
      const size_t inPage = static_cast<size_t>(at % kPageSize);
      const size_t n = std::min(bytes.size() - done, static_cast<size_t>(kPageSize) - inPage);
      Page& page = pageAt(at / kPageSize);
      std::memcpy(page.bytes + inPage, bytes.data() + done, n);
      page.dirty = true;
      // Kept up with each page: the next page may write this one back.
      length_ = std::max(length_, at + static_cast<int64_t>(n));
      done += n;
    }
  }

  void sync() override {
    writeBack();
    // The data and what it takes to read it back (the file's length); the name comes with the
    // folder's sync after the rename.
    if (retryInterrupted([&] { return ::fdatasync(fd_); }) != 0) {
      fail(path_);
    }
  }

  void expectLength(int64_t bytes) override {
    if (slotsEverTaken_ == 0) {
      slots_.useHugePages(0, static_cast<size_t>(bytes) & ~(kHugePage - 1));
    }
  }

  bool tryLock() override { return lockDescriptor(fd_, path_); }

 private:
  // More than the largest new person file needs (32 767 records of 109 bytes).
  static constexpr size_t kMostPagesInMemory = 256;

  struct Page {
    uint8_t* bytes = nullptr;  // a slot of the pages in memory; null while not in memory
    bool dirty = false;
  };

  Page& pageAt(int64_t index) {
    const auto i = static_cast<size_t>(index);
    if (pages_.size() <= i) {
      pages_.resize(i + 1);
    }
    Page& page = pages_[i];
    if (page.bytes == nullptr) {
      if (slotsTaken_ == kMostPagesInMemory) {
        writeBack();
        for (Page& other : pages_) {
          other.bytes = nullptr;
        }
        slotsTaken_ = 0;
      }
      page.bytes = slots_.data() + slotsTaken_ * kPageSize;
      if (slotsTaken_ < slotsEverTaken_) {
        std::memset(page.bytes, 0, kPageSize);
      } else {
        slotsEverTaken_ = slotsTaken_ + 1;
      }
      ++slotsTaken_;
      const int64_t start = index * kPageSize;
      if (start < onDisk_) {
        readFully(fd_, page.bytes, static_cast<size_t>(std::min(kPageSize, onDisk_ - start)), start,
                  path_);
      }
    }
    return page;
  }

  // Writes the changed pages back, a run of pages that lie one after the other both in the file
  // and in memory (a file written in order) with one call.
  void writeBack() {
    for (size_t first = 0; first < pages_.size();) {
      if (!pages_[first].dirty) {
        ++first;
        continue;
      }
      size_t end = first + 1;
      while (end < pages_.size() && pages_[end].dirty &&
             pages_[end].bytes == pages_[end - 1].bytes + kPageSize) {
        ++end;
      }
      const int64_t start = static_cast<int64_t>(first) * kPageSize;
      const int64_t count =
          std::min(static_cast<int64_t>(end - first) * kPageSize, length_ - start);
      writeFully(fd_, pages_[first].bytes, static_cast<size_t>(count), start, path_);
      onDisk_ = std::max(onDisk_, start + count);
      for (size_t i = first; i < end; ++i) {
        pages_[i].dirty = false;
      }
      first = end;
    }
  }

  int fd_;
  std::string path_;
  int64_t length_ = 0;
  int64_t onDisk_ = 0;  // the bytes written back so far reach this far
  std::vector<Page> pages_;
  MemoryRegion slots_{kMostPagesInMemory * kPageSize};
  size_t slotsTaken_ = 0;      // the slots given to pages since they were last all released
  size_t slotsEverTaken_ = 0;  // the slots from this one on still hold zeros
};

}  // namespace

std::unique_ptr<File> DiskFileSystem::openRegularFile(const std::string& path, int64_t readLimit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = retryInterrupted(
      [&] { return ::open(systemPath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (fd < 0) {
    fail(path);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    closeDescriptor(fd);
    fail(error, path);
  }
  if (!S_ISREG(info.st_mode)) {
    closeDescriptor(fd);
    // A directory opens for reading but is no database file; nor is a device or a FIFO.
    if (S_ISDIR(info.st_mode)) {
      fail(EISDIR, path);
    }
    throw PlatformError("Not a regular file", path);
  }
  return std::make_unique<ReadOnlyDiskFile>(fd, path, info, readLimit);
}

std::unique_ptr<File> DiskFileSystem::createNew(const std::string& path) {
  const int fd = retryInterrupted([&] {
    return ::open(systemPath(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (fd < 0) {
    if (errno == EEXIST) {
      return nullptr;
    }
    fail(path);
  }
  return std::make_unique<WritableDiskFile>(fd, path);
}

std::unique_ptr<File> DiskFileSystem::createTemporary(const std::string& prefix,
                                                      const std::string& permissionsOf) {
  std::string name = prefix + "XXXXXX";
  systemPath(name);
  const int fd = retryInterrupted([&] { return ::mkostemp(name.data(), O_CLOEXEC); });
  if (fd < 0) {
    fail(prefix);
  }
  // mkostemp gives 0600; the new file gets what a file created by name would have, or the
  // permissions of the file it is to replace.
  struct stat earlier;
  mode_t mode;
  if (::lstat(permissionsOf.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
    mode = earlier.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    closeDescriptor(fd);
    ::unlink(name.c_str());
    fail(error, name);
  }
  return std::make_unique<WritableDiskFile>(fd, name);
}

void DiskFileSystem::rename(const std::string& from, const std::string& to) {
  if (retryInterrupted([&] { return ::rename(systemPath(from), systemPath(to)); }) != 0) {
    fail(to);
  }
}

bool DiskFileSystem::keepAlsoAs(const std::string& path, const std::string& copy) {
  // linkat without AT_SYMLINK_FOLLOW names a link itself, not the file it leads to.
  if (retryInterrupted([&] {
        return ::linkat(AT_FDCWD, systemPath(path), AT_FDCWD, systemPath(copy), 0);
      }) == 0) {
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK &&
      errno != ENOSYS) {
    fail(copy);
  }
  // A file system without hard links: the bytes are copied.
  const std::unique_ptr<File> original = openForReading(path);
  const std::unique_ptr<File> kept = createNew(copy);
  if (!kept) {
    return false;
  }
  kept->write(0, original->heldBytes());
  kept->sync();
  return true;
}

void DiskFileSystem::syncDirectory(const std::string& directory) {
  const int fd = retryInterrupted(
      [&] { return ::open(directoryPath(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) {
    fail(directory.empty() ? "." : directory);
  }
  // Some file systems cannot sync a directory (EINVAL); their renames are as durable as they
  // get.
  const int result = retryInterrupted([&] { return ::fsync(fd); });
  const int error = errno;
  closeDescriptor(fd);
  if (result != 0 && error != EINVAL) {
    fail(error, directory.empty() ? "." : directory);
  }
}

bool DiskFileSystem::holdsSameBytes(const std::string& path, File& file) {
  const int fd = retryInterrupted([&] {
    return ::open(systemPath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  });
  if (fd < 0) {
    return false;
  }
  struct stat info;
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == file.length();
  // Compared a piece at a time, so that no second copy of a large file is held.
  constexpr size_t kPiece = 1 << 16;
  std::vector<uint8_t> earlier(kPiece);
  std::vector<uint8_t> now(kPiece);
  try {
    for (int64_t at = 0; same; at += static_cast<int64_t>(kPiece)) {
      const size_t got = readFully(fd, earlier.data(), kPiece, at, path);
      // A file that grew since its size was taken gives more bytes than the new one.
      const size_t wanted = file.read(at, now);
      same = got == wanted && std::equal(earlier.begin(), earlier.begin() + got, now.begin());
      if (got < kPiece) {
        break;
      }
    }
  } catch (const PlatformError&) {
    same = false;
  }
  closeDescriptor(fd);
  return same;
}

bool DiskFileSystem::removeIfStillEmpty(const std::string& path, File& file) {
  const auto* opened = dynamic_cast<const ReadOnlyDiskFile*>(&file);
  struct stat info;
  if (opened == nullptr || ::lstat(systemPath(path), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != 0 || !opened->isEntry(info)) {
    return false;
  }
  if (retryInterrupted([&] { return ::unlink(path.c_str()); }) != 0) {
    fail(path);
  }
  return true;
}

bool DiskFileSystem::entryExists(const std::string& path) {
  struct stat info;
  if (retryInterrupted([&] { return ::lstat(systemPath(path), &info); }) == 0) {
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    return false;
  }
  fail(path);
}

std::string DiskFileSystem::fullPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return path;
  }
  const std::string directory = directoryOf(path);
  char* resolved = ::realpath(directoryPath(directory), nullptr);
  if (resolved == nullptr) {
    return path;
  }
  std::string full(resolved);
  std::free(resolved);
  if (full.back() != '/') {
    full.push_back('/');
  }
  return full + path.substr(directory.size());
}

bool DiskFileSystem::remove(const std::string& path) {
  if (retryInterrupted([&] { return ::unlink(systemPath(path)); }) == 0) {
    return true;
  }
  if (errno == ENOENT) {
    return false;
  }
  fail(path);
}

std::optional<int64_t> DiskFileSystem::freeSpace(const std::string& directory) {
  struct statvfs info;
  if (retryInterrupted([&] { return ::statvfs(directoryPath(directory), &info); }) != 0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool DiskFileSystem::folderExists(const std::string& directory) {
  if (directory.find('\0') != std::string::npos) {
    return true;
  }
  struct stat info;
  if (::stat(directoryPath(directory), &info) == 0) {
    return S_ISDIR(info.st_mode);
  }
  return errno != ENOENT && errno != ENOTDIR;
}

std::optional<std::string> DiskFileSystem::whyNoNewEntries(const std::string& directory) {
  if (directory.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // Asked for the effective user, who makes the entries; a folder must also be searchable
  // for an entry to be made in it.
  if (::faccessat(AT_FDCWD, directoryPath(directory), W_OK | X_OK, AT_EACCESS) == 0 ||
      (errno != EACCES && errno != EPERM && errno != EROFS)) {
    return std::nullopt;
  }
  return std::string(std::strerror(errno));
}

std::vector<std::string> DiskFileSystem::listDirectory(const std::string& directory,
                                                       const std::string& forName) {
  DIR* dir = ::opendir(directoryPath(directory));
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
    fail(error, forName);
  }
  return names;
}

std::vector<FolderEntry> DiskFileSystem::listFolder(const std::string& directory) {
  std::vector<FolderEntry> entries;
  if (directory.find('\0') != std::string::npos) {
    return entries;
  }
  DIR* dir = ::opendir(directoryPath(directory));
  if (dir == nullptr) {
    return entries;
  }
  while (const dirent* entry = ::readdir(dir)) {
    bool isFolder = entry->d_type == DT_DIR;
    // A link, or an entry whose kind the file system does not tell, is what it leads to.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      isFolder = ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    entries.push_back(FolderEntry{entry->d_name, isFolder});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace kjconv
