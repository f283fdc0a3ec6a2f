/*
 * Splits text into pieces that fit the 80 columns, hands them to the device and to a transcript if
 * one is set, and tracks the cursor and what its row shows before it. Printed items, names and
 * echoed replies all go through putAtCursor, and endLine closes a row. After a character in column
 * 80 the cursor waits in column 81, and the row ends only when more text or a line end comes. A
 * reply is either echoed the same way or, when the device has shown it, only counted into the
 * cursor position.
 */
#include "console/screen/console.h"

#include <algorithm>
#include <string>

namespace kjconv {

void Console::clearScreen() {
  putClear();
  row_ = 1;
  column_ = 1;
  rowShown_.clear();
}

namespace {

// Calls piece(column, offset, count) for each stretch of a text of `length` characters that
// fits the rest of a line from `column` on, and lineEnd() before each stretch after column 80.
template <class Piece, class LineEnd>
void forEachLinePiece(int& column, size_t length, Piece piece, LineEnd lineEnd) {
  // From column 76 a text of 10 gives 5 characters at column 76, a line end, then 5 at column 1,
  // leaving `column` at 6. The check comes before the piece, so text ending in column 80 leaves 81
  // and no line end.
  for (size_t done = 0; done < length;) {
    if (column > kScreenWidth) {
      lineEnd();
      column = 1;
    }
    const size_t n = std::min(length - done, static_cast<size_t>(kScreenWidth + 1 - column));
    piece(column, done, n);
    column += static_cast<int>(n);
    done += n;
  }
}

}  // namespace

void Console::putAtCursor(std::string_view shown, std::string_view plain) {
  forEachLinePiece(
      column_, shown.size(),
      [&](int column, size_t offset, size_t n) {
        putText(row_, column, shown.substr(offset, n));
        // Keeps rowShown_ exactly column_ - 1 characters long once the piece is appended; `column`
        // is where the piece starts.
        rowShown_.resize(static_cast<size_t>(column - 1), ' ');
        rowShown_.append(shown.substr(offset, n));
        if (transcript_) {
          transcript_->put(column, plain.substr(offset, n));
        }
      },
      [&] { endLine(); });
}

void Console::printItem(std::string_view item, bool name) {
  // At column 76 an item of 5 stays and one of 6 moves down. An empty item never moves the cursor,
  // even at column 81.
  if (column_ != 1 && static_cast<int>(item.size()) > kScreenWidth + 1 - column_) {
    endLine();
  }
  if (!name || !rewritesInPlace()) {
    putAtCursor(item, item);
    return;
  }
  putAtCursor(onScreen(item), item);
}

std::string Console::onScreen(std::string_view text) const {
  std::string shown(text);
  if (rewritesInPlace()) {
    for (char& c : shown) {
      // Without the cast, bytes from 0x80 on could be negative and count as control characters.
      // One "?" per byte keeps the length, as putAtCursor cuts both texts at the same offsets.
      if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
        c = '?';
      }
    }
  }
  return shown;
}

void Console::endLine() {
  putLineEnd();
  if (transcript_) {
    transcript_->endLine();
  }
  ++row_;
  column_ = 1;
  rowShown_.clear();
}

void Console::moveCursor(int row, int column) {
  // Comes before row_ changes, because the device needs the row it is leaving.
  putCursorMove(row_, row, column);
  if (row != row_) {
    rowShown_.clear();
  }
  // Cuts the row on a move back and pads it with blanks on a move right.
  rowShown_.resize(static_cast<size_t>(column - 1), ' ');
  row_ = row;
  column_ = column;
}

TypedReply editedReply(std::string_view line) {
  return TypedReply{std::string(line.substr(0, kMaxReplyLength)),
                    static_cast<int64_t>(line.size())};
}

void ReplyEditor::append(char c) {
  if (c == '\b' || c == '\x7f') {
    if (reply_.length > 0) {
      --reply_.length;
      // Characters past the limit were never kept, so erasing one only lowers the count: 256 typed
      // and one erased still keeps 255.
      if (reply_.kept.size() > static_cast<size_t>(reply_.length)) {
        reply_.kept.pop_back();
      }
    }
    return;
  }
  if (reply_.kept.size() < kMaxReplyLength) {
    reply_.kept.push_back(c);
  }
  ++reply_.length;
}

void ReplyEditor::add(char c) {
  // The held "\r" goes in before `c`, so a Backspace right after it erases the "\r" and not the
  // character before.
  if (carriageReturn_) {
    carriageReturn_ = false;
    append('\r');
  }
  if (c == '\r') {
    carriageReturn_ = true;
  } else {
    append(c);
  }
}

TypedReply ReplyEditor::finish() {
  // Drops a "\r" still held. The length is not reset by the move, so an editor serves one line
  // only.
  carriageReturn_ = false;
  return std::move(reply_);
}

std::optional<TypedReply> Console::readLine(std::string_view) {
  ReplyEditor editor;
  int byte = getByte();
  // Only an end before the first byte means no reply; a last line without "\n" still counts, and a
  // lone "\n" is an empty reply.
  if (byte == kEndOfInput) {
    return std::nullopt;
  }
  for (; byte != kEndOfInput && byte != '\n'; byte = getByte()) {
    editor.add(static_cast<char>(byte));
  }
  return editor.finish();
}

std::optional<TypedReply> Console::readReply() {
  // The question must be visible before the read waits for input.
  flush();
  std::optional<TypedReply> line = readLine(rowShown_);
  if (!line) {
    return std::nullopt;
  }
  TypedReply& reply = *line;
  if (!echoesInput()) {
    echo(reply.kept);
    return line;
  }
  // The device has shown the reply and the Enter; the transcript gets the reply as redirected
  // output would show it, and the cursor stays where the device's echo left it.
  if (transcript_) {
    // A copy, since wrapping the transcript must not change column_, which the row count below
    // still needs.
    int column = column_;
    forEachLinePiece(
        column, reply.kept.size(),
        [&](int at, size_t offset, size_t n) {
          transcript_->put(at, std::string_view(reply.kept).substr(offset, n));
        },
        [&] { transcript_->endLine(); });
    transcript_->endLine();
  }
  // Counts the full length, not the kept part, because the device showed every character. Prompt 3
  // and reply 77 make 80 columns, one row down; 78 make 81, two rows; 0 columns still go one row
  // down for the Enter.
  const int64_t columns = column_ - 1 + reply.length;
  row_ += static_cast<int>(columns / kScreenWidth +
                           (columns % kScreenWidth == 0 && columns > 0 ? 0 : 1));
  column_ = 1;
  rowShown_.clear();
  return line;
}

void Console::presetReply(std::string_view text) {
  // Goes past printItem, so a long text continues right after the question instead of moving to a
  // new line first.
  putAtCursor(onScreen(text), text);
  endLine();
}

void Console::echo(std::string_view reply) {
  putAtCursor(reply, reply);
  endLine();
}

}  // namespace kjconv
