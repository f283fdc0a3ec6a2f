// The built utility run under strace, which shows the system calls it makes on the real files:
// the temporary result and its log are each data-synced after their last write and before they
// are renamed into place, and the folder is synced after the last rename. This sees the calls
// themselves, so it fails when a sync is left out of the POSIX file calls, which the watched
// file calls one level above cannot see. Where strace is missing or may not trace (no ptrace
// permission), the test is skipped with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/synthetic_database.h"
#include "testing/temporary_directory.h"

extern char** environ;

namespace kjconv {
namespace {

namespace fs = std::filesystem;

// The system calls traced: every write, every sync, every rename. A name the system does not
// have (rename on some architectures) matches nothing.
const char* const kTraced =
    "trace=/^(write|pwrite64|pwritev2?|writev|fsync|fdatasync|rename|renameat2?)$";

struct Traced {
  int status = -1;  // strace's own exit status, which is the utility's; -1 when it did not start
  std::string startError;
};

// Runs `arguments` with standard input from /dev/null and standard output and error to the files
// `out` and `err`, and waits for it. The environment is this one, with the leak checker of a
// sanitized build turned off, since it cannot run under a tracer.
Traced runToEnd(const std::vector<std::string>& arguments, const std::string& out,
                const std::string& err) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string(*variable).starts_with("ASAN_OPTIONS=")) {
      variables.emplace_back(*variable);
    }
  }
  variables.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return Traced{-1, std::strerror(error)};
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return Traced{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
}

std::string wholeText(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Why strace cannot trace a program here, or nothing when it can.
std::optional<std::string> whyNoTracing(const TemporaryDirectory& dir) {
  const Traced probe =
      runToEnd({"strace", "-qq", "-o", "/dev/null", "true"}, dir / "probe.out", dir / "probe.err");
  if (probe.status < 0) {
    return "strace is not installed or cannot be started (" + probe.startError + ")";
  }
  if (probe.status != 0) {
    return "strace cannot trace here: " + wholeText(dir / "probe.err");
  }
  return std::nullopt;
}

// One successful call of the trace, as strace -y writes it: the call's name, the path of the
// descriptor it was made on (empty for a call on paths) and the quoted paths it names.
struct Call {
  std::string name;
  std::string descriptorPath;
  std::vector<std::string> paths;
};

std::vector<Call> successfulCalls(const std::string& trace) {
  // "1234 pwrite64(4</tmp/x/smith.kjq.tmp-AbC123>, "..."..., 1744, 0) = 1744"
  static const std::regex line(R"re(^(?:\d+ +)?(\w+)\((?:\d+<([^>]*)>)?(.*)\) += \d+\b.*$)re");
  static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Call> calls;
  std::istringstream lines(trace);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) {
      continue;
    }
    Call call{match[1], match[2], {}};
    const std::string rest = match[3];
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), quoted);
         it != std::sregex_iterator(); ++it) {
      call.paths.push_back((*it)[1]);
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

bool isWrite(const Call& call) {
  return call.name.starts_with("write") || call.name.starts_with("pwrite");
}

bool isRename(const Call& call) {
  return call.name.starts_with("rename") && call.paths.size() == 2;
}

bool isSync(const Call& call) {
  return call.name == "fdatasync" || call.name == "fsync";
}

// The index of the rename of a file to `target`.
std::optional<size_t> renameTo(const std::vector<Call>& calls, const std::string& target) {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (isRename(calls[i]) && calls[i].paths[1] == target) {
      return i;
    }
  }
  return std::nullopt;
}

// Checks that the file renamed at `renamed` was written, and synced after its last write and
// before the rename.
void expectSyncedBeforeItsRename(const std::vector<Call>& calls, size_t renamed) {
  const std::string& temporary = calls[renamed].paths[0];
  SCOPED_TRACE("the temporary file " + temporary);
  std::optional<size_t> lastWrite;
  std::optional<size_t> lastSync;
  for (size_t i = 0; i < renamed; ++i) {
    if (calls[i].descriptorPath != temporary) {
      continue;
    }
    if (isWrite(calls[i])) {
      lastWrite = i;
    }
    if (isSync(calls[i])) {
      lastSync = i;
    }
  }
  ASSERT_TRUE(lastWrite.has_value()) << "never written";
  ASSERT_TRUE(lastSync.has_value()) << "never synced before its rename";
  EXPECT_GT(*lastSync, *lastWrite) << "written after its last sync";
}

TEST(TracedSyncsTest, EachFileIsSyncedBeforeItsRenameAndTheFolderAfterTheRenames) {
  TemporaryDirectory dir;
  if (const std::optional<std::string> why = whyNoTracing(dir)) {
    GTEST_SKIP() << why->c_str();
  }
  // The database and an earlier result with its log in a folder of their own; the result spans
  // three pages, rewritten out of order by the collapse repairs and the ranks.
  const std::string folder = fs::canonical(dir.path()).string() + "/smith-folder";
  fs::create_directory(folder);
  syntheticDatabase({.persons = 400, .collapses = 3, .deleted = 4, .seed = 7})
      .database.writeFiles(folder + "/smith");
  writeWholeFile(folder + "/smith.kjq", {1, 2, 3});
  writeWholeFile(folder + "/smith.kjq.log", {'l', 'o', 'g'});

  const Traced run = runToEnd({"strace", "-f", "-qq", "-y", "-o", dir / "trace", "-e", kTraced,
                               KJCONV_BINARY, "--yes", folder + "/smith"},
                              dir / "out", dir / "err");
  ASSERT_EQ(run.status, 0) << wholeText(dir / "err");
  ASSERT_TRUE(fs::exists(folder + "/smith.kjq.bak"));
  const std::vector<Call> calls = successfulCalls(wholeText(dir / "trace"));

  const std::optional<size_t> result = renameTo(calls, folder + "/smith.kjq");
  const std::optional<size_t> log = renameTo(calls, folder + "/smith.kjq.log");
  ASSERT_TRUE(result.has_value()) << "no rename of the result into place";
  ASSERT_TRUE(log.has_value()) << "no rename of the log into place";
  expectSyncedBeforeItsRename(calls, *result);
  expectSyncedBeforeItsRename(calls, *log);

  size_t lastRename = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (isRename(calls[i])) {
      lastRename = i;
    }
  }
  EXPECT_TRUE(std::any_of(
      calls.begin() + static_cast<std::ptrdiff_t>(lastRename), calls.end(),
      [&](const Call& call) { return call.name == "fsync" && call.descriptorPath == folder; }))
      << "the folder is not synced after the last rename";
}

}  // namespace
}  // namespace kjconv
