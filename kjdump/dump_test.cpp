#include "kjdump/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testing/converted_file.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"

namespace kjconv {
namespace {

struct Dump {
  std::vector<std::string> problems;
  std::vector<std::string> lines;

  // The lines with every run of blanks made one blank, so that content can be compared
  // without restating the column widths.
  std::vector<std::string> words() const {
    std::vector<std::string> all;
    for (const std::string& line : lines) {
      std::string squeezed;
      for (const char c : line) {
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) {
          squeezed.push_back(c);
        }
      }
      if (!squeezed.empty() && squeezed.back() == ' ') {
        squeezed.pop_back();
      }
      all.push_back(squeezed);
    }
    return all;
  }

  bool hasWords(const std::string& line) const {
    const std::vector<std::string> all = words();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  // The words of the lines of one record or block, those that begin with its number.
  std::vector<std::string> record(int number) const {
    const std::string prefix = std::to_string(number) + " ";
    std::vector<std::string> lines;
    for (const std::string& line : words()) {
      if (line.starts_with(prefix)) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

enum class Kind { OldPersons, NameTexts, NewPersons };

// Dumps `path` from the files, with "db.DA4" as the name text file when it is there.
Dump dump(MemoryFileSystem& files, const std::string& path, Kind kind) {
  const std::unique_ptr<File> file = files.openForReading(path);
  std::unique_ptr<File> names;
  if (kind != Kind::NameTexts && files.exists("db.DA4")) {
    names = files.openForReading("db.DA4");
  }
  std::ostringstream out;
  Dump result;
  switch (kind) {
    case Kind::OldPersons:
      result.problems = dumpOldPersonFile(*file, names.get(), out);
      break;
    case Kind::NameTexts:
      dumpNameTextFile(*file, out);
      break;
    case Kind::NewPersons:
      result.problems = dumpNewPersonFile(*file, names.get(), NewFile::Complete, out);
      break;
  }
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    result.lines.push_back(line);
  }
  return result;
}

TEST(DumpOldPersonFile, HeaderAndRecordsAsTheConverterReadsThem) {
  OldDatabase db;
  const int john = db.man("SMITH", "JOHN");
  const int mary = db.woman("SMITH", "MARY ANNE ELIZA");
  db.marry(john, mary, 1234);
  OldPersonRecord& r = db.at(john);
  r.event1Date = 2001850;
  r.event3Ref = -5;
  r.auxCode = {0xA1, 0xB2, 0xC3};
  r.coupleByte = 0x7F;
  db.deletePerson(db.man("GONE"));
  db.addChild(mary, db.woman("LAST"));
  // Pointers name the new record they become, and the person there.
  db.at(john).father = 19;
  db.at(john).sibling = 99;
  // A husband's coupleWordB is a word carried over, no pointer.
  db.at(john).coupleWordB = 5;
  MemoryFileSystem files;
  db.install(files, "db");

  const Dump d = dump(files, "db.DA1", Kind::OldPersons);
  EXPECT_TRUE(d.problems.empty());
  ASSERT_GE(d.lines.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(d.lines.begin(), d.lines.begin() + 7),
            (std::vector<std::string>{
                "file     db.DA1",
                "length   1280 bytes: 20 records of 64 bytes",
                "version  Database supports KJ version 1.20",
                "deleted  Deleted record found at record # 19",
                "records  last person record 20: persons 17 to 20, 4 records",
                "names    db.DA4",
                "",
            }));
  EXPECT_EQ(d.record(1), (std::vector<std::string>{"1 2 formatVersion 120", "1 6 deletedHead 19"}));
  // Every field of John's record in the order of the layout, with its offset. Items: 1 SMITH,
  // 2 JOHN; the year key takes the last three digits of the date.
  EXPECT_EQ(d.record(17), (std::vector<std::string>{
                              "17 becomes new record 1",
                              "17 2 surnameRef 1 \"SMITH\"",
                              "17 4 givenNamesRef 2 \"JOHN\"",
                              "17 6 thirdNameRef 0 \"\"",
                              "17 8 splitNameRef 0 \"\"",
                              "17 10 event1Date 2001850 yearKey 1850",
                              "17 13 event2Date 0",
                              "17 16 event1Ref 0",
                              "17 18 event2Ref 0",
                              "17 20 event3Date 0",
                              "17 23 event3Ref -5",
                              "17 25 event4Date 0",
                              "17 28 event4Ref 0",
                              "17 30 father 19 new 3: deleted",
                              "17 32 auxCode A1 B2 C3",
                              "17 35 auxValue1 00 00 00 00",
                              "17 39 auxValue2 00 00 00 00",
                              "17 43 deletedNextV120 0",
                              "17 47 coupleWordA 0",
                              "17 49 coupleDate 1234",
                              "17 52 coupleByte 7F",
                              "17 53 spouse 18 new 2: MARY ANNE ELIZA SMITH",
                              "17 55 flags 0x01 male, spouse recorded",
                              "17 56 firstMarriage 17 new 1: JOHN SMITH",
                              "17 58 otherMarriage 0",
                              "17 60 sibling 99 outside 17 to 20: cleared",
                              "17 62 coupleWordB 5",
                          }));
  // Mary's given names fill item 3 and its continuation block 4.
  EXPECT_TRUE(d.hasWords("18 4 givenNamesRef 3 \"MARY ANNE ELIZA\""));
  EXPECT_TRUE(d.hasWords("18 55 flags 0x81 female, spouse recorded"));
  // In a wife's record coupleWordB is the couple's first child.
  EXPECT_TRUE(d.hasWords("18 62 coupleWordB 20 first child, new 4: LAST"));
  EXPECT_TRUE(d.hasWords("19 deleted: becomes blank new record 3"));
  EXPECT_TRUE(d.hasWords("19 55 flags 0x00 male"));
  EXPECT_TRUE(d.hasWords("20 becomes new record 4"));
  EXPECT_TRUE(d.hasWords("20 2 surnameRef 6 \"LAST\""));
  EXPECT_TRUE(d.hasWords("20 30 father 17 new 1: JOHN SMITH"));
  EXPECT_TRUE(d.record(21).empty());
}

TEST(DumpOldPersonFile, OldVersionMissingNamesAndFilesTheConverterRefuses) {
  OldDatabase db(118);
  db.woman("SMITH", "MARY");
  MemoryFileSystem files;
  files.addFile("db.DA1", db.personFile());
  const Dump d = dump(files, "db.DA1", Kind::OldPersons);
  EXPECT_TRUE(d.problems.empty());
  EXPECT_EQ(d.lines.at(2), "version  Database supports KJ version 1.17 or earlier");
  EXPECT_EQ(d.lines.at(3), "deleted  No deleted records marked in file structure");
  EXPECT_EQ(d.lines.at(5), "names    no .DA4 file beside it: name items are not resolved");
  EXPECT_EQ(d.record(1),
            (std::vector<std::string>{"1 2 formatVersion 118 read as 117", "1 6 deletedHead 0"}));
  EXPECT_TRUE(d.hasWords("17 2 surnameRef 1"));

  // Ten records hold no person record (and the tenth, with flags 0, is not counted); 17
  // records and half a record round to 18, whose flags byte lies beyond the end, so the count
  // is 17 and the last record is cut short.
  // A record cut short is part of the format (it reads as zeros), not a problem.
  struct Case {
    size_t length;
    std::string lengthLine;
    std::string records;
    std::vector<std::string> problems;
    bool showsRecords;
  };
  const Case cases[] = {
      {640,
       "length 640 bytes: 10 records of 64 bytes",
       "records last person record 9",
       {"no person records (they start at record 17): nothing to convert"},
       false},
      {17 * 64 + 32,
       "length 1120 bytes: 17 records of 64 bytes and 32 bytes over: record 18 is cut short",
       "records last person record 17: persons 17 to 17, 1 record",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    MemoryFileSystem::Bytes bytes = db.personFile();
    bytes.resize(c.length, 0);
    files.addFile("db.DA1", bytes);
    const Dump cut = dump(files, "db.DA1", Kind::OldPersons);
    EXPECT_EQ(cut.problems, c.problems);
    EXPECT_TRUE(cut.hasWords(c.lengthLine));
    EXPECT_TRUE(cut.hasWords(c.records));
    for (const std::string& problem : c.problems) {
      EXPECT_TRUE(cut.hasWords("problem " + problem));
    }
    // The header record is shown either way.
    EXPECT_TRUE(cut.hasWords("1 2 formatVersion 118 read as 117"));
    EXPECT_EQ(cut.hasWords("17 55 flags 0x80 female"), c.showsRecords);
  }
}

TEST(DumpNameTextFile, EveryBlockWithTheItemStartingThere) {
  OldDatabase::Bytes bytes = encodeNameItem("ABCDEFGHIJKLMNO", 2);
  const OldDatabase::Bytes x = encodeNameItem("X", 0);
  bytes.insert(bytes.end(), x.begin(), x.end());
  bytes.insert(bytes.end(), {'W', 'X', 'Y', 'Z'});
  MemoryFileSystem files;
  files.addFile("db.DA4", bytes);

  const Dump d = dump(files, "db.DA4", Kind::NameTexts);
  // The last block may be cut short by the end of the file: the items in it just end there.
  EXPECT_EQ(d.lines, (std::vector<std::string>{
                         "file     db.DA4",
                         "length   34 bytes: 3 blocks of 10 bytes and 4 bytes over: block 4 is "
                         "cut short",
                         "",
                         "block  bytes                          letters     item",
                         // The flagged G ends the first block's letters; the continuation
                         // block number follows.
                         "    1  41 42 43 44 45 46 C7 48 02 00  ABCDEFGH..  \"ABCDEFGHIJKLMNO\"",
                         // Read as an item of its own, the continuation block holds eight
                         // unflagged characters, the last a zero byte.
                         "    2  49 4A 4B 4C 4D 4E 4F 00 00 00  IJKLMNO...  \"IJKLMNO\\x00\"",
                         "    3  58 7F 00 00 00 00 00 00 00 00  X.........  \"X\"",
                         "    4  57 58 59 5A                    WXYZ        \"WXYZ\"",
                     }));
}

TEST(DumpNewPersonFile, EveryFieldOfARecordWithRanksDuplicateLinksAndNames) {
  OldDatabase db;
  const int16_t smith = db.nameItem("SMITH");
  const int16_t ann = db.nameItem("ANN");
  NewPersonRecord split;
  split.sex = 'F';
  split.surnameRef = smith;
  split.givenNamesRef = ann;
  split.indexRank = 2;
  split.duplicateLink = 2;
  // Each pointer shows the person it names, or what it names instead.
  split.father = 7;
  split.sibling = 3;
  // The fourth byte of a date plays no part in the year key.
  split.event1Date = 0x01000000 + 1850;
  split.event2Spare = {1, -2, 3};
  split.marriageDate = 1900;
  split.auxValue2 = {0x0A, 0, 0, 0, 0xFF};
  NewPersonRecord duplicate;
  duplicate.sex = 'F';
  duplicate.surnameRef = smith;
  duplicate.givenNamesRef = ann;
  duplicate.indexRank = 1;
  duplicate.duplicateLink = -1;
  duplicate.firstMarriage = 2;
  NewPersonRecord blank;
  blank.indexRank = 3;
  MemoryFileSystem files;
  files.addFile("db.kjq", newPersonFile({split, duplicate, blank}));
  files.addFile("db.DA4", db.nameFile());

  const Dump d = dump(files, "db.kjq", Kind::NewPersons);
  EXPECT_TRUE(d.problems.empty());
  EXPECT_EQ(
      std::vector<std::string>(d.lines.begin(), d.lines.begin() + 4),
      (std::vector<std::string>{"file     db.kjq", "length   327 bytes: 3 records of 109 bytes",
                                "names    db.DA4", ""}));
  EXPECT_EQ(d.record(1), (std::vector<std::string>{
                             "1 0 surnameRef 1 \"SMITH\"",
                             "1 2 givenNamesRef 2 \"ANN\"",
                             "1 4 thirdNameRef 0 \"\"",
                             "1 6 splitNameRef 0 \"\"",
                             "1 8 splitNameRef2 0 \"\"",
                             "1 10 sex F",
                             "1 11 event1Date 16779066 yearKey 1850",
                             "1 15 event1Ref 0",
                             "1 17 event1Spare 0 0 0",
                             "1 23 event2Date 0",
                             "1 27 event2Ref 0",
                             "1 29 event2Spare 1 -2 3",
                             "1 35 event3Date 0",
                             "1 39 event3Ref 0",
                             "1 41 event3Spare 0 0 0",
                             "1 47 event4Date 0",
                             "1 51 event4Ref 0",
                             "1 53 event4Spare 0 0 0",
                             "1 59 father 7 no such record",
                             "1 61 marriageDate 1900",
                             "1 65 marriageRef 0",
                             "1 67 marriageSpare 0 0 0",
                             "1 73 spouse 0",
                             "1 75 firstMarriage 0",
                             "1 77 otherMarriage 0",
                             "1 79 sibling 3 a blank record",
                             "1 81 firstChild 0",
                             "1 83 husbandWordB 0",
                             "1 85 husbandWordA 0",
                             "1 87 auxCode 00 00 00",
                             "1 90 auxValue1 00 00 00 00 00",
                             "1 95 auxValue2 0A 00 00 00 FF",
                             "1 100 wifeCoupleData 00 00 00 00 00",
                             "1 105 indexRank 2",
                             "1 107 duplicateLink 2 duplicate: ANN SMITH",
                         }));
  EXPECT_TRUE(d.hasWords("2 75 firstMarriage 2 ANN SMITH"));
  EXPECT_TRUE(d.hasWords("2 105 indexRank 1"));
  EXPECT_TRUE(d.hasWords("2 107 duplicateLink -1 duplicate of ANN SMITH"));
  // A blank sex byte shows as "-".
  EXPECT_TRUE(d.hasWords("3 10 sex -"));
}

TEST(Dump, LinesFitEightyColumnsWithTheWidestValues) {
  OldDatabase db;
  const int person = db.woman("ABCDEFGHIJKLMNO", "BCDEFGHIJKLMNOP");
  OldPersonRecord& r = db.at(person);
  r.thirdNameRef = db.nameItem("CDEFGHIJKLMNOPQ");
  // Fifteen control characters, each shown as \xNN: too wide for any line.
  std::string control;
  for (char c = 1; c <= 15; ++c) {
    control.push_back(c);
  }
  r.splitNameRef = db.nameItem(control);
  r.event1Date = r.event2Date = r.event3Date = r.event4Date = r.coupleDate = 0xFFFFFF;
  r.event1Ref = r.event2Ref = r.event3Ref = r.event4Ref = -32768;
  r.father = r.spouse = r.firstMarriage = r.otherMarriage = r.sibling = -32768;
  r.coupleWordA = r.coupleWordB = -32768;
  r.flags = 0xFF;
  r.auxCode.fill(0xFF);
  r.auxValue1.fill(0xFF);
  r.auxValue2.fill(0xFF);

  NewPersonRecord n;
  n.sex = 0xFF;
  n.surnameRef = r.surnameRef;
  n.givenNamesRef = r.givenNamesRef;
  n.thirdNameRef = r.thirdNameRef;
  n.splitNameRef = r.splitNameRef;
  n.splitNameRef2 = -32768;
  n.event1Date = n.event2Date = n.event3Date = n.event4Date = n.marriageDate = 0xFFFFFFFF;
  n.event1Ref = n.event2Ref = n.event3Ref = n.event4Ref = n.marriageRef = -32768;
  n.father = n.spouse = n.firstMarriage = n.otherMarriage = n.sibling = n.firstChild = -32768;
  n.husbandWordA = n.husbandWordB = n.indexRank = n.duplicateLink = -32768;
  n.event1Spare = n.event2Spare = n.event3Spare = n.event4Spare =
      n.marriageSpare = {-32768, -32768, -32768};
  n.auxCode.fill(0xFF);
  n.auxValue1.fill(0xFF);
  n.auxValue2.fill(0xFF);
  n.wifeCoupleData.fill(0xFF);

  MemoryFileSystem files;
  db.install(files, "db");
  files.addFile("db.kjq", newPersonFile({n}));
  for (const auto& [path, kind] :
       {std::pair{"db.DA1", Kind::OldPersons}, std::pair{"db.DA4", Kind::NameTexts},
        std::pair{"db.kjq", Kind::NewPersons}}) {
    SCOPED_TRACE(path);
    const Dump d = dump(files, path, kind);
    for (const std::string& line : d.lines) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    if (kind != Kind::NameTexts) {
      // The quoted text is cut to the 36 columns left on the line and ends in "...".
      const std::string cut = "\"\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08...";
      EXPECT_TRUE(std::any_of(d.lines.begin(), d.lines.end(), [&](const std::string& line) {
        return line.find("splitNameRef ") != std::string::npos && line.ends_with(cut) &&
               line.size() == 80;
      }));
    }
  }
}

}  // namespace
}  // namespace kjconv
