// The conversion log NAME.kjq.log: every line the screen shows, in the plain form redirected
// output has, the detail lines that trace each repair under it, and a summary at the end. The
// lines are held in memory until the user has confirmed the conversion; from then on they go
// to the file given, which the run puts in place beside the result only when both are complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/files.h"

namespace kjconv {

class ConversionLog : public TranscriptSink {
 public:
  void put(int column, std::string_view text) override;
  void endLine() override;
  void detail(std::string_view text) override;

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
  void write(std::string_view line);
  void flushHeld();

  std::string current_;
  bool lineUnderWay_ = false;
  // Detail lines that came while a line was under way; they follow it.
  std::vector<std::string> waitingDetails_;
  // Everything written before the file was opened.
  std::string held_;
  File* file_ = nullptr;
  int64_t written_ = 0;
};

}  // namespace kjconv
