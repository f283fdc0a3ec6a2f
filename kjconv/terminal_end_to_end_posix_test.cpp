// The built utility on a pseudo-terminal of 80 columns and 24 rows, as a user at a terminal
// meets it: its standard input, output and error are the terminal, the test types on the other
// side and applies what the terminal receives to a model of its screen. Every run has a time
// limit, so that a hang fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "examples/sample_database.h"
#include "testing/process_state.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_screen.h"

extern char** environ;

namespace kjconv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kAskDatabase = "Input path and name of .DA1 file (no extension) ? ";
const std::string kAskConfirm =
    "Ready to convert data.  Press Y to continue; anything else to cancel? ";

// The utility started in `folder` on a new pseudo-terminal, as the controlling terminal of a
// session of its own, with TERM set to `term` and the character type of `locale`.
class TerminalRun {
 public:
  TerminalRun(const fs::path& folder, const std::string& term,
              const std::string& locale = "C.UTF-8") {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("cannot make a pseudo-terminal");
    }
    const winsize size{24, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::tcgetattr(master_, &initialModes_);
    // The environment as it is, with the terminal's type and locale, and without a size that
    // would override the terminal's own.
    std::vector<std::string> variables{"TERM=" + term, "LC_ALL=" + locale};
    for (char** v = environ; *v != nullptr; ++v) {
      const std::string variable = *v;
      if (!variable.starts_with("TERM=") && !variable.starts_with("LC_ALL=") &&
          !variable.starts_with("COLUMNS=") && !variable.starts_with("LINES=")) {
        variables.push_back(variable);
      }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
      envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(KJCONV_BINARY), nullptr};
    const std::string directory = folder.string();
    pid_ = ::fork();
    if (pid_ < 0) {
      throw std::runtime_error("cannot start the utility");
    }
    if (pid_ == 0) {
      const int terminal = ::setsid() < 0 ? -1 : ::open(name, O_RDWR);
      if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0 ||
          ::dup2(terminal, STDIN_FILENO) < 0 || ::dup2(terminal, STDOUT_FILENO) < 0 ||
          ::dup2(terminal, STDERR_FILENO) < 0 || ::chdir(directory.c_str()) != 0) {
        ::_exit(126);
      }
      if (terminal > STDERR_FILENO) {
        ::close(terminal);
      }
      ::execve(KJCONV_BINARY, argv, envp.data());
      ::_exit(127);
    }
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun() {
    if (running_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }

  // Keys as the terminal sends them when they are typed.
  void type(std::string_view keys) {
    typedAt_ = output_.size();
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type on the terminal");
    }
  }

  // Waits until the utility reads a reply after `prompt`, shown since keys were last typed:
  // the prompt is the last thing shown, the utility sleeps, and the terminal is in the mode
  // the reply is read in (its own line editing off when the utility edits the line). False
  // when that does not come in time.
  bool waitForQuestion(const std::string& prompt) {
    const bool asked = waitUntil([&] {
      return output_.size() >= typedAt_ + prompt.size() && output_.ends_with(prompt) &&
             sleepsInSystemCall(pid_) &&
             ((modes().c_lflag & ICANON) == 0) == (KJCONV_LINE_EDITING != 0);
    });
    if (!asked) {
      ADD_FAILURE() << "no question \"" << prompt << "\" in time; the run showed:\n" << output_;
    }
    return asked;
  }

  // The exit status once the utility has ended and everything it wrote has been read; -1 when
  // it has not ended in time (it is killed) or was killed by a signal.
  int wait() {
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) {
      ADD_FAILURE() << "the run did not end in time; it showed:\n" << output_;
      return -1;
    }
    running_ = false;
    while (readAvailable(0ms)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Everything the terminal has received.
  const std::string& output() const { return output_; }

  // The terminal's modes now, and before the utility started.
  termios modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
  }
  const termios& initialModes() const { return initialModes_; }

 private:
  static constexpr std::chrono::seconds kLimit{30};

  // Reads what the terminal has received within `wait`; false when nothing came.
  bool readAvailable(std::chrono::milliseconds wait) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1 || (ready.revents & POLLIN) == 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      readAvailable(5ms);
    }
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool running_ = true;
  termios initialModes_{};
  std::string output_;
  size_t typedAt_ = 0;  // the length of the output when keys were last typed
};

// Every file below `folder` with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      const std::vector<uint8_t> bytes = readWholeFile(entry.path().string());
      files[fs::relative(entry.path(), folder).string()] = std::string(bytes.begin(), bytes.end());
    }
  }
  return files;
}

// A copy of the sample database in `folder`, which is made when it does not exist.
void copySample(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* extension : {".DA1", ".DA4"}) {
    const std::string name = std::string(kSampleName) + extension;
    fs::copy_file(fs::path(KJCONV_SOURCE_DIR) / "examples" / name, folder / name);
  }
}

class TerminalEndToEndTest : public testing::Test {
 protected:
  TemporaryDirectory scratch_;
  fs::path work_ = scratch_.path();
};

// The sample converted at a terminal, with Henry Charles Ashcroft's given names holding an
// escape sequence, a tab and a carriage return. The screen shows what redirected output shows, but
// the screen is cleared first, the names' control characters show as "?", and the progress counter
// is rewritten in place at column 20 of its line.
TEST_F(TerminalEndToEndTest, AConversionAsTheScreenShowsIt) {
  OldDatabase db = sampleDatabase();
  db.at(20).givenNamesRef = db.nameItem("Hen\x1b[2J\try\r");
  fs::create_directories(work_ / "examples");
  db.writeFiles((work_ / "examples" / kSampleName).string());

  TerminalRun run(work_, "vt100");
  ASSERT_TRUE(run.waitForQuestion(kAskDatabase));
  run.type("examples/ASHCROFT\r");
  ASSERT_TRUE(run.waitForQuestion(kAskConfirm));
  run.type("Y\r");
  EXPECT_EQ(run.wait(), 0);

  // The screen showed a shell's lines before the run, the cursor after its prompt.
  TerminalScreen screen;
  screen.write("earlier\r\nlines\r\n$ kjconv");
  screen.write(run.output());
  EXPECT_EQ(screen.unknown(), std::vector<std::string>{});
  const std::vector<std::string> expected = {
      kAskDatabase + "examples/ASHCROFT",
      "",
      "Database supports KJ version 1.20",
      "",
      "Searching for deleted records . . .",
      "",
      "Deleted record found at record # 25",
      "",
      kAskConfirm + "Y",
      "",
      "Substituted blank record for deleted person in record # 25",
      "",
      "Database copied; total records:  15",
      "Checking for pedigree collapse",
      "",
      "Collapse # 1  between     4 and    10: Parent to Child link",
      "Hen?[2J?ry? Ashcroft",
      "William John Ashcroft",
      "",
      "Total database records:  16",
      "",
      "Preparing index.  Please wait . . .",
      "",
      "Processing record:    16 of  16",
      "Conversion completed; EXAMPLES/ASHCROFT.KJQ now ready for use with KJQ.",
  };
  std::vector<std::string> rows = screen.rows();
  ASSERT_GT(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
  EXPECT_TRUE(std::regex_match(rows[expected.size()],
                               std::regex("Elapsed conversion time:  0: 0:[ 0-9][0-9]")))
      << rows[expected.size()];

  // The clear and home come first, once; the name's escape sequence never reaches the
  // terminal. The progress line is printed once and the counter put in its place by a
  // carriage return and a move 19 columns to the right, for the first and the last record
  // (and every 128th between them).
  const std::string& output = run.output();
  EXPECT_TRUE(output.starts_with("\x1b[2J\x1b[H" + kAskDatabase)) << output.substr(0, 80);
  EXPECT_EQ(output.find("\x1b[2J", 1), std::string::npos);
  const std::string progress =
      "Processing record: xxxxx of  16 \r\x1b[19C    1\r\x1b[19C   16\r\nConversion completed; ";
  EXPECT_NE(output.find(progress), std::string::npos) << output;
}

// Ctrl-C while a question waits ends the run with 128 + SIGINT, nothing written, and the
// terminal left in the modes it had.
TEST_F(TerminalEndToEndTest, CtrlCAtAQuestionEndsTheRunAndWritesNothing) {
  copySample(work_ / "examples");
  const std::map<std::string, std::string> before = filesBelow(work_);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> questionsAndKeys;
  };
  const Case cases[] = {
      {"at the first question", {{kAskDatabase, "examp\x03"}}},
      {"at the confirmation", {{kAskDatabase, "examples/ASHCROFT\r"}, {kAskConfirm, "Y\x03"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun run(work_, "vt100");
    for (const auto& [question, keys] : c.questionsAndKeys) {
      ASSERT_TRUE(run.waitForQuestion(question));
      run.type(keys);
    }
    EXPECT_EQ(run.wait(), 128 + SIGINT);
    EXPECT_NE(run.output().find("kjconv: interrupted by SIGINT\r\n"), std::string::npos)
        << run.output();
    EXPECT_EQ(filesBelow(work_), before);
    const termios after = run.modes();
    EXPECT_EQ(after.c_lflag, run.initialModes().c_lflag);
    EXPECT_EQ(after.c_iflag, run.initialModes().c_iflag);
    EXPECT_EQ(after.c_oflag, run.initialModes().c_oflag);
  }
}

// The keys terminals send for Home, End, the arrows and Delete, and Backspace.
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kUp = "\x1b[A";
const std::string kDelete = "\x1b[3~";
const std::string kBackspace = "\x7f";

// The terminal types the tests run with: a VT100, whose line is redrawn by moves and rewriting,
// and an xterm, which inserts and deletes characters in place.
const char* const kTerminals[] = {"vt100", "xterm"};

// Answers the database question with `keys` and the confirmation with Y, and expects the run
// to convert.
void convertWith(TerminalRun& run, const std::string& keys) {
  ASSERT_TRUE(run.waitForQuestion(kAskDatabase));
  run.type(keys);
  ASSERT_TRUE(run.waitForQuestion(kAskConfirm));
  run.type("Y\r");
  EXPECT_EQ(run.wait(), 0);
}

// The rows of a terminal that has shown the run's output from the start.
std::vector<std::string> shownRows(const TerminalRun& run) {
  TerminalScreen screen;
  screen.write(run.output());
  EXPECT_EQ(screen.unknown(), std::vector<std::string>{});
  return screen.rows();
}

void expectFirstRows(const std::vector<std::string>& rows,
                     const std::vector<std::string>& expected) {
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
}

// The keys that edit the reply at a terminal, and bytes beyond ASCII kept as they were typed.
TEST_F(TerminalEndToEndTest, EditingKeysChangeTheReplyBeforeEnter) {
  if (!KJCONV_LINE_EDITING) {
    GTEST_SKIP() << "built without line editing";
  }
  // Each case converts the sample's copy in `folder`: the reply is `folder` + "/ASHCROFT".
  struct Case {
    const char* what;
    std::string folder;
    std::string keys;
    std::string locale;
    bool shownAsTyped;  // every byte of the reply shows as one character
  };
  const Case cases[] = {
      {"Home", "examples", "xamples/ASHCROFT" + kHome + "e\r", "C.UTF-8", true},
      {"Left, End and Backspace", "examples",
       "examples/ASHCRFTx" + kLeft + kLeft + kLeft + "O" + kEnd + kBackspace + "\r", "C.UTF-8",
       true},
      {"Right and Delete", "examples", "eXxamples/ASHCROFT" + kHome + kRight + kDelete + "\r",
       "C.UTF-8", true},
      {"a folder named in UTF-8", "caf\xc3\xa9", "caf\xc3\xa9/ASHCROFT\r", "C.UTF-8", true},
      {"a byte that begins no UTF-8 character", "caf\xe9", "caf\xe9/ASHCROFT\r", "C.UTF-8", false},
      {"UTF-8 in a locale without it", "caf\xc3\xa9", "caf\xc3\xa9/ASHCROFT\r", "C", false},
  };
  int runs = 0;
  for (const char* terminal : kTerminals) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(terminal) + ": " + c.what);
      const fs::path folder = work_ / std::to_string(++runs);
      copySample(folder / c.folder);
      TerminalRun run(folder, terminal, c.locale);

      convertWith(run, c.keys);

      const std::string reply = c.folder + "/ASHCROFT";
      EXPECT_TRUE(fs::exists(folder / (reply + ".kjq")));
      // The log keeps the reply as it was finally edited, byte for byte.
      const std::vector<uint8_t> log = readWholeFile((folder / (reply + ".kjq.log")).string());
      EXPECT_NE(std::string(log.begin(), log.end()).find(kAskDatabase + reply + "\n"),
                std::string::npos);
      const std::vector<std::string> rows = shownRows(run);
      if (c.shownAsTyped) {
        expectFirstRows(rows, {kAskDatabase + reply});
      }
    }
  }
}

// Tab completes a folder name and a database name; when it can add nothing to several names,
// it lists them below the line and draws the line again.
TEST_F(TerminalEndToEndTest, TabCompletesFolderAndDatabaseNames) {
  if (!KJCONV_LINE_EDITING) {
    GTEST_SKIP() << "built without line editing";
  }
  int runs = 0;
  for (const char* terminal : kTerminals) {
    SCOPED_TRACE(terminal);
    const fs::path folder = work_ / std::to_string(++runs);
    copySample(folder / "examples");
    fs::copy_file(folder / "examples/ASHCROFT.DA1", folder / "examples/ASHBY.DA1");
    TerminalRun run(folder, terminal);

    convertWith(run, "ex\tASH\tC\t\r");

    EXPECT_TRUE(fs::exists(folder / "examples/ASHCROFT.kjq"));
    EXPECT_FALSE(fs::exists(folder / "examples/ASHBY.kjq"));
    const std::vector<std::string> rows = shownRows(run);
    expectFirstRows(rows, {
                              kAskDatabase + "examples/ASH",
                              "ASHBY  ASHCROFT",
                              kAskDatabase + "examples/ASHCROFT",
                              "",
                              "Database supports KJ version 1.20",
                          });
    // The progress counter still finds its line.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Processing record:    16 of  16"), rows.end());
  }
}

// Up brings back the reply that found no database, to be mended.
TEST_F(TerminalEndToEndTest, UpRecallsAnEarlierReply) {
  if (!KJCONV_LINE_EDITING) {
    GTEST_SKIP() << "built without line editing";
  }
  copySample(work_ / "examples");
  TerminalRun run(work_, "vt100");
  ASSERT_TRUE(run.waitForQuestion(kAskDatabase));
  run.type("examples/NOSUCH\r");

  convertWith(run, kUp + kBackspace + kBackspace + kBackspace + kBackspace + kBackspace +
                       kBackspace + "ASHCROFT\r");

  EXPECT_TRUE(fs::exists(work_ / "examples/ASHCROFT.kjq"));
  expectFirstRows(shownRows(run), {
                                      kAskDatabase + "examples/NOSUCH",
                                      "",
                                      "File does not exist or incorrect path.  Try again!",
                                      kAskDatabase + "examples/ASHCROFT",
                                      "",
                                  });
}

// A reply edited over several rows: more than 255 characters are refused with "Redo from
// start"; 255 are taken.
TEST_F(TerminalEndToEndTest, AnEditedReplyOfMoreThan255CharactersIsRefused) {
  if (!KJCONV_LINE_EDITING) {
    GTEST_SKIP() << "built without line editing";
  }
  copySample(work_ / "examples");
  std::string reply;  // 255 characters that name the sample
  for (int i = 0; i < 119; ++i) {
    reply += "./";
  }
  reply += "examples/ASHCROFT";
  TerminalRun run(work_, "vt100");
  ASSERT_TRUE(run.waitForQuestion(kAskDatabase));
  run.type(reply + "x\r");
  ASSERT_TRUE(run.waitForQuestion(kAskDatabase));
  run.type(reply + "xyz" + kBackspace + kBackspace + kBackspace + "\r");
  ASSERT_TRUE(run.waitForQuestion(kAskConfirm));
  run.type("N\r");

  EXPECT_EQ(run.wait(), 0);
  std::vector<std::string> expected = screenRows(kAskDatabase + reply + "x");
  ASSERT_EQ(expected.size(), 4u);
  expected.insert(expected.end(), {"", "Redo from start"});
  for (const std::string& row : screenRows(kAskDatabase + reply)) {
    expected.push_back(row);
  }
  expected.insert(expected.end(), {"", "Database supports KJ version 1.20"});
  expectFirstRows(shownRows(run), expected);
}

}  // namespace
}  // namespace kjconv
