// The built utility run as a user runs it, in a folder of its own, for the end-to-end tests of
// every platform: the fixture gives each test a scratch folder, runs the utility there with its
// input and output in files beside it or on pipes, and reads back the folder and what the
// utility said. Every run has a time limit, so that a hang fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/files/paths.h"
#include "console/records/text.h"
#include "testing/child_process.h"
#include "testing/layout_rows.h"
#include "testing/old_database.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_screen.h"

namespace kjconv {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline const std::string kAskDatabase = "Input path and name of .DA1 file (no extension) ? ";
inline const std::string kAskConfirm =
    "Ready to convert data.  Press Y to continue; anything else to cancel? ";
inline const std::string kTryAgain = "File does not exist or incorrect path.  Try again!";

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

inline std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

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

inline void PrintTo(const Entry& entry, std::ostream* out) {
  if (entry.type == fs::file_type::regular) {
    *out << "file of " << entry.bytes.size() << " bytes";
  } else if (entry.type == fs::file_type::symlink) {
    *out << "link to " << entry.target;
  } else {
    *out << "entry of type " << static_cast<int>(entry.type);
  }
}

inline Entry file(Bytes bytes) {
  return Entry{fs::file_type::regular, std::move(bytes), ""};
}

using Folder = std::map<std::string, Entry>;

// The folder with what each log tells of the moment and of the folder as its run found them
// left out (the start of its conversion, the notes before the confirmation, which come between
// the header and the transcript), so that the logs of two runs of one database compare equal.
inline Folder comparableLogs(Folder folder) {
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

inline uint64_t fieldValue(const Bytes& file, size_t record, const LayoutRow& field) {
  uint64_t value = 0;
  for (size_t i = field.width; i-- > 0;) {
    value = value << 8 | file[(record - 1) * 109 + field.offset + i];
  }
  return value;
}

inline void expectRecords(const Bytes& file, const std::vector<ExpectedRecord>& records) {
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
inline Bytes recordBytes(const std::vector<ExpectedRecord>& records) {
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
  StreamHandle rootFile(const std::string& name, bool write) const {
    return write ? StreamHandle::forWriting(root_ / name) : StreamHandle::forReading(root_ / name);
  }

  std::string rootText(const std::string& name) const {
    return textOf(readWholeFile((root_ / name).string()));
  }

  // The outcome of a child whose output went to the files `out` and `err` beside the folder.
  Outcome outcome(int status, const std::string& out = "out",
                  const std::string& err = "err") const {
    return Outcome{status, splitLines(rootText(out)), rootText(err)};
  }

  // A start of the utility in the work folder with these streams (null: closed) and arguments.
  ChildSetup setupFor(const StreamHandle* input, const StreamHandle* output,
                      const StreamHandle* errors,
                      const std::vector<std::string>& arguments = {}) const {
    ChildSetup setup;
    setup.folder = work_;
    setup.arguments = arguments;
    setup.input = input;
    setup.output = output;
    setup.errors = errors;
    return setup;
  }
  static std::unique_ptr<ChildProcess> start(const ChildSetup& setup) {
    return std::make_unique<ChildProcess>(KJCONV_BINARY, setup);
  }
  std::unique_ptr<ChildProcess> start(const StreamHandle* input, const StreamHandle* output,
                                      const StreamHandle* errors,
                                      const std::vector<std::string>& arguments = {}) const {
    return start(setupFor(input, output, errors, arguments));
  }

  // Runs the utility with the typed bytes as its input, to its end; under a file size limit
  // only on POSIX systems.
  Outcome run(const std::string& typed, const std::vector<std::string>& arguments = {},
              std::optional<uint64_t> fileSizeLimit = std::nullopt) {
    writeWholeFile((root_ / "in").string(), Bytes(typed.begin(), typed.end()));
    const StreamHandle in = rootFile("in", false);
    const StreamHandle out = rootFile("out", true);
    const StreamHandle err = rootFile("err", true);
    ChildSetup setup = setupFor(&in, &out, &err, arguments);
    setup.fileSizeLimit = fileSizeLimit;
    const int status = start(setup)->wait();
    EXPECT_NE(status, -1) << "the run did not end within " << ChildProcess::kLimit.count()
                          << " seconds";
    return outcome(status);
  }

  // Starts the utility with `typed` on a pipe held open, its output to `out` and `err`.
  std::unique_ptr<ChildProcess> startTyping(ChildPipe& input, const std::string& typed,
                                            const std::string& out, const std::string& err) {
    const StreamHandle output = rootFile(out, true);
    const StreamHandle errors = rootFile(err, true);
    auto child = start(&input.reading, &output, &errors);
    input.write(typed);
    return child;
  }

  // Starts the utility on "smith" and "Y" with its output to a pipe nobody reads, and returns
  // it once it waits with that pipe full.
  std::unique_ptr<ChildProcess> startBlockedOnOutput(ChildPipe& output) {
    writeWholeFile((root_ / "in").string(), {'s', 'm', 'i', 't', 'h', '\n', 'Y', '\n'});
    const StreamHandle in = rootFile("in", false);
    const StreamHandle err = rootFile("err", true);
    auto child = start(&in, &output.writing, &err);
    output.writing.close();
    EXPECT_GT(output.capacity(), 0u);
    EXPECT_TRUE(
        child->waitUntilWaiting([&] { return output.queued() + 4096 >= output.capacity(); }));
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
    removeAll(work_);
    fs::create_directory(work_);
  }

  TemporaryDirectory scratch_;
  fs::path root_ = scratch_.path();
  fs::path work_ = root_ / "work";
};

// The new person file of marriedCouple(): John Smith (surname item 1, given names item 2) and Mary
// Brown (items 3 and 4), each the other's spouse and first of a marriage chain; Mary Brown
// sorts first.
inline Bytes coupleResult() {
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
inline std::vector<std::string> openingOfSmith() {
  return {kAskDatabase + "smith",
          "",
          "Database supports KJ version 1.20",
          "",
          "Searching for deleted records . . .",
          "",
          "No deleted records marked in file structure",
          ""};
}

inline std::vector<std::string> joined(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The counts of a complete run of marriedCouple(), as standard error shows them.
inline const std::string kCoupleCounts =
    "kjconv: person records converted: 2\n"
    "kjconv: repairs of pointers and of the deleted chain: 0\n"
    "kjconv: collapse repairs: 0; records in the new person file: 2\n";

// What standard error says last after a complete run of the database `name`: where the result
// and its log are (`unchanged`: the earlier result held the new records already), the counts,
// and the next step.
inline std::string completedLines(const std::string& name = "smith",
                                  const std::string& counts = kCoupleCounts,
                                  bool unchanged = false) {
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
inline const std::string kWillReplace =
    "kjconv: smith.kjq will be replaced; it is kept as smith.kjq.bak (if it holds the new "
    "records already, it stays as it is)\n";
inline const std::string kWillReplaceWithLog =
    "kjconv: smith.kjq will be replaced; it is kept as smith.kjq.bak, its log as "
    "smith.kjq.bak.log (if it holds the new records already, it stays as it is and only its log "
    "is replaced)\n";

// What standard error says after a run that stopped and kept what it wrote beside an earlier
// smith.kjq.
inline std::string incompleteLines(const std::string& why) {
  return "kjconv: the conversion is incomplete: " + why +
         ". The old files are unchanged, smith.kjq was not touched, and the records written so "
         "far are in smith.kjq.partial, their log in smith.kjq.partial.log.\n";
}

// Every woman has a father pointer below the person records and a sibling pointer beyond
// the last record: two correction lines for each, far more than a pipe holds.
inline constexpr int kDamagedPersons = 4000;
inline OldDatabase damagedDatabase() {
  OldDatabase db;
  for (int i = 0; i < kDamagedPersons; ++i) {
    const int woman = db.woman("Smith");
    db.at(woman).father = 5;
    db.at(woman).sibling = 32000;
  }
  return db;
}

}  // namespace kjconv
