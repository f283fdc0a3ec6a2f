/*
 * Implements the file system over PlatformFiles in two kinds of File. One opened for reading is
 * copied into memory by its constructor and refuses writes; one created by the run goes through a
 * PageCache, and its bytes are complete on disk only after sync(). Most calls on paths pass
 * straight to the platform layer, while keepAlsoAs, holdsSameBytes, removeIfStillEmpty and
 * fullPath add rules of their own.
 */
#include "console/files/disk_file_system.h"

#include <algorithm>
#include <cstring>

#include "console/files/page_cache.h"
#include "console/system/memory_region.h"
#include "console/system/platform_error.h"

namespace kjconv {

namespace {

// A file opened for reading: its bytes up to the read limit are taken at the opening. The file
// stays open for the lock.
class ReadOnlyDiskFile : public File {
 public:
  // path_ is taken from file_, not from the parameter, which has been moved from by then; this
  // relies on file_ being declared first.
  ReadOnlyDiskFile(std::unique_ptr<PlatformFile> file, int64_t readLimit)
      : file_(std::move(file)), path_(file_->path()) {
    const FileStatus status = file_->status();
    identity_ = status.identity;
    // A file of 9 bytes opened with a limit of 3 keeps 3 bytes in memory but still reports a
    // length of 9.
    const auto wanted = static_cast<size_t>(std::min<int64_t>(status.length, readLimit));
    region_ = MemoryRegion(wanted);
    region_.useHugePages(0, wanted);
    size_ = file_->readAt(0, {region_.data(), wanted});
    // A file cut short while it was read is taken as far as it went.
    length_ = size_ < wanted ? static_cast<int64_t>(size_) : status.length;
  }

  const std::string& path() const override { return path_; }
  int64_t length() const override { return length_; }

  size_t read(int64_t offset, std::span<uint8_t> out) override {
    const auto size = static_cast<int64_t>(size_);
    // Checked against the bytes held, not length_: beyond the read limit nothing is read even
    // though the file is longer.
    if (offset < 0 || offset >= size) {
      return 0;
    }
    const size_t count =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(out.size()), size - offset));
    // With 9 bytes held, a read of 20 at offset 7 copies min(20, 9 - 7) = 2.
    std::memcpy(out.data(), region_.data() + offset, count);
    return count;
  }

  std::span<const uint8_t> heldBytes() const override { return {region_.data(), size_}; }
  void write(int64_t, std::span<const uint8_t>) override {
    throw PlatformError("Bad file descriptor", path_);
  }
  // Goes through write(), so it fails with the same error.
  void writeOut(int64_t offset, std::span<const uint8_t> bytes) override { write(offset, bytes); }
  void sync() override {}
  bool tryLock() override { return file_->tryLock(); }

  const FileIdentity& identity() const { return identity_; }

 private:
  std::unique_ptr<PlatformFile> file_;
  std::string path_;
  FileIdentity identity_;
  int64_t length_ = 0;
  MemoryRegion region_;
  size_t size_ = 0;  // the bytes held
};

// A file created by the run, empty at first, written through the pages it keeps in memory.
class WritableDiskFile : public File {
 public:
  explicit WritableDiskFile(std::unique_ptr<PlatformFile> file)
      : file_(std::move(file)), cache_(*file_, 0) {}

  const std::string& path() const override { return file_->path(); }
  int64_t length() const override { return cache_.length(); }
  size_t read(int64_t offset, std::span<uint8_t> out) override { return cache_.read(offset, out); }
  // The data is spread over cached pages, so there is no single run of bytes to hand out; callers
  // have to use read().
  std::span<const uint8_t> heldBytes() const override { return {}; }
  void write(int64_t offset, std::span<const uint8_t> bytes) override {
    cache_.write(offset, bytes);
  }
  void writeOut(int64_t offset, std::span<const uint8_t> bytes) override {
    cache_.writeOut(offset, bytes);
  }
  void sync() override { cache_.sync(); }
  bool tryLock() override { return file_->tryLock(); }

 private:
  // Must stay declared before cache_, which is constructed from *file_ and destroyed before it.
  std::unique_ptr<PlatformFile> file_;
  PageCache cache_;
};

std::unique_ptr<File> writable(std::unique_ptr<PlatformFile> file) {
  // A null file, the platform's sign that nothing was created, is passed on as null instead of
  // being wrapped.
  return file ? std::make_unique<WritableDiskFile>(std::move(file)) : nullptr;
}

}  // namespace

// platform_ refers to what system_ owns, so system_ has to be initialised first, as the order of
// the members ensures.
DiskFileSystem::DiskFileSystem() : system_(systemFiles()), platform_(*system_) {}

DiskFileSystem::DiskFileSystem(PlatformFiles& platform) : platform_(platform) {}

std::unique_ptr<File> DiskFileSystem::openRegularFile(const std::string& path, int64_t readLimit) {
  return std::make_unique<ReadOnlyDiskFile>(platform_.openForReading(path, true), readLimit);
}

std::unique_ptr<File> DiskFileSystem::createNew(const std::string& path) {
  return writable(platform_.createNew(path));
}

std::unique_ptr<File> DiskFileSystem::createTemporary(const std::string& prefix,
                                                      const std::string& permissionsOf) {
  return writable(platform_.createTemporary(prefix, permissionsOf));
}

void DiskFileSystem::rename(const std::string& from, const std::string& to) {
  platform_.rename(from, to);
}

// Gives the file a second name without replacing anything: false means that `copy` is already
// taken. A failure of another kind leaves as an exception.
bool DiskFileSystem::keepAlsoAs(const std::string& path, const std::string& copy) {
  switch (platform_.link(path, copy)) {
    case PlatformFiles::Linked::Done:
      return true;
    case PlatformFiles::Linked::NameTaken:
      return false;
    case PlatformFiles::Linked::NotPossible:
      break;
  }
  // A file system without hard links: the bytes are copied.
  const std::unique_ptr<File> original = openForReading(path);
  // Created only after the original has been opened, so that an original that cannot be read
  // leaves no empty copy behind.
  const std::unique_ptr<File> kept = createNew(copy);
  if (!kept) {
    return false;
  }
  kept->write(0, original->heldBytes());
  // Until this returns the copied bytes may be in memory alone, and true would promise too much.
  kept->sync();
  return true;
}

void DiskFileSystem::syncDirectory(const std::string& directory) {
  platform_.syncFolder(directory);
}

bool DiskFileSystem::holdsSameBytes(const std::string& path, File& file) {
  // Compared a piece at a time, so that no second copy of a large file is held.
  constexpr size_t kPiece = 1 << 16;
  try {
    const std::unique_ptr<PlatformFile> earlier = platform_.openForReading(path, false);
    // Different lengths settle the answer without reading any data.
    if (earlier->status().length != file.length()) {
      return false;
    }
    std::vector<uint8_t> before(kPiece);
    std::vector<uint8_t> now(kPiece);
    for (int64_t at = 0;; at += static_cast<int64_t>(kPiece)) {
      const size_t got = earlier->readAt(at, before);
      // A file that grew since its size was taken gives more bytes than the new one.
      const size_t wanted = file.read(at, now);
      // The counts are compared first, since std::equal looks only at the first `got` bytes and
      // would miss extra ones in `now`.
      if (got != wanted || !std::equal(before.begin(), before.begin() + got, now.begin())) {
        return false;
      }
      // A piece that is not full is the last. 200 000 bytes take three full pieces and one of 3
      // 392; exactly 65 536 bytes take a second round in which both sides read nothing.
      if (got < kPiece) {
        return true;
      }
    }
  } catch (const PlatformError&) {
    // An earlier file that is missing or cannot be read counts as different, so the caller gets an
    // answer and no exception.
    return false;
  }
}

bool DiskFileSystem::removeIfStillEmpty(const std::string& path, File& file) {
  // Only a file opened for reading carries the identity noted at its opening; for a created file
  // the answer is false and nothing is removed.
  const auto* opened = dynamic_cast<const ReadOnlyDiskFile*>(&file);
  if (opened == nullptr) {
    return false;
  }
  // The identity goes along with the path because another file may have been put there since the
  // opening.
  return platform_.removeIfEmptyFile(path, opened->identity());
}

bool DiskFileSystem::entryExists(const std::string& path) {
  return platform_.entryStatus(path).has_value();
}

std::string DiskFileSystem::fullPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    // Handed back unchanged, since the part before the NUL could resolve to some other folder.
    return path;
  }
  const std::optional<std::string> folder = platform_.resolvedFolder(directoryOf(path));
  // Nothing is put between the two parts, so the resolved folder has to end in a slash. The file
  // itself is not looked up and need not exist.
  return folder ? *folder + lastComponentOf(path) : path;
}

std::vector<FolderEntry> DiskFileSystem::listFolder(const std::string& directory) {
  return platform_.listFolder(directory);
}

bool DiskFileSystem::remove(const std::string& path) {
  return platform_.remove(path);
}

std::optional<int64_t> DiskFileSystem::freeSpace(const std::string& directory) {
  return platform_.freeSpace(directory);
}

bool DiskFileSystem::folderExists(const std::string& directory) {
  return platform_.folderExists(directory);
}

std::optional<std::string> DiskFileSystem::whyNoNewEntries(const std::string& directory) {
  return platform_.whyNoNewEntries(directory);
}

}  // namespace kjconv
