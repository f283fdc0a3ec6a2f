/*
 * Keeps the screen as a vector of lines that grows as rows are reached, and feeds input from a
 * queue of typed lines. With the line editor on, readLine takes a whole line from that queue;
 * otherwise it defers to the base class, and getByte hands the queue out byte by byte, echoing
 * each line as it is taken on a terminal.
 */
#include "testing/virtual_console.h"

namespace kjconv {

// Rows count from 1. The returned reference is good only until a later call adds rows.
std::string& VirtualConsole::line(int row) {
  while (static_cast<int>(lines_.size()) < row) {
    lines_.emplace_back();
  }
  return lines_[static_cast<size_t>(row - 1)];
}

std::string VirtualConsole::transcript() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      text += '\n';
    }
    text += lines_[i];
  }
  return text;
}

void VirtualConsole::putText(int row, int column, std::string_view text) {
  std::string& shown = line(row);
  const auto at = static_cast<size_t>(column - 1);
  // Pads with spaces when the line is too short; text past the new end stays, so "J" at column 1
  // over "hello" gives "Jello".
  if (shown.size() < at + text.size()) {
    shown.resize(at + text.size(), ' ');
  }
  shown.replace(at, text.size(), text);
}

void VirtualConsole::putLineEnd() {
  line(cursorRow() + 1);
}

void VirtualConsole::putClear() {
  lines_.assign(1, "");
  ++clears_;
}

void VirtualConsole::putCursorMove(int, int toRow, int) {
  line(toRow);
}

int VirtualConsole::getByte() {
  if (linePosition_ == line_.size()) {
    if (typed_.empty()) {
      return kEndOfInput;
    }
    line_ = std::move(typed_.front()) + "\n";
    typed_.pop_front();
    linePosition_ = 0;
    if (options_.terminal) {
      echoAsTerminal(line_);
    }
  }
  return static_cast<unsigned char>(line_[linePosition_++]);
}

void VirtualConsole::echoAsTerminal(const std::string& line) {
  // The terminal edits the line itself and shows all of it, wrapping after column 80.
  std::string shown;
  // Leaves out the "\n" that getByte added. Typing "ab", a backspace and "c" shows "ac".
  for (char c : line.substr(0, line.size() - 1)) {
    if (c == '\b' || c == '\x7f') {
      if (!shown.empty()) {
        shown.pop_back();
      }
    } else {
      shown.push_back(c);
    }
  }
  if (!shown.empty() && shown.back() == '\r') {
    shown.pop_back();
  }
  showTyped(shown);
}

std::optional<TypedReply> VirtualConsole::readLine(std::string_view shownBefore) {
  if (!options_.lineEditor) {
    return Console::readLine(shownBefore);
  }
  if (typed_.empty()) {
    return std::nullopt;
  }
  const std::string edited = std::move(typed_.front());
  typed_.pop_front();
  editorPrompts_.emplace_back(shownBefore);
  showTyped(edited);
  return editedReply(edited);
}

void VirtualConsole::showTyped(std::string_view text) {
  int row = cursorRow();
  int column = cursorColumn();
  for (char c : text) {
    // Wraps only when another character follows, so text that ends in column 80 adds no row.
    if (column > kScreenWidth) {
      ++row;
      column = 1;
    }
    putText(row, column++, std::string_view(&c, 1));
  }
}

}  // namespace kjconv
