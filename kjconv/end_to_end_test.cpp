// The built utility run as a user runs it on every platform: with piped input and redirected
// output, with input typed while it waits, with output nobody reads, with closed standard
// streams, and killed.
#include "testing/end_to_end.h"

namespace kjconv {
namespace {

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
  const std::string folderPath = fs::canonical(work_).string() + folderSeparator();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[0], "kjconv " KJCONV_VERSION " conversion log");
  EXPECT_TRUE(std::regex_match(
      log[1], std::regex("conversion started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")))
      << log[1];
  EXPECT_EQ(log[2], "old person file:    " + folderPath + "smith.DA1");
  EXPECT_EQ(log[3], "name text file:     " + folderPath + "smith.DA4");
  EXPECT_EQ(log[4], "new person file:    " + folderPath + "smith.kjq");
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

// A run killed outright cannot remove its temporary files; the next run on the database
// removes exactly them, and the earlier files are as they were.
TEST_F(EndToEndTest, TheTemporaryFilesOfAKilledRunAreRemovedByTheNextRun) {
  damagedDatabase().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  writeWholeFile((work_ / "other.kjq.tmp-Ab12cZ").string(), {7});
  const Folder before = folder(true);
  ChildPipe output;
  const std::unique_ptr<ChildProcess> child = startBlockedOnOutput(output);
  child->kill();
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
#ifdef _WIN32
    if (c.output == kFull) {
      continue;  // Windows has no device whose writes always find it full
    }
    const char* const fullDevice = "NUL";
#else
    const char* const fullDevice = "/dev/full";
#endif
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
    const StreamHandle full = StreamHandle::forWriting(fullDevice);
    const StreamHandle in = rootFile("in", false);
    const StreamHandle out = rootFile("out", true);
    const StreamHandle err = rootFile("err", true);
    const auto stream = [&](Stream kind, const StreamHandle& open) {
      return kind == kClosed ? nullptr : kind == kFull ? &full : &open;
    };
    const int status =
        start(stream(c.input, in), stream(c.output, out), stream(c.errors, err), c.arguments)
            ->wait();

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(rootText("err"), c.errorsSaid);
    Folder after = folder(true);
    if (c.converts) {
      ASSERT_EQ(after.count("smith.kjq.log"), 1u);
      after.erase("smith.kjq.log");
    }
    EXPECT_EQ(after, expected);
  }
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

TEST_F(EndToEndTest, ASecondRunOnADatabaseBeingConvertedIsRefusedAtOnce) {
  marriedCouple().writeFiles((work_ / "smith").string());
  const Folder before = folder();
  ChildPipe input;
  const std::unique_ptr<ChildProcess> first = startTyping(input, "smith\n", "out1", "err1");
  ASSERT_TRUE(first->waitUntilWaiting(asksForConfirmation("out1")));

  for (const std::string name : {"smith", "SMITH"}) {
    SCOPED_TRACE(name);
    const Outcome second = run(name + "\nY\n");
    EXPECT_EQ(second.status, 255);
    EXPECT_EQ(second.errors, "kjconv: Another kjconv run is converting this database: smith.DA1\n");
    EXPECT_EQ(second.lines, (std::vector<std::string>{kAskDatabase + name, ""}));
    EXPECT_EQ(folder(), before);
  }

  input.write("N\n");
  EXPECT_EQ(first->wait(), 0);
  EXPECT_EQ(rootText("err1"), "");
  EXPECT_EQ(folder(), before);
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
    const StreamHandle in = rootFile(input, false);
    const StreamHandle out = rootFile("out", true);
    const StreamHandle err = rootFile("err", true);
    const std::unique_ptr<ChildProcess> child = start(&in, &out, &err);
    EXPECT_EQ(child->wait(), status);
    return child->peakMemoryKiB();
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

    const Outcome outcome = run(c.typed, c.arguments);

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

    const Outcome outcome = run("smith\nY\n", {c.name});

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
  const StreamHandle in = rootFile("in", false);
  const StreamHandle out = rootFile("out", true);

  EXPECT_EQ(start(&in, &out, &out)->wait(), 0);
  EXPECT_EQ(splitLines(rootText("out")),
            joined(openingOfSmith(),
                   {"kjconv: warning: smith.DA4 was not found: every name will be empty, and the "
                    "alphabetical order built without names; an empty smith.DA4 is created "
                    "beside the result",
                    kWillReplace.substr(0, kWillReplace.size() - 1), kAskConfirm + "N", ""}));
}

}  // namespace
}  // namespace kjconv
