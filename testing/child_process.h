// A program of the build run as a child process, as a user runs it, for the end-to-end tests:
// in a folder of its own, with files or pipe ends as its standard streams (or any of them
// closed), stopped as a user stops it, and given a time limit so that a hang fails. One
// implementation per platform: child_process_posix.cpp (fork and exec) and
// child_process_windows.cpp (CreateProcessW).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kjconv {

// An open file or pipe end that a child can be given as a standard stream; closed when it goes
// out of scope. Never inherited by a child it is not given to.
class StreamHandle {
 public:
  StreamHandle() = default;
  ~StreamHandle() { close(); }
  StreamHandle(StreamHandle&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}
  StreamHandle& operator=(StreamHandle&& other) noexcept {
    close();
    native_ = std::exchange(other.native_, kClosed);
    return *this;
  }
  StreamHandle(const StreamHandle&) = delete;
  StreamHandle& operator=(const StreamHandle&) = delete;

  // `path` opened to be read, or to be written from empty.
  static StreamHandle forReading(const std::filesystem::path& path);
  static StreamHandle forWriting(const std::filesystem::path& path);

  bool isOpen() const { return native_ != kClosed; }
  void close();
  // The platform's descriptor or handle.
  intptr_t native() const { return native_; }

 private:
  static constexpr intptr_t kClosed = -1;
  explicit StreamHandle(intptr_t native) : native_(native) {}
  friend struct ChildPipe;

  intptr_t native_ = kClosed;
};

// A pipe: what is written to one end can be read from the other.
struct ChildPipe {
  ChildPipe();
  StreamHandle reading;
  StreamHandle writing;

  // Writes every byte to the writing end.
  void write(const std::string& bytes);
  // Reads from the reading end until every writer has closed it.
  std::string readToEnd();
  // How many bytes it holds, and at most holds before a writer waits.
  size_t queued() const;
  size_t capacity() const;
};

// What a child is started with.
struct ChildSetup {
  std::filesystem::path folder;  // its current folder
  std::vector<std::string> arguments;
  // Its standard input, output and error; null: closed.
  const StreamHandle* input = nullptr;
  const StreamHandle* output = nullptr;
  const StreamHandle* errors = nullptr;
  // POSIX only: the largest file it may write, and whether a run as root drops to an
  // unprivileged user, for whom permissions hold.
  std::optional<uint64_t> fileSizeLimit;
  bool unprivileged = false;
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const ChildSetup& setup);
  // Kills a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status; -1 when it did not end within the limit (it is killed) or ended otherwise
  // than by exiting.
  int wait();
  // Ends it at once, as a kill by the system does.
  void kill();
  // Stops it as a user at its terminal does: SIGINT on POSIX systems, Ctrl-C on Windows.
  void interrupt();
  // Waits until `ready` holds while the child waits in a system call (where the system tells);
  // false when that does not happen within the limit.
  bool waitUntilWaiting(const std::function<bool()>& ready);
  // The most memory the ended child had resident, in KiB.
  long peakMemoryKiB() const { return peakMemoryKiB_; }
  // The platform's process number.
  long id() const;

  static constexpr std::chrono::seconds kLimit{30};

 private:
  struct Native;
  std::unique_ptr<Native> native_;
  bool running_ = true;
  long peakMemoryKiB_ = 0;
};

}  // namespace kjconv
