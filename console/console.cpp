#include "console/console.h"

namespace kjconv {

namespace {
constexpr size_t kMaxReplyLength = 255;
}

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

std::string editTypedLine(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') {
    raw.remove_suffix(1);
  }
  std::string kept;
  for (char c : raw) {
    if (c == '\b' || c == '\x7f') {
      if (!kept.empty()) {
        kept.pop_back();
      }
    } else if (kept.size() < kMaxReplyLength) {
      kept.push_back(c);
    }
  }
  return kept;
}

std::optional<std::string> Console::readReply() {
  flush();
  std::optional<std::string> raw = getLine();
  if (!raw) {
    return std::nullopt;
  }
  std::string reply = editTypedLine(*raw);
  if (echoesInput()) {
    // The device has shown the reply and the Enter; keep the cursor where it now stands.
    const int columns = column_ - 1 + static_cast<int>(reply.size());
    row_ += columns / kScreenWidth + (columns % kScreenWidth == 0 && columns > 0 ? 0 : 1);
    column_ = 1;
    return reply;
  }
  for (char c : reply) {
    putAtCursor(c);
  }
  endLine();
  return reply;
}

}  // namespace kjconv
