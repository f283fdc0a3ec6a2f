/*
 * Passes file calls on to the system while counting them, and models in memory what has become
 * durable. One map ties names to file identities and is replaced by a folder sync; the other ties
 * identities to bytes and is updated by a data sync; afterPowerCut joins the two. Opened files are
 * wrapped so that their calls run through the same counter. The wrappers refer back to the
 * WatchedFiles that made them, which must outlive them.
 */
#include "testing/watched_files.h"

#include "console/system/platform_error.h"

namespace kjconv {

namespace {

WatchedFiles::Bytes wholeFile(PlatformFile& file) {
  WatchedFiles::Bytes bytes(static_cast<size_t>(file.status().length));
  // Cut to the count readAt returns, so a short read leaves no padding of zeros.
  bytes.resize(file.readAt(0, bytes));
  return bytes;
}

// An open file whose calls are counted and whose data syncs are noted.
class WatchedFile : public PlatformFile {
 public:
  WatchedFile(WatchedFiles& files, std::unique_ptr<PlatformFile> file)
      : files_(files), file_(std::move(file)) {}

  const std::string& path() const override { return file_->path(); }
  FileStatus status() override {
    // Counted before it is passed on, here and in the calls below, so a call made to fail never
    // reaches the real file.
    files_.call(path());
    return file_->status();
  }
  size_t readAt(int64_t offset, std::span<uint8_t> out) override {
    files_.call(path());
    return file_->readAt(offset, out);
  }
  void writeAt(int64_t offset, std::span<const uint8_t> bytes) override {
    files_.call(path());
    file_->writeAt(offset, bytes);
  }
  void syncData() override {
    files_.call(path());
    file_->syncData();
    // Noted only once the sync has returned; if it throws, the bytes of the previous sync still
    // stand. The inner file is handed over, so reading it back adds nothing to the count.
    files_.synced(*file_);
  }
  void startWriteBack(int64_t offset, int64_t length) override {
    files_.call(path());
    file_->startWriteBack(offset, length);
  }
  bool tryLock() override {
    files_.call(path());
    return file_->tryLock();
  }

 private:
  WatchedFiles& files_;
  std::unique_ptr<PlatformFile> file_;
};

}  // namespace

WatchedFiles::WatchedFiles(std::string folder)
    : system_(systemFiles()), folder_(std::move(folder)) {
  // The first snapshot goes through system_ directly, so calls_ is still 0 when the test starts.
  durableEntries_ = entries();
  for (const auto& [name, identity] : durableEntries_) {
    durableBytes_[identity] = wholeFile(*system_->openForReading(folder_ + name, false));
  }
}

std::map<std::string, WatchedFiles::Identity> WatchedFiles::entries() {
  std::map<std::string, Identity> files;
  for (const FolderEntry& entry : system_->listFolder(folder_)) {
    const std::optional<FileStatus> status = system_->entryStatus(folder_ + entry.name);
    if (status && status->kind == EntryKind::RegularFile) {
      // Keyed by identity, not name, so bytes follow a file through a rename: one synced as "a",
      // renamed to "b" and followed by a folder sync is durable as "b" with the synced bytes.
      files[entry.name] = {status->identity.volume, status->identity.index};
    }
  }
  return files;
}

std::map<std::string, WatchedFiles::Bytes> WatchedFiles::afterPowerCut() const {
  std::map<std::string, Bytes> files;
  for (const auto& [name, identity] : durableEntries_) {
    // An entry can be durable while its data is not: no recorded bytes means an empty file.
    const auto bytes = durableBytes_.find(identity);
    files[name] = bytes == durableBytes_.end() ? Bytes{} : bytes->second;
  }
  return files;
}

void WatchedFiles::call(const std::string& path) {
  // Counting starts at 1, so the initial failAt_ of 0 matches nothing. After 4 calls, failCall(1)
  // sets 5: the next call throws, and the one after it goes through again.
  if (++calls_ == failAt_) {
    throw PlatformError("Input/output error", path);
  }
}

void WatchedFiles::synced(PlatformFile& file) {
  const FileIdentity identity = file.status().identity;
  durableBytes_[{identity.volume, identity.index}] = wholeFile(file);
}

std::unique_ptr<PlatformFile> WatchedFiles::watched(std::unique_ptr<PlatformFile> file,
                                                    bool created) {
  // A null result is passed on unwrapped, so the caller can still test for it.
  if (!file) {
    return nullptr;
  }
  if (created) {
    // Empty on the disk until it is synced, whatever file had its number before.
    const FileIdentity identity = file->status().identity;
    durableBytes_.erase({identity.volume, identity.index});
  }
  return std::make_unique<WatchedFile>(*this, std::move(file));
}

std::unique_ptr<PlatformFile> WatchedFiles::openForReading(const std::string& path,
                                                           bool followLinks) {
  call(path);
  return watched(system_->openForReading(path, followLinks), false);
}

std::unique_ptr<PlatformFile> WatchedFiles::createNew(const std::string& path) {
  call(path);
  return watched(system_->createNew(path), true);
}

std::unique_ptr<PlatformFile> WatchedFiles::createTemporary(const std::string& prefix,
                                                            const std::string& permissionsOf) {
  call(prefix);
  return watched(system_->createTemporary(prefix, permissionsOf), true);
}

void WatchedFiles::rename(const std::string& from, const std::string& to) {
  call(to);
  // The durable entries are left alone here, as in link and remove: until the folder is synced,
  // afterPowerCut still shows the old names.
  system_->rename(from, to);
}

PlatformFiles::Linked WatchedFiles::link(const std::string& path, const std::string& copy) {
  call(copy);
  return system_->link(path, copy);
}

void WatchedFiles::syncFolder(const std::string& directory) {
  call(directory);
  system_->syncFolder(directory);
  // The path must match folder_ exactly, final separator included, for the snapshot to be renewed.
  // It comes after the real sync, so a failed one changes nothing.
  if (directory == folder_) {
    durableEntries_ = entries();
  }
}

std::optional<FileStatus> WatchedFiles::entryStatus(const std::string& path) {
  call(path);
  return system_->entryStatus(path);
}

bool WatchedFiles::remove(const std::string& path) {
  call(path);
  return system_->remove(path);
}

bool WatchedFiles::removeIfEmptyFile(const std::string& path, const FileIdentity& identity) {
  call(path);
  return system_->removeIfEmptyFile(path, identity);
}

std::optional<std::string> WatchedFiles::resolvedFolder(const std::string& directory) {
  return system_->resolvedFolder(directory);
}

std::optional<int64_t> WatchedFiles::freeSpace(const std::string& directory) {
  return system_->freeSpace(directory);
}

bool WatchedFiles::folderExists(const std::string& directory) {
  return system_->folderExists(directory);
}

std::optional<std::string> WatchedFiles::whyNoNewEntries(const std::string& directory) {
  return system_->whyNoNewEntries(directory);
}

std::vector<FolderEntry> WatchedFiles::listFolder(const std::string& directory) {
  // Listings asked for by callers count; entries() asks system_ instead, so taking a snapshot
  // cannot trigger the planned failure.
  call(directory);
  return system_->listFolder(directory);
}

}  // namespace kjconv
