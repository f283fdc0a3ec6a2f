// The built utility run as a user runs it, in a folder of its own: with piped input and
// redirected output, with input typed while it waits, with output nobody reads, under a file
// size limit, and stopped by signals. Every run has a time limit, so that a hang fails.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/records/text.h"
#include "testing/layout_rows.h"
#include "testing/old_database.h"
#include "testing/process_state.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_screen.h"

namespace kjconv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

const std::string kAskDatabase = "Input path and name of .DA1 file (no extension) ? ";
const std::string kAskConfirm =
    "Ready to convert data.  Press Y to continue; anything else to cancel? ";
const std::string kTryAgain = "File does not exist or incorrect path.  Try again!";

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    close();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

// Both ends of a pipe, neither inherited by a child beyond the one it is given to.
struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot make a pipe");
    }
    reading = Descriptor(ends[0]);
    writing = Descriptor(ends[1]);
  }
  Descriptor reading;
  Descriptor writing;
};

// The user a run as root drops to, so that permissions hold for it.
constexpr uid_t kNobody = 65534;

// The utility as a child process in `folder` with the given standard streams (-1: closed).
class Child {
 public:
  Child(const fs::path& folder, int input, int output, int errors,
        std::optional<rlim_t> fileSizeLimit = std::nullopt,
        const std::vector<std::string>& arguments = {}, bool unprivileged = false) {
    const std::string directory = folder.string();
    std::vector<char*> argv{const_cast<char*>(KJCONV_BINARY)};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
      throw std::runtime_error("cannot start the utility");
    }
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) {
        ::_exit(126);
      }
      const int streams[] = {input, output, errors};
      for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (streams[fd] < 0 ? ::close(fd) != 0 : ::dup2(streams[fd], fd) < 0) {
          ::_exit(126);
        }
      }
      if (unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(126);
      }
      if (fileSizeLimit) {
        const rlimit limit{*fileSizeLimit, *fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(KJCONV_BINARY, argv.data());
      ::_exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (running_) {
      ::kill(pid_, SIGKILL);
      ::wait4(pid_, nullptr, 0, nullptr);
    }
  }

  void signal(int number) { ::kill(pid_, number); }

  // Waits until `ready` holds while the child sleeps in a system call; false when that does
  // not happen within the limit.
  bool waitUntilAsleep(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready() && processState(pid_) == 'S') {
        return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // The exit status. A child that has not ended within the limit is killed: -1.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the run did not end within " << kLimit.count() << " seconds";
        return -1;
      }
      std::this_thread::sleep_for(2ms);
    }
    running_ = false;
    maxResidentKiB_ = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The largest resident set the ended child had.
  long maxResidentKiB() const { return maxResidentKiB_; }

 private:
  static constexpr std::chrono::seconds kLimit{30};

  pid_t pid_;
  bool running_ = true;
  long maxResidentKiB_ = 0;
};

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;  // stdout; the text after the last line end comes last
  std::string errors;              // stderr
};

// A folder entry as the tests compare it: a regular file by its bytes, a symbolic link by
// where it leads, anything else by its type.
struct Entry {
  fs::file_type type;
  Bytes bytes;
  std::string target;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
  if (entry.type == fs::file_type::regular) {
    *out << "file of " << entry.bytes.size() << " bytes";
  } else if (entry.type == fs::file_type::symlink) {
    *out << "link to " << entry.target;
  } else {
    *out << "entry of type " << static_cast<int>(entry.type);
  }
}

Entry file(Bytes bytes) {
  return Entry{fs::file_type::regular, std::move(bytes), ""};
}

using Folder = std::map<std::string, Entry>;

// The folder with what each log tells of the moment and of the folder as its run found them
// left out (the start of its conversion, the notes before the confirmation, which come between
// the header and the transcript), so that the logs of two runs of one database compare equal.
Folder comparableLogs(Folder folder) {
  static const std::regex started("conversion started: [^\n]*");
  static const std::regex notes("(new person file: [^\n]*\n\n)(?:[^\n]+\n)+\n(Input path )");
  for (auto& [name, entry] : folder) {
    if (name.ends_with(".log")) {
      std::string text = std::regex_replace(std::string(entry.bytes.begin(), entry.bytes.end()),
                                            started, "conversion started:");
      text = std::regex_replace(text, notes, "$1$2", std::regex_constants::format_first_only);
      entry.bytes.assign(text.begin(), text.end());
    }
  }
  return folder;
}

// A record written field by field as little-endian values; unnamed fields stay 0.
using ExpectedRecord = std::map<std::string, uint64_t>;

uint64_t fieldValue(const Bytes& file, size_t record, const LayoutRow& field) {
  uint64_t value = 0;
  for (size_t i = field.width; i-- > 0;) {
    value = value << 8 | file[(record - 1) * 109 + field.offset + i];
  }
  return value;
}

void expectRecords(const Bytes& file, const std::vector<ExpectedRecord>& records) {
  for (const ExpectedRecord& record : records) {
    for (const auto& [name, value] : record) {
      ASSERT_TRUE(std::any_of(std::begin(kNewPersonLayout), std::end(kNewPersonLayout),
                              [&](const LayoutRow& field) { return field.name == name; }))
          << "no field " << name;
    }
  }
  ASSERT_EQ(file.size(), records.size() * 109);
  for (size_t r = 1; r <= records.size(); ++r) {
    for (const LayoutRow& field : kNewPersonLayout) {
      const auto it = records[r - 1].find(field.name);
      const uint64_t expected = it == records[r - 1].end() ? 0 : it->second;
      EXPECT_EQ(fieldValue(file, r, field), expected) << "record " << r << ", " << field.name;
    }
  }
}

// The bytes of new person records given field by field.
Bytes recordBytes(const std::vector<ExpectedRecord>& records) {
  Bytes bytes(records.size() * 109, 0);
  for (size_t r = 0; r < records.size(); ++r) {
    for (const auto& [name, value] : records[r]) {
      const auto field = std::find_if(std::begin(kNewPersonLayout), std::end(kNewPersonLayout),
                                      [&](const LayoutRow& f) { return f.name == name; });
      if (field == std::end(kNewPersonLayout)) {
        throw std::invalid_argument("no field " + name);
      }
      for (size_t i = 0; i < field->width; ++i) {
        bytes[r * 109 + field->offset + i] = static_cast<uint8_t>(value >> (8 * i));
      }
    }
  }
  return bytes;
}

// A scratch folder: the utility runs in `work`, its input and output are kept beside it.
class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directory(work_); }

  // A file beside the work folder, opened for a child: to read, or to write from empty.
  Descriptor rootFile(const std::string& name, bool write) const {
    const std::string path = (root_ / name).string();
    const int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      throw std::runtime_error("cannot open " + path);
    }
    return Descriptor(fd);
  }

  std::string rootText(const std::string& name) const {
    return textOf(readWholeFile((root_ / name).string()));
  }

  // The outcome of a child whose output went to the files `out` and `err` beside the folder.
  Outcome outcome(int status, const std::string& out = "out",
                  const std::string& err = "err") const {
    return Outcome{status, splitLines(rootText(out)), rootText(err)};
  }

  // Runs the utility with the typed bytes as its input, to its end.
  Outcome run(const std::string& typed, std::optional<rlim_t> fileSizeLimit = std::nullopt,
              const std::vector<std::string>& arguments = {}) {
    writeWholeFile((root_ / "in").string(), Bytes(typed.begin(), typed.end()));
    Child child(work_, rootFile("in", false).get(), rootFile("out", true).get(),
                rootFile("err", true).get(), fileSizeLimit, arguments);
    return outcome(child.wait());
  }

  // Starts the utility with `typed` on a pipe held open, its output to `out` and `err`.
  std::unique_ptr<Child> startTyping(Pipe& input, const std::string& typed, const std::string& out,
                                     const std::string& err) {
    auto child = std::make_unique<Child>(work_, input.reading.get(), rootFile(out, true).get(),
                                         rootFile(err, true).get());
    type(input, typed);
    return child;
  }

  static void type(Pipe& input, const std::string& typed) {
    if (::write(input.writing.get(), typed.data(), typed.size()) !=
        static_cast<ssize_t>(typed.size())) {
      throw std::runtime_error("cannot type into the pipe");
    }
  }

  // Starts the utility on "smith" and "Y" with its output to a pipe nobody reads, and returns
  // it once it sleeps with that pipe full.
  std::unique_ptr<Child> startBlockedOnOutput(Pipe& output) {
    writeWholeFile((root_ / "in").string(), {'s', 'm', 'i', 't', 'h', '\n', 'Y', '\n'});
    auto child = std::make_unique<Child>(work_, rootFile("in", false).get(), output.writing.get(),
                                         rootFile("err", true).get());
    output.writing.close();
    const int capacity = ::fcntl(output.reading.get(), F_GETPIPE_SZ);
    EXPECT_GT(capacity, 0);
    EXPECT_TRUE(child->waitUntilAsleep([&] {
      int queued = 0;
      return ::ioctl(output.reading.get(), FIONREAD, &queued) == 0 && queued >= capacity - 4096;
    }));
    return child;
  }

  // Whether the output in `out` ends with the confirmation question.
  std::function<bool()> asksForConfirmation(const std::string& out) const {
    return [this, out] { return rootText(out).ends_with(kAskConfirm); };
  }

  // Every entry of the work folder but the conversion logs, which their own tests check,
  // unless they are asked for.
  Folder folder(bool withLogs = false) const {
    Folder entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
      if (entry.path().extension() == ".log" && !withLogs) {
        continue;
      }
      const fs::file_type type = entry.symlink_status().type();
      Entry& e = entries[entry.path().filename().string()];
      e.type = type;
      if (type == fs::file_type::regular) {
        e.bytes = readWholeFile(entry.path().string());
      } else if (type == fs::file_type::symlink) {
        e.target = fs::read_symlink(entry.path()).string();
      }
    }
    return entries;
  }

  void emptyTheWorkFolder() {
    fs::remove_all(work_);
    fs::create_directory(work_);
  }

  TemporaryDirectory scratch_;
  fs::path root_ = scratch_.path();
  fs::path work_ = root_ / "work";
};

// The new person file of marriedCouple(): John Smith (surname item 1, given names item 2) and Mary
// Brown (items 3 and 4), each the other's spouse and first of a marriage chain; Mary Brown
// sorts first.
Bytes coupleResult() {
  return recordBytes({
      {{"surnameRef", 1},
       {"givenNamesRef", 2},
       {"sex", 'M'},
       {"spouse", 2},
       {"firstMarriage", 1},
       {"indexRank", 2}},
      {{"surnameRef", 3},
       {"givenNamesRef", 4},
       {"sex", 'F'},
       {"spouse", 1},
       {"firstMarriage", 2},
       {"indexRank", 1}},
  });
}

// The lines of a run that finds "smith", a database without deleted records, at once, up to
// the confirmation question.
std::vector<std::string> openingOfSmith() {
  return {kAskDatabase + "smith",
          "",
          "Database supports KJ version 1.20",
          "",
          "Searching for deleted records . . .",
          "",
          "No deleted records marked in file structure",
          ""};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The counts of a complete run of marriedCouple(), as standard error shows them.
const std::string kCoupleCounts =
    "kjconv: person records converted: 2\n"
    "kjconv: repairs of pointers and of the deleted chain: 0\n"
    "kjconv: collapse repairs: 0; records in the new person file: 2\n";

// What standard error says last after a complete run of the database `name`: where the result
// and its log are (`unchanged`: the earlier result held the new records already), the counts,
// and the next step.
std::string completedLines(const std::string& name = "smith",
                           const std::string& counts = kCoupleCounts, bool unchanged = false) {
  const std::string result = name + ".kjq";
  return (unchanged
              ? "kjconv: " + result +
                    " held these records already and stays as it was; its log is " + result +
                    ".log\n"
              : "kjconv: the new person file is " + result + ", its log " + result + ".log\n") +
         counts + "kjconv: next: keep " + name + ".DA4 beside " + result +
         " (the new product reads the names there); check the result with: kjdump --verify " +
         name + "\n";
}

// What standard error says before the confirmation when an earlier smith.kjq, and its log, are
// in the folder and smith.kjq.bak is free.
const std::string kWillReplace =
    "kjconv: smith.kjq will be replaced; it is kept as smith.kjq.bak (if it holds the new "
    "records already, it stays as it is)\n";
const std::string kWillReplaceWithLog =
    "kjconv: smith.kjq will be replaced; it is kept as smith.kjq.bak, its log as "
    "smith.kjq.bak.log (if it holds the new records already, it stays as it is and only its log "
    "is replaced)\n";

// What standard error says after a run that stopped and kept what it wrote beside an earlier
// smith.kjq.
std::string incompleteLines(const std::string& why) {
  return "kjconv: the conversion is incomplete: " + why +
         ". The old files are unchanged, smith.kjq was not touched, and the records written so "
         "far are in smith.kjq.partial, their log in smith.kjq.partial.log.\n";
}

TEST_F(EndToEndTest, AsksAgainUntilTheFileExistsAndRemovesOnlyTheEmptyOne) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "empty.DA1").string(), {});
  writeWholeFile((work_ / "empty.DA4").string(), {1, 2, 3});
  writeWholeFile((work_ / "empty.kjq").string(), {4, 5, 6});
  Folder before = folder();

  const Outcome outcome = run("nosuch\nempty\nsmith\nN\n");

  EXPECT_EQ(outcome.status, 0);
  before.erase("empty.DA1");
  EXPECT_EQ(folder(), before);
  const std::vector<std::string> expected =
      joined({kAskDatabase + "nosuch", "", kTryAgain, kAskDatabase + "empty", "", kTryAgain},
             joined(openingOfSmith(), {kAskConfirm + "N", ""}));
  EXPECT_EQ(outcome.lines, expected);
  EXPECT_EQ(outcome.errors, "");
}

TEST_F(EndToEndTest, CancelLeavesEveryFileAsItWas) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder();

  const Outcome outcome = run("smith\nyes\n");

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(folder(), before);
  EXPECT_EQ(outcome.lines, joined(openingOfSmith(), {kAskConfirm + "yes", ""}));
}

TEST_F(EndToEndTest, TwoItemsAtTheConfirmationAskAgain) {
  marriedCouple().writeFiles((work_ / "smith").string());

  const Outcome outcome = run("smith\nY,N\nY\n");

  EXPECT_EQ(outcome.status, 0);
  const std::vector<std::string> expected =
      joined(openingOfSmith(), {kAskConfirm + "Y,N", "", "Redo from start", kAskConfirm + "Y", ""});
  ASSERT_GE(outcome.lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(outcome.lines.begin(),
                                     outcome.lines.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(folder().count("smith.kjq"), 1u);
}

TEST_F(EndToEndTest, EndOfInputEndsTheRunWithStatus1) {
  marriedCouple().writeFiles((work_ / "smith").string());
  const Folder before = folder();
  for (const std::string typed : {"", "smith\n", "smith"}) {
    SCOPED_TRACE("typed \"" + typed + "\"");
    const Outcome outcome = run(typed);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(folder(), before);
  }
}

// A folder that does not exist, or a file where a folder should be, is asked again as a missing
// file is.
TEST_F(EndToEndTest, AMissingFolderAsksAgainLikeAMissingFile) {
  marriedCouple().writeFiles((work_ / "smith").string());
  const Folder before = folder();

  const Outcome outcome = run("nodir/smith\nsmith.DA1/smith\nsmith\nN\n");

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.lines, joined({kAskDatabase + "nodir/smith", "", kTryAgain,
                                   kAskDatabase + "smith.DA1/smith", "", kTryAgain},
                                  joined(openingOfSmith(), {kAskConfirm + "N", ""})));
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(folder(), before);
}

TEST_F(EndToEndTest, ConvertsASmallDatabase) {
  OldDatabase db;
  const int john = db.man("Smith", "John");    // 17; names: Smith item 1, John item 2
  const int mary = db.woman("Brown", "Mary");  // 18; Brown 3, Mary 4
  const int tom = db.man("Smith", "Tom");      // 19; Tom 5
  const int ann = db.woman("Smith", "Ann");    // 20; Ann 6
  const int gone = db.man("Gone");             // 21; Gone 7
  const int zoe = db.woman("Zed", "Zoe");      // 22; Zed 8, Zoe 9
  db.marry(john, mary, 0x0A1B2C);
  db.addChild(mary, tom);
  db.addChild(mary, ann);
  db.deletePerson(gone);
  db.at(john).event1Date = 1820;
  db.at(john).coupleWordA = 0x0555;
  db.at(john).coupleWordB = 0x0666;
  db.at(john).auxCode = {0x0A, 0x0B, 0x0C};
  db.at(john).auxValue1 = {1, 2, 3, 4};
  db.at(john).auxValue2 = {5, 6, 7, 8};
  db.at(john).event3Ref = 0x1357;
  db.at(mary).coupleWordA = 0x1234;
  db.at(mary).coupleDate = 0x030201;
  db.at(mary).coupleByte = 0x04;
  db.at(tom).event1Date = 1851;
  db.at(zoe).father = 5;            // below the person records
  db.at(zoe).flags |= 0x01;         // a spouse recorded, but no spouse pointer
  db.at(zoe).sibling = 99;          // beyond the last record
  db.at(zoe).coupleWordB = 0x0777;  // carried as her own word, never taken for a pointer
  db.writeFiles((work_ / "smith").string());
  const Folder before = folder();

  const Outcome outcome = run("smith\nY\n");

  EXPECT_EQ(outcome.status, 0);
  // John, Mary, Tom, Ann and Zoe, Gone's blank record; Zoe's father, spouse and sibling.
  EXPECT_EQ(outcome.errors,
            completedLines("smith",
                           "kjconv: person records converted: 5 (and 1 blank record for a deleted "
                           "person)\n"
                           "kjconv: repairs of pointers and of the deleted chain: 3\n"
                           "kjconv: collapse repairs: 0; records in the new person file: 6\n"));
  const std::vector<std::string> expected = {
      kAskDatabase + "smith",
      "",
      "Database supports KJ version 1.20",
      "",
      "Searching for deleted records . . .",
      "",
      "Deleted record found at record # 21 ",
      "",
      kAskConfirm + "Y",
      "",
      "Substituted blank record for deleted person in record # 21 ",
      "Error located in pointer assignment - Corrected",            // Zoe's father
      "Invalid spouse pointer found and corrected in record  22 ",  // Zoe's spouse
      "Error located in pointer assignment - Corrected",            // Zoe's sibling
      "",
      "Database copied; total records:  6 ",
      "Checking for pedigree collapse",
      "",
      "Total database records:  6 ",
      "",
      "Preparing index.  Please wait . . .",
      "",
      "Processing record:     6 of  6 ",
      "Conversion completed; SMITH.KJQ now ready for use with KJQ.",
      "Elapsed conversion time: hh:mm:ss",
      "",
  };
  ASSERT_EQ(outcome.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == "Elapsed conversion time: hh:mm:ss") {
      EXPECT_TRUE(std::regex_match(
          outcome.lines[i], std::regex("Elapsed conversion time: [ \\d]\\d:[ \\d]\\d:[ \\d]\\d")))
          << outcome.lines[i];
    } else {
      EXPECT_EQ(outcome.lines[i], expected[i]) << "line " << i + 1;
    }
  }

  // The old files are only read.
  const Folder after = folder();
  EXPECT_EQ(after.at("smith.DA1"), before.at("smith.DA1"));
  EXPECT_EQ(after.at("smith.DA4"), before.at("smith.DA4"));
  ASSERT_EQ(after.size(), 3u);
  ASSERT_EQ(after.count("smith.kjq"), 1u);

  // Sort keys: BROWN MARY0, SMITH ANN0, SMITH JOHN1820, SMITH TOM1851, ZED ZOE0, ZZZ ZZZ0.
  const ExpectedRecord johnRecord = {
      {"surnameRef", 1},
      {"givenNamesRef", 2},
      {"sex", 'M'},
      {"event1Date", 1820},
      {"event3Ref", 0x1357},
      {"marriageDate", 0x0A1B2C},
      {"marriageRef", 0x1234},
      {"spouse", 2},
      {"firstMarriage", 1},
      {"firstChild", 3},
      {"husbandWordB", 0x0666},
      {"husbandWordA", 0x0555},
      {"auxCode", 0x0C0B0A},
      {"auxValue1", 0x04030201},
      {"auxValue2", 0x08070605},
      {"wifeCoupleData", 0x04030201},
      {"indexRank", 3},
  };
  const ExpectedRecord maryRecord = {
      {"surnameRef", 3},
      {"givenNamesRef", 4},
      {"sex", 'F'},
      {"marriageDate", 0x0A1B2C},
      {"marriageRef", 0x1234},
      {"spouse", 1},
      {"firstMarriage", 2},
      {"firstChild", 3},
      {"husbandWordB", 0x0666},
      {"husbandWordA", 0x0555},
      {"wifeCoupleData", 0x04030201},
      {"indexRank", 1},
  };
  const ExpectedRecord tomRecord = {
      {"surnameRef", 1}, {"givenNamesRef", 5}, {"sex", 'M'},     {"event1Date", 1851},
      {"father", 1},     {"sibling", 4},       {"indexRank", 4},
  };
  const ExpectedRecord annRecord = {
      {"surnameRef", 1}, {"givenNamesRef", 6}, {"sex", 'F'}, {"father", 1}, {"indexRank", 2},
  };
  const ExpectedRecord blankRecord = {{"indexRank", 6}};
  const ExpectedRecord zoeRecord = {
      {"surnameRef", 8},        {"givenNamesRef", 9}, {"sex", 'F'},
      {"husbandWordB", 0x0777}, {"indexRank", 5},
  };
  expectRecords(after.at("smith.kjq").bytes,
                {johnRecord, maryRecord, tomRecord, annRecord, blankRecord, zoeRecord});

  // The log begins with the version, the moment the conversion started and where the files
  // are, the folder named from the root as the system resolves it.
  const std::vector<std::string> log =
      splitLines(textOf(readWholeFile((work_ / "smith.kjq.log").string())));
  const std::string folderPath = fs::canonical(work_).string();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[0], "kjconv " KJCONV_VERSION " conversion log");
  EXPECT_TRUE(std::regex_match(
      log[1], std::regex("conversion started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")))
      << log[1];
  EXPECT_EQ(log[2], "old person file:    " + folderPath + "/smith.DA1");
  EXPECT_EQ(log[3], "name text file:     " + folderPath + "/smith.DA4");
  EXPECT_EQ(log[4], "new person file:    " + folderPath + "/smith.kjq");
  EXPECT_EQ(log[5], "");
  EXPECT_EQ(log[6], kAskDatabase + "smith");
}

TEST_F(EndToEndTest, ACollapseThatComesBackStopsTheRun) {
  // A woman recorded as her own father: splitting her leaves the link to herself, so the
  // next pass finds the same collapse again.
  OldDatabase db;
  const int eve = db.woman("Smith", "Eve");
  db.at(eve).father = static_cast<int16_t>(eve);
  db.writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder();

  const Outcome outcome = run("smith\nY\n");

  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> expected =
      joined(openingOfSmith(),
             {
                 kAskConfirm + "Y",
                 "",
                 "",
                 "Database copied; total records:  1 ",
                 "Checking for pedigree collapse",
                 "",
                 "Collapse # 1  between     1 and     1: Child to Parent link",
                 "Eve Smith",
                 "Eve Smith",
                 "",
                 "Unable to remove the previous collapse.  Contact Orvanel",
                 "at the address in your manual to receive assistance with the following",
                 "information:",
                 "",
                 "Previous collapse was  1  and  1 ",
                 "Collapsed added person  2 ",
                 "This collapse is  1  and  1 ",
                 "",
             });
  EXPECT_EQ(outcome.lines, expected);

  EXPECT_EQ(outcome.errors,
            kWillReplace +
                incompleteLines("a pedigree collapse could not be repaired (the advice above to "
                                "contact Orvanel concerns the old product KJ)"));

  // The earlier result stays; the split record and its duplicate are kept apart from it, and
  // no rank was stored.
  Folder expectedFolder = before;
  expectedFolder["smith.kjq.partial"] = file(recordBytes(
      {{{"surnameRef", 1}, {"givenNamesRef", 2}, {"sex", 'F'}, {"father", 1}, {"duplicateLink", 2}},
       {{"surnameRef", 1},
        {"givenNamesRef", 2},
        {"sex", 'F'},
        {"firstMarriage", 2},
        {"duplicateLink", 0xFFFF}}}));
  EXPECT_EQ(folder(), expectedFolder);
}

TEST_F(EndToEndTest, AnEarlierResultWithOtherBytesIsKeptOnceUnderAFreeBackupName) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  Folder expected = folder();
  expected["smith.kjq"] = file(coupleResult());
  expected["smith.kjq.bak"] = file({4, 5, 6});

  const Outcome first = run("smith\nY\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(
      first.errors,
      kWillReplace + "kjconv: the earlier smith.kjq is kept as smith.kjq.bak\n" + completedLines());
  EXPECT_EQ(folder(), expected);

  // The same result again needs no copy; before the confirmation the run cannot know that.
  const std::string willReplaceAsBak2 =
      "kjconv: smith.kjq will be replaced; it is kept as smith.kjq.bak2, its log as "
      "smith.kjq.bak2.log (if it holds the new records already, it stays as it is and only its "
      "log is replaced)\n";
  const Outcome second = run("smith\nY\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.errors, willReplaceAsBak2 + completedLines("smith", kCoupleCounts, true));
  EXPECT_EQ(folder(), expected);

  // A result changed since goes beside the first copy.
  writeWholeFile((work_ / "smith.kjq").string(), {7});
  expected["smith.kjq.bak2"] = file({7});
  const Outcome third = run("smith\nY\n");
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.errors, willReplaceAsBak2 +
                              "kjconv: the earlier smith.kjq is kept as smith.kjq.bak2 and its log "
                              "as smith.kjq.bak2.log\n" +
                              completedLines());
  EXPECT_EQ(folder(), expected);
}

TEST_F(EndToEndTest, AFileSizeLimitEndsTheRunAndLeavesEveryFileAsItWas) {
  // Ten women with the surnames A to J, items 1 to 10: 1 090 bytes of records, ranked in
  // record order.
  OldDatabase db;
  std::vector<ExpectedRecord> records;
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    db.woman(std::string(1, letter));
    const uint64_t n = static_cast<uint64_t>(letter - 'A' + 1);
    records.push_back({{"surnameRef", n}, {"sex", 'F'}, {"indexRank", n}});
  }
  db.writeFiles((work_ / "smith").string());
  const Bytes complete = recordBytes(records);
  ASSERT_GT(complete.size(), 1024u);

  // Without the limit the run completes with that result.
  EXPECT_EQ(run("smith\nY\n").status, 0);
  EXPECT_EQ(folder().at("smith.kjq"), file(complete));
  const size_t logSize = folder(true).at("smith.kjq.log").bytes.size();

  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder(true);
  const Outcome outcome = run("smith\nY\n", 1024);

  EXPECT_EQ(outcome.status, 255);
  ASSERT_TRUE(outcome.errors.starts_with(kWillReplaceWithLog)) << outcome.errors;
  const std::string failure = outcome.errors.substr(kWillReplaceWithLog.size());
  std::smatch needed;
  ASSERT_TRUE(std::regex_match(
      failure, needed,
      std::regex("kjconv: the conversion failed: File too large: smith\\.kjq \\(in the current "
                 "folder\\)\\. The old files are unchanged, smith\\.kjq was not touched, and no "
                 "file of the run was kept\\.\n"
                 "kjconv: smith\\.kjq and its log need at least (\\d+) bytes; the file system of "
                 "the current folder has \\d+ bytes free\n")))
      << failure;
  // The whole result and the log as far as it got.
  EXPECT_GT(std::stoul(needed[1]), complete.size());
  EXPECT_LE(std::stoul(needed[1]), complete.size() + logSize);
  // The result was synced before it was called complete.
  for (const std::string& line : outcome.lines) {
    EXPECT_FALSE(line.starts_with("Conversion completed")) << line;
    EXPECT_FALSE(line.starts_with("Elapsed conversion time")) << line;
  }
  EXPECT_EQ(outcome.lines.back(), "");
  EXPECT_EQ(folder(true), before);
}

// Every woman has a father pointer below the person records and a sibling pointer beyond
// the last record: two correction lines for each, far more than a pipe holds.
constexpr int kDamagedPersons = 4000;
OldDatabase damagedDatabase() {
  OldDatabase db;
  for (int i = 0; i < kDamagedPersons; ++i) {
    const int woman = db.woman("Smith");
    db.at(woman).father = 5;
    db.at(woman).sibling = 32000;
  }
  return db;
}

// A run stopped after a complete one: the complete result and its log stay together, and the
// stopped run's records and log go beside them as the partial pair.
TEST_F(EndToEndTest, AStopSignalAfterACompleteRunKeepsTheCompleteResultWithItsLog) {
  damagedDatabase().writeFiles((work_ / "smith").string());
  ASSERT_EQ(run("smith\nY\n").status, 0);
  const Folder complete = folder(true);
  ASSERT_EQ(complete.count("smith.kjq.log"), 1u);

  Pipe output;
  const std::unique_ptr<Child> child = startBlockedOnOutput(output);
  child->signal(SIGTERM);

  EXPECT_EQ(child->wait(), 128 + SIGTERM);
  EXPECT_EQ(rootText("err"), kWillReplaceWithLog + incompleteLines("interrupted by SIGTERM"));
  // The transcript as far as the pipe took it, each line once; the last one may be cut short.
  std::string transcript;
  char buffer[4096];
  for (ssize_t n; (n = ::read(output.reading.get(), buffer, sizeof buffer)) > 0;) {
    transcript.append(buffer, static_cast<size_t>(n));
  }
  std::vector<std::string> lines = splitLines(transcript);
  lines.pop_back();
  std::vector<std::string> expected = joined(openingOfSmith(), {kAskConfirm + "Y", ""});
  expected.resize(lines.size(), "Error located in pointer assignment - Corrected");
  EXPECT_EQ(lines, expected);
  Folder after = folder(true);
  ASSERT_EQ(after.count("smith.kjq.partial"), 1u);
  ASSERT_EQ(after.count("smith.kjq.partial.log"), 1u);
  // The records converted before the stop, each with both pointers cleared.
  const Bytes partial = after.at("smith.kjq.partial").bytes;
  const size_t converted = partial.size() / 109;
  EXPECT_GT(converted, 0u);
  EXPECT_LT(converted, static_cast<size_t>(kDamagedPersons));
  EXPECT_EQ(partial,
            recordBytes(std::vector<ExpectedRecord>(converted, {{"surnameRef", 1}, {"sex", 'F'}})));
  const std::string partialLog = textOf(after.at("smith.kjq.partial.log").bytes);
  EXPECT_TRUE(partialLog.ends_with(
      "The conversion is incomplete: interrupted by SIGTERM. The old files are unchanged, "
      "smith.kjq was not touched, and the records written so far are in smith.kjq.partial, "
      "their log in smith.kjq.partial.log.\n"))
      << partialLog.substr(partialLog.size() - std::min<size_t>(partialLog.size(), 300));
  after.erase("smith.kjq.partial");
  after.erase("smith.kjq.partial.log");
  EXPECT_EQ(after, complete);

  // The next complete run removes the partial pair, and says so. Every woman's father and
  // sibling pointers were repaired.
  const Outcome again = run("smith\nY\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.errors,
            kWillReplaceWithLog +
                "kjconv: removed smith.kjq.partial.log and smith.kjq.partial, left by an earlier "
                "run that stopped\n" +
                completedLines("smith",
                               "kjconv: person records converted: 4000\n"
                               "kjconv: repairs of pointers and of the deleted chain: 8000\n"
                               "kjconv: collapse repairs: 0; records in the new person file: "
                               "4000\n",
                               true));
  EXPECT_EQ(comparableLogs(folder(true)), comparableLogs(complete));
}

// A run killed outright cannot remove its temporary files; the next run on the database
// removes exactly them, and the earlier files are as they were.
TEST_F(EndToEndTest, TheTemporaryFilesOfAKilledRunAreRemovedByTheNextRun) {
  damagedDatabase().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  writeWholeFile((work_ / "other.kjq.tmp-Ab12cZ").string(), {7});
  const Folder before = folder(true);
  Pipe output;
  const std::unique_ptr<Child> child = startBlockedOnOutput(output);
  child->signal(SIGKILL);
  child->wait();
  std::vector<std::string> left;
  for (const auto& [name, entry] : folder(true)) {
    if (before.count(name) == 0) {
      EXPECT_TRUE(std::regex_match(name, std::regex("smith\\.kjq\\.tmp-[A-Za-z0-9]{6}"))) << name;
      left.push_back(name);
    }
  }
  ASSERT_EQ(left.size(), 2u) << "the killed run's result and log";

  const Outcome next = run("smith\nN\n");
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.errors, kWillReplace) << "nothing is changed before the confirmation";
  EXPECT_EQ(folder(true).size(), before.size() + 2);

  const Outcome converted = run("smith\nY\n");
  EXPECT_EQ(converted.status, 0);
  for (const std::string& name : left) {
    EXPECT_NE(converted.errors.find("kjconv: removed " + name +
                                    ", left by an earlier run that was killed\n"),
              std::string::npos)
        << converted.errors;
  }
  Folder after = folder(true);
  EXPECT_EQ(after.at("other.kjq.tmp-Ab12cZ"), file({7}));
  EXPECT_EQ(after.at("smith.kjq.bak"), file({4, 5, 6}));
  for (const std::string& name : left) {
    EXPECT_EQ(after.count(name), 0u);
  }
}

// Closed standard streams are opened on nothing before any file: a closed input reads as its
// end, a closed or full output is an error that replaces nothing, a closed error output only
// loses what would have been said there.
TEST_F(EndToEndTest, ClosedOrFullStandardStreamsNeverPutAWrongFileInPlace) {
  enum Stream { kOpen, kClosed, kFull };
  struct Case {
    const char* what;
    Stream input;
    Stream output;
    Stream errors;
    std::vector<std::string> arguments;
    int status;
    bool converts;
    std::string errorsSaid;
  };
  // Before the confirmation the screen so far goes out before what standard error tells.
  const Case cases[] = {
      {"input closed", kClosed, kOpen, kOpen, {}, 1, false, ""},
      {"input closed, the name given",
       kClosed,
       kOpen,
       kOpen,
       {"smith"},
       1,
       false,
       kWillReplaceWithLog},
      {"input and output closed, the name given",
       kClosed,
       kClosed,
       kOpen,
       {"smith"},
       255,
       false,
       "kjconv: Bad file descriptor: standard output\n"},
      {"output closed",
       kOpen,
       kClosed,
       kOpen,
       {},
       255,
       false,
       "kjconv: Bad file descriptor: standard output\n"},
      {"output closed, both answers given",
       kOpen,
       kClosed,
       kOpen,
       {"--yes", "smith"},
       255,
       false,
       "kjconv: Bad file descriptor: standard output\n"},
      {"output full",
       kOpen,
       kFull,
       kOpen,
       {},
       255,
       false,
       "kjconv: No space left on device: standard output\n"},
      {"output full, both answers given",
       kOpen,
       kFull,
       kOpen,
       {"--yes", "smith"},
       255,
       false,
       "kjconv: No space left on device: standard output\n"},
      {"errors closed", kOpen, kOpen, kClosed, {}, 0, true, ""},
      {"input, output and errors closed, both answers given",
       kClosed,
       kClosed,
       kClosed,
       {"--yes", "smith"},
       255,
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyTheWorkFolder();
    marriedCouple().writeFiles((work_ / "smith").string());
    writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
    writeWholeFile((work_ / "smith.kjq.log").string(), {'o', 'l', 'd', '\n'});
    Folder expected = folder(true);
    if (c.converts) {
      expected["smith.kjq"] = file(coupleResult());
      expected["smith.kjq.bak"] = file({4, 5, 6});
      expected["smith.kjq.bak.log"] = file({'o', 'l', 'd', '\n'});
      expected.erase("smith.kjq.log");
    }
    writeWholeFile((root_ / "in").string(), {'s', 'm', 'i', 't', 'h', '\n', 'Y', '\n'});
    const Descriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(full.get(), 0);
    const Descriptor in = rootFile("in", false);
    const Descriptor out = rootFile("out", true);
    const Descriptor err = rootFile("err", true);
    const auto stream = [&](Stream kind, const Descriptor& open) {
      return kind == kClosed ? -1 : kind == kFull ? full.get() : open.get();
    };
    Child child(work_, stream(c.input, in), stream(c.output, out), stream(c.errors, err),
                std::nullopt, c.arguments);

    EXPECT_EQ(child.wait(), c.status);
    EXPECT_EQ(rootText("err"), c.errorsSaid);
    Folder after = folder(true);
    if (c.converts) {
      ASSERT_EQ(after.count("smith.kjq.log"), 1u);
      after.erase("smith.kjq.log");
    }
    EXPECT_EQ(after, expected);
  }
}

// A folder that refuses the run's changes: one without write permission refuses the first
// file of the run; a shared folder with the sticky bit, where the earlier result and its log
// belong to another user, refuses to move them. Either way the run leaves nothing, no backup
// copy either, and names the file and its folder. As root, the run drops to an unprivileged
// user, for whom the permissions hold.
TEST_F(EndToEndTest, AFolderThatRefusesChangesKeepsEveryFileAsItWas) {
  struct Case {
    const char* what;
    fs::perms folder;
    bool anotherUser;  // the earlier files must belong to another user than the run's
    std::string errors;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // The folder without write permission is told of before the confirmation.
  const Case cases[] = {
      {"a folder without write permission", readOnly, false,
       kWillReplaceWithLog +
           "kjconv: warning: the current folder does not allow new files (Permission denied): "
           "smith.kjq cannot be written there, and the conversion will fail\n"
           "kjconv: the conversion failed: Permission denied: smith.kjq (in the current folder). "
           "The old files are unchanged, smith.kjq was not touched, and no file of the run was "
           "kept.\n"},
      {"a shared sticky folder", fs::perms::all | fs::perms::sticky_bit, true,
       kWillReplaceWithLog +
           "kjconv: the conversion failed: Operation not permitted: smith.kjq.log (in the current "
           "folder). The old files are unchanged, smith.kjq was not touched, and no file of the "
           "run was kept.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.anotherUser && ::geteuid() != 0) {
      continue;  // the run is the test's user, who owns the earlier files
    }
    fs::permissions(work_, fs::perms::owner_all);
    emptyTheWorkFolder();
    marriedCouple().writeFiles((work_ / "smith").string());
    writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
    writeWholeFile((work_ / "smith.kjq.log").string(), {'o', 'l', 'd', '\n'});
    const Folder before = folder(true);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(work_, c.folder);
    writeWholeFile((root_ / "in").string(), {'s', 'm', 'i', 't', 'h', '\n', 'Y', '\n'});
    Child child(work_, rootFile("in", false).get(), rootFile("out", true).get(),
                rootFile("err", true).get(), std::nullopt, {}, true);
    const int status = child.wait();
    fs::permissions(work_, fs::perms::owner_all);
    if (status == 127 || status == 126) {
      GTEST_SKIP() << "the utility is out of reach of an unprivileged user here";
    }

    EXPECT_EQ(status, 255);
    EXPECT_EQ(rootText("err"), c.errors);
    EXPECT_EQ(folder(true), before);
  }
}

// NAME.DA1 and name.DA1 side by side are two databases, each with its own result.
TEST_F(EndToEndTest, TwoDatabasesWhoseNamesDifferOnlyInCaseKeepTheirOwnResults) {
  OldDatabase upper;
  upper.woman("Upper", "Ann");
  upper.writeFiles((work_ / "NAME").string());
  marriedCouple().writeFiles((work_ / "name").string());

  EXPECT_EQ(run("name\nY\n").status, 0);
  EXPECT_EQ(run("NAME\nY\n").status, 0);
  EXPECT_EQ(run("name\nY\n").status, 0);

  const Folder after = folder(true);
  EXPECT_EQ(after.at("name.kjq"), file(coupleResult()));
  EXPECT_EQ(after.at("NAME.kjq"),
            file(recordBytes(
                {{{"surnameRef", 1}, {"givenNamesRef", 2}, {"sex", 'F'}, {"indexRank", 1}}})));
  EXPECT_EQ(after.size(), 6u + 2u) << "the four old files, two results and their logs";
}

// The longest name a run gives a file, NAME.kjq.partial.log, has 16 bytes more than NAME:
// a NAME of 239 bytes converts, one of 240 is refused before the confirmation.
TEST_F(EndToEndTest, TheLongestNameWhoseFilesFitConverts) {
  for (const size_t length : {size_t{239}, size_t{240}}) {
    SCOPED_TRACE(testing::Message() << "a name of " << length << " bytes");
    emptyTheWorkFolder();
    const std::string name(length, 'n');
    marriedCouple().writeFiles((work_ / name).string());
    const Folder before = folder(true);

    const Outcome outcome = run(name + "\nY\n");

    if (length == 239) {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.errors, completedLines(name));
      EXPECT_EQ(folder().at(name + ".kjq"), file(coupleResult()));
      continue;
    }
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.errors, "kjconv: File name too long: " + name +
                                  ".kjq.partial.log (the longest name a conversion of " + name +
                                  ".DA1 writes; 255 bytes at most)\n");
    EXPECT_EQ(folder(true), before);
  }
}

TEST_F(EndToEndTest, AStopSignalAtTheConfirmationLeavesTheFolderAsItWas) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder();
  const std::pair<int, std::string> signals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    Pipe input;
    const std::unique_ptr<Child> child = startTyping(input, "smith\n", "out", "err");
    ASSERT_TRUE(child->waitUntilAsleep(asksForConfirmation("out")));

    child->signal(number);

    EXPECT_EQ(child->wait(), 128 + number);
    EXPECT_EQ(rootText("err"), kWillReplace + "kjconv: interrupted by " + name + "\n");
    EXPECT_EQ(splitLines(rootText("out")), joined(openingOfSmith(), {kAskConfirm, ""}));
    EXPECT_EQ(folder(), before);
  }
}

TEST_F(EndToEndTest, ASecondRunOnADatabaseBeingConvertedIsRefusedAtOnce) {
  marriedCouple().writeFiles((work_ / "smith").string());
  const Folder before = folder();
  Pipe input;
  const std::unique_ptr<Child> first = startTyping(input, "smith\n", "out1", "err1");
  ASSERT_TRUE(first->waitUntilAsleep(asksForConfirmation("out1")));

  for (const std::string name : {"smith", "SMITH"}) {
    SCOPED_TRACE(name);
    const Outcome second = run(name + "\nY\n");
    EXPECT_EQ(second.status, 255);
    EXPECT_EQ(second.errors, "kjconv: Another kjconv run is converting this database: smith.DA1\n");
    EXPECT_EQ(second.lines, (std::vector<std::string>{kAskDatabase + name, ""}));
    EXPECT_EQ(folder(), before);
  }

  type(input, "N\n");
  EXPECT_EQ(first->wait(), 0);
  EXPECT_EQ(rootText("err1"), "");
  EXPECT_EQ(folder(), before);
}

TEST_F(EndToEndTest, WhatHappensToTheFiles) {
  const auto smithDatabase = [](const fs::path& work) {
    marriedCouple().writeFiles((work / "smith").string());
  };
  // smith.kjq as a link to `target`, beside the database and another file.
  const auto linkAtTheResult = [&](const std::string& target, bool hard) {
    return [&smithDatabase, target, hard](const fs::path& work) {
      smithDatabase(work);
      writeWholeFile((work / "other.bin").string(), {1, 1, 1});
      if (hard) {
        fs::create_hard_link(work / target, work / "smith.kjq");
      } else {
        fs::create_symlink(target, work / "smith.kjq");
      }
    };
  };
  // The link is kept as it is under the backup name; the result is a file of its own.
  const auto linkReplaced = [](Folder& folder) {
    folder["smith.kjq.bak"] = folder.at("smith.kjq");
    folder["smith.kjq"] = file(coupleResult());
  };
  const std::string keptAsBackup =
      kWillReplace + "kjconv: the earlier smith.kjq is kept as smith.kjq.bak\n" + completedLines();
  const std::string noNames =
      "kjconv: warning: smith.DA4 was not found: every name will be empty, and the alphabetical "
      "order built without names; an empty smith.DA4 is created beside the result\n";
  const auto replacedBy = [](const std::string& name,
                             const std::function<void(const fs::path&)>& make) {
    return [name, make](const fs::path& work) {
      marriedCouple().writeFiles((work / "smith").string());
      fs::remove(work / name);
      make(work / name);
    };
  };
  const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };

  OldDatabase loneWoman;
  loneWoman.woman("Smith", "Eve");
  Bytes noPersons(10 * 64, 0);
  noPersons.back() = 0x80;

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> setUp;
    std::string typed;
    int status;
    std::string errors;
    std::function<void(Folder&)> change;  // from the folder before to the one after
    std::string backupAlsoNames;          // the entry smith.kjq.bak is a second name of
  };
  const Case cases[] = {
      {"a symbolic link to smith.DA4 at smith.kjq", linkAtTheResult("smith.DA4", false),
       "smith\nY\n", 0, keptAsBackup, linkReplaced, ""},
      {"a hard link to smith.DA4 at smith.kjq", linkAtTheResult("smith.DA4", true), "smith\nY\n", 0,
       keptAsBackup, linkReplaced, "smith.DA4"},
      {"a symbolic link to smith.DA1 at smith.kjq", linkAtTheResult("smith.DA1", false),
       "smith\nY\n", 0, keptAsBackup, linkReplaced, ""},
      {"a hard link to smith.DA1 at smith.kjq", linkAtTheResult("smith.DA1", true), "smith\nY\n", 0,
       keptAsBackup, linkReplaced, "smith.DA1"},
      {"a symbolic link to another file at smith.kjq", linkAtTheResult("other.bin", false),
       "smith\nY\n", 0, keptAsBackup, linkReplaced, ""},
      {"a symbolic link to nothing at smith.kjq", linkAtTheResult("missing.bin", false),
       "smith\nY\n", 0, keptAsBackup, linkReplaced, ""},
      {"smith.DA1 a FIFO", replacedBy("smith.DA1", fifo), "smith\nY\n", 255,
       "kjconv: Not a regular file: smith.DA1\n", nullptr, ""},
      {"smith.DA4 a FIFO", replacedBy("smith.DA4", fifo), "smith\nY\n", 255,
       "kjconv: Not a regular file: smith.DA4\n", nullptr, ""},
      {"smith.DA1 a link to /dev/zero",
       replacedBy("smith.DA1", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }),
       "smith\nY\n", 255, "kjconv: Not a regular file: smith.DA1\n", nullptr, ""},
      {"smith.DA1 a directory",
       replacedBy("smith.DA1", [](const fs::path& path) { fs::create_directory(path); }),
       "smith\nY\n", 255, "kjconv: Is a directory: smith.DA1\n", nullptr, ""},
      {"an empty smith.DA1 that is a symbolic link to an empty file",
       [](const fs::path& work) {
         writeWholeFile((work / "empty.bin").string(), {});
         fs::create_symlink("empty.bin", work / "smith.DA1");
       },
       "smith\n", 1, "", nullptr, ""},
      {"no smith.DA4, cancelled",
       [](const fs::path& work) {
         writeWholeFile((work / "smith.DA1").string(), marriedCouple().personFile());
       },
       "smith\nN\n", 0, noNames, nullptr, ""},
      {"no smith.DA4, a smith.DA1 without person records",
       [&](const fs::path& work) { writeWholeFile((work / "smith.DA1").string(), noPersons); },
       "smith\nY\n", 1, "", nullptr, ""},
      {"no smith.DA4, converted",
       [&](const fs::path& work) {
         writeWholeFile((work / "smith.DA1").string(), loneWoman.personFile());
       },
       "smith\nY\n", 0,
       noNames + completedLines("smith",
                                "kjconv: person records converted: 1\n"
                                "kjconv: repairs of pointers and of the deleted chain: 0\n"
                                "kjconv: collapse repairs: 0; records in the new person file: 1\n"),
       [](Folder& folder) {
         folder["smith.DA4"] = file({});
         folder["smith.kjq"] = file(recordBytes(
             {{{"surnameRef", 1}, {"givenNamesRef", 2}, {"sex", 'F'}, {"indexRank", 1}}}));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyTheWorkFolder();
    c.setUp(work_);
    Folder expected = folder();
    if (c.change) {
      c.change(expected);
    }

    const Outcome outcome = run(c.typed);

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(folder(), expected);
    if (!c.backupAlsoNames.empty()) {
      EXPECT_TRUE(fs::equivalent(work_ / "smith.kjq.bak", work_ / c.backupAlsoNames));
    }
  }
}

TEST_F(EndToEndTest, AReplyOfMoreThan255CharactersIsRefusedAndTheQuestionAskedAgain) {
  marriedCouple().writeFiles((work_ / "smith").string());
  // After Backspace editing the first confirmation keeps 256 characters, the second 255.
  const std::string tooLong(300, 'x');
  const std::string confirmTooLong = std::string("Y").append(300, 'z').append(45, '\b');
  const std::string confirmFits = std::string("Y").append(300, ' ').append(46, '\b');

  const Outcome outcome = run(tooLong + "\nsmith\n" + confirmTooLong + "\n" + confirmFits + "\n");

  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> expected = screenRows(kAskDatabase + std::string(255, 'x'));
  expected = joined(expected, {"", "Redo from start"});
  expected = joined(expected, openingOfSmith());
  expected = joined(expected, screenRows(kAskConfirm + "Y" + std::string(254, 'z')));
  expected = joined(expected, {"", "Redo from start"});
  expected = joined(expected, screenRows(kAskConfirm + "Y" + std::string(254, ' ')));
  ASSERT_GE(outcome.lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(outcome.lines.begin(),
                                     outcome.lines.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(folder().at("smith.kjq"), file(coupleResult()));
}

TEST_F(EndToEndTest, ALongLineWithoutEndIsNotKeptInMemory) {
  const auto peakKiB = [&](const std::string& input, int status) {
    Child child(work_, rootFile(input, false).get(), rootFile("out", true).get(),
                rootFile("err", true).get());
    EXPECT_EQ(child.wait(), status);
    return child.maxResidentKiB();
  };
  writeWholeFile((root_ / "empty").string(), {});
  const long baseline = peakKiB("empty", 1);
  // 48 MiB of zero bytes, the file itself holding no blocks.
  writeWholeFile((root_ / "zeros").string(), {});
  fs::resize_file(root_ / "zeros", 48u << 20);

  const long zeros = peakKiB("zeros", 1);

  EXPECT_LT(zeros, baseline + 4096) << "baseline " << baseline << " KiB";
  // The line is refused as too long, the question asked again, and the input has ended.
  const std::vector<std::string> expected = joined(
      screenRows(kAskDatabase + std::string(255, '\0')), {"", "Redo from start", kAskDatabase, ""});
  EXPECT_EQ(splitLines(rootText("out")), expected);
  EXPECT_TRUE(folder().empty());
}

// The command line answers the questions it is given, as if they were typed, and asks the
// others; what it cannot take it refuses before anything is read or written.
TEST_F(EndToEndTest, TheCommandLineAnswersTheQuestionsItGives) {
  const std::string usageStart = "Usage: kjconv [-y] [NAME]\n";
  marriedCouple().writeFiles((work_ / "smith").string());
  const Folder before = folder();
  const Outcome dialogue = run("smith\nY\n");
  ASSERT_EQ(dialogue.status, 0);
  const Folder converted = folder();
  emptyTheWorkFolder();

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string typed;
    int status;
    std::string firstLine;    // of standard output
    std::string errorsStart;  // of standard error
    bool sameAsTheDialogue;   // the transcript and the files of "smith", "Y" typed
  };
  const Case cases[] = {
      {"--help", {"--help"}, "", 0, "Usage: kjconv [-y] [NAME]", "", false},
      {"-h", {"-h"}, "", 0, "Usage: kjconv [-y] [NAME]", "", false},
      {"--version", {"--version"}, "", 0, "kjconv " KJCONV_VERSION, "", false},
      {"-V", {"-V"}, "", 0, "kjconv " KJCONV_VERSION, "", false},
      {"an unknown option",
       {"--force", "smith"},
       "smith\nY\n",
       2,
       "",
       "kjconv: unknown option --force\n" + usageStart,
       false},
      {"two names",
       {"smith", "jones"},
       "",
       2,
       "",
       "kjconv: more than one NAME\n" + usageStart,
       false},
      {"--help with more",
       {"--help", "smith"},
       "",
       2,
       "",
       "kjconv: --help goes alone\n" + usageStart,
       false},
      {"-V with more", {"-y", "-V"}, "", 2, "", "kjconv: -V goes alone\n" + usageStart, false},
      {"--yes and the name", {"--yes", "smith"}, "", 0, kAskDatabase + "smith", "", true},
      {"the name and -y", {"smith", "-y"}, "", 0, kAskDatabase + "smith", "", true},
      {"the name, the confirmation typed", {"smith"}, "Y\n", 0, kAskDatabase + "smith", "", true},
      {"-y, the name typed", {"-y"}, "smith\n", 0, kAskDatabase + "smith", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyTheWorkFolder();
    marriedCouple().writeFiles((work_ / "smith").string());

    const Outcome outcome = run(c.typed, std::nullopt, c.arguments);

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_TRUE(outcome.errors.starts_with(c.errorsStart)) << outcome.errors;
    if (c.sameAsTheDialogue) {
      EXPECT_EQ(outcome.lines, dialogue.lines);
      EXPECT_EQ(folder(), converted);
    } else {
      EXPECT_EQ(outcome.lines.front(), c.firstLine);
      EXPECT_EQ(folder(), before);
    }
    if (c.status == 2) {
      EXPECT_EQ(outcome.lines, std::vector<std::string>{""});  // nothing on standard output
    }
  }
}

// NAME on the command line is taken as it stands: a comma, a quote or a name longer than a
// reply may be is part of it, and so is a .DA1 typed with it. The transcript shows it as typed,
// the completion line the name of the database in capitals, and standard error how to check
// the result in a shell.
TEST_F(EndToEndTest, TheCommandLineNameIsTakenAsItStands) {
  const std::string longFolder(250, 'f');
  struct Case {
    const char* what;
    std::string folder;  // of the database smith
    std::string name;    // given on the command line
    std::string shown;   // in the completion line, upper-cased
    std::string verify;  // the name for kjdump, as a shell takes it
  };
  const Case cases[] = {
      {"a comma", "Smith, John", "Smith, John/smith", "SMITH, JOHN/SMITH", "'Smith, John/smith'"},
      {"a double quote and a quote", "\"Jo's\"", "\"Jo's\"/smith", "\"JO'S\"/SMITH",
       "'\"Jo'\\''s\"/smith'"},
      {"the .DA1 itself", "gen", "gen/smith.da1", "GEN/SMITH", "gen/smith"},
      {"more than 255 characters", longFolder, longFolder + "/smith",
       upperCase(longFolder) + "/SMITH", longFolder + "/smith"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyTheWorkFolder();
    fs::create_directory(work_ / c.folder);
    marriedCouple().writeFiles((work_ / c.folder / "smith").string());

    const Outcome outcome = run("", std::nullopt, {"-y", c.name});

    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_EQ(outcome.lines.front(), (kAskDatabase + c.name).substr(0, 80));
    const std::string done =
        "Conversion completed; " + c.shown + ".KJQ now ready for use with KJQ.";
    std::string transcript;
    for (const std::string& line : outcome.lines) {
      transcript += line;
    }
    EXPECT_NE(transcript.find(done), std::string::npos);
    const std::string path = c.folder + "/smith";
    EXPECT_EQ(readWholeFile((work_ / (path + ".kjq")).string()), coupleResult());
    EXPECT_TRUE(
        outcome.errors.ends_with("check the result with: kjdump --verify " + c.verify + "\n"))
        << outcome.errors;
  }
}

// A NAME on the command line that names no database ends the run at once, with one line on
// standard error and status 2: nothing is asked, nothing shown, the input is not read (it
// would have converted smith), and only an empty person file, which names no database, is
// removed.
TEST_F(EndToEndTest, ACommandLineNameThatNamesNoDatabaseEndsTheRunWithStatus2) {
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"nosuch", "kjconv: no database nosuch: there is no nosuch.DA1\n"},
      {"nodir/smith", "kjconv: no database nodir/smith: there is no folder nodir\n"},
      {"empty", "kjconv: no database empty: empty.DA1 was empty, and was removed\n"},
      {"", "kjconv: no database: the name is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emptyTheWorkFolder();
    marriedCouple().writeFiles((work_ / "smith").string());
    writeWholeFile((work_ / "empty.DA1").string(), {});
    Folder expected = folder();
    expected.erase("empty.DA1");

    const Outcome outcome = run("smith\nY\n", std::nullopt, {c.name});

    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, c.error);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{""});
    if (!c.name.starts_with("empty")) {
      expected["empty.DA1"] = file({});
    }
    EXPECT_EQ(folder(), expected);
  }
}

// What standard error tells before the confirmation comes out before the question, after the
// screen so far, also when both go to one file; the transcript stays as it is.
TEST_F(EndToEndTest, TheNotesBeforeTheConfirmationComeBeforeTheQuestion) {
  writeWholeFile((work_ / "smith.DA1").string(), marriedCouple().personFile());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  writeWholeFile((root_ / "in").string(), {'s', 'm', 'i', 't', 'h', '\n', 'N', '\n'});
  const Descriptor out = rootFile("out", true);
  Child child(work_, rootFile("in", false).get(), out.get(), out.get());

  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(splitLines(rootText("out")),
            joined(openingOfSmith(),
                   {"kjconv: warning: smith.DA4 was not found: every name will be empty, and the "
                    "alphabetical order built without names; an empty smith.DA4 is created "
                    "beside the result",
                    kWillReplace.substr(0, kWillReplace.size() - 1), kAskConfirm + "N", ""}));
}

}  // namespace
}  // namespace kjconv
