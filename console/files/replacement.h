// A result file and the log that describes it, put in their places together and only when
// both are whole. Both are written under temporary names beside the result's final name, the
// target, and synced; then an earlier target with other bytes gets a backup name and its log
// the matching one, and the new pair is renamed into place, so that in every state a crash
// can leave (see the crash model of the in-memory file system) target.log, when it exists,
// describes the target beside it, and no earlier result or log is lost. A run that stops puts
// the pair aside as target.partial and target.partial.log instead; a run that fails removes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

// The longest name a replacement of `target` gives a file: target.partial.log (no
// target.bakN.log is longer).
inline std::string longestNameBeside(const std::string& target) {
  return target + ".partial.log";
}

class Replacement {
 public:
  // Creates both files, empty, named `temporaryPrefix` and six characters, in the folder of
  // `target`; an error names the final file it was creating.
  Replacement(FileSystem& files, std::string target, const std::string& temporaryPrefix);
  // Removes the files still under their temporary names.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The two files while the pair is pending.
  File& result() { return *result_; }
  File& log() { return *log_; }
  const std::string& target() const { return target_; }
  std::string logName() const { return target_ + ".log"; }
  std::string partialName() const { return target_ + ".partial"; }
  std::string partialLogName() const { return target_ + ".partial.log"; }
  // The final name that a temporary file of the pair or a backup name stands for, so that a
  // message names the file the user knows; any other path as it is.
  std::string finalNameOf(const std::string& path) const;

  struct Committed {
    // Where the earlier target and the earlier log were kept, if they were.
    std::optional<std::string> keptResult;
    std::optional<std::string> keptLog;
    // The earlier target held the new bytes already and stays; only the log was replaced.
    bool resultUnchanged = false;
    // The stale target.partial and target.partial.log that were removed, and the error that
    // kept one of them, if any.
    std::vector<std::string> removedPartial;
    std::optional<std::string> partialNotRemoved;
  };
  // Syncs the result once it is whole, so that a lack of room shows before anything is told of
  // it; commit() then does not sync it again.
  void syncResult();
  // Syncs both files and throws StopRequest when a stop request has arrived; an error or a
  // stop until then leaves the pair pending, to be set aside or discarded. Then keeps an
  // earlier target whose bytes differ, and an earlier log, under the first free pair of names
  // target.bakN and target.bakN.log (target.bak and target.bak.log first); renames the pair
  // over target and target.log (only the log when the earlier target holds the same bytes);
  // removes a stale target.partial and its log; and syncs the folder, once for all of it. An
  // error on the way puts every name back as it was, removes both files and is thrown. An
  // error of the folder's sync at the end is thrown with the pair in place (inPlace()).
  Committed commit();
  // Whether the pair has taken its place, or was removed.
  bool inPlace() const { return state_ == State::InPlace; }
  bool discarded() const { return state_ == State::Discarded; }

  // Moves a pending pair to target.partial and target.partial.log, replacing an earlier pair of
  // those names. Never throws: when that cannot be done whole, both files are removed. Returns
  // whether the pair was kept.
  bool setAside() noexcept;
  // Removes a pending pair and closes its files. Never throws.
  void discard() noexcept;

  // The name an earlier target is kept under when a pair replaces it: target.bakN for the
  // first n from 1 for which neither target.bakN nor target.bakN.log exists (target.bak for 1).
  static std::string freeBackupName(FileSystem& files, const std::string& target);

  // Removes the files named `temporaryPrefix` and six letters or digits, the pairs of runs that
  // were killed before they could remove them, and returns their names; one that cannot be
  // removed stays. Only for a caller that keeps every other run with that prefix away.
  static std::vector<std::string> removeLeftovers(FileSystem& files,
                                                  const std::string& temporaryPrefix);

 private:
  enum class State { Pending, InPlace, SetAside, Discarded };

  void removeStalePartial(Committed& committed);

  FileSystem& files_;
  std::string target_;
  std::unique_ptr<File> result_;
  std::unique_ptr<File> log_;
  std::string resultPath_;  // the temporary names
  std::string logPath_;
  State state_ = State::Pending;
  bool resultSynced_ = false;
};

}  // namespace kjconv
