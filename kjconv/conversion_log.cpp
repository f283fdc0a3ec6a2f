/*
 * Builds the current line in current_ by column, then passes finished lines through write() into
 * held_ and from there to the file in large pieces. put() starts a line and endLine() closes it;
 * repair details that arrive in between wait and are written right after it. finish() flushes
 * without testing file_, so open() has to come first.
 */
#include "kjconv/conversion_log.h"

#include <span>

namespace kjconv {

namespace {

constexpr std::string_view kDetailIndent = "    ";
// Lines are written in pieces of about this size.
constexpr size_t kWriteSize = 1 << 16;

}  // namespace

void ConversionLog::put(int column, std::string_view text) {
  const auto at = static_cast<size_t>(column - 1);
  // Pads only when the text reaches past the end. Text put inside the line, such as a counter at
  // column 20, replaces just the characters it covers.
  if (current_.size() < at + text.size()) {
    current_.resize(at + text.size(), ' ');
  }
  current_.replace(at, text.size(), text);
  lineUnderWay_ = true;
}

void ConversionLog::endLine() {
  write(current_);
  current_.clear();
  lineUnderWay_ = false;
  for (const std::string& text : waitingDetails_) {
    write(text, kDetailIndent);
  }
  waitingDetails_.clear();
}

void ConversionLog::detail(std::string_view text) {
  if (lineUnderWay_) {
    waitingDetails_.emplace_back(text);
  } else {
    write(text, kDetailIndent);
  }
}

void ConversionLog::repaired(const RepairEvent& event) {
  for (const std::string& text : detailLines(event)) {
    detail(text);
  }
  repairs_.add(event);
}

void ConversionLog::startWith(const std::vector<std::string>& lines) {
  std::string top;
  for (const std::string& text : lines) {
    top.append(text).push_back('\n');
  }
  held_.insert(0, top);
}

void ConversionLog::line(std::string_view text) {
  if (lineUnderWay_) {
    endLine();
  }
  write(text);
}

void ConversionLog::write(std::string_view line, std::string_view indent) {
  held_.append(indent).append(line);
  held_.push_back('\n');
  // Without a file held_ simply grows, so startWith() can still insert above everything.
  if (file_ && held_.size() >= kWriteSize) {
    flushHeld();
  }
}

void ConversionLog::flushHeld() {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(held_.data()),
                                       held_.size());
  // The log is written once, in order.
  file_->writeOut(written_, bytes);
  written_ += static_cast<int64_t>(held_.size());
  held_.clear();
}

void ConversionLog::finish() {
  if (lineUnderWay_) {
    endLine();
  }
  flushHeld();
}

}  // namespace kjconv
