#include "console/terminal_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/platform_error.h"

namespace kjconv {

namespace {
constexpr size_t kFlushThreshold = 1 << 16;
}

TerminalConsole::TerminalConsole()
    : outputIsTerminal_(isatty(STDOUT_FILENO) == 1), inputIsTerminal_(isatty(STDIN_FILENO) == 1) {}

TerminalConsole::~TerminalConsole() {
  // Output still pending at the end of the run goes out; an error here has nobody to tell.
  while (!pending_.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, pending_.data(), pending_.size());
    if (n <= 0 && errno != EINTR) {
      break;
    }
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
    }
  }
}

void TerminalConsole::write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kFlushThreshold) {
    flush();
  }
}

void TerminalConsole::flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const std::string error = std::strerror(errno);
      pending_.clear();
      throw PlatformError(error, "standard output");
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

void TerminalConsole::putCharacter(int, int, char c) {
  write(std::string_view(&c, 1));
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

std::optional<std::string> TerminalConsole::getLine() {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw PlatformError(std::strerror(errno), "standard input");
    }
    if (n == 0) {
      if (line.empty()) {
        return std::nullopt;
      }
      return line;
    }
    if (c == '\n') {
      return line;
    }
    line.push_back(c);
  }
}

}  // namespace kjconv
