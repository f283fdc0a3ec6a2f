/*
 * Checks runKjdump in two ways: called directly on an in-memory file system, and as the built
 * program run in a child process on real files. Apart from the test of wrong arguments, each test
 * starts from the same two-person database, converts it, stores the files under chosen names and
 * compares exit status, standard output and standard error. Damage is mostly made by changing
 * single bytes of the 109-byte converted records or by cutting a file short. The byte offsets and
 * expected texts therefore depend on that record layout and on the order in which the two persons
 * are added.
 */
#include "kjdump/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/records/text.h"
#include "testing/child_process.h"
#include "testing/converted_file.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

// What one direct call left behind. The two streams are kept apart because the tests also check
// which of them a message went to, for instance that a failed check leaves standard error empty.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Fresh streams for each call keep the output of one run out of the next. The file system is
// passed by reference, so a test can replace a file between two runs and see the difference.
Ran run(MemoryFileSystem& files, const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runKjdump(arguments, files, out, err);
  return {status, out.str(), err.str()};
}

// John gets a statement of his own because C++ leaves the order in which function arguments are
// evaluated open: with both persons created inside the marry call, Mary could come first. The
// expected texts need John as old record 17 and new record 1, and Mary as 18 and 2.
OldDatabase couple() {
  OldDatabase db;
  const int john = db.man("SMITH", "JOHN");
  db.marry(john, db.woman("SMITH", "MARY"));
  return db;
}

TEST(RunKjdump, WrongArgumentsGiveTheUsage) {
  // Stays empty for the whole test. The argument errors must therefore come before any search for
  // a file: "--order db.DA4" is refused for its extension although no such file exists.
  MemoryFileSystem files;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "kjdump: no file given"},
      {{"a.DA1", "b.DA1"}, "kjdump: wrong arguments"},
      {{"-x"}, "kjdump: wrong arguments"},
      {{"--check"}, "kjdump: --check: no file given"},
      {{"--order"}, "kjdump: --order: no file given"},
      {{"--verify"}, "kjdump: --verify: no database given"},
      {{"--verify", "db", "db.kjq"}, "kjdump: wrong arguments"},
      {{"--order", "db.DA4"},
       "kjdump: db.DA4: --order takes the converted person file (NAME, NAME.kjq, NAME.kjq.bak "
       "or NAME.kjq.partial)"},
      {{"--check", "db.DA1"},
       "kjdump: db.DA1: --check takes the converted person file (NAME, NAME.kjq, NAME.kjq.bak "
       "or NAME.kjq.partial)"},
      {{"--person"}, "kjdump: --person: no record given"},
      {{"--person", "3"}, "kjdump: --person: no file given"},
      {{"--person", "3", "db", "db"}, "kjdump: wrong arguments"},
      {{"--person", "-3", "db"}, "kjdump: --person: RECORD is a record number, not \"-3\""},
      {{"--person", "", "db"}, "kjdump: --person: RECORD is a record number, not \"\""},
      {{"--version", "db"}, "kjdump: wrong arguments"},
      {{"-h", "db"}, "kjdump: wrong arguments"},
  };
  // A wrong command line puts its message first and the whole usage text after it, both on
  // standard error, so that standard output stays empty for a caller that redirects it.
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(message);
    const Ran ran = run(files, arguments);
    EXPECT_EQ(ran.status, kDumpUsage);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, message + "\n" + kDumpUsageText);
  }

  // Help that was asked for is a success: the same usage text now goes to standard output, with
  // status 0 and no message before it.
  const Ran help = run(files, {"--help"});
  EXPECT_EQ(help.status, kDumpSound);
  EXPECT_EQ(help.out, kDumpUsageText);

  // A name without a known extension names the database, whose converted file is NAME.kjq.
  for (const auto& [argument, missing] :
       {std::pair{"db.kjq", "db.kjq"}, std::pair{"db", "db.kjq"}, std::pair{"db.txt", "db.txt.kjq"},
        std::pair{"db.bak", "db.bak.kjq"}, std::pair{"db.DA1.partial", "db.DA1.partial.kjq"}}) {
    SCOPED_TRACE(argument);
    // With no files present the lookup must fail, and the message reveals which name was tried.
    // "db.kjq" is kept, while "db.txt" becomes "db.txt.kjq" because .txt is not a known extension;
    // .partial counts after .kjq but not after .DA1.
    const Ran ran = run(files, {argument});
    // A missing file shares its status with wrong arguments, but its message stands alone, without
    // the usage text.
    EXPECT_EQ(ran.status, kDumpUsage);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, std::string("kjdump: ") + missing + ": no such file\n");
  }
}

TEST(RunKjdump, FindsTheFileAndItsNamesInAnyCaseOfLetters) {
  const OldDatabase db = couple();
  MemoryFileSystem files;
  files.addDirectory("gen/");
  // The three files spell the same name in three ways, so neither the file asked for nor its name
  // text file can be found by an exact comparison.
  files.addFile("gen/SMITH.DA1", db.personFile());
  files.addFile("gen/smith.da4", db.nameFile());
  files.addFile("gen/Smith.Kjq", convertDatabase(db));

  for (const auto& [argument, found] :
       {std::pair{"gen/smith.DA1", "gen/SMITH.DA1"}, std::pair{"gen/SMITH.kjq", "gen/Smith.Kjq"}}) {
    SCOPED_TRACE(argument);
    const Ran ran = run(files, {argument});
    EXPECT_EQ(ran.status, kDumpSound);
    EXPECT_EQ(ran.err, "");
    // The report must show the spelling under which the file is stored, not the one typed:
    // "gen/SMITH.kjq" is reported as "gen/Smith.Kjq".
    EXPECT_NE(ran.out.find(std::string("file     ") + found + "\n"), std::string::npos);
    EXPECT_NE(ran.out.find("names    gen/smith.da4\n"), std::string::npos);
    EXPECT_NE(ran.out.find("\"JOHN\""), std::string::npos);
  }
  // The name text file can be dumped by itself too, and is then reported as the file shown rather
  // than as the source of the names.
  const Ran names = run(files, {"gen/SMITH.DA4"});
  EXPECT_EQ(names.status, kDumpSound);
  EXPECT_NE(names.out.find("file     gen/smith.da4\n"), std::string::npos);
}

TEST(RunKjdump, DamagedFilesAndFailedChecksGiveStatusOne) {
  const OldDatabase db = couple();
  MemoryFileSystem files;
  MemoryFileSystem::Bytes headerOnly = db.personFile();
  // Keeps 1024 bytes, sixteen records of 64 bytes. Person records start at record 17, so the file
  // ends exactly where the first one would begin.
  headerOnly.resize(16 * 64);
  files.addFile("db.DA1", headerOnly);
  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  files.addFile("db.kjq", converted);
  MemoryFileSystem::Bytes unranked = converted;
  unranked[105] = 0;  // the low byte of the first record's rank
  files.addFile("unranked.kjq", unranked);

  const Ran dumped = run(files, {"db.DA1"});
  EXPECT_EQ(dumped.status, kDumpProblems);
  EXPECT_EQ(dumped.err,
            "kjdump: db.DA1: no person records (they start at record 17): nothing to convert\n");

  const Ran sound = run(files, {"--check", "db.kjq"});
  EXPECT_EQ(sound.status, kDumpSound);
  EXPECT_EQ(sound.out, "checked 2 records: no problems\n");

  const Ran failed = run(files, {"--check", "unranked.kjq"});
  EXPECT_EQ(failed.status, kDumpProblems);
  // Problems found by --check are its result and go to standard output, unlike the damage above,
  // which is reported on standard error. Both give status 1.
  EXPECT_EQ(failed.err, "");
  // Two records allow the ranks 1 to 2, so the cleared byte makes rank 0 the first value below the
  // range.
  EXPECT_NE(failed.out.find("record 1: indexRank 0 is out of range 1 to 2\n"), std::string::npos);
}

// --verify takes the base name kjconv asks for, or the converted file's name, and finds each
// of the three files in any case of letters.
TEST(RunKjdump, VerifiesTheDatabaseFoundAsKjconvFindsIt) {
  const OldDatabase db = couple();
  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  // Fills a new file system for each variation below, so that a file renamed or replaced in one
  // case cannot affect the next.
  const auto install = [&](MemoryFileSystem& files) {
    files.addDirectory("gen/");
    files.addFile("gen/SMITH.DA1", db.personFile());
    files.addFile("gen/smith.da4", db.nameFile());
    files.addFile("gen/Smith.Kjq", converted);
  };
  MemoryFileSystem files;
  install(files);
  // John (old record 17) and Mary (18) married: one couple, no children; their keys SMITH
  // JOHN0 and SMITH MARY0 give ranks 1 and 2.
  const std::string report =
      "old      gen/SMITH.DA1, gen/smith.da4\n"
      "new      gen/Smith.Kjq\n"
      "\n"
      "records         2: 2 converted from old records 17 to 18, 0 duplicates\n"
      "persons         2 checked, none differ: old persons, field by field\n"
      "deleted         0 checked, none differ: deleted records, blank\n"
      "duplicates      0 checked, none differ: copies of their persons, linked to them\n"
      "fathers         0 checked, none differ: children and their fathers\n"
      "spouses         1 checked, none differ: couples\n"
      "mothers         0 checked, none differ: children reached from their mothers\n"
      "ranks           2 checked, none differ: each rank once, in alphabetical order\n"
      "inherited       0 problems of the old file, listed above; none fails the check\n"
      "verified: the new file holds every person of the old file with all its data\n";
  // With or without the extension, and in either case of letters, the whole report must be
  // identical: it names the stored files and never echoes the argument.
  for (const std::string name : {"gen/smith", "gen/SMITH", "gen/smith.kjq", "gen/Smith.Kjq"}) {
    SCOPED_TRACE(name);
    const Ran ran = run(files, {"--verify", name});
    EXPECT_EQ(ran.status, kDumpSound);
    EXPECT_EQ(ran.out, report);
    EXPECT_EQ(ran.err, "");
  }

  // A missing or empty name text file reads as empty, as kjconv read it; a warning says so
  // before the report. The couple's ranks are those of two equal keys, in record order.
  const std::string withoutNames =
      ": every name is empty, in the new product too; the persons are verified without names\n";
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty name text file" : "no name text file");
    MemoryFileSystem without;
    install(without);
    // Moving the file to a name without an extension hides it from the lookup while the rest of
    // the database stays in place.
    without.rename("gen/smith.da4", "gen/elsewhere");
    if (empty) {
      // A file of length zero takes the place of the renamed one. It is found, so the report shows
      // its stored spelling, whereas a missing file is named by the typed base plus ".DA4".
      without.addFile("gen/smith.da4", {});
    }
    const Ran ran = run(without, {"--verify", "gen/smith"});
    EXPECT_EQ(ran.status, kDumpSound);
    EXPECT_EQ(ran.err, "");
    const std::string opening = empty ? "old      gen/SMITH.DA1, gen/smith.da4\n"
                                        "new      gen/Smith.Kjq\n"
                                        "warning  gen/smith.da4 is empty" +
                                            withoutNames + "\n"
                                      : "old      gen/SMITH.DA1, gen/smith.DA4 (not found)\n"
                                        "new      gen/Smith.Kjq\n"
                                        "warning  gen/smith.DA4 was not found" +
                                            withoutNames + "\n";
    // The first blank line ends the opening of the full report. Skipping past it leaves the table
    // from "records" on, which must be unchanged: the missing names lower no count and add no
    // difference. The new opening brings its own blank line.
    EXPECT_EQ(ran.out, opening + report.substr(report.find("\n\n") + 2));
  }

  // The person file and the converted file are both required, unlike the name text file: without
  // either one there is no report at all, and the status is 2 instead of 0 with a warning.
  for (const std::string missing : {"gen/SMITH.DA1", "gen/Smith.Kjq"}) {
    SCOPED_TRACE(missing);
    MemoryFileSystem without;
    install(without);
    without.rename(missing, "gen/elsewhere");
    const Ran ran = run(without, {"--verify", "gen/smith"});
    EXPECT_EQ(ran.status, kDumpUsage);
    EXPECT_EQ(ran.out, "");
    const std::string extension = missing.substr(missing.rfind('.'));
    // No stored spelling exists for a missing file, so the message joins the typed base to the
    // usual form of the extension. Hence ".Kjq" in the stored name is expected as ".kjq" here.
    EXPECT_EQ(ran.err, "kjdump: gen/smith" + std::string(extension == ".Kjq" ? ".kjq" : ".DA1") +
                           ": no such file\n");
  }

  MemoryFileSystem tampered;
  install(tampered);
  // John's year key becomes 1007; SMITH JOHN1007 still sorts before SMITH MARY0.
  MemoryFileSystem::Bytes redated = converted;
  redated[11] = 7;  // the low byte of John's event1Date
  // Stored under a name that install has already used, so this content takes the place of the
  // sound file.
  tampered.addFile("gen/Smith.Kjq", redated);
  const Ran ran = run(tampered, {"--verify", "gen/smith"});
  EXPECT_EQ(ran.status, kDumpProblems);
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find("difference  new record 1 (old record 17, JOHN SMITH): event1Date 7, "
                         "expected 0\n"),
            std::string::npos);
  // The count must be exactly one. Because the changed year key leaves the alphabetical order as
  // it was, the ranks still agree and only the date differs.
  EXPECT_TRUE(ran.out.ends_with(
      "not verified: 1 difference between the new file and what the old file gives\n"));
}

// A run that stopped leaves NAME.kjq.partial, whose records hold no ranks: every mode says so
// and leaves the ranks out of its checks, but checks everything else.
TEST(RunKjdump, APartialFileIsCheckedWithoutRanks) {
  const OldDatabase db = couple();
  MemoryFileSystem files;
  db.install(files, "db");
  MemoryFileSystem::Bytes unranked = convertDatabase(db);
  // Clears offsets 105 and 106 of both records, which are bytes 105, 106, 214 and 215 of the file.
  // The ranks were 1 and 2, so both now read as 0.
  for (const size_t rank : {size_t{105}, size_t{106}, size_t{109 + 105}, size_t{109 + 106}}) {
    unranked[rank] = 0;
  }
  // The same bytes go under both names, so any difference in the results below comes from the
  // .partial ending alone.
  files.addFile("db.kjq", unranked);
  files.addFile("db.kjq.partial", unranked);

  // Given the bare name, --verify takes db.kjq. A finished file must have ranks, so their absence
  // counts as a problem here, while the .partial file with equal content passes.
  const Ran unverified = run(files, {"--verify", "db"});
  EXPECT_EQ(unverified.status, kDumpProblems);
  EXPECT_NE(unverified.out.find("no record has a rank"), std::string::npos);
  const Ran verified = run(files, {"--verify", "db.kjq.partial"});
  EXPECT_EQ(verified.status, kDumpSound);
  EXPECT_TRUE(verified.out.starts_with(
      "old      db.DA1, db.DA4\n"
      "new      db.kjq.partial\n"
      "ranks    not checked: the records of a run that stopped before it stored them\n"
      "\n"));
  // The table keeps its ranks line with a count of 0 instead of dropping it, so the table has the
  // same lines for a partial file as for a finished one.
  EXPECT_NE(verified.out.find("\nranks           0 checked, none differ:"), std::string::npos);

  const Ran unchecked = run(files, {"--check", "db.kjq"});
  EXPECT_EQ(unchecked.status, kDumpProblems);
  const Ran checked = run(files, {"--check", "db.kjq.partial"});
  EXPECT_EQ(checked.status, kDumpSound);
  EXPECT_EQ(checked.out,
            "checked 2 records: no problems; ranks not checked (a .partial file holds none)\n");

  // Listed in the order of the records, no rank problem.
  const Ran ordered = run(files, {"--order", "db.kjq.partial"});
  EXPECT_EQ(ordered.status, kDumpSound);
  EXPECT_EQ(ordered.err, "");
  EXPECT_NE(
      ordered.out.find("ranks    none: the records of a run that stopped before it stored them\n\n"
                       " rank  record  name"),
      std::string::npos);
  // The record still shows the rank it holds, 0, and the listing falls back to record order.
  EXPECT_NE(ordered.out.find("    0       1  SMITH, JOHN "), std::string::npos);

  // The other fields are still compared.
  MemoryFileSystem::Bytes redated = unranked;
  redated[11] = 7;  // the low byte of John's event1Date
  files.addFile("db.kjq.partial", redated);
  const Ran differs = run(files, {"--verify", "db.kjq.partial"});
  EXPECT_EQ(differs.status, kDumpProblems);
  EXPECT_NE(differs.out.find("event1Date 7, expected 0"), std::string::npos);
}

TEST(RunKjdump, PersonTakesARecordOfTheFile) {
  const OldDatabase db = couple();
  MemoryFileSystem files;
  db.install(files, "db");
  files.addFile("db.kjq", convertDatabase(db));
  // The leading zero must not matter: "02" is read as the decimal number 2 and shows Mary.
  const Ran shown = run(files, {"--person", "02", "db"});
  EXPECT_EQ(shown.status, kDumpSound);
  EXPECT_EQ(shown.err, "");
  EXPECT_NE(shown.out.find("\nrecord 2     MARY SMITH\n"), std::string::npos);
  // These are the values just below and just above the range 1 to 2, and one too large for 32
  // bits. The last must be refused with its digits unchanged, not wrapped round to some smaller
  // record number.
  for (const std::string record : {"0", "3", "99999999999"}) {
    SCOPED_TRACE(record);
    const Ran ran = run(files, {"--person", record, "db"});
    EXPECT_EQ(ran.status, kDumpUsage);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "kjdump: db.kjq: no record " + record + ": the file holds records 1 to 2\n");
  }
  // An empty file exists and can be read, yet no record number fits it. It gets a message of its
  // own, since a range "1 to 0" would make no sense.
  files.addFile("empty.kjq", {});
  const Ran empty = run(files, {"--person", "1", "empty.kjq"});
  EXPECT_EQ(empty.status, kDumpUsage);
  EXPECT_EQ(empty.err, "kjdump: empty.kjq: no record 1: the file holds no records\n");
}

TEST(RunKjdump, OrderListsThePersonsByRank) {
  const OldDatabase db = couple();
  MemoryFileSystem files;
  db.install(files, "db");
  MemoryFileSystem::Bytes converted = convertDatabase(db);
  files.addFile("db.kjq", converted);
  // The length line follows from the data: 2 records of 109 bytes make 218. The header is kept
  // apart from the column titles because the second run below puts a problem line between them.
  const std::string header =
      "file     db.kjq\n"
      "length   218 bytes: 2 records of 109 bytes\n"
      "names    db.DA4\n";
  const std::string columns =
      "\n rank  record  name                                                 year key\n";
  const Ran ordered = run(files, {"--order", "db.kjq"});
  EXPECT_EQ(ordered.status, kDumpSound);
  EXPECT_EQ(ordered.err, "");
  EXPECT_EQ(ordered.out,
            header + columns +
                "    1       1  SMITH, JOHN                                                 0\n"
                "    2       2  SMITH, MARY                                                 0\n");

  // Both records ranked 1: listed by the ranks they hold, the problem on standard error.
  converted[109 + 105] = 1;
  files.addFile("db.kjq", converted);
  const Ran twice = run(files, {"--order", "db.kjq"});
  EXPECT_EQ(twice.status, kDumpProblems);
  const std::string problem =
      "the ranks are not 1 to 2 each once: 1 record holds a rank outside them or one held "
      "before (kjdump --check names them)";
  // A rank problem does not stop the listing: both records still appear, the equal ranks in record
  // order. The problem stands in the output as well as on standard error, so a saved listing
  // carries its own warning.
  EXPECT_EQ(twice.out,
            header + "problem  " + problem + "\n" + columns +
                "    1       1  SMITH, JOHN                                                 0\n"
                "    1       2  SMITH, MARY                                                 0\n");
  EXPECT_EQ(twice.err, "kjdump: db.kjq: " + problem + "\n");
}

// The same three results as Ran, but from a child process: the status is the one the process ended
// with, and the texts are read back from the files its streams were sent to.
struct Binary {
  int status;
  std::string out;
  std::string err;
};

// Builds the string from the full range of bytes, so a zero byte would not cut it short and
// comparisons see the complete output.
std::string readText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// Runs kjdump with the arguments, split at blanks, its input empty.
Binary runBinary(const std::filesystem::path& directory, const std::string& arguments) {
  const std::filesystem::path in = directory / "stdin";
  const std::filesystem::path out = directory / "stdout";
  const std::filesystem::path err = directory / "stderr";
  // The input file has to exist before it can be opened for reading below. Being empty, it gives
  // the program an immediate end of input instead of the terminal of whoever runs the tests.
  writeWholeFile(in.string(), {});
  ChildSetup setup;
  setup.folder = directory;
  std::istringstream words(arguments);
  // Extraction skips runs of blanks and yields no empty words, so an empty string starts the
  // program without arguments. A path that contains a blank would arrive as two arguments, so the
  // scratch path must have none.
  for (std::string word; words >> word;) {
    setup.arguments.push_back(word);
  }
  const StreamHandle input = StreamHandle::forReading(in);
  const StreamHandle output = StreamHandle::forWriting(out);
  const StreamHandle errors = StreamHandle::forWriting(err);
  // The setup stores addresses, not the handles themselves, so the three handles must stay alive
  // until the child has been started with them.
  setup.input = &input;
  setup.output = &output;
  setup.errors = &errors;
  // Waiting for the child comes before reading its files; otherwise the texts could be read while
  // they are still incomplete.
  const int status = ChildProcess(KJDUMP_BINARY, setup).wait();
  return {status, readText(out), readText(err)};
}

// Every mode takes the database by its name, its converted file, a kept earlier result or the
// records of a run that stopped, in any case of letters; the names come from NAME.DA4.
TEST(KjdumpBinary, TakesTheDatabaseByAnyOfItsNames) {
  const TemporaryDirectory scratch;
  const std::filesystem::path directory = scratch.path();
  const OldDatabase db = couple();
  db.writeFiles((directory / "SMITH").string());
  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  MemoryFileSystem::Bytes unranked = converted;
  // Clearing one byte per record is enough here, since the ranks 1 and 2 both fit in the low byte.
  unranked[105] = 0;
  unranked[109 + 105] = 0;
  writeWholeFile(scratch / "SMITH.kjq", converted);
  writeWholeFile(scratch / "SMITH.kjq.bak", converted);
  writeWholeFile(scratch / "Smith.KJQ.bak2", converted);
  writeWholeFile(scratch / "SMITH.kjq.partial", unranked);
  // Lower case on purpose: the files on disk begin with "SMITH" or "Smith", so each lookup through
  // this base has to ignore the case of letters, and the expected texts show the spelling on disk.
  const std::string base = (directory / "smith").string();
  const std::string at = directory.string() + folderSeparator();
  const std::string names = "names    " + at + "SMITH.DA4\n";
  const std::string partial =
      "ranks    none: the records of a run that stopped before it stored them\n";

  // The err text is compared as a whole, while the pieces in shown need only occur somewhere in
  // the output, in no particular order.
  const struct {
    std::string arguments;
    int status;
    std::vector<std::string> shown;  // each somewhere in the output
    std::string err;
  } cases[] = {
      {base, 0, {"file     " + at + "SMITH.kjq\n", names}, ""},
      {base + ".kjq", 0, {"file     " + at + "SMITH.kjq\n", names}, ""},
      {base + ".kjq.bak", 0, {"file     " + at + "SMITH.kjq.bak\n", names}, ""},
      {base + ".kjq.bak2", 0, {"file     " + at + "Smith.KJQ.bak2\n", names}, ""},
      {base + ".kjq.partial", 0, {"file     " + at + "SMITH.kjq.partial\n", names, partial}, ""},
      {base + ".DA1", 0, {"file     " + at + "SMITH.DA1\n"}, ""},
      {"--order " + base, 0, {"    2       2  SMITH, MARY "}, ""},
      {"--check " + base + ".kjq.bak2", 0, {"checked 2 records: no problems\n"}, ""},
      {"--person 1 " + base + ".kjq.bak",
       0,
       {"\nrecord 1     JOHN SMITH\n", "    spouse       record 2     MARY SMITH\n"},
       ""},
      {"--verify " + base + ".kjq.bak2",
       0,
       {"new      " + at + "Smith.KJQ.bak2\n", "\nverified"},
       ""},
      {"--verify " + base + ".kjq.partial",
       0,
       {"new      " + at + "SMITH.kjq.partial\nranks    not checked", "\nverified"},
       ""},
      {(directory / "jones").string(), 2, {}, "kjdump: " + at + "jones.kjq: no such file\n"},
      {"--person 1 " + at + "jones", 2, {}, "kjdump: " + at + "jones.kjq: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Binary ran = runBinary(directory, c.arguments);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, c.err);
    for (const std::string& piece : c.shown) {
      EXPECT_NE(ran.out.find(piece), std::string::npos) << piece;
    }
    // When no file is found, nothing may reach standard output, not even the start of a header.
    if (c.status != 0) {
      EXPECT_EQ(ran.out, "");
    }
  }

  for (const char* option : {"--version", "-V"}) {
    const Binary version = runBinary(directory, option);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kjdump " KJCONV_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
  for (const char* option : {"--help", "-h"}) {
    const Binary help = runBinary(directory, option);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kDumpUsageText);
    EXPECT_EQ(help.err, "");
  }
  // Keeps the usage text readable on a terminal 80 columns wide. A longer line is printed with the
  // failure.
  std::istringstream usage(kDumpUsageText);
  for (std::string line; std::getline(usage, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  removeAll(directory);
}

TEST(KjdumpBinary, DumpsChecksAndRefusesOnDisk) {
  const TemporaryDirectory scratch;
  const std::filesystem::path directory = scratch.path();
  const OldDatabase db = couple();
  db.writeFiles((directory / "SMITH").string());
  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  writeWholeFile(scratch / "SMITH.kjq", converted);
  const std::string base = (directory / "smith").string();

  // The full path is expected in the names line, with the capitals of the file on disk, although
  // the argument was typed in lower case.
  const Binary dumped = runBinary(directory, base + ".kjq");
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("names    " + (directory / "SMITH.DA4").string()), std::string::npos);
  EXPECT_NE(dumped.out.find("\"MARY\""), std::string::npos);

  const Binary checked = runBinary(directory, "--check " + base + ".kjq");
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "checked 2 records: no problems\n");

  const Binary verified = runBinary(directory, "--verify " + base);
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_TRUE(verified.out.ends_with(
      "verified: the new file holds every person of the old file with all its data\n"));

  const Binary ordered = runBinary(directory, "--order " + base + ".kjq");
  EXPECT_EQ(ordered.status, 0) << ordered.err;
  EXPECT_NE(ordered.out.find("    2       2  SMITH, MARY "), std::string::npos);

  // Cutting one byte leaves 217, one short of the 218 bytes that two records need. The runs that
  // expect a sound file have to come before this, and the cut file is used again by the --verify
  // run further down.
  std::filesystem::resize_file(directory / "SMITH.kjq", converted.size() - 1);
  const Binary cut = runBinary(directory, "--check " + base + ".kjq");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("file: length 217 bytes"), std::string::npos);

  // Here the folder itself is missing, not just a file in it. The message then has the system's
  // wording with the path after it, instead of kjdump's own "no such file", but the status is
  // still 2.
  const Binary missingDirectory = runBinary(directory, (directory / "none/x.DA1").string());
  EXPECT_EQ(missingDirectory.status, 2);
  EXPECT_EQ(missingDirectory.err,
            "kjdump: No such file or directory: " + (directory / "none/x.DA1").string() + "\n");

  // A length that is not a whole number of records counts as a difference with status 1, not as a
  // file that cannot be read, which would give 2.
  const Binary unverified = runBinary(directory, "--verify " + base);
  EXPECT_EQ(unverified.status, 1);
  EXPECT_NE(unverified.out.find("difference  the new file's length, 217 bytes, is not a whole "
                                "number of 109-byte records\n"),
            std::string::npos);

  // The folder exists this time, but neither the old person file nor the converted file does. The
  // message names the .DA1 file, so the old database is the one reported first.
  const Binary noNames = runBinary(directory, "--verify " + (directory / "none").string());
  EXPECT_EQ(noNames.status, 2);
  EXPECT_EQ(noNames.out, "");
  EXPECT_EQ(noNames.err, "kjdump: " + (directory / "none").string() + ".DA1: no such file\n");

  const Binary usage = runBinary(directory, "");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_NE(usage.err.find("Usage: kjdump"), std::string::npos);

  removeAll(directory);
}

}  // namespace
}  // namespace kjconv
