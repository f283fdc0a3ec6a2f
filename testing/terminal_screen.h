// A text terminal of 80 columns as the tests see it: it takes the bytes a program writes to a
// terminal and applies them as a VT100 or xterm does to a screen of `height` rows, keeping the
// rows that scroll off its top. A character in column 80 leaves the cursor there until the next
// character, which goes on in column 1 of the next row; a line feed on the last row scrolls.
// Only the control characters and escape sequences that the console and its line editor write
// are understood; any other is noted, so that a test can insist there is none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kjconv {

class TerminalScreen {
 public:
  static constexpr int kWidth = 80;

  explicit TerminalScreen(int height = 24) : height_(height), rows_(static_cast<size_t>(height)) {}

  // Bytes as the terminal receives them; an escape sequence may be cut between two calls.
  void write(std::string_view bytes);

  // Every row from the first one of the screen at the start, the rows scrolled off the top
  // first, to the cursor's row or the last row that shows anything, each without its trailing
  // blanks.
  std::vector<std::string> rows() const;
  // The rows of the screen, each without its trailing blanks.
  std::vector<std::string> screen() const;
  // The cursor on the screen, from row 1 and column 1.
  int cursorRow() const { return row_ + 1; }
  int cursorColumn() const { return column_ + 1; }

  // The escape sequences and control characters met that the terminal does not understand.
  const std::vector<std::string>& unknown() const { return unknown_; }
  int bells() const { return bells_; }

 private:
  std::string& row() { return rows_[static_cast<size_t>(top_ + row_)]; }
  void put(char c);
  void lineFeed();
  void control(char c);
  void escape(std::string_view sequence);
  void controlSequence(std::string_view parameters, char final);
  // Blanks from `from` to `to` (columns from 0, `to` excluded) of the cursor's row.
  void erase(int from, int to);

  int height_;
  std::vector<std::string> rows_;
  int top_ = 0;  // the index in rows_ of the screen's first row
  int row_ = 0;  // the cursor, from 0
  int column_ = 0;
  bool wrapPending_ = false;  // a character was put in the last column
  bool insertMode_ = false;
  std::string sequence_;  // an escape sequence not yet ended
  std::vector<std::string> unknown_;
  int bells_ = 0;
};

// The rows of the 80-column screen that show `text` from column 1, a text without line ends.
std::vector<std::string> screenRows(std::string_view text);

}  // namespace kjconv
