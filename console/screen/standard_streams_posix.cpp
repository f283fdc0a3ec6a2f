// The standard streams on POSIX systems: descriptors 0, 1 and 2, a terminal driven by ANSI
// escape sequences. Standard input and output set to non-blocking mode are waited for, and a
// wait ends at a stop request.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/screen/standard_streams.h"
#include "console/system/platform_error.h"
#include "console/system/stop_requests_posix.h"
#include "console/system/system_call_posix.h"

namespace kjconv {

namespace {

bool isRegularFile(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether a write of up to PIPE_BUF bytes goes out now, without waiting.
bool writableAtOnce(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

class PosixStandardStreams : public StandardStreams {
 public:
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  bool inputIsTerminal() const override { return inputIsTerminal_; }

  void write(std::string& pending) override {
    while (!pending.empty()) {
      // A stop request may have come while nobody reads the output: the run must end all the
      // same. Only what the output takes without waiting goes out; the rest is dropped and the
      // run stops here.
      if (!waitUntilReady(STDOUT_FILENO, true) && !writableAtOnce(STDOUT_FILENO)) {
        pending.clear();
        stopIfRequested();
      }
      // Once a pipe or a terminal is ready, a write of PIPE_BUF bytes goes out without waiting,
      // so that a signal cannot come after the wait and before a write that blocks.
      const size_t count =
          outputIsFile_ ? pending.size() : std::min<size_t>(pending.size(), PIPE_BUF);
      const ssize_t n =
          retryInterrupted([&] { return ::write(STDOUT_FILENO, pending.data(), count); });
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          continue;
        }
        const std::string error = std::strerror(errno);
        pending.clear();
        throw PlatformError(error, "standard output");
      }
      pending.erase(0, static_cast<size_t>(n));
    }
  }

  size_t read(std::span<char> buffer) override {
    for (;;) {
      if (!waitUntilReady(STDIN_FILENO, false)) {
        stopIfRequested();
      }
      const ssize_t n =
          retryInterrupted([&] { return ::read(STDIN_FILENO, buffer.data(), buffer.size()); });
      if (n >= 0) {
        return static_cast<size_t>(n);
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        throw PlatformError(std::strerror(errno), "standard input");
      }
    }
  }

  void clearScreen(std::string& pending) override { pending += "\x1b[2J\x1b[H"; }

  void moveCursor(std::string& pending, int fromRow, int toRow, int toColumn) override {
    // Relative moves keep working after the screen has scrolled.
    pending += "\r";
    if (toRow < fromRow) {
      pending += "\x1b[" + std::to_string(fromRow - toRow) + "A";
    } else if (toRow > fromRow) {
      pending += "\x1b[" + std::to_string(toRow - fromRow) + "B";
    }
    if (toColumn > 1) {
      pending += "\x1b[" + std::to_string(toColumn - 1) + "C";
    }
  }

 private:
  bool outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
  bool outputIsFile_ = isRegularFile(STDOUT_FILENO);  // a regular file, which takes any write
  bool inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
};

}  // namespace

std::unique_ptr<StandardStreams> openStandardStreams() {
  return std::make_unique<PosixStandardStreams>();
}

void prepareStandardStreams() {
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

void writeStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace kjconv
