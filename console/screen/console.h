// The console as the conversion sees it: an endless text screen of 80 columns with a cursor.
// Output goes item by item; the 80-column rule (where an item starts and how a long one
// continues) lives here, once, for every device. A device only puts characters and line ends
// where this class tells it to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kjconv {

inline constexpr int kScreenWidth = 80;

inline constexpr int kEndOfInput = -1;
inline constexpr size_t kMaxReplyLength = 255;

// A reply as typed, after its editing: Backspace (0x08) and DEL (0x7F) erase the character
// before them and a carriage return at the end of the line is dropped.
struct TypedReply {
  std::string kept;    // the first kMaxReplyLength characters
  int64_t length = 0;  // all of them, however many
  bool tooLong() const { return length > static_cast<int64_t>(kMaxReplyLength); }
};

// A line whose editing a line editor has done, as a TypedReply.
TypedReply editedReply(std::string_view line);

// Edits a line byte by byte into a TypedReply. Only the first kMaxReplyLength characters are
// kept, so that a line without end cannot fill the memory.
class ReplyEditor {
 public:
  void add(char c);
  // The reply once the line has ended.
  TypedReply finish();

 private:
  void append(char c);

  TypedReply reply_;
  bool carriageReturn_ = false;  // a "\r" that is dropped if the line ends right after it
};

// What the screen shows, in the plain form redirected output has (replies included, a line
// rewritten in place only in its final state), for a record that outlives the screen.
class TranscriptSink {
 public:
  virtual ~TranscriptSink() = default;
  // Characters from `column` on of the line being written, within its 80 columns; later ones
  // at the same columns replace them.
  virtual void put(int column, std::string_view text) = 0;
  virtual void endLine() = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  // Clears the screen; the cursor goes to row 1, column 1.
  void clearScreen();

  // Prints one item at the cursor. An item longer than the rest of the line starts on a new
  // line first, unless the cursor is at column 1; an item longer than a line goes on in pieces
  // of 80 columns.
  void print(std::string_view item) { printItem(item, false); }

  // Ends the line. At column 1 this yields an empty line; at column 81 (after a character in
  // column 80) it only ends that full line.
  void endLine();

  void printLine(std::string_view item) {
    print(item);
    endLine();
  }

  // Reads one reply line as typed and leaves the cursor at the start of the next line. When
  // the device does not echo typed input itself, the kept part of the reply is echoed at the
  // cursor. Nothing at the end of the input.
  std::optional<TypedReply> readReply();
  // Takes `text` as the reply to the question just asked, as it stands (no editing, no length
  // limit): it is shown at the cursor as a typed reply is echoed, and the cursor goes to the
  // start of the next line. On a terminal its control characters show as "?", as in a name.
  void presetReply(std::string_view text);

  // Prints a name taken from the database. On a terminal its control characters (below 0x20,
  // and 0x7F) show as "?", one for one, so that they cannot move the cursor or change the
  // screen; redirected output keeps every byte.
  void printName(std::string_view name) { printItem(name, true); }

  // From now on everything shown also goes to `sink` (null: to nothing).
  void keepTranscript(TranscriptSink* sink) { transcript_ = sink; }

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  void moveCursor(int row, int column);

  // Whether the output is a terminal, whose lines can be rewritten in place (so that a
  // progress counter can run); otherwise the output is a plain stream of lines.
  virtual bool rewritesInPlace() const = 0;

  // Makes everything printed so far visible.
  virtual void flush() {}

 protected:
  // The device puts characters from (row, column) on; they never go beyond column 80.
  virtual void putText(int row, int column, std::string_view text) = 0;
  // The device ends the line the cursor is on.
  virtual void putLineEnd() = 0;
  virtual void putClear() = 0;
  virtual void putCursorMove(int fromRow, int toRow, int toColumn) = 0;
  // The next byte typed, or kEndOfInput.
  virtual int getByte() = 0;
  // Reads one reply line, its editing done; nothing at the end of the input. By default the
  // bytes of getByte are edited as ReplyEditor does. A device that edits the line itself
  // shows `shownBefore`, what the cursor's row shows before the cursor (the prompt), in front
  // of the line while it is edited.
  virtual std::optional<TypedReply> readLine(std::string_view shownBefore);
  // Whether the device itself shows what is typed (an interactive terminal).
  virtual bool echoesInput() const = 0;

 private:
  void printItem(std::string_view item, bool name);
  // `text` as the screen shows it: on a terminal every control character (below 0x20, and
  // 0x7F) as "?".
  std::string onScreen(std::string_view text) const;
  // Puts `shown` on the device and `plain`, as long, in the transcript, going on at the start of
  // the next line after column 80.
  void putAtCursor(std::string_view shown, std::string_view plain);
  void echo(std::string_view reply);

  int row_ = 1;
  int column_ = 1;
  // What the cursor's row shows before the cursor, as far as the console put it there: blanks
  // where it did not.
  std::string rowShown_;
  TranscriptSink* transcript_ = nullptr;
};

}  // namespace kjconv
