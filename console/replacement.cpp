#include "console/replacement.h"

#include "console/platform_error.h"

namespace kjconv {

namespace {

// No database folder holds this many earlier results of one conversion.
constexpr int kMostBackups = 10000;

}  // namespace

Replacement::Replacement(FileSystem& files, std::string target)
    : files_(files), target_(std::move(target)) {
  file_ = files_.createTemporary(target_ + ".tmp-", target_);
}

std::string Replacement::keepEarlierTarget() {
  for (int n = 1; n <= kMostBackups; ++n) {
    const std::string name = target_ + ".bak" + (n == 1 ? "" : std::to_string(n));
    if (files_.keepAlsoAs(target_, name)) {
      return name;
    }
  }
  throw PlatformError("File exists", target_ + ".bak");
}

void Replacement::commit() {
  file_->sync();
  const std::string directory = directoryOf(target_);
  if (files_.entryExists(target_)) {
    if (!files_.holdsSameBytes(target_, *file_)) {
      keptEarlier_ = keepEarlierTarget();
      files_.syncDirectory(directory);
    }
  }
  files_.rename(file_->path(), target_);
  pending_ = false;
  files_.syncDirectory(directory);
}

std::string Replacement::setAside(const std::string& name) noexcept {
  std::string holder = file_->path();
  // Whatever fails here (a full disk, a second signal) must not hide the stop that led here.
  try {
    file_->sync();
  } catch (...) {
  }
  try {
    files_.rename(file_->path(), name);
    holder = name;
    files_.syncDirectory(directoryOf(name));
  } catch (...) {
  }
  pending_ = false;
  return holder;
}

}  // namespace kjconv
