/*
 * Runs whole conversions in memory and checks what the user is told before the confirmation is
 * answered. Each test fills a MemoryFileSystem, lets runOn() type the name and the reply on a
 * VirtualConsole, and then compares the report with the screen, the log or the files left behind.
 * The runs answered with N show that telling the notes changes nothing in the folder. The run
 * answered with Y shows that the log repeats them and that the backup name they promise is the one
 * used.
 */
#include "kjconv/before_confirmation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kjconv/conversion_run.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;

const std::string kAskConfirm =
    "Ready to convert data.  Press Y to continue; anything else to cancel? ";

// marriedCouple() with a woman after it, record 19, whose flags byte is not 0.
OldDatabase coupleAndAWoman() {
  // Zoe comes last, so cutting a few bytes off the end of the person file damages her record and
  // leaves the couple's whole.
  OldDatabase db = marriedCouple();
  db.woman("Zed", "Zoe");
  return db;
}

// The version is given in hundredths, as the header holds it: 999 is 9.99 and 1000 is 10.00. Both
// persons have names, so the name file is not empty and raises no note of its own.
OldDatabase coupleOfVersion(int16_t version) {
  OldDatabase db(version);
  db.marry(db.man("Smith", "John"), db.woman("Brown", "Mary"));
  return db;
}

// Works on its own copy of the bytes. The length must not exceed theirs, or resize() would add
// zeros instead of cutting.
Bytes cutTo(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// What is left to compare after a run. The screen is copied out because the console lives only
// inside runOn().
struct Ran {
  int status = 0;
  RunReport report;
  std::vector<std::string> screen;
  int changes = 0;
};

// Both answers are typed ahead, in the order the run reads them: the database name, then the reply
// to the confirmation. The file system stays with the caller, who can inspect it afterwards.
Ran runOn(MemoryFileSystem& files, const std::string& name, const std::string& reply) {
  VirtualConsole console;
  console.type(name);
  console.type(reply);
  FixedClock clock;
  Ran ran;
  ran.status = conversionRun(console, files, clock, ran.report);
  ran.screen = console.lines();
  ran.changes = files.changes();
  return ran;
}

// What the user is told before the confirmation, for each thing worth knowing about the
// database and its folder, and nothing for a sound database with room to spare. Nothing is
// written before the reply, and the transcript is that of the same database without them.
TEST(BeforeConfirmationTest, TellsWhatTheUserShouldKnowBeforeTheReply) {
  // The lambdas of the table hold these two by reference, so they must be declared before it and
  // outlive it.
  const OldDatabase couple = marriedCouple();
  const Bytes coupleFile = couple.personFile();  // 18 records of 64 bytes
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string name;
    std::vector<std::string> notes;
    // The last note ends in a number the test does not work out: the log's estimated size.
    bool lastEndsInAnEstimate = false;
  };
  const Case cases[] = {
      {"a sound database", [&](MemoryFileSystem& f) { couple.install(f, "smith"); }, "smith", {}},
      {"a sound database and room to spare",
       [&](MemoryFileSystem& f) {
         // 1 048 576 bytes cover the 218 bytes of records and the log's estimate many times over,
         // so a known amount of free space must not raise a note by itself.
         couple.install(f, "smith");
         f.limitFreeSpace(1 << 20);
       },
       "smith",
       {}},
      {"no name text file",
       [&](MemoryFileSystem& f) { f.addFile("smith.DA1", coupleFile); },
       "smith",
       {"warning: smith.DA4 was not found: every name will be empty, and the alphabetical order "
        "built without names; an empty smith.DA4 is created beside the result"}},
      {"an empty name text file",
       [&](MemoryFileSystem& f) {
         f.addFile("smith.DA1", coupleFile);
         // The name file is found although its case differs from the typed name, and the note
         // spells it as it stands in the folder.
         f.addFile("SMITH.da4", {});
       },
       "smith",
       {"warning: SMITH.da4 is empty: every name will be empty, and the alphabetical order built "
        "without names"}},
      {"version 9.99, the last that fits #.##",
       [&](MemoryFileSystem& f) { coupleOfVersion(999).install(f, "smith"); },
       "smith",
       {}},
      {"version 10.00",
       [&](MemoryFileSystem& f) { coupleOfVersion(1000).install(f, "smith"); },
       "smith",
       {"warning: smith.DA1 does not look like a database of KJ: its format version, 10.00, does "
        "not fit the form #.## of KJ's versions"}},
      {"a text file's version",
       [&](MemoryFileSystem& f) { coupleOfVersion(29545).install(f, "smith"); },
       "smith",
       {"warning: smith.DA1 does not look like a database of KJ: its format version, 295.45, "
        "does not fit the form #.## of KJ's versions"}},
      // 1 180 bytes: 18.4 records give 18, and record 19 holds 28 bytes.
      {"cut in the record after the last",
       [&](MemoryFileSystem& f) {
         // install() lays down the couple's files and addFile() then replaces the person file, so
         // the names are present and the cut is the one thing to tell. The last record counted is
         // 18, below the cut record 1180 / 64 + 1 = 19, hence "left out".
         couple.install(f, "smith");
         f.addFile("smith.DA1", cutTo(coupleAndAWoman().personFile(), 18 * 64 + 28));
       },
       "smith",
       {"warning: smith.DA1 is 1180 bytes, not a whole number of 64-byte records: it looks cut "
        "short, and its last record, 19, holds only 28 of its 64 bytes and is left out"}},
      // 1 212 bytes: 18.9 records give 19, whose flags byte (offset 55) is there and not 0.
      {"cut after the flags of the last record",
       [&](MemoryFileSystem& f) {
         // The remainder is 1212 % 64 = 60 bytes. The count reaches 19, the cut record itself, so
         // the note says that its four missing bytes are read as zeros.
         coupleAndAWoman().install(f, "smith");
         f.addFile("smith.DA1", cutTo(coupleAndAWoman().personFile(), 18 * 64 + 60));
       },
       "smith",
       {"warning: smith.DA1 is 1212 bytes, not a whole number of 64-byte records: it looks cut "
        "short, and its last record, 19, holds only 60 of its 64 bytes and is read with zeros "
        "for the rest"}},
      {"an earlier result",
       [&](MemoryFileSystem& f) {
         couple.install(f, "smith");
         // The note looks only at whether the file exists, not at its bytes; that is why its text
         // leaves open whether the result already holds the new records.
         f.addFile("smith.kjq", {1, 2, 3});
       },
       "smith",
       {"smith.kjq will be replaced; it is kept as smith.kjq.bak (if it holds the new records "
        "already, it stays as it is)"}},
      {"an earlier result and its log, the first backup name taken",
       [&](MemoryFileSystem& f) {
         couple.install(f, "smith");
         f.addFile("smith.kjq", {1, 2, 3});
         f.addFile("smith.kjq.log", {4});
         // Only the log of the first backup name exists, yet that is enough to take the pair:
         // result and log both go to smith.kjq.bak2.
         f.addFile("smith.kjq.bak.log", {5});
       },
       "smith",
       {"smith.kjq will be replaced; it is kept as smith.kjq.bak2, its log as smith.kjq.bak2.log "
        "(if it holds the new records already, it stays as it is and only its log is "
        "replaced)"}},
      {"an earlier log without a result",
       [&](MemoryFileSystem& f) {
         couple.install(f, "smith");
         f.addFile("smith.kjq.log", {4});
       },
       "smith",
       {"smith.kjq.log, beside no smith.kjq, will be replaced; it is kept as smith.kjq.bak.log"}},
      {"a folder that refuses new files",
       [&](MemoryFileSystem& f) {
         f.addDirectory("gen/");
         couple.install(f, "gen/smith");
         // folderNote() returns after this warning, so no note on free space can follow it.
         f.refuseChangesIn("gen/");
       },
       "gen/smith",
       {"warning: the folder gen does not allow new files (Permission denied): gen/smith.kjq "
        "cannot be written there, and the conversion will fail"}},
      {"too little room",
       [&](MemoryFileSystem& f) {
         couple.install(f, "smith");
         // Two persons need (18 - 16) * 109 = 218 bytes, so 100 is too little even before the log
         // is added.
         f.limitFreeSpace(100);
       },
       "smith",
       {"warning: the file system of the current folder has 100 bytes free, less than smith.kjq "
        "and its log need: at least 218 bytes for the records (109 more for each collapse "
        "repair) and about "},
       true},
  };
  MemoryFileSystem sound;
  couple.install(sound, "smith");
  // The transcript that the runs below must reproduce, taken once from a database that raises no
  // notes.
  const std::vector<std::string> soundScreen = runOn(sound, "smith", "N").screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    c.setUp(files);
    const auto before = files.snapshot();

    const Ran ran = runOn(files, c.name, "N");

    // Declining is a normal end of the run and gives the same status as a finished conversion.
    EXPECT_EQ(ran.status, kExitCompleted);
    EXPECT_EQ(ran.changes, 0);
    EXPECT_EQ(files.snapshot(), before);
    EXPECT_TRUE(ran.report.notes.empty());
    std::vector<std::string> told = ran.report.beforeConfirmation;
    // The sizes are compared before back() is called, since a run that told nothing leaves the
    // vector empty.
    if (c.lastEndsInAnEstimate && told.size() == c.notes.size() &&
        told.back().starts_with(c.notes.back())) {
      // What remains should look like "2500 for the log". The tail " for the log" has 12
      // characters, so the first character that is not a digit must stand exactly 12 from the end.
      const std::string rest = told.back().substr(c.notes.back().size());
      EXPECT_TRUE(rest.ends_with(" for the log") &&
                  rest.find_first_not_of("0123456789") == rest.size() - 12)
          << told.back();
      // With the estimate checked, the expected text takes its place, so that one comparison
      // covers the whole list.
      told.back() = c.notes.back();
    }
    EXPECT_EQ(told, c.notes);
    // Standard output is the transcript of the sound database, but for the name typed and the
    // version line.
    ASSERT_EQ(ran.screen.size(), soundScreen.size());
    for (size_t i = 3; i < soundScreen.size(); ++i) {
      EXPECT_EQ(ran.screen[i], soundScreen[i]);
    }
  }
}

// The notes are in the log too, between its header and the transcript, and the backup name
// they gave is the one the earlier result gets.
TEST(BeforeConfirmationTest, TheNotesHeadTheLogAndTheBackupNameIsTheOneTaken) {
  MemoryFileSystem files;
  // Without a name file two notes arise, so their order can be checked too: names first, the
  // earlier result after.
  files.addFile("smith.DA1", marriedCouple().personFile());
  files.addFile("smith.kjq", {1, 2, 3});
  // This takes the first backup name, so the note must promise smith.kjq.bak2 and this older
  // backup must keep its byte.
  files.addFile("smith.kjq.bak", {9});

  const Ran ran = runOn(files, "smith", "Y");

  ASSERT_EQ(ran.status, kExitCompleted);
  const std::vector<std::string> notes = {
      "warning: smith.DA4 was not found: every name will be empty, and the alphabetical order "
      "built without names; an empty smith.DA4 is created beside the result",
      "smith.kjq will be replaced; it is kept as smith.kjq.bak2 (if it holds the new records "
      "already, it stays as it is)"};
  EXPECT_EQ(ran.report.beforeConfirmation, notes);
  EXPECT_EQ(files.contents("smith.kjq.bak2"), (Bytes{1, 2, 3}));
  EXPECT_EQ(files.contents("smith.kjq.bak"), (Bytes{9}));
  const Bytes log = files.contents("smith.kjq.log");
  const std::string text(log.begin(), log.end());
  // The end of the header, an empty line, the notes, another empty line and the first line of the
  // transcript. The question was asked before the notes were known, yet it has to stand below
  // them.
  const std::string expected = "new person file:    /home/user/smith.kjq\n\n" + notes[0] + "\n" +
                               notes[1] + "\n\nInput path and name of .DA1 file";
  EXPECT_NE(text.find(expected), std::string::npos) << text.substr(0, 600);
  // Told once, before the reply; the end says where the names must be.
  EXPECT_EQ(ran.report.notes.back(),
            "next: keep smith.DA4 beside smith.kjq (the new product reads the names there); "
            "check the result with: kjdump --verify smith");
}

}  // namespace
}  // namespace kjconv
