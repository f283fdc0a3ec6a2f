// The built utility run as a user runs it on POSIX systems: under a file size limit, stopped by
// each stop signal, in folders whose permission bits refuse changes, with symbolic links, FIFOs
// and devices in place of its files, two databases whose names differ only in case, and names
// that hold what only POSIX file names may.
#include <signal.h>
#include <unistd.h>

#include "testing/end_to_end.h"

namespace kjconv {
namespace {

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
  const Outcome outcome = run("smith\nY\n", {}, 1024);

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

// A run stopped after a complete one: the complete result and its log stay together, and the
// stopped run's records and log go beside them as the partial pair.
TEST_F(EndToEndTest, AStopSignalAfterACompleteRunKeepsTheCompleteResultWithItsLog) {
  damagedDatabase().writeFiles((work_ / "smith").string());
  ASSERT_EQ(run("smith\nY\n").status, 0);
  const Folder complete = folder(true);
  ASSERT_EQ(complete.count("smith.kjq.log"), 1u);

  ChildPipe output;
  const std::unique_ptr<ChildProcess> child = startBlockedOnOutput(output);
  ::kill(static_cast<pid_t>(child->id()), SIGTERM);

  EXPECT_EQ(child->wait(), 128 + SIGTERM);
  EXPECT_EQ(rootText("err"), kWillReplaceWithLog + incompleteLines("interrupted by SIGTERM"));
  // The transcript as far as the pipe took it, each line once; the last one may be cut short.
  std::vector<std::string> lines = splitLines(output.readToEnd());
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
    const StreamHandle in = rootFile("in", false);
    const StreamHandle out = rootFile("out", true);
    const StreamHandle err = rootFile("err", true);
    ChildSetup setup = setupFor(&in, &out, &err);
    setup.unprivileged = true;
    const int status = start(setup)->wait();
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

TEST_F(EndToEndTest, AStopSignalAtTheConfirmationLeavesTheFolderAsItWas) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder();
  const std::pair<int, std::string> signals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    ChildPipe input;
    const std::unique_ptr<ChildProcess> child = startTyping(input, "smith\n", "out", "err");
    ASSERT_TRUE(child->waitUntilWaiting(asksForConfirmation("out")));

    ::kill(static_cast<pid_t>(child->id()), number);

    EXPECT_EQ(child->wait(), 128 + number);
    EXPECT_EQ(rootText("err"), kWillReplace + "kjconv: interrupted by " + name + "\n");
    EXPECT_EQ(splitLines(rootText("out")), joined(openingOfSmith(), {kAskConfirm, ""}));
    EXPECT_EQ(folder(), before);
  }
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

    const Outcome outcome = run("", {"-y", c.name});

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

}  // namespace
}  // namespace kjconv
