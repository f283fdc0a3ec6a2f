// The files of a database as the conversion uses them: byte-addressed files with fixed-length
// records on top, and a file system that matches names without regard to the case of letters.
// The real implementation is DiskFileSystem; tests use an in-memory one.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/files/paths.h"

namespace kjconv {

class File {
 public:
  virtual ~File() = default;

  virtual const std::string& path() const = 0;
  virtual int64_t length() const = 0;
  // Reads up to out.size() bytes at offset; at or beyond the end of the file fewer bytes or
  // none are read, without error. Returns the number of bytes read.
  virtual size_t read(int64_t offset, std::span<uint8_t> out) = 0;
  // The bytes a file opened for reading took at its opening (up to its read limit), to be
  // used in place; empty for a file being written.
  virtual std::span<const uint8_t> heldBytes() const = 0;
  // Writes at offset, extending the file when needed.
  virtual void write(int64_t offset, std::span<const uint8_t> bytes) = 0;
  // The same for bytes written once, in order, and not read again (the new person file in its
  // final form, the conversion log): they go to the file at once, past any memory kept for its
  // pages, and start on their way to the disk.
  virtual void writeOut(int64_t offset, std::span<const uint8_t> bytes) = 0;
  // Returns once every write so far is on the disk.
  virtual void sync() = 0;
  // An advisory lock on the file, held until the process ends; false when another process
  // holds it.
  virtual bool tryLock() = 0;
};

// Record `number` (from 1) of a file of fixed-length records; the bytes of the record beyond
// the end of the file read as zeros.
void readRecord(File& file, int number, std::span<uint8_t> record);
void writeRecord(File& file, int number, std::span<const uint8_t> record);

inline constexpr int64_t kWholeFile = std::numeric_limits<int64_t>::max();

// An entry of a folder, as a name typed for a database can be completed to it.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // a folder, or a link to one
  bool operator==(const FolderEntry&) const = default;
};

// The most bytes the name of one entry of a folder may have.
inline constexpr size_t kLongestName = 255;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path of the existing entry that `name` denotes: the name itself when it exists, else
  // the entry of its directory whose name matches the last path component ignoring the case
  // of the letters a to z (the first in byte order when there are several). Nothing when no
  // entry matches; a PlatformError when the directory cannot be read or the name is not a
  // valid file name.
  std::optional<std::string> findFile(const std::string& name);
  // The paths of every entry of the directory of `name` whose name matches its last path
  // component ignoring the case of the letters a to z, in byte order; the same errors.
  std::vector<std::string> matchingEntries(const std::string& name);

  // Opens an existing regular file, or a link to one, for reading only, and reads its first
  // `readLimit` bytes at once: what the file holds later cannot reach the reader, and nothing
  // past the limit is read. Never waits for a writer (a FIFO); anything but a regular file is
  // refused with a PlatformError.
  std::unique_ptr<File> openForReading(const std::string& path, int64_t readLimit = kWholeFile) {
    return openRegularFile(path, readLimit);
  }
  // Creates `path` as a new empty file for reading and writing, never through a link; nothing
  // when an entry of that name exists.
  virtual std::unique_ptr<File> createNew(const std::string& path) = 0;
  // Creates a new empty file whose name is `prefix` followed by a few characters that make it
  // free, with the permissions of `permissionsOf` when that is a regular file.
  virtual std::unique_ptr<File> createTemporary(const std::string& prefix,
                                                const std::string& permissionsOf) = 0;
  // Gives the entry `from` the name `to` in one step, replacing the entry `to` (a link
  // itself, never the file it leads to).
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Makes `copy` a new name of what `path` names (a copy where the file system cannot give a
  // file two names); false when an entry `copy` exists.
  virtual bool keepAlsoAs(const std::string& path, const std::string& copy) = 0;
  // Returns once the entries of the directory ("" is the current one) are on the disk.
  virtual void syncDirectory(const std::string& directory) = 0;
  // Whether `path` is a regular file itself, not a link, holding exactly the bytes of `file`;
  // false when it cannot be read.
  virtual bool holdsSameBytes(const std::string& path, File& file) = 0;
  // Removes `path` only when it is still the regular file `file` was opened on, itself and not
  // a link to it, and still empty. Returns whether it was removed.
  virtual bool removeIfStillEmpty(const std::string& path, File& file) = 0;
  // Whether an entry of that name exists (a link that leads nowhere included).
  virtual bool entryExists(const std::string& path) = 0;
  // The path from the root of the file system, for showing: the folder of `path` as the system
  // resolves it (links followed), then its last component; the path as given when its folder
  // cannot be resolved.
  virtual std::string fullPath(const std::string& path) = 0;
  // The entries of a folder ("" is the current one), in no particular order; a PlatformError
  // naming the folder when it cannot be read.
  virtual std::vector<FolderEntry> listFolder(const std::string& directory) = 0;
  // The same, but none when the folder cannot be read: for offering names and tidying up.
  std::vector<FolderEntry> entriesIfReadable(const std::string& directory);
  // Removes the entry `path` (a link itself, never the file it leads to); false when there is
  // none.
  virtual bool remove(const std::string& path) = 0;
  // The bytes the file system of the directory has free for new data; nothing when it cannot
  // tell.
  virtual std::optional<int64_t> freeSpace(const std::string& directory) = 0;
  // Whether the directory ("" is the current one) exists; false only when the system says there
  // is no such directory, so that a lookup in one that cannot be searched meets its own error.
  virtual bool folderExists(const std::string& directory) = 0;
  // Why no entry can be made in the directory, in the system's words ("Permission denied",
  // "Read-only file system"); nothing when one can be made, or when the system cannot tell.
  virtual std::optional<std::string> whyNoNewEntries(const std::string& directory) = 0;

 protected:
  virtual std::unique_ptr<File> openRegularFile(const std::string& path, int64_t readLimit) = 0;
};

}  // namespace kjconv
