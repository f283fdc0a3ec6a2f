// The conversion log NAME.kjq.log: a header, every line the screen shows, in the plain form
// redirected output has, the lines that trace each repair under its screen lines, and a
// summary at the end. The lines are held in memory until the user has confirmed the
// conversion; from then on they go to the file given, which the run puts in place beside the
// result only when both are complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/files.h"
#include "console/screen/console.h"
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

  // From now on the lines go to `file`, those so far first.
  void open(File& file) { file_ = &file; }
  // Stops writing into the file, which goes away; later lines are only held.
  void close() { file_ = nullptr; }
  // Adds a line of the log's own, not indented.
  void line(std::string_view text);
  // Ends the line under way, if any, and writes every line into the file.
  void finish();
  // The bytes of the lines so far.
  int64_t size() const { return written_ + static_cast<int64_t>(held_.size()); }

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
  File* file_ = nullptr;
  int64_t written_ = 0;
  RepairTally repairs_;
};

}  // namespace kjconv
