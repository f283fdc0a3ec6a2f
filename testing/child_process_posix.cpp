// Child processes on POSIX systems: fork, the streams put in place with dup2, exec.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "testing/child_process.h"
#include "testing/process_state.h"

namespace kjconv {

namespace {

using namespace std::chrono_literals;

// The user a run as root drops to.
constexpr uid_t kNobody = 65534;

int openOrThrow(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return fd;
}

}  // namespace

void StreamHandle::close() {
  if (native_ != kClosed) {
    ::close(static_cast<int>(native_));
    // Marking the handle closed makes a second call, such as the destructor's after an explicit
    // close, do nothing instead of closing a number the system may have given out again.
    native_ = kClosed;
  }
}

StreamHandle StreamHandle::forReading(const std::filesystem::path& path) {
  return StreamHandle(openOrThrow(path, O_RDONLY));
}

StreamHandle StreamHandle::forWriting(const std::filesystem::path& path) {
  return StreamHandle(openOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC));
}

// pipe and then FD_CLOEXEC, as not every system has pipe2; the tests start no child between.
ChildPipe::ChildPipe() {
  // Without the flag on both ends a child would hold its own copy of the writing end, and
  // readToEnd would wait for that child too.
  int ends[2];
  if (::pipe(ends) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  reading = StreamHandle(ends[0]);
  writing = StreamHandle(ends[1]);
}

void ChildPipe::write(const std::string& bytes) {
  // One blocking call must take all the bytes; when they exceed the free room, it waits until a
  // reader makes more.
  if (::write(static_cast<int>(writing.native()), bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write into the pipe");
  }
}

// read gives 0 only once no writing end is open anywhere, so the caller closes `writing` first or
// the loop waits forever. An error ends it too, with the bytes read so far.
std::string ChildPipe::readToEnd() {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(static_cast<int>(reading.native()), buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

size_t ChildPipe::queued() const {
  int queued = 0;
  return ::ioctl(static_cast<int>(reading.native()), FIONREAD, &queued) == 0
             ? static_cast<size_t>(queued)
             : 0;
}

size_t ChildPipe::capacity() const {
#ifdef F_GETPIPE_SZ
  const int size = ::fcntl(static_cast<int>(reading.native()), F_GETPIPE_SZ);
  return size > 0 ? static_cast<size_t>(size) : 0;
#else
  // Systems without the call (macOS) give a pipe 16 KiB, grown to 64 KiB by large writes.
  return 16384;
#endif
}

struct ChildProcess::Native {
  pid_t pid;
};

ChildProcess::ChildProcess(const std::string& program, const ChildSetup& setup)
    : native_(std::make_unique<Native>()) {
  // Everything that allocates is done before fork, so the child reaches exec with plain system
  // calls alone. argv points into `program` and `setup`, which outlive the call.
  const std::string directory = setup.folder.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : setup.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const StreamHandle* streams[] = {setup.input, setup.output, setup.errors};
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("cannot start " + program);
  }
  if (pid == 0) {
    // The child leaves by _exit, which neither flushes the parent's copied buffers nor runs its
    // exit handlers: 126 when its setup fails, 127 when exec does.
    if (::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // dup2 leaves the copy without FD_CLOEXEC, so it survives exec while the originals close
    // there.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      const StreamHandle* stream = streams[fd];
      if (stream == nullptr ? ::close(fd) != 0
                            : ::dup2(static_cast<int>(stream->native()), fd) < 0) {
        ::_exit(126);
      }
    }
    // Groups go before the user, as setuid takes away the right to change them.
    if (setup.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    if (setup.fileSizeLimit) {
      const rlim_t size = static_cast<rlim_t>(*setup.fileSizeLimit);
      const rlimit limit{size, size};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  native_->pid = pid;
}

ChildProcess::~ChildProcess() {
  // waitpid collects the killed child, which would otherwise stay a zombie. Once wait() has
  // collected it, its number may belong to another process, hence the flag.
  if (running_) {
    ::kill(native_->pid, SIGKILL);
    ::waitpid(native_->pid, nullptr, 0);
  }
}

long ChildProcess::id() const {
  return native_->pid;
}

void ChildProcess::kill() {
  ::kill(native_->pid, SIGKILL);
}

void ChildProcess::interrupt() {
  ::kill(native_->pid, SIGINT);
}

bool ChildProcess::waitUntilWaiting(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Both must hold in one poll: `ready` alone could be true while the child is still on its way
    // to its wait.
    if (ready() && sleepsInSystemCall(native_->pid)) {
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

int ChildProcess::wait() {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  rusage usage{};
  // With WNOHANG, 0 means the child still runs. Past the limit running_ stays true, which leaves
  // the kill to the destructor.
  while (::wait4(native_->pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return -1;
    }
    std::this_thread::sleep_for(2ms);
  }
  running_ = false;
#ifdef __APPLE__
  peakMemoryKiB_ = usage.ru_maxrss / 1024;  // in bytes there
#else
  peakMemoryKiB_ = usage.ru_maxrss;
#endif
  // An exit with 3 gives 3; an end by SIGKILL gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kjconv
