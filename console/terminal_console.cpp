#include "console/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/platform_error.h"
#include "console/stop_signals.h"
#include "console/system_call.h"

namespace kjconv {

namespace {

constexpr size_t kFlushThreshold = 1 << 16;
constexpr size_t kReadAhead = 4096;

// Waits until a descriptor set to non-blocking mode is ready again.
void waitFor(int fd, short events) {
  pollfd ready{fd, events, 0};
  retryInterrupted([&] { return ::poll(&ready, 1, -1); });
}

// Whether a write of up to PIPE_BUF bytes goes out now, without waiting.
bool writableAtOnce(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

}  // namespace

TerminalConsole::TerminalConsole()
    : outputIsTerminal_(isatty(STDOUT_FILENO) == 1), inputIsTerminal_(isatty(STDIN_FILENO) == 1) {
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
  if (pending_.size() >= kFlushThreshold) {
    flush();
  }
}

void TerminalConsole::flush() {
  // What is written leaves pending_ at once, so that a flush after an error or a stop signal
  // never writes it twice.
  while (!pending_.empty()) {
    size_t count = pending_.size();
    // A stop signal may have cut a write short, or come while nobody reads the output: the
    // run must end all the same. Only what the output takes without waiting goes out; the rest
    // is dropped and the run stops here.
    if (stopSignalReceived()) {
      if (!writableAtOnce(STDOUT_FILENO)) {
        pending_.clear();
        stopIfSignalled();
      }
      count = std::min<size_t>(count, PIPE_BUF);
    }
    const ssize_t n =
        retryInterrupted([&] { return ::write(STDOUT_FILENO, pending_.data(), count); });
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(STDOUT_FILENO, POLLOUT);
        continue;
      }
      const std::string error = std::strerror(errno);
      pending_.clear();
      throw PlatformError(error, "standard output");
    }
    pending_.erase(0, static_cast<size_t>(n));
  }
}

void TerminalConsole::putText(int, int, std::string_view text) {
  write(text);
}

void TerminalConsole::putLineEnd() {
  write("\n");
}

void TerminalConsole::putClear() {
  if (outputIsTerminal_) {
    write("\x1b[2J\x1b[H");
  }
}

void TerminalConsole::putCursorMove(int fromRow, int toRow, int toColumn) {
  if (!outputIsTerminal_) {
    return;
  }
  // Relative moves keep working after the screen has scrolled.
  std::string sequence = "\r";
  if (toRow < fromRow) {
    sequence += "\x1b[" + std::to_string(fromRow - toRow) + "A";
  } else if (toRow > fromRow) {
    sequence += "\x1b[" + std::to_string(toRow - fromRow) + "B";
  }
  if (toColumn > 1) {
    sequence += "\x1b[" + std::to_string(toColumn - 1) + "C";
  }
  write(sequence);
}

int TerminalConsole::getByte() {
  while (inputPosition_ == input_.size()) {
    input_.resize(kReadAhead);
    inputPosition_ = 0;
    const ssize_t n =
        retryInterrupted([&] { return ::read(STDIN_FILENO, input_.data(), input_.size()); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      input_.clear();
      waitFor(STDIN_FILENO, POLLIN);
      continue;
    }
    if (n < 0) {
      throw PlatformError(std::strerror(errno), "standard input");
    }
    input_.resize(static_cast<size_t>(n));
    if (n == 0) {
      return kEndOfInput;
    }
  }
  return static_cast<unsigned char>(input_[inputPosition_++]);
}

std::optional<TypedReply> TerminalConsole::readLine(std::string_view shownBefore) {
  if (!editorOpened_ && inputIsTerminal_ && outputIsTerminal_) {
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
