#include "kjconv/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/system/platform_error.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/synthetic_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;

// The trailing space matters: the reply is echoed straight after the prompt, so typing smith
// yields one transcript line made of this string plus "smith", and whole-line comparisons depend
// on it.
const std::string kAskDatabase = "Input path and name of .DA1 file (no extension) ? ";
const std::string kAskConfirm =
    "Ready to convert data.  Press Y to continue; anything else to cancel? ";
const std::string kTryAgain = "File does not exist or incorrect path.  Try again!";

// Takes the clock by value, so a run works on its own copy and the readings of one case cannot
// carry over into the next. Tests that inspect the RunReport call the four-argument conversionRun
// directly instead.
int run(VirtualConsole& console, MemoryFileSystem& files, FixedClock clock = FixedClock()) {
  return conversionRun(console, files, clock);
}

// The position of the first line equal to `text`, or -1.
int lineIndex(const VirtualConsole& console, const std::string& text) {
  // Only whole lines match, so a bare prompt is not found once a reply has been echoed after it.
  // With repeated lines the first one counts.
  const std::vector<std::string>& lines = console.lines();
  const auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

bool startsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix is compared over the length it has and comes out unequal, so
  // short and empty lines need no separate check.
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ElapsedTimeTest, SplitsTheTimeBetweenTwoReadings) {
  struct Case {
    float start;
    float end;
    int hours;
    int minutes;
    int seconds;
  };
  // In the first row 5.5 - 86390.5 is -86385, and adding the 86400 seconds of a day gives 15. In
  // the last row 70.5 - 10.75 is 59.75, giving 59 seconds; cutting the fractions off the readings
  // first would give 70 - 10 = 60, a full minute.
  const Case cases[] = {
      {86390.5f, 5.5f, 0, 0, 15},       // across midnight
      {43200.25f, 43200.25f, 0, 0, 0},  // shorter than the clock's resolution
      {0.0f, 3725.4f, 1, 2, 5},        {100.0f, 36161.0f, 10, 1, 1}, {1000.0f, 1187.0f, 0, 3, 7},
      {10.75f, 70.5f, 0, 0, 59},  // fractions are dropped only at the end: 59.75 seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    const ElapsedTime elapsed = elapsedTime(c.start, c.end);
    EXPECT_EQ(elapsed.hours, c.hours);
    EXPECT_EQ(elapsed.minutes, c.minutes);
    EXPECT_EQ(elapsed.seconds, c.seconds);
  }
}

TEST(ConversionRunTest, ElapsedTimeLineUsesTwoColumnsPerNumber) {
  struct Case {
    float start;
    float end;
    std::string line;
  };
  // Numbers below ten are padded with a space, not a zero. 1187 - 1000 = 187 seconds is 3 * 60 +
  // 7, hence " 0: 3: 7", while 36061 seconds fills both columns of the hours.
  const Case cases[] = {
      {1000.0f, 1187.0f, "Elapsed conversion time:  0: 3: 7"},
      {100.0f, 36161.0f, "Elapsed conversion time: 10: 1: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemoryFileSystem files;
    marriedCouple().install(files, "smith");
    VirtualConsole console;
    console.type("smith");
    console.type("Y");
    // The two clock readings become the start and end of the conversion. An assertion that fails
    // here leaves the whole test, since the lines below index into the transcript of a finished
    // run.
    ASSERT_EQ(run(console, files, FixedClock({c.start, c.end})), kExitCompleted);
    const std::vector<std::string>& lines = console.lines();
    ASSERT_GE(lines.size(), 2u);
    // The transcript ends with an empty line because the cursor has moved on after the last text,
    // so the elapsed time is the line before the last.
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(lines.back(), "");
  }
}

TEST(ConversionRunTest, OnlyAReplyOfYAfterUpperCasingConverts) {
  struct Case {
    std::string reply;
    bool converts;
  };
  // Surrounding blanks and enclosing quotes are stripped before the comparison, but the remainder
  // must be exactly one Y: "yes" and "Y Y" both cancel. An empty reply cancels too and is not
  // asked again.
  const Case cases[] = {
      {"y", true},    {"Y", true},  {" Y ", true}, {"\"y\"", true},
      {"yes", false}, {"N", false}, {"", false},   {"Y Y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply \"" + c.reply + "\"");
    MemoryFileSystem files;
    const OldDatabase db = marriedCouple();
    db.install(files, "smith");
    VirtualConsole console;
    console.type("smith");
    console.type(c.reply);
    // A cancel is a regular end of the program, so both outcomes give the same status; only the
    // presence of smith.kjq tells them apart.
    EXPECT_EQ(run(console, files), kExitCompleted);
    EXPECT_EQ(files.exists("smith.kjq"), c.converts);
    // The old files must stay byte for byte the same whether or not the conversion ran.
    EXPECT_EQ(files.contents("smith.DA1"), db.personFile());
    EXPECT_EQ(files.contents("smith.DA4"), db.nameFile());
    const std::vector<std::string>& lines = console.lines();
    if (c.converts) {
      EXPECT_NE(lineIndex(console, "Conversion completed; SMITH.KJQ now ready for use with KJQ."),
                -1);
    } else {
      // Nothing at all is printed after the reply.
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], kAskConfirm + c.reply);
      EXPECT_EQ(lines.back(), "");
    }
  }
}

TEST(ConversionRunTest, TwoItemsAtTheConfirmationAskAgain) {
  MemoryFileSystem files;
  marriedCouple().install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  // The comma splits the reply into two items where one is expected. The whole reply is discarded,
  // including its leading Y, and the question is put again; a lone Y then converts.
  console.type("Y,N");
  console.type("Y");
  EXPECT_EQ(run(console, files), kExitCompleted);
  const int redo = lineIndex(console, kAskConfirm + "Y,N");
  ASSERT_NE(redo, -1);
  const std::vector<std::string> expected = {kAskConfirm + "Y,N", "", "Redo from start",
                                             kAskConfirm + "Y", ""};
  const std::vector<std::string>& lines = console.lines();
  ASSERT_GE(lines.size(), static_cast<size_t>(redo) + expected.size());
  // The 5 is the number of expected lines and must change with that list. The size check above
  // keeps the range inside the transcript.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + redo, lines.begin() + redo + 5), expected);
  EXPECT_TRUE(files.exists("smith.kjq"));
}

TEST(ConversionRunTest, AnEarlierNewPersonFileSurvivesAnEndBeforeTheReplyY) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;
    int status;
  };
  // Both cases stop before the reply Y, but the status differs: answering N completes the run,
  // whereas running out of input leaves it incomplete.
  const Case cases[] = {
      {"cancel", {"smith", "N"}, kExitCompleted},
      {"end of input at the confirmation", {"smith"}, kExitIncomplete},
  };
  const MemoryFileSystem::Bytes earlier = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    marriedCouple().install(files, "smith");
    files.addFile("smith.kjq", earlier);
    VirtualConsole console;
    for (const std::string& line : c.typed) {
      console.type(line);
    }
    EXPECT_EQ(run(console, files), c.status);
    EXPECT_EQ(files.contents("smith.kjq"), earlier);
  }
}

TEST(ConversionRunTest, CancelCreatesNoNewPersonFile) {
  MemoryFileSystem files;
  marriedCouple().install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  console.type("N");
  EXPECT_EQ(run(console, files), kExitCompleted);
  // Compares the full listing, so a stray log, backup or temporary file would fail the test as
  // well as a new .kjq.
  EXPECT_EQ(files.paths(), (std::vector<std::string>{"smith.DA1", "smith.DA4"}));
}

TEST(ConversionRunTest, CompletionLineShowsTheNameUpperCasedAndWrapsByItems) {
  const std::string done = "Conversion completed; ";
  const std::string ready = ".KJQ now ready for use with KJQ.";
  // 22 columns of text, then the name: a name of 58 characters ends exactly in column 80.
  const std::string fits = "d/" + std::string(56, 'q');
  const std::string tooLong = fits + "q";
  struct Case {
    std::string name;
    std::vector<std::string> lines;
  };
  // The line is 80 columns wide and an item that does not fit moves whole to the next line. The
  // first name has 13 characters: 22 + 13 + 32 = 67, so all fits on one line. The second fills 22
  // + 58 = 80 and pushes the ending down. The third needs 81, so the name moves down, and 59 + 32
  // = 91 pushes the ending to a third line. The byte \xe9 is not a plain ASCII letter and stays as
  // it is while the letters around it are upper-cased.
  const Case cases[] = {
      {"gen/o'neil_\xe9x", {done + "GEN/O'NEIL_\xe9X" + ready}},
      {fits, {done + "D/" + std::string(56, 'Q'), ready}},
      {tooLong, {done, "D/" + std::string(57, 'Q'), ready}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    // The folders have to exist before the run, because a name under a missing folder is asked for
    // again instead of being converted.
    files.addDirectory("gen/");
    files.addDirectory("d/");
    marriedCouple().install(files, c.name);
    VirtualConsole console;
    console.type(c.name);
    console.type("Y");
    ASSERT_EQ(run(console, files), kExitCompleted);
    const std::vector<std::string>& lines = console.lines();
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return startsWith(l, done); });
    ASSERT_NE(first, lines.end());
    // The extra one is for the elapsed time line, which must follow directly; without this check
    // the access below could run past the end.
    ASSERT_GE(lines.end() - first, static_cast<std::ptrdiff_t>(c.lines.size() + 1));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(c.lines.size())),
              c.lines);
    EXPECT_TRUE(startsWith(*(first + static_cast<std::ptrdiff_t>(c.lines.size())),
                           "Elapsed conversion time: "));
  }
}

TEST(ConversionRunTest, MissingNameTextFileIsCreatedEmpty) {
  MemoryFileSystem files;
  files.addFile("smith.DA1", marriedCouple().personFile());
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  EXPECT_EQ(run(console, files), kExitCompleted);
  ASSERT_TRUE(files.exists("smith.DA4"));
  EXPECT_TRUE(files.contents("smith.DA4").empty());
  // Two persons at 109 bytes each, with nothing before or after them: the missing names do not
  // reduce the number of records written.
  EXPECT_EQ(files.contents("smith.kjq").size(), 2u * 109);
}

TEST(ConversionRunTest, RefusesAFileWithoutPersonsOrWithTooManyRecords) {
  // Builds a zeroed person file of 64-byte records and sets one byte at offset 55 of the last
  // record. That byte decides whether the last record counts: with 0x80 it stays, with 0 it is
  // dropped. At least one record is needed, or records - 1 would wrap around.
  const auto sized = [](size_t records, uint8_t lastFlags) {
    MemoryFileSystem::Bytes bytes(records * 64, 0);
    bytes[(records - 1) * 64 + 55] = lastFlags;
    return bytes;
  };
  OldDatabase loneMan;  // an unmarried man in the last record drops out of the count
  loneMan.man("Smith", "John");
  struct Case {
    const char* what;
    MemoryFileSystem::Bytes personFile;
    const char* mentions;
  };
  // The first 16 records of a person file hold no persons, so a file of one record has none. The
  // lone man's file does have a person record, but it is the last one and is dropped. With 32768
  // records and the last one kept, the count is one over the limit of 32767.
  const Case cases[] = {
      {"header only", sized(1, 0x80), "no person records"},
      {"a lone man", loneMan.personFile(), "no person records"},
      {"32768 records", sized(32768, 0x80), "32767"},
  };
  const MemoryFileSystem::Bytes earlier = {9, 9, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.addFile("smith.DA1", c.personFile);
    files.addFile("smith.kjq", earlier);
    VirtualConsole console;
    console.type("smith");
    console.type("Y");
    EXPECT_EQ(run(console, files), kExitIncomplete);
    EXPECT_EQ(files.contents("smith.kjq"), earlier);
    // The refusal comes right after the database question, before the version line.
    const std::vector<std::string>& lines = console.lines();
    // The exact count shows that the confirmation was never asked: the queued Y stays unread, and
    // the transcript holds just the question, a blank line, the refusal and the final empty line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kAskDatabase + "smith");
    EXPECT_EQ(lines[1], "");
    EXPECT_NE(lines[2].find(c.mentions), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "");
  }
}

TEST(ConversionRunTest, AcceptsThe32767RecordsOfTheLargestFile) {
  struct Case {
    const char* what;
    size_t records;
    uint8_t lastFlags;
  };
  // The limit applies after the last record has been judged: 32768 records with a dropped last one
  // leave 32767, which is accepted, while the same size with 0x80 in that record is refused in the
  // test above.
  const Case cases[] = {
      {"32767 records", 32767, 0x80},
      {"32768 records, the last dropped", 32768, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem::Bytes bytes(c.records * 64, 0);
    bytes[(c.records - 1) * 64 + 55] = c.lastFlags;
    MemoryFileSystem files;
    files.addFile("big.DA1", bytes);
    VirtualConsole console;
    console.type("big");  // the input ends at the confirmation
    EXPECT_EQ(run(console, files), kExitIncomplete);
    EXPECT_NE(lineIndex(console, "Database supports KJ version 1.17 or earlier"), -1);
    // The bare prompt matches as a whole line because no reply was echoed after it, which proves
    // that the run got as far as the confirmation.
    EXPECT_NE(lineIndex(console, kAskConfirm), -1);
    EXPECT_FALSE(files.exists("big.kjq"));
  }
}

TEST(ConversionRunTest, EndOfInputAtEitherQuestionEndsWithoutConverting) {
  // The three lists end the input at the first question, at the first question asked a second time
  // after a missing file, and at the confirmation.
  const std::vector<std::vector<std::string>> typings = {{}, {"nosuch"}, {"smith"}};
  for (const std::vector<std::string>& typed : typings) {
    SCOPED_TRACE(testing::Message() << typed.size() << " lines typed");
    MemoryFileSystem files;
    marriedCouple().install(files, "smith");
    VirtualConsole console;
    for (const std::string& line : typed) {
      console.type(line);
    }
    EXPECT_EQ(run(console, files), kExitIncomplete);
    EXPECT_EQ(files.paths(), (std::vector<std::string>{"smith.DA1", "smith.DA4"}));
  }
}

TEST(ConversionRunTest, FilesAreFoundAndReplacedWhateverTheCaseOfTheirNames) {
  MemoryFileSystem files;
  const OldDatabase db = marriedCouple();
  files.addFile("Smith.da1", db.personFile());
  files.addFile("SMITH.Da4", db.nameFile());
  files.addFile("smith.KJQ", {7, 7, 7});
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  EXPECT_EQ(run(console, files), kExitCompleted);
  // The earlier result is replaced under its own name and kept beside it; the log takes the
  // result's name.
  EXPECT_EQ(files.paths(), (std::vector<std::string>{"SMITH.Da4", "Smith.da1", "smith.KJQ",
                                                     "smith.KJQ.bak", "smith.KJQ.log"}));
  EXPECT_EQ(files.contents("smith.KJQ.bak"), (MemoryFileSystem::Bytes{7, 7, 7}));
  const MemoryFileSystem::Bytes kjq = files.contents("smith.KJQ");
  ASSERT_EQ(kjq.size(), 2u * 109);
  // The names come from the name text file that was found: John Smith ranks after Mary Brown.
  EXPECT_EQ(kjq[105], 2);
  EXPECT_EQ(kjq[109 + 105], 1);
}

TEST(ConversionRunTest, AsksAgainAndRemovesOnlyTheEmptyPersonFile) {
  // "twin.DA1" is the exact name and empty; "twin.da1" differs in case and holds the database.
  MemoryFileSystem files;
  const OldDatabase db = marriedCouple();
  files.addFile("twin.DA1", {});
  files.addFile("twin.da1", db.personFile());
  files.addFile("twin.DA4", db.nameFile());
  VirtualConsole console;
  // Four replies for three database questions and one confirmation. The first twin picks the exact
  // name twin.DA1, finds it empty, removes it and asks again; the second twin then falls back to
  // twin.da1, which differs only in case.
  console.type("nosuch");
  console.type("twin");
  console.type("twin");
  console.type("N");
  EXPECT_EQ(run(console, files), kExitCompleted);
  EXPECT_EQ(files.paths(), (std::vector<std::string>{"twin.DA4", "twin.da1"}));
  EXPECT_EQ(files.contents("twin.da1"), db.personFile());
  const std::vector<std::string>& lines = console.lines();
  const std::vector<std::string> expected = {
      kAskDatabase + "nosuch", "", kTryAgain,
      kAskDatabase + "twin",   "", kTryAgain,
      kAskDatabase + "twin",   "", "Database supports KJ version 1.20"};
  ASSERT_GE(lines.size(), expected.size());
  // The 9 equals the number of expected lines: three for each of the three times the database
  // question is asked.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), expected);
}

TEST(ConversionRunTest, AnEmptyNameIsTreatedAsAMissingFile) {
  // A file named by the bare extension is not taken for the database.
  MemoryFileSystem files;
  const OldDatabase db = marriedCouple();
  files.addFile(".DA1", db.personFile());
  db.install(files, "smith");
  VirtualConsole console;
  // The blanks are trimmed to an empty name, which would give the path ".DA1". That file exists
  // here with valid contents, so the refusal comes from the empty name and not from a failed
  // lookup.
  console.type("  ");
  console.type("smith");
  console.type("N");
  EXPECT_EQ(run(console, files), kExitCompleted);
  EXPECT_EQ(files.contents(".DA1"), db.personFile());
  const std::vector<std::string>& lines = console.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], kAskDatabase + "  ");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], kTryAgain);
  EXPECT_EQ(lines[3], kAskDatabase + "smith");
}

// A reply names a database by its name, or by its .DA1 itself when no NAME.DA1.DA1 exists; a
// folder that does not exist is asked again like a missing file. The transcript keeps the
// reply as typed; the completion line shows the database's name, without the .DA1 typed.
TEST(ConversionRunTest, RepliesThatNameADatabase) {
  // A woman is used because an unmarried man in the last record would be dropped, leaving no
  // persons to convert.
  OldDatabase lone;
  lone.woman("Lone", "Eve");
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // the replies to the first question
    std::string result;              // the file converted into
    Bytes converted;                 // the database converted
    std::string completion;
  };
  // In the last case both lone.DA1 and lone.DA1.DA1 exist. The reply lone.DA1 is first taken as a
  // name, so lone.DA1.DA1 is converted into lone.DA1.kjq and the completion line keeps the .DA1 as
  // part of the name.
  const Case cases[] = {
      {"a folder that does not exist, then the name",
       {"nodir/smith", "smith"},
       "smith.kjq",
       marriedCouple().personFile(),
       "SMITH"},
      {"the .DA1 under a folder that does not exist, then the .DA1",
       {"nodir/smith.DA1", "smith.DA1"},
       "smith.kjq",
       marriedCouple().personFile(),
       "SMITH"},
      {"the .DA1 in another case",
       {"Smith.dA1"},
       "smith.kjq",
       marriedCouple().personFile(),
       "SMITH"},
      {"the bare extension", {".DA1", "smith"}, "smith.kjq", marriedCouple().personFile(), "SMITH"},
      {"the .DA1 of a database named with .DA1",
       {"lone.DA1"},
       "lone.DA1.kjq",
       lone.personFile(),
       "LONE.DA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    marriedCouple().install(files, "smith");
    files.addFile(".DA1", marriedCouple().personFile());
    // Installing under the name lone.DA1 creates lone.DA1.DA1. The next line adds a plain lone.DA1
    // holding a couple, so converting the wrong file would give two records instead of one.
    lone.install(files, "lone.DA1");
    files.addFile("lone.DA1", marriedCouple().personFile());
    VirtualConsole console;
    for (const std::string& name : c.typed) {
      console.type(name);
    }
    console.type("Y");
    ASSERT_EQ(run(console, files), kExitCompleted);
    std::vector<std::string> opening;
    // Runs over all replies but the last, which is the one accepted. A refused reply adds three
    // lines: the question with the reply, a blank and the request to try again.
    for (size_t i = 0; i + 1 < c.typed.size(); ++i) {
      opening.insert(opening.end(), {kAskDatabase + c.typed[i], "", kTryAgain});
    }
    opening.push_back(kAskDatabase + c.typed.back());
    const std::vector<std::string>& lines = console.lines();
    ASSERT_GE(lines.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + opening.size()), opening);
    EXPECT_NE(lineIndex(console, "Conversion completed; " + c.completion +
                                     ".KJQ now ready for use with KJQ."),
              -1);
    const Bytes result = files.contents(c.result);
    // Taking off the 16 leading records gives the persons, each written as 109 bytes. The couple's
    // 18 records become 2 * 109 = 218 bytes, the lone woman's 17 become 109, so the size tells
    // which database was converted.
    ASSERT_EQ(result.size(), (c.converted.size() / 64 - 16) * 109);
  }
}

// A couple, their two children and a woman whose father pointer lies below the person
// records: no collapse, so once a record is converted only its index rank changes.
OldDatabase familyWithoutCollapse() {
  OldDatabase db;
  const int john = db.man("Smith", "John");
  const int mary = db.woman("Brown", "Mary");
  db.marry(john, mary);
  db.addChild(mary, db.man("Smith", "Tom"));
  db.addChild(mary, db.woman("Smith", "Ann"));
  // The person is added before at() is applied to the number returned, so the record exists when
  // its father is set. Person records start after the first 16, so 5 points to none of them. A
  // woman in the last place also keeps that record in the count.
  db.at(db.woman("Zed", "Zoe")).father = 5;
  return db;
}

TEST(ConversionRunTest, NothingIsWrittenBeforeTheReplyY) {
  // The run without smith.DA4 matters because that file is created empty when it is missing; this
  // must wait for the Y as well.
  for (const bool nameFile : {true, false}) {
    SCOPED_TRACE(nameFile ? "with smith.DA4" : "without smith.DA4");
    MemoryFileSystem files;
    files.addFile("smith.DA1", familyWithoutCollapse().personFile());
    if (nameFile) {
      files.addFile("smith.DA4", familyWithoutCollapse().nameFile());
    }
    VirtualConsole console;
    console.type("smith");
    console.type("N");
    RunReport report;
    FixedClock clock;
    EXPECT_EQ(conversionRun(console, files, clock, report), kExitCompleted);
    // Setting up files with addFile is not counted, so zero means that the run itself changed
    // nothing. This is stricter than comparing listings, which would miss a file rewritten in
    // place or created and then removed.
    EXPECT_EQ(files.changes(), 0);
    EXPECT_TRUE(report.notes.empty());
  }
}

// The largest file leaves room for 32764 - 32751 = 13 duplicates: the fourteenth cousin
// marriage finds no room.
TEST(ConversionRunTest, TheCapacityStopKeepsTheEarlierResultAndPutsTheRecordsAside) {
  // 32751 persons are the most a person file can hold: 32767 records less the 16 leading ones. The
  // fixed seed keeps the generated family the same from run to run.
  const SyntheticDatabase synthetic =
      syntheticDatabase({.persons = 32751, .collapses = 14, .seed = 7});
  // Guards the premise: with 13 or fewer cousin marriages the duplicates would fit and the stop
  // under test would not be reached.
  ASSERT_EQ(synthetic.cousinMarriages, 14);
  MemoryFileSystem files;
  synthetic.database.install(files, "SYN");
  const MemoryFileSystem::Bytes earlier = {5, 4, 3, 2, 1};
  files.addFile("SYN.kjq", earlier);
  VirtualConsole console;
  console.type("SYN");
  console.type("Y");
  RunReport report;
  FixedClock clock;

  EXPECT_EQ(conversionRun(console, files, clock, report), kExitIncomplete);

  // There is no SYN.kjq.bak, since the earlier result was never replaced, and the log is named
  // after the partial file, not after the result.
  EXPECT_EQ(files.paths(), (std::vector<std::string>{"SYN.DA1", "SYN.DA4", "SYN.kjq",
                                                     "SYN.kjq.partial", "SYN.kjq.partial.log"}));
  EXPECT_EQ(files.contents("SYN.kjq"), earlier);
  EXPECT_EQ(files.contents("SYN.DA1"), synthetic.database.personFile());
  EXPECT_EQ(files.contents("SYN.DA4"), synthetic.database.nameFile());
  // The partial file is filled to the last place: 32751 persons plus 13 duplicates make 32764
  // records, and the fourteenth duplicate is not written.
  EXPECT_EQ(files.contents("SYN.kjq.partial").size(), 32764u * 109);
  EXPECT_EQ(report.partialRecords, "SYN.kjq.partial");
  EXPECT_EQ(report.notes,
            (std::vector<std::string>{
                "the conversion is incomplete: more collapse repairs than the new person file "
                "has room for. The old files are unchanged, SYN.kjq was not touched, and the "
                "records written so far are in SYN.kjq.partial, their log in "
                "SYN.kjq.partial.log."}));
  EXPECT_NE(lineIndex(console, "Unable to continue conversion process - too many collapse repairs"),
            -1);
  // The stop comes before the index is built, so the index message must not appear.
  EXPECT_EQ(lineIndex(console, "Preparing index.  Please wait . . ."), -1);
}

}  // namespace
}  // namespace kjconv
