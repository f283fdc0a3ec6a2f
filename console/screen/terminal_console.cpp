#include "console/screen/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/system/platform_error.h"
#include "console/system/stop_requests_posix.h"
#include "console/system/system_call_posix.h"

namespace kjconv {

namespace {

constexpr size_t kFlushThreshold = 1 << 16;
constexpr size_t kReadAhead = 4096;

bool isRegularFile(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether a write of up to PIPE_BUF bytes goes out now, without waiting.
bool writableAtOnce(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

}  // namespace

void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // Opened for reading only: input ends at once, and output fails as it does on a closed
    // descriptor.
    const int opened = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

TerminalConsole::TerminalConsole()
    : outputIsTerminal_(isatty(STDOUT_FILENO) == 1),
      outputIsFile_(isRegularFile(STDOUT_FILENO)),
      inputIsTerminal_(isatty(STDIN_FILENO) == 1) {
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
  // What is written leaves pending_ at once, so that a flush after an error or a stop request
  // never writes it twice.
  while (!pending_.empty()) {
    // A stop request may have come while nobody reads the output: the run must end all the
    // same. Only what the output takes without waiting goes out; the rest is dropped and the
    // run stops here.
    if (!waitUntilReady(STDOUT_FILENO, true) && !writableAtOnce(STDOUT_FILENO)) {
      pending_.clear();
      stopIfRequested();
    }
    // Once a pipe or a terminal is ready, a write of PIPE_BUF bytes goes out without waiting,
    // so that a signal cannot come after the wait and before a write that blocks.
    const size_t count =
        outputIsFile_ ? pending_.size() : std::min<size_t>(pending_.size(), PIPE_BUF);
    const ssize_t n =
        retryInterrupted([&] { return ::write(STDOUT_FILENO, pending_.data(), count); });
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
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
    if (!waitUntilReady(STDIN_FILENO, false)) {
      stopIfRequested();
    }
    input_.resize(kReadAhead);
    inputPosition_ = 0;
    const ssize_t n =
        retryInterrupted([&] { return ::read(STDIN_FILENO, input_.data(), input_.size()); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      input_.clear();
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
