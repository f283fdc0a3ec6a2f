// A file that takes the place of `target` only when it is whole. It is written under a
// temporary name beside the target, synced, and then renamed over it in one step, so that the
// target always holds either its earlier bytes or the complete new ones, whatever ends the
// run. An earlier target with other bytes is kept under a name of its own first.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/files.h"

namespace kjconv {

class Replacement {
 public:
  // Creates the new file, empty, beside `target`.
  Replacement(FileSystem& files, std::string target);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  File& file() { return *file_; }
  const std::string& target() const { return target_; }
  // Whether the new file is still under its temporary name.
  bool pending() const { return pending_; }

  // Syncs the new file; keeps an earlier target whose bytes differ from it under the first
  // free name of target.bak, target.bak2, target.bak3, ...; renames the new file over the
  // target and syncs the folder.
  void commit();
  // The name commit kept the earlier target under, once it has; it stays so when a later
  // step of the commit fails.
  const std::optional<std::string>& keptEarlier() const { return keptEarlier_; }

  // Moves what was written so far to `name`, replacing an earlier file of that name, and
  // leaves the target as it was. Never throws: an error on the way leaves the bytes where
  // they got to. Returns the name that holds them.
  std::string setAside(const std::string& name) noexcept;

 private:
  std::string keepEarlierTarget();

  FileSystem& files_;
  std::string target_;
  std::unique_ptr<File> file_;
  bool pending_ = true;
  std::optional<std::string> keptEarlier_;
};

}  // namespace kjconv
