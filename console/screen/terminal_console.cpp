/*
 * Connects the console to the standard streams through a buffer on each side. Text, line ends,
 * clears and cursor moves pass through one pending string in call order, written at the threshold,
 * on a flush or at destruction. Input is read in blocks and handed out byte by byte, also to the
 * line editor.
 */
#include "console/screen/terminal_console.h"

namespace kjconv {

namespace {

constexpr size_t kFlushThreshold = 1 << 16;
constexpr size_t kReadAhead = 4096;

}  // namespace

TerminalConsole::TerminalConsole()
    : streams_(openStandardStreams()),
      outputIsTerminal_(streams_->outputIsTerminal()),
      inputIsTerminal_(streams_->inputIsTerminal()) {
  pending_.reserve(kFlushThreshold);
}

TerminalConsole::~TerminalConsole() {
  // Output still pending at the end of the run goes out; an error here has nobody to tell.
  try {
    flush();
  } catch (...) {
  }
}

void TerminalConsole::write(std::string_view bytes) {
  pending_.append(bytes);
  flushWhenFull();
}

void TerminalConsole::flushWhenFull() {
  if (pending_.size() >= kFlushThreshold) {
    flush();
  }
}

void TerminalConsole::flush() {
  streams_->write(pending_);
}

void TerminalConsole::putText(int, int, std::string_view text) {
  write(text);
}

void TerminalConsole::putLineEnd() {
  write("\n");
}

void TerminalConsole::putClear() {
  if (outputIsTerminal_) {
    streams_->clearScreen(pending_);
    flushWhenFull();
  }
}

void TerminalConsole::putCursorMove(int fromRow, int toRow, int toColumn) {
  if (outputIsTerminal_) {
    streams_->moveCursor(pending_, fromRow, toRow, toColumn);
    flushWhenFull();
  }
}

int TerminalConsole::getByte() {
  if (inputPosition_ == input_.size()) {
    input_.resize(kReadAhead);
    inputPosition_ = 0;
    // Shrunk to what arrived; at the end of the input the buffer is left empty, so the next call
    // reads again.
    input_.resize(streams_->read(input_));
    if (input_.empty()) {
      return kEndOfInput;
    }
  }
  // Without the cast, bytes from 0x80 up would come back negative where char is signed.
  return static_cast<unsigned char>(input_[inputPosition_++]);
}

std::optional<TypedReply> TerminalConsole::readLine(std::string_view shownBefore) {
  if (!editorOpened_ && inputIsTerminal_ && outputIsTerminal_) {
    // Set before the result is known, so a build whose openLineEditor returns null is not asked
    // again.
    editorOpened_ = true;
    editor_ = openLineEditor(
        [this] { return getByte(); },
        [this](std::string_view typed) {
          return complete_ ? complete_(typed) : ReplyCompletion{std::string(typed), {}};
        });
  }
  if (!editor_) {
    return Console::readLine(shownBefore);
  }
  const std::optional<std::string> line = editor_->readLine(shownBefore);
  if (!line) {
    return std::nullopt;
  }
  return editedReply(*line);
}

}  // namespace kjconv
