#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "console/screen/terminal_console.h"

namespace kjconv {
namespace {

struct ChildResult {
  std::string output;
  int exitStatus;
};

// Runs `body` in a child process whose standard input reads `input` from a pipe and whose
// standard output is a pipe: neither is a terminal.
ChildResult runWithPipes(const std::string& input, const std::function<int()>& body) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "input not written";
  }
  ::close(in[1]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    ::_exit(body());
  }
  ::close(in[0]);
  ::close(out[1]);
  ChildResult result{"", -1};
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  return result;
}

TEST(TerminalConsoleTest, PipesGetPlainLinesAndTheProgramsOwnEcho) {
  const ChildResult result = runWithPipes("x\177xy\r\nlast", [] {
    TerminalConsole console;
    console.clearScreen();
    console.print("abc");
    console.moveCursor(1, 2);
    console.endLine();
    console.print("Q? ");
    const std::optional<TypedReply> reply = console.readReply();
    console.printLine(reply && reply->kept == "xy" ? "ok" : "bad");
    console.print("R? ");
    console.readReply();
    console.print("S? ");
    console.print(console.readReply() ? "more" : "end");
    return console.rewritesInPlace() ? 1 : 0;
  });
  EXPECT_EQ(result.exitStatus, 0);  // a pipe is not rewritten in place
  EXPECT_EQ(result.output, "abc\nQ? xy\nok\nR? last\nS? end");
}

// Standard input and output in non-blocking mode: the console waits for input that has not
// come yet and for room in a full pipe instead of failing with "Resource temporarily
// unavailable".
TEST(TerminalConsoleTest, NonBlockingInputAndOutputAreWaitedFor) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[1]);
    ::close(out[0]);
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    TerminalConsole console;
    console.print("Q? ");
    const std::optional<TypedReply> reply = console.readReply();
    // Far more than the pipe holds, written while the reader is slow.
    for (int i = 0; i < 20000; ++i) {
      console.printLine(reply ? reply->kept : "none");
    }
    console.flush();
    ::_exit(0);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the child waits for input
  ASSERT_EQ(::write(in[1], "abc\n", 4), 4);
  ::close(in[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the child waits for room
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string expected = "Q? abc\n";
  for (int i = 0; i < 20000; ++i) {
    expected += "abc\n";
  }
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace kjconv
