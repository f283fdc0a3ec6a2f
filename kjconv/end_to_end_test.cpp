// The built utility run as a user runs it with piped input and redirected output, in a
// folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testing/old_database.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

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

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;  // stdout; the text after the last line end comes last
  std::string errors;              // stderr
};

// A scratch folder: the utility runs in `work`, its input and output are kept beside it.
class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    work_ = root_ / "work";
    fs::create_directory(work_);
  }

  Outcome run(const std::string& typed) {
    writeWholeFile((root_ / "in").string(), Bytes(typed.begin(), typed.end()));
    const std::string command = "cd '" + work_.string() + "' && '" KJCONV_BINARY "' < '" +
                                (root_ / "in").string() + "' > '" + (root_ / "out").string() +
                                "' 2> '" + (root_ / "err").string() + "'";
    const int wait = std::system(command.c_str());
    Outcome outcome;
    if (WIFEXITED(wait)) {
      outcome.status = WEXITSTATUS(wait);
    }
    const Bytes out = readWholeFile((root_ / "out").string());
    const Bytes err = readWholeFile((root_ / "err").string());
    outcome.lines = splitLines(std::string(out.begin(), out.end()));
    outcome.errors = std::string(err.begin(), err.end());
    return outcome;
  }

  // Every file of the work folder with its bytes.
  std::map<std::string, Bytes> folder() const {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
      files[entry.path().filename().string()] = readWholeFile(entry.path().string());
    }
    return files;
  }

  TemporaryDirectory scratch_;
  fs::path root_ = scratch_.path();
  fs::path work_;
};

// A married couple, for runs that only need a valid database.
OldDatabase couple() {
  OldDatabase db;
  const int john = db.man("Smith", "John");
  const int mary = db.woman("Brown", "Mary");
  db.marry(john, mary);
  return db;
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

TEST_F(EndToEndTest, AsksAgainUntilTheFileExistsAndRemovesOnlyTheEmptyOne) {
  couple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "empty.DA1").string(), {});
  writeWholeFile((work_ / "empty.DA4").string(), {1, 2, 3});
  writeWholeFile((work_ / "empty.kjq").string(), {4, 5, 6});
  std::map<std::string, Bytes> before = folder();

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
  couple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const std::map<std::string, Bytes> before = folder();

  const Outcome outcome = run("smith\nyes\n");

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(folder(), before);
  EXPECT_EQ(outcome.lines, joined(openingOfSmith(), {kAskConfirm + "yes", ""}));
}

TEST_F(EndToEndTest, TwoItemsAtTheConfirmationAskAgain) {
  couple().writeFiles((work_ / "smith").string());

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
  couple().writeFiles((work_ / "smith").string());
  const std::map<std::string, Bytes> before = folder();
  for (const std::string typed : {"", "smith\n", "smith"}) {
    SCOPED_TRACE("typed \"" + typed + "\"");
    const Outcome outcome = run(typed);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(folder(), before);
  }
}

TEST_F(EndToEndTest, AMissingDirectoryEndsTheRunWithTheError) {
  const Outcome outcome = run("nodir/smith\nY\n");

  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.lines, (std::vector<std::string>{kAskDatabase + "nodir/smith", ""}));
  EXPECT_NE(outcome.errors.find("No such file or directory"), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.errors.find("nodir/smith.DA1"), std::string::npos) << outcome.errors;
  EXPECT_TRUE(folder().empty());
}

TEST_F(EndToEndTest, AFullDiskEndsTheRunBeforeItReportsCompletion) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no device that is always full";
  }
  couple().writeFiles((work_ / "smith").string());
  fs::create_symlink("/dev/full", work_ / "smith.kjq");

  const Outcome outcome = run("smith\nY\n");

  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.errors.find("No space left on device"), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.errors.find("smith.kjq"), std::string::npos) << outcome.errors;
  for (const std::string& line : outcome.lines) {
    EXPECT_EQ(line.find("Conversion completed"), std::string::npos) << line;
    EXPECT_EQ(line.find("Elapsed conversion time"), std::string::npos) << line;
  }
  EXPECT_EQ(outcome.lines.back(), "");
}

// The fields of a new person record at their byte offsets, for checking a converted file.
struct Field {
  const char* name;
  size_t offset;
  size_t width;
};

const Field kFields[] = {
    {"surnameRef", 0, 2},     {"givenNamesRef", 2, 2},   {"thirdNameRef", 4, 2},
    {"splitNameRef", 6, 2},   {"splitNameRef2", 8, 2},   {"sex", 10, 1},
    {"event1Date", 11, 4},    {"event1Ref", 15, 2},      {"event1Spare", 17, 6},
    {"event2Date", 23, 4},    {"event2Ref", 27, 2},      {"event2Spare", 29, 6},
    {"event3Date", 35, 4},    {"event3Ref", 39, 2},      {"event3Spare", 41, 6},
    {"event4Date", 47, 4},    {"event4Ref", 51, 2},      {"event4Spare", 53, 6},
    {"father", 59, 2},        {"marriageDate", 61, 4},   {"marriageRef", 65, 2},
    {"marriageSpare", 67, 6}, {"spouse", 73, 2},         {"firstMarriage", 75, 2},
    {"otherMarriage", 77, 2}, {"sibling", 79, 2},        {"firstChild", 81, 2},
    {"husbandWordB", 83, 2},  {"husbandWordA", 85, 2},   {"auxCode", 87, 3},
    {"auxValue1", 90, 5},     {"auxValue2", 95, 5},      {"wifeCoupleData", 100, 5},
    {"indexRank", 105, 2},    {"duplicateLink", 107, 2},
};

// A record written field by field as little-endian values; unnamed fields stay 0.
using ExpectedRecord = std::map<std::string, uint64_t>;

uint64_t fieldValue(const Bytes& file, size_t record, const Field& field) {
  uint64_t value = 0;
  for (size_t i = field.width; i-- > 0;) {
    value = value << 8 | file[(record - 1) * 109 + field.offset + i];
  }
  return value;
}

void expectRecords(const Bytes& file, const std::vector<ExpectedRecord>& records) {
  for (const ExpectedRecord& record : records) {
    for (const auto& [name, value] : record) {
      ASSERT_TRUE(std::any_of(std::begin(kFields), std::end(kFields),
                              [&](const Field& field) { return field.name == name; }))
          << "no field " << name;
    }
  }
  ASSERT_EQ(file.size(), records.size() * 109);
  for (size_t r = 1; r <= records.size(); ++r) {
    for (const Field& field : kFields) {
      const auto it = records[r - 1].find(field.name);
      const uint64_t expected = it == records[r - 1].end() ? 0 : it->second;
      EXPECT_EQ(fieldValue(file, r, field), expected) << "record " << r << ", " << field.name;
    }
  }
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
  const std::map<std::string, Bytes> before = folder();

  const Outcome outcome = run("smith\nY\n");

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "kjconv: the conversion log is smith.kjq.log\n");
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
  const std::map<std::string, Bytes> after = folder();
  EXPECT_EQ(after.at("smith.DA1"), before.at("smith.DA1"));
  EXPECT_EQ(after.at("smith.DA4"), before.at("smith.DA4"));
  ASSERT_EQ(after.size(), 4u);
  ASSERT_EQ(after.count("smith.kjq"), 1u);
  ASSERT_EQ(after.count("smith.kjq.log"), 1u);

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
  expectRecords(after.at("smith.kjq"),
                {johnRecord, maryRecord, tomRecord, annRecord, blankRecord, zoeRecord});
}

TEST_F(EndToEndTest, ACollapseThatComesBackStopsTheRun) {
  // A woman recorded as her own father: splitting her leaves the link to herself, so the
  // next pass finds the same collapse again.
  OldDatabase db;
  const int eve = db.woman("Smith", "Eve");
  db.at(eve).father = static_cast<int16_t>(eve);
  db.writeFiles((work_ / "smith").string());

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

  // The split record and its duplicate are kept apart from the result; no rank was stored.
  EXPECT_EQ(folder().count("smith.kjq"), 0u);
  expectRecords(
      folder().at("smith.kjq.partial"),
      {{{"surnameRef", 1}, {"givenNamesRef", 2}, {"sex", 'F'}, {"father", 1}, {"duplicateLink", 2}},
       {{"surnameRef", 1},
        {"givenNamesRef", 2},
        {"sex", 'F'},
        {"firstMarriage", 2},
        {"duplicateLink", 0xFFFF}}});
}

}  // namespace
}  // namespace kjconv
