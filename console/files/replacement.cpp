#include "console/files/replacement.h"

#include <algorithm>

#include "console/system/platform_error.h"
#include "console/system/stop_requests.h"

namespace kjconv {

namespace {

// Backups are numbered up to here, so that target.bakN.log is never longer than
// target.partial.log.
constexpr int kMostBackups = 9999;
// The characters a temporary name ends in.
constexpr size_t kTemporaryCharacters = 6;

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Runs `step` and ignores its failure: a step on the way back after an error, which must not
// hide that error.
template <class Step>
void tryTo(Step step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

Replacement::Replacement(FileSystem& files, std::string target, const std::string& temporaryPrefix)
    : files_(files), target_(std::move(target)) {
  const auto create = [&](const std::string& finalName) {
    try {
      return files_.createTemporary(temporaryPrefix, finalName);
    } catch (const PlatformError& e) {
      throw PlatformError(e.error(), finalName, e.failure());
    }
  };
  result_ = create(target_);
  resultPath_ = result_->path();
  try {
    log_ = create(logName());
    logPath_ = log_->path();
  } catch (...) {
    tryTo([&] { files_.remove(resultPath_); });
    state_ = State::Discarded;
    throw;
  }
}

Replacement::~Replacement() {
  if (state_ == State::Pending) {
    discard();
  }
}

std::string Replacement::finalNameOf(const std::string& path) const {
  if (path == resultPath_) {
    return target_;
  }
  if (path == logPath_) {
    return logName();
  }
  if (path.starts_with(target_ + ".bak")) {
    return path.ends_with(".log") ? logName() : target_;
  }
  return path;
}

std::string Replacement::freeBackupName(FileSystem& files, const std::string& target) {
  for (int n = 1; n <= kMostBackups; ++n) {
    const std::string name = target + ".bak" + (n == 1 ? "" : std::to_string(n));
    if (!files.entryExists(name) && !files.entryExists(name + ".log")) {
      return name;
    }
  }
  throw PlatformError("File exists", target + ".bak" + std::to_string(kMostBackups));
}

void Replacement::syncResult() {
  result_->sync();
  resultSynced_ = true;
}

Replacement::Committed Replacement::commit() {
  Committed committed;
  const std::string directory = directoryOf(target_);
  if (!resultSynced_) {
    result_->sync();
  }
  log_->sync();
  // The last moment at which a stop keeps the earlier files as they are.
  stopIfRequested();
  bool resultPlaced = false;
  try {
    const bool earlier = files_.entryExists(target_);
    committed.resultUnchanged = earlier && files_.holdsSameBytes(target_, *result_);
    const bool earlierLog = files_.entryExists(logName());
    if (!committed.resultUnchanged && (earlier || earlierLog)) {
      const std::string backup = freeBackupName(files_, target_);
      // A second name keeps the target in place until the new file replaces it.
      if (earlier) {
        if (!files_.keepAlsoAs(target_, backup)) {
          throw PlatformError("File exists", backup);
        }
        committed.keptResult = backup;
      }
      // The earlier log leaves before the new result arrives, so that it never describes it.
      if (earlierLog) {
        files_.rename(logName(), backup + ".log");
        committed.keptLog = backup + ".log";
      }
    }
    if (committed.resultUnchanged) {
      files_.remove(resultPath_);
    } else {
      files_.rename(resultPath_, target_);
      resultPlaced = true;
    }
    files_.rename(logPath_, logName());
  } catch (...) {
    // The pair is closed first: the new result may stand under the target's name, and a system
    // that cannot replace an open file (Windows) would refuse to give that name back.
    discard();
    // Back as it was: the earlier target under its name alone, the earlier log under its own.
    if (resultPlaced) {
      tryTo([&] {
        if (committed.keptResult) {
          files_.rename(*committed.keptResult, target_);
        } else {
          files_.remove(target_);
        }
      });
    } else if (committed.keptResult) {
      tryTo([&] { files_.remove(*committed.keptResult); });
    }
    if (committed.keptLog) {
      tryTo([&] { files_.rename(*committed.keptLog, logName()); });
    }
    tryTo([&] { files_.syncDirectory(directory); });
    throw;
  }
  state_ = State::InPlace;
  removeStalePartial(committed);
  files_.syncDirectory(directory);
  return committed;
}

void Replacement::removeStalePartial(Committed& committed) {
  // The log first, so that a partial log never stands without its records.
  for (const std::string& name : {partialLogName(), partialName()}) {
    try {
      if (files_.remove(name)) {
        committed.removedPartial.push_back(name);
      }
    } catch (const PlatformError& e) {
      committed.partialNotRemoved = e.what();
      return;
    }
  }
}

bool Replacement::setAside() noexcept {
  if (state_ != State::Pending) {
    return false;
  }
  bool recordsPlaced = false;
  try {
    result_->sync();
    log_->sync();
    files_.remove(partialLogName());
    files_.rename(resultPath_, partialName());
    recordsPlaced = true;
    files_.rename(logPath_, partialLogName());
  } catch (...) {
    if (recordsPlaced) {
      tryTo([&] { files_.remove(partialName()); });
    }
    discard();
    return false;
  }
  state_ = State::SetAside;
  tryTo([&] { files_.syncDirectory(directoryOf(target_)); });
  return true;
}

void Replacement::discard() noexcept {
  if (state_ != State::Pending) {
    return;
  }
  tryTo([&] { files_.remove(resultPath_); });
  tryTo([&] { files_.remove(logPath_); });
  // Closed, so that the room they took is free again.
  result_.reset();
  log_.reset();
  state_ = State::Discarded;
}

std::vector<std::string> Replacement::removeLeftovers(FileSystem& files,
                                                      const std::string& temporaryPrefix) {
  const std::string directory = directoryOf(temporaryPrefix);
  const std::string start = lastComponentOf(temporaryPrefix);
  std::vector<std::string> removed;
  for (const FolderEntry& entry : files.entriesIfReadable(directory)) {
    const std::string& name = entry.name;
    if (name.size() != start.size() + kTemporaryCharacters || !name.starts_with(start) ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(),
                     isLetterOrDigit)) {
      continue;
    }
    try {
      if (files.remove(directory + name)) {
        removed.push_back(directory + name);
      }
    } catch (const PlatformError&) {
    }
  }
  return removed;
}

}  // namespace kjconv
