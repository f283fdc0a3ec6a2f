// The file calls of POSIX systems: descriptors read and written at an offset, and the entries of
// folders by path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/files/platform_files.h"
#include "console/system/platform_error.h"
#include "console/system/system_call_posix.h"

namespace kjconv {

namespace {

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

const char* folderPath(const std::string& directory) {
  return directory.empty() ? "." : systemPath(directory);
}

std::string folderName(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

// An error from closing is ignored: a file only read has nothing left to lose, and a file
// written has been synced, which reports every write error, before anything relies on it.
void closeDescriptor(int fd) {
  ::close(fd);
}

FileStatus statusOf(const struct stat& info) {
  const EntryKind kind = S_ISREG(info.st_mode)   ? EntryKind::RegularFile
                         : S_ISDIR(info.st_mode) ? EntryKind::Folder
                                                 : EntryKind::Other;
  return {kind,
          static_cast<int64_t>(info.st_size),
          {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}};
}

// The data and the length of the file, on the disk: on macOS only F_FULLFSYNC reaches the disk
// itself; where there is no fdatasync, fsync does it with the rest of the file's metadata.
int syncFileData(int fd) {
#if defined(F_FULLFSYNC)
  return ::fcntl(fd, F_FULLFSYNC);
#elif defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  return ::fdatasync(fd);
#else
  return ::fsync(fd);
#endif
}

class PosixFile : public PlatformFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { closeDescriptor(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  const std::string& path() const override { return path_; }

  FileStatus status() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
      fail(path_);
    }
    return statusOf(info);
  }

  size_t readAt(int64_t offset, std::span<uint8_t> out) override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = retryInterrupted([&] {
        return ::pread(fd_, out.data() + done, out.size() - done,
                       offset + static_cast<int64_t>(done));
      });
      if (n < 0) {
        fail(path_);
      }
      if (n == 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void writeAt(int64_t offset, std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = retryInterrupted([&] {
        return ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                        offset + static_cast<int64_t>(done));
      });
      if (n < 0) {
        fail(path_);
      }
      if (n == 0) {
        fail(ENOSPC, path_);
      }
      done += static_cast<size_t>(n);
    }
  }

  void syncData() override {
    if (retryInterrupted([&] { return syncFileData(fd_); }) != 0) {
      fail(path_);
    }
  }

  void startWriteBack([[maybe_unused]] int64_t offset, [[maybe_unused]] int64_t length) override {
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
#endif
  }

  bool tryLock() override {
    if (retryInterrupted([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); }) == 0) {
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
    fail(path_);
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFiles : public PlatformFiles {
 public:
  std::unique_ptr<PlatformFile> openForReading(const std::string& path, bool followLinks) override {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = retryInterrupted([&] { return ::open(systemPath(path), flags); });
    if (fd < 0) {
      fail(path);
    }
    auto file = std::make_unique<PosixFile>(fd, path);
    const EntryKind kind = file->status().kind;
    // A directory opens for reading but is no database file; nor is a device or a FIFO.
    if (kind == EntryKind::Folder) {
      fail(EISDIR, path);
    }
    if (kind != EntryKind::RegularFile) {
      throw PlatformError("Not a regular file", path);
    }
    return file;
  }

  std::unique_ptr<PlatformFile> createNew(const std::string& path) override {
    const int fd = retryInterrupted([&] {
      return ::open(systemPath(path), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd < 0) {
      if (errno == EEXIST) {
        return nullptr;
      }
      fail(path);
    }
    return std::make_unique<PosixFile>(fd, path);
  }

  std::unique_ptr<PlatformFile> createTemporary(const std::string& prefix,
                                                const std::string& permissionsOf) override {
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
    return std::make_unique<PosixFile>(fd, name);
  }

  void rename(const std::string& from, const std::string& to) override {
    if (retryInterrupted([&] { return ::rename(systemPath(from), systemPath(to)); }) != 0) {
      fail(to);
    }
  }

  Linked link(const std::string& path, const std::string& copy) override {
    // linkat without AT_SYMLINK_FOLLOW names a link itself, not the file it leads to.
    if (retryInterrupted([&] {
          return ::linkat(AT_FDCWD, systemPath(path), AT_FDCWD, systemPath(copy), 0);
        }) == 0) {
      return Linked::Done;
    }
    if (errno == EEXIST) {
      return Linked::NameTaken;
    }
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
        errno == ENOSYS) {
      return Linked::NotPossible;
    }
    fail(copy);
  }

  void syncFolder(const std::string& directory) override {
    const int fd = retryInterrupted(
        [&] { return ::open(folderPath(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
      fail(folderName(directory));
    }
    // Some file systems cannot sync a directory (EINVAL); their renames are as durable as they
    // get.
    const int result = retryInterrupted([&] { return ::fsync(fd); });
    const int error = errno;
    closeDescriptor(fd);
    if (result != 0 && error != EINVAL) {
      fail(error, folderName(directory));
    }
  }

  std::optional<FileStatus> entryStatus(const std::string& path) override {
    struct stat info;
    if (retryInterrupted([&] { return ::lstat(systemPath(path), &info); }) == 0) {
      return statusOf(info);
    }
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    fail(path);
  }

  bool remove(const std::string& path) override {
    if (retryInterrupted([&] { return ::unlink(systemPath(path)); }) == 0) {
      return true;
    }
    if (errno == ENOENT) {
      return false;
    }
    fail(path);
  }

  // POSIX has no removal through a descriptor: the entry is looked at, then removed by name.
  bool removeIfEmptyFile(const std::string& path, const FileIdentity& identity) override {
    std::optional<FileStatus> entry;
    try {
      entry = entryStatus(path);
    } catch (const PlatformError&) {
      return false;
    }
    if (!entry || entry->kind != EntryKind::RegularFile || entry->length != 0 ||
        entry->identity != identity) {
      return false;
    }
    return remove(path);
  }

  std::optional<std::string> resolvedFolder(const std::string& directory) override {
    char* resolved = ::realpath(folderPath(directory), nullptr);
    if (resolved == nullptr) {
      return std::nullopt;
    }
    std::string full(resolved);
    std::free(resolved);
    if (full.back() != '/') {
      full.push_back('/');
    }
    return full;
  }

  std::optional<int64_t> freeSpace(const std::string& directory) override {
    struct statvfs info;
    if (retryInterrupted([&] { return ::statvfs(folderPath(directory), &info); }) != 0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  }

  bool folderExists(const std::string& directory) override {
    if (directory.find('\0') != std::string::npos) {
      return true;
    }
    struct stat info;
    if (::stat(folderPath(directory), &info) == 0) {
      return S_ISDIR(info.st_mode);
    }
    return errno != ENOENT && errno != ENOTDIR;
  }

  std::optional<std::string> whyNoNewEntries(const std::string& directory) override {
    if (directory.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    // Asked for the effective user, who makes the entries; a folder must also be searchable
    // for an entry to be made in it.
    if (::faccessat(AT_FDCWD, folderPath(directory), W_OK | X_OK, AT_EACCESS) == 0 ||
        (errno != EACCES && errno != EPERM && errno != EROFS)) {
      return std::nullopt;
    }
    return std::string(std::strerror(errno));
  }

  std::vector<FolderEntry> listFolder(const std::string& directory) override {
    DIR* dir = ::opendir(folderPath(directory));
    if (dir == nullptr) {
      fail(folderName(directory));
    }
    std::vector<FolderEntry> entries;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        break;
      }
      bool isFolder = entry->d_type == DT_DIR;
      // A link, or an entry whose kind the file system does not tell, is what it leads to.
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat status {};
        isFolder =
            ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
      }
      entries.push_back(FolderEntry{entry->d_name, isFolder});
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
      fail(error, folderName(directory));
    }
    return entries;
  }
};

}  // namespace

std::unique_ptr<PlatformFiles> systemFiles() {
  return std::make_unique<PosixFiles>();
}

}  // namespace kjconv
