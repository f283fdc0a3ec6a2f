#include "testing/virtual_console.h"

namespace kjconv {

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

void VirtualConsole::putCharacter(int row, int column, char c) {
  std::string& text = line(row);
  if (static_cast<int>(text.size()) < column) {
    text.resize(static_cast<size_t>(column), ' ');
  }
  text[static_cast<size_t>(column - 1)] = c;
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

std::optional<std::string> VirtualConsole::getLine() {
  if (typed_.empty()) {
    return std::nullopt;
  }
  std::string typed = std::move(typed_.front());
  typed_.pop_front();
  if (options_.terminal) {
    // The terminal shows the line as typed, wrapping after column 80.
    int row = cursorRow();
    int column = cursorColumn();
    for (char c : editTypedLine(typed)) {
      if (column > kScreenWidth) {
        ++row;
        column = 1;
      }
      putCharacter(row, column++, c);
    }
  }
  return typed;
}

}  // namespace kjconv
