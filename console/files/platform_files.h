// The file calls of the system the program runs on, as few and as plain as the disk file system
// needs them: open files read and written at an offset, and the entries of folders. One
// implementation per platform (systemFiles()); a test can put a layer between the disk file
// system and the system's calls that counts, records or fails them. Every failure is a
// PlatformError naming the path concerned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

enum class EntryKind { RegularFile, Folder, Other };

// What tells one file apart from every other file of the system (on POSIX systems its device and
// its inode), so that a file opened once can be recognised under a name later.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  EntryKind kind = EntryKind::Other;
  int64_t length = 0;
  FileIdentity identity;
};

// An open file of the system; destroying it closes the file.
class PlatformFile {
 public:
  virtual ~PlatformFile() = default;

  // The path it was opened by (for a temporary file, the name it was given).
  virtual const std::string& path() const = 0;
  virtual FileStatus status() = 0;
  // Reads out.size() bytes at `offset`, fewer only where the file ends; returns how many.
  virtual size_t readAt(int64_t offset, std::span<uint8_t> out) = 0;
  // Writes every byte at `offset`, extending the file when needed.
  virtual void writeAt(int64_t offset, std::span<const uint8_t> bytes) = 0;
  // Returns once every byte written so far and the file's length are on the disk.
  virtual void syncData() = 0;
  // Starts putting the bytes written at [offset, offset + length) on the disk, without waiting
  // for them, so that a later syncData() has less left to wait for. Only a hint: errors show at
  // syncData().
  virtual void startWriteBack(int64_t offset, int64_t length) = 0;
  // An advisory lock on the file, held while it is open; false when another process holds it.
  virtual bool tryLock() = 0;
};

class PlatformFiles {
 public:
  virtual ~PlatformFiles() = default;

  // Opens an existing regular file for reading, through a link to one only when `followLinks`,
  // never waiting for a writer (a FIFO); anything else is refused.
  virtual std::unique_ptr<PlatformFile> openForReading(const std::string& path,
                                                       bool followLinks) = 0;
  // Creates `path` as a new empty file for reading and writing, never through a link; nothing
  // when an entry of that name exists.
  virtual std::unique_ptr<PlatformFile> createNew(const std::string& path) = 0;
  // Creates a new empty file named `prefix` and a few characters that make it free, with the
  // permissions of `permissionsOf` when that is a regular file, else those of a file created
  // by name.
  virtual std::unique_ptr<PlatformFile> createTemporary(const std::string& prefix,
                                                        const std::string& permissionsOf) = 0;
  // Gives the entry `from` the name `to` in one step, replacing the entry `to` itself.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  enum class Linked { Done, NameTaken, NotPossible };
  // Makes `copy` a second name of the entry `path` (a link itself, not what it leads to);
  // NotPossible where the file system cannot give a file two names.
  virtual Linked link(const std::string& path, const std::string& copy) = 0;
  // Returns once the entries of the folder ("" is the current one) are on the disk.
  virtual void syncFolder(const std::string& directory) = 0;
  // The entry `path` itself (a link is Other); nothing when there is none.
  virtual std::optional<FileStatus> entryStatus(const std::string& path) = 0;
  // Removes the entry `path` itself; false when there is none.
  virtual bool remove(const std::string& path) = 0;
  // Removes the entry `path` only while it is the regular file `identity` itself (not a link to
  // it) and empty; checked and removed through one handle where the system allows it, so that
  // no other file can take the name between the check and the removal. False when it was not
  // removed; an entry that cannot be looked at is not known to be that file.
  virtual bool removeIfEmptyFile(const std::string& path, const FileIdentity& identity) = 0;
  // The folder ("" is the current one) as a path from the root, links followed, with its final
  // separator; nothing when it cannot be resolved.
  virtual std::optional<std::string> resolvedFolder(const std::string& directory) = 0;
  // The bytes free for new data on the file system of the folder; nothing when it cannot tell.
  virtual std::optional<int64_t> freeSpace(const std::string& directory) = 0;
  // Whether the folder exists; false only when the system says there is no such folder.
  virtual bool folderExists(const std::string& directory) = 0;
  // Why no entry can be made in the folder, in the system's words; nothing when one can be
  // made, or when the system cannot tell.
  virtual std::optional<std::string> whyNoNewEntries(const std::string& directory) = 0;
  // The entries of a folder ("" is the current one), in no particular order.
  virtual std::vector<FolderEntry> listFolder(const std::string& directory) = 0;
};

// The file calls of this platform.
std::unique_ptr<PlatformFiles> systemFiles();

}  // namespace kjconv
