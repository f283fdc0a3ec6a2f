// The file calls of Windows: handles read and written at an offset, and the entries of folders by
// path. Names are bytes of the OEM code page inside the program and UTF-16 at these calls. A file
// is opened with share modes that let other programs read it and let it be renamed or removed
// while it is open, as a POSIX descriptor does.
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>

#include "console/files/platform_files.h"
#include "console/system/code_page_windows.h"
#include "console/system/platform_error.h"
#include "console/system/stop_requests_windows.h"

namespace kjconv {

namespace {

[[noreturn]] void fail(DWORD error, const std::string& path) {
  const bool noSpace =
      error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
  throw PlatformError(errorText(error), path, noSpace ? Failure::NoSpace : Failure::Other);
}

[[noreturn]] void fail(const std::string& path) {
  fail(::GetLastError(), path);
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH;
}

// Paths this long are given to the system from the root with the "\\?\" prefix, which lifts the
// limit of 260 characters that plain paths have.
constexpr size_t kLongPath = 240;

// The path as the system calls take it. Cut short at a NUL byte it would denote another file,
// which could then be replaced or removed.
std::wstring systemPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw PlatformError("Bad file name", path);
  }
  std::wstring wide = wideFromOem(path);
  if (wide.size() < kLongPath || wide.starts_with(L"\\\\?\\")) {
    return wide;
  }
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

std::wstring folderPath(const std::string& directory) {
  return directory.empty() ? L"." : systemPath(directory);
}

std::string folderName(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

// Other programs may read a file of the run, and it may be renamed or removed while it is open.
constexpr DWORD kShareReadAndRename = FILE_SHARE_READ | FILE_SHARE_DELETE;
// A file only looked at is shared in every way, so that looking never gets in anybody's way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileStatus statusOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const EntryKind kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Other
      : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::Folder
                                                                  : EntryKind::RegularFile;
  return {kind,
          static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow),
          {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow}};
}

// The status of an open handle; a device, a pipe or a console is no file.
FileStatus handleStatus(HANDLE handle, const std::string& path) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {EntryKind::Other, 0, {}};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    fail(path);
  }
  return statusOf(info);
}

OVERLAPPED at(int64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return position;
}

// Reads and writes go in pieces a DWORD can count.
constexpr size_t kLargestPiece = size_t{1} << 30;

// The byte that the lock takes: far beyond the end of any file, since a Windows lock keeps
// other programs from reading the bytes it covers.
constexpr int64_t kLockedByte = int64_t{1} << 62;

class WindowsFile : public PlatformFile {
 public:
  WindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  // An error from closing is ignored: a file only read has nothing left to lose, and a file
  // written has been flushed, which reports every write error, before anything relies on it.
  ~WindowsFile() override { ::CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  const std::string& path() const override { return path_; }

  FileStatus status() override { return handleStatus(handle_, path_); }

  size_t readAt(int64_t offset, std::span<uint8_t> out) override {
    size_t done = 0;
    while (done < out.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min(out.size() - done, kLargestPiece));
      OVERLAPPED position = at(offset + static_cast<int64_t>(done));
      DWORD n = 0;
      if (!unlessStopped(
              [&] { return ::ReadFile(handle_, out.data() + done, wanted, &n, &position); })) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
          break;
        }
        fail(path_);
      }
      if (n == 0) {
        break;
      }
      done += n;
    }
    return done;
  }

  void writeAt(int64_t offset, std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestPiece));
      OVERLAPPED position = at(offset + static_cast<int64_t>(done));
      DWORD n = 0;
      if (!unlessStopped(
              [&] { return ::WriteFile(handle_, bytes.data() + done, wanted, &n, &position); })) {
        fail(path_);
      }
      if (n == 0) {
        fail(ERROR_DISK_FULL, path_);
      }
      done += n;
    }
  }

  void syncData() override {
    if (!unlessStopped([&] { return ::FlushFileBuffers(handle_); })) {
      fail(path_);
    }
  }

  // Windows writes a file's cached bytes back by itself and offers no call that starts it for a
  // stretch without waiting; FlushFileBuffers at the sync does what is left.
  void startWriteBack(int64_t, int64_t) override {}

  bool tryLock() override {
    OVERLAPPED position = at(kLockedByte);
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &position)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return false;
    }
    // A file system without locks (some network shares) cannot keep two runs apart; the run
    // goes on as it would have without the lock.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER) {
      return true;
    }
    fail(error, path_);
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// An entry opened only to be looked at (or removed, with DELETE access), a link itself and not
// what it leads to; nothing when there is no such entry.
HANDLE openEntry(const std::string& path, DWORD access) {
  const HANDLE handle =
      ::CreateFileW(systemPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (isMissing(::GetLastError())) {
      return nullptr;
    }
    fail(path);
  }
  return handle;
}

// The letters and digits a temporary name ends in, drawn afresh for every try.
std::string randomCharacters(size_t count) {
  static constexpr char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937_64 random(uint64_t{device()} << 32 ^ ::GetTickCount64() ^ ::GetCurrentProcessId());
  std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
  std::string characters;
  for (size_t i = 0; i < count; ++i) {
    characters.push_back(kCharacters[pick(random)]);
  }
  return characters;
}

constexpr size_t kTemporaryCharacters = 6;
constexpr int kTemporaryTries = 100;

class WindowsFiles : public PlatformFiles {
 public:
  std::unique_ptr<PlatformFile> openForReading(const std::string& path, bool followLinks) override {
    // Backup semantics open a folder too, so that it is refused as one.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      fail(path);
    }
    auto file = std::make_unique<WindowsFile>(handle, path);
    // A folder opens, but is no database file; nor is a device (NUL, CON), a pipe or a link.
    const EntryKind kind = file->status().kind;
    if (kind == EntryKind::Folder) {
      throw PlatformError("Is a directory", path);
    }
    if (kind != EntryKind::RegularFile) {
      throw PlatformError("Not a regular file", path);
    }
    return file;
  }

  std::unique_ptr<PlatformFile> createNew(const std::string& path) override {
    const HANDLE handle =
        ::CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadAndRename,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return nullptr;
      }
      fail(error, path);
    }
    auto file = std::make_unique<WindowsFile>(handle, path);
    // A reserved name (NUL, CON) opens the device instead of making a file.
    if (file->status().kind != EntryKind::RegularFile) {
      throw PlatformError("Not a regular file", path);
    }
    return file;
  }

  // A new file gets the permissions the folder gives new files; those of the file it replaces
  // are not copied.
  std::unique_ptr<PlatformFile> createTemporary(const std::string& prefix,
                                                const std::string&) override {
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
      if (std::unique_ptr<PlatformFile> file =
              createNew(prefix + randomCharacters(kTemporaryCharacters))) {
        return file;
      }
    }
    fail(ERROR_FILE_EXISTS, prefix);
  }

  // The C runtime's rename refuses an existing target; MoveFileEx replaces it in one step and,
  // written through, returns once the new name is on the disk. A target another program holds
  // open without sharing its removal cannot be replaced: that is an error like any other.
  void rename(const std::string& from, const std::string& to) override {
    if (!::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail(to);
    }
  }

  // A second name is made only while nobody else holds the file open in a way that keeps it from
  // being renamed: that second name could not be removed again either, and would stay behind as
  // another name of the file the run failed to replace. The file stays open with DELETE access
  // until the name is made, so that nobody can take it that way in between.
  Linked link(const std::string& path, const std::string& copy) override {
    const HANDLE held =
        ::CreateFileW(systemPath(path).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      fail(path);
    }
    const BOOL linked =
        ::CreateHardLinkW(systemPath(copy).c_str(), systemPath(path).c_str(), nullptr);
    const DWORD error = ::GetLastError();
    ::CloseHandle(held);
    if (linked) {
      return Linked::Done;
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return Linked::NameTaken;
    }
    // FAT file systems and some shares have no hard links.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_NOT_SAME_DEVICE || error == ERROR_TOO_MANY_LINKS) {
      return Linked::NotPossible;
    }
    fail(error, copy);
  }

  // Windows has no sync of a folder: its file systems keep the entries in their journal, and
  // each rename was written through already.
  void syncFolder(const std::string&) override {}

  std::optional<FileStatus> entryStatus(const std::string& path) override {
    const HANDLE handle = openEntry(path, FILE_READ_ATTRIBUTES);
    if (handle == nullptr) {
      return std::nullopt;
    }
    FileStatus status;
    try {
      status = handleStatus(handle, path);
    } catch (...) {
      ::CloseHandle(handle);
      throw;
    }
    ::CloseHandle(handle);
    return status;
  }

  bool remove(const std::string& path) override {
    if (::DeleteFileW(systemPath(path).c_str())) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (isMissing(error)) {
      return false;
    }
    fail(error, path);
  }

  // Checked and removed through one handle, so that no other file can take the name between.
  bool removeIfEmptyFile(const std::string& path, const FileIdentity& identity) override {
    HANDLE handle;
    try {
      handle = openEntry(path, DELETE | FILE_READ_ATTRIBUTES);
    } catch (const PlatformError&) {
      return false;
    }
    if (handle == nullptr) {
      return false;
    }
    bool removed = false;
    try {
      const FileStatus status = handleStatus(handle, path);
      if (status.kind == EntryKind::RegularFile && status.length == 0 &&
          status.identity == identity) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                          sizeof disposition)) {
          fail(path);
        }
        removed = true;
      }
    } catch (...) {
      ::CloseHandle(handle);
      throw;
    }
    ::CloseHandle(handle);
    return removed;
  }

  // The folder as a path from its drive's root; links are not followed.
  std::optional<std::string> resolvedFolder(const std::string& directory) override {
    std::wstring path;
    try {
      path = folderPath(directory);
    } catch (const PlatformError&) {
      return std::nullopt;
    }
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
      return std::nullopt;
    }
    std::wstring full(length, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
    if (full.starts_with(L"\\\\?\\")) {
      full.erase(0, 4);
    }
    if (full.empty()) {
      return std::nullopt;
    }
    if (full.back() != L'\\') {
      full.push_back(L'\\');
    }
    return oemFromWide(full);
  }

  std::optional<int64_t> freeSpace(const std::string& directory) override {
    ULARGE_INTEGER available;
    std::wstring path;
    try {
      path = folderPath(directory);
    } catch (const PlatformError&) {
      return std::nullopt;
    }
    if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return static_cast<int64_t>(available.QuadPart);
  }

  bool folderExists(const std::string& directory) override {
    if (directory.find('\0') != std::string::npos) {
      return true;
    }
    const DWORD attributes = ::GetFileAttributesW(folderPath(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return !isMissing(::GetLastError());
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // A folder on a read-only volume, or one whose access list does not give the user the right
  // to add a file.
  std::optional<std::string> whyNoNewEntries(const std::string& directory) override {
    if (directory.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    const std::wstring path = folderPath(directory);
    std::wstring volume(MAX_PATH + 1, L'\0');
    DWORD flags = 0;
    if (::GetVolumePathNameW(path.c_str(), volume.data(), MAX_PATH + 1) &&
        ::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0) {
      return std::string("Read-only file system");
    }
    if (!userMayAddFiles(path)) {
      return std::string("Permission denied");
    }
    return std::nullopt;
  }

  std::vector<FolderEntry> listFolder(const std::string& directory) override {
    std::wstring pattern = folderPath(directory);
    if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
      pattern.push_back(L'\\');
    }
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
      // A folder without a single entry (the root of an empty drive) finds nothing.
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
        return entries;
      }
      fail(folderName(directory));
    }
    do {
      entries.push_back(FolderEntry{oemFromWide(found.cFileName),
                                    (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
      fail(error, folderName(directory));
    }
    return entries;
  }

 private:
  // Whether the folder's security lets this user add a file to it; true when that cannot be
  // told, so that the run meets the system's own answer.
  static bool userMayAddFiles(const std::wstring& folder) {
    const SECURITY_INFORMATION wanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    ::GetFileSecurityW(folder.c_str(), wanted, nullptr, 0, &needed);
    if (needed == 0) {
      return true;
    }
    std::string security(needed, '\0');
    HANDLE process = nullptr;
    HANDLE token = nullptr;
    bool may = true;
    if (::GetFileSecurityW(folder.c_str(), wanted, security.data(), needed, &needed) &&
        ::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_IMPERSONATE,
                           &process) &&
        ::DuplicateToken(process, SecurityImpersonation, &token)) {
      GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                              FILE_ALL_ACCESS};
      DWORD access = FILE_ADD_FILE;
      ::MapGenericMask(&access, &mapping);
      PRIVILEGE_SET privileges;
      DWORD privilegesLength = sizeof privileges;
      DWORD granted = 0;
      BOOL allowed = FALSE;
      if (::AccessCheck(security.data(), token, access, &mapping, &privileges, &privilegesLength,
                        &granted, &allowed)) {
        may = allowed != FALSE;
      }
    }
    if (token != nullptr) {
      ::CloseHandle(token);
    }
    if (process != nullptr) {
      ::CloseHandle(process);
    }
    return may;
  }
};

}  // namespace

std::unique_ptr<PlatformFiles> systemFiles() {
  return std::make_unique<WindowsFiles>();
}

}  // namespace kjconv
