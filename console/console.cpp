/*
 * Keeps row_ and column_ in step with the device while printing, moving and reading. Printed items
 * and echoed replies go through putAtCursor, which wraps full lines; ReplyEditor edits the typed
 * bytes before readReply uses them.
 */
#include "console/console.h"

namespace kjconv {

void Console::clearScreen() {
  putClear();
  row_ = 1;
  column_ = 1;
}

void Console::putAtCursor(char c) {
  if (column_ > kScreenWidth) {
    putLineEnd();
    ++row_;
    column_ = 1;
  }
  putCharacter(row_, column_, c);
  ++column_;
}

void Console::print(std::string_view item) {
  if (column_ != 1 && static_cast<int>(item.size()) > kScreenWidth + 1 - column_) {
    endLine();
  }
  for (char c : item) {
    putAtCursor(c);
  }
}

void Console::endLine() {
  putLineEnd();
  ++row_;
  column_ = 1;
}

void Console::moveCursor(int row, int column) {
  putCursorMove(row_, row, column);
  row_ = row;
  column_ = column;
}

void ReplyEditor::append(char c) {
  if (c == '\b' || c == '\x7f') {
    if (reply_.length > 0) {
      --reply_.length;
      // The length also counts characters beyond the limit, which were not kept. With three of
      // those typed, the first three erasures leave kept alone and the fourth shortens it.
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
  // A carriage return is held back until another byte follows, so finish drops just one at the
  // very end.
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
  carriageReturn_ = false;
  return std::move(reply_);
}

std::optional<TypedReply> Console::readReply() {
  flush();
  ReplyEditor editor;
  int byte = getByte();
  if (byte == kEndOfInput) {
    return std::nullopt;
  }
  for (; byte != kEndOfInput && byte != '\n'; byte = getByte()) {
    editor.add(static_cast<char>(byte));
  }
  TypedReply reply = editor.finish();
  if (echoesInput()) {
    // The device has shown the reply and the Enter; keep the cursor where it now stands.
    const int64_t columns = column_ - 1 + reply.length;
    // From column 11, 70 characters fill the row exactly and Enter moves down one row; 71 take
    // two. An empty reply at column 1 still takes one.
    row_ += static_cast<int>(columns / kScreenWidth +
                             (columns % kScreenWidth == 0 && columns > 0 ? 0 : 1));
    column_ = 1;
    return reply;
  }
  for (char c : reply.kept) {
    putAtCursor(c);
  }
  endLine();
  return reply;
}

void Console::printName(std::string_view name) {
  if (!rewritesInPlace()) {
    print(name);
    return;
  }
  std::string shown(name);
  for (char& c : shown) {
    // A terminal would act on control bytes and its cursor would leave the counted position; one
    // '?' for each keeps the width.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      c = '?';
    }
  }
  print(shown);
}

}  // namespace kjconv
