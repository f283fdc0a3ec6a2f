// The conversion log NAME.kjq.log: a header, every line the screen shows, in the plain form
// redirected output has, the lines that trace each repair under its screen lines, and a
// summary at the end. The lines are held in memory until the user has confirmed the
// conversion; from then on they go to a file written beside the result, which takes its place
// only when the log is complete.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/replacement.h"
#include "repairs/repair_event.h"
#include "repairs/repair_kinds.h"

namespace kjconv {

class ConversionLog : public TranscriptSink, public RepairSink {
 public:
  void put(int column, std::string_view text) override;
  void endLine() override;
  // Adds the lines that trace the repair under its screen lines, indented, and counts it.
  void repaired(const RepairEvent& event) override;
  // The repairs so far.
  const RepairTally& repairs() const { return repairs_; }

  // Puts `lines` at the top of the log, before every line so far; only while nothing has been
  // written to the file yet.
  void startWith(const std::vector<std::string>& lines);

  // Starts the file `name`; the lines so far are written first.
  void open(FileSystem& files, const std::string& name);
  // Adds a line of the log's own, not indented.
  void line(std::string_view text);
  // Ends the line under way, if any, syncs the log and puts it in place. Returns the name an
  // earlier log with other bytes was kept under.
  std::optional<std::string> close();
  // Puts what could be written of a log that cannot be closed under its name. Never throws.
  void abandon() noexcept;
  // Whether the log file is open and not yet in place.
  bool pending() const { return file_ && file_->pending(); }
  const std::string& name() const { return file_->target(); }

 private:
  void write(std::string_view line, std::string_view indent = "");
  void detail(std::string_view text);
  void flushHeld();

  std::string current_;
  bool lineUnderWay_ = false;
  // Detail lines that came while a line was under way; they follow it.
  std::vector<std::string> waitingDetails_;
  // Everything written before the file was opened.
  std::string held_;
  std::unique_ptr<Replacement> file_;
  int64_t written_ = 0;
  RepairTally repairs_;
};

}  // namespace kjconv
