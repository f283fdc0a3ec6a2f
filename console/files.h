// The files of a database as the conversion uses them: byte-addressed files with fixed-length
// records on top, and a file system that matches names without regard to the case of letters.
// The real implementation is DiskFileSystem; tests use an in-memory one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kjconv {

class File {
 public:
  virtual ~File() = default;

  virtual const std::string& path() const = 0;
  virtual int64_t length() const = 0;
  // Reads up to out.size() bytes at offset; at or beyond the end of the file fewer bytes or
  // none are read, without error. Returns the number of bytes read.
  virtual size_t read(int64_t offset, std::span<uint8_t> out) = 0;
  // Writes at offset, extending the file when needed.
  virtual void write(int64_t offset, std::span<const uint8_t> bytes) = 0;
  // Makes every write durable and releases the file. Nothing may be done with it afterwards.
  virtual void close() = 0;
};

// Record `number` (from 1) of a file of fixed-length records; the bytes of the record beyond
// the end of the file read as zeros.
void readRecord(File& file, int number, std::span<uint8_t> record);
void writeRecord(File& file, int number, std::span<const uint8_t> record);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path of the existing file that `name` denotes: the last path component is matched in
  // its directory, an exact match first, else a match that ignores the case of the letters a
  // to z (the first in byte order when there are several). Nothing when no file matches; a
  // PlatformError when the directory cannot be read or the name is not a valid file name.
  std::optional<std::string> findFile(const std::string& name);

  // Opens an existing file for reading only.
  virtual std::unique_ptr<File> openForReading(const std::string& path) = 0;
  // Creates the file empty for reading and writing, replacing an earlier file of that path.
  virtual std::unique_ptr<File> createEmpty(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;

 protected:
  // The names of the entries of a directory ("" is the current directory); a PlatformError
  // naming the file looked up (`forName`) when the directory cannot be read.
  virtual std::vector<std::string> listDirectory(const std::string& directory,
                                                 const std::string& forName) = 0;
};

}  // namespace kjconv
