// The console as the conversion sees it: an endless text screen of 80 columns with a cursor.
// Output goes item by item; the 80-column rule (where an item starts and how a long one
// continues) lives here, once, for every device. A device only puts characters and line ends
// where this class tells it to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kjconv {

inline constexpr int kScreenWidth = 80;

class Console {
 public:
  virtual ~Console() = default;

  // Clears the screen; the cursor goes to row 1, column 1.
  void clearScreen();

  // Prints one item at the cursor. An item longer than the rest of the line starts on a new
  // line first, unless the cursor is at column 1; an item longer than a line goes on in pieces
  // of 80 columns.
  void print(std::string_view item);

  // Ends the line. At column 1 this yields an empty line; at column 81 (after a character in
  // column 80) it only ends that full line.
  void endLine();

  void printLine(std::string_view item) {
    print(item);
    endLine();
  }

  // Reads one reply line as typed (a trailing carriage return dropped, Backspace and DEL
  // erasing the character before them, at most 255 characters kept) and leaves the cursor at
  // the start of the next line. When the device does not echo typed input itself, the reply is
  // echoed at the cursor. Returns nothing at the end of the input.
  std::optional<std::string> readReply();

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  void moveCursor(int row, int column);

  // Whether a line already printed can be rewritten in place (a terminal), so that a progress
  // counter can run; otherwise the output is a plain stream of lines.
  virtual bool rewritesInPlace() const = 0;

  // Makes everything printed so far visible.
  virtual void flush() {}

 protected:
  // The device puts one character at (row, column) of the cursor.
  virtual void putCharacter(int row, int column, char c) = 0;
  // The device ends the line the cursor is on.
  virtual void putLineEnd() = 0;
  virtual void putClear() = 0;
  virtual void putCursorMove(int fromRow, int toRow, int toColumn) = 0;
  // The next raw input line without its "\n"; nothing at the end of the input.
  virtual std::optional<std::string> getLine() = 0;
  // Whether the device itself shows what is typed (an interactive terminal).
  virtual bool echoesInput() const = 0;

 private:
  void putAtCursor(char c);

  int row_ = 1;
  int column_ = 1;
};

// What is kept of a typed line: a trailing "\r" dropped, Backspace (0x08) and DEL (0x7F)
// erasing the character before them, at most 255 characters.
std::string editTypedLine(std::string_view raw);

}  // namespace kjconv
