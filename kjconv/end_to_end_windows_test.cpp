// The built utility run as a user runs it on Windows: stopped by Ctrl-C at the question and while
// it writes, answered with drive letters and backslashes, and beside a result that another
// program holds open.
#include <windows.h>

#include "testing/end_to_end.h"

namespace kjconv {
namespace {

TEST_F(EndToEndTest, CtrlCAtTheConfirmationLeavesTheFolderAsItWas) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  const Folder before = folder();
  ChildPipe input;
  const std::unique_ptr<ChildProcess> child = startTyping(input, "smith\n", "out", "err");
  ASSERT_TRUE(child->waitUntilWaiting([&] { return rootText("out").ends_with(kAskConfirm); }));

  child->interrupt();

  EXPECT_EQ(child->wait(), 130);
  EXPECT_EQ(rootText("err"), kWillReplace + "kjconv: interrupted by Ctrl-C\n");
  EXPECT_EQ(splitLines(rootText("out")), joined(openingOfSmith(), {kAskConfirm, ""}));
  EXPECT_EQ(folder(), before);
}

// Ctrl-C while the run waits for a reader of its output ends it with 130, and the complete
// result and its log stay as they were. Where the system can cancel that wait, what the stopped
// run wrote goes beside them as the partial pair; where it cannot (Wine), the run ends as a
// killed one, and the next run removes its temporary files.
TEST_F(EndToEndTest, CtrlCDuringARunKeepsTheCompleteResultWithItsLog) {
  damagedDatabase().writeFiles((work_ / "smith").string());
  ASSERT_EQ(run("smith\nY\n").status, 0);
  const Folder complete = folder(true);

  ChildPipe output;
  const std::unique_ptr<ChildProcess> child = startBlockedOnOutput(output);
  child->interrupt();

  EXPECT_EQ(child->wait(), 130);
  Folder after = folder(true);
  std::erase_if(after, [](const auto& entry) {
    return entry.first.starts_with("smith.kjq.partial") ||
           entry.first.starts_with("smith.kjq.tmp-");
  });
  EXPECT_EQ(after, complete);
  const Outcome next = run("smith\nN\n");
  EXPECT_EQ(next.status, 0);
}

// A reply or a NAME with a drive letter and backslashes, in any case of letters, finds the
// database; the completion line shows it in capitals, as typed, and standard error how to check
// the result in cmd.
TEST_F(EndToEndTest, DriveLettersAndBackslashesFindTheDatabase) {
  const std::string folderPath = fs::canonical(work_).make_preferred().string();
  const std::string drive = folderPath.substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  const std::string upper = upperCase(folderPath);
  struct Case {
    std::string folder;  // of the database smith, in the work folder
    std::string typed;
    std::vector<std::string> arguments;
    std::string shown;
    // The name for kjdump, as cmd takes it, with the database's name as its folder holds it.
    std::string verify;
  } cases[] = {
      {"", folderPath + "\\SMITH\nY\n", {}, upper + "\\SMITH", folderPath + "\\smith"},
      {"", upper + "\\Smith.da1\nY\n", {}, upper + "\\SMITH", upper + "\\smith"},
      {"", drive + "smith\nY\n", {}, drive + "SMITH", drive + "smith"},
      {"", "", {"-y", folderPath + "\\smith"}, upper + "\\SMITH", folderPath + "\\smith"},
      {"My Gen", "", {"-y", "my gen\\smith"}, "MY GEN\\SMITH", "\"my gen\\smith\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + (c.arguments.empty() ? "" : c.arguments.back()));
    emptyTheWorkFolder();
    fs::create_directories(work_ / c.folder);
    marriedCouple().writeFiles((work_ / c.folder / "smith").string());

    const Outcome outcome = run(c.typed, c.arguments);

    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::string done =
        "Conversion completed; " + c.shown + ".KJQ now ready for use with KJQ.";
    std::string transcript;
    for (const std::string& line : outcome.lines) {
      transcript += line;
    }
    EXPECT_NE(transcript.find(done), std::string::npos) << transcript;
    EXPECT_EQ(readWholeFile((work_ / c.folder / "smith.kjq").string()), coupleResult());
    EXPECT_TRUE(
        outcome.errors.ends_with("check the result with: kjdump --verify " + c.verify + "\n"))
        << outcome.errors;
  }
}

// A NAME on a drive the system does not have names no database, and the drive is named as it
// was given.
TEST_F(EndToEndTest, ANameOnADriveThatIsNotThereNamesNoDatabase) {
  const DWORD drives = ::GetLogicalDrives();
  char letter = 'Z';
  while (letter > 'C' && (drives & (DWORD{1} << (letter - 'A'))) != 0) {
    --letter;
  }
  ASSERT_GT(letter, 'C') << "every drive letter is taken";
  const std::string name = std::string(1, letter) + ":smith";

  const Outcome outcome = run("", {name});

  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors, "kjconv: no database " + name + ": there is no folder " +
                                std::string(1, letter) + ":\n");
}

// An earlier result that another program holds open cannot be replaced: the run ends with the
// system's error, and the earlier result, its log and every other file are as they were. A
// device's name is no database.
TEST_F(EndToEndTest, AResultHeldOpenOrADeviceNameLeavesEveryFileAsItWas) {
  marriedCouple().writeFiles((work_ / "smith").string());
  writeWholeFile((work_ / "smith.kjq").string(), {4, 5, 6});
  writeWholeFile((work_ / "smith.kjq.log").string(), {'o', 'l', 'd', '\n'});
  const Folder before = folder(true);
  {
    const HANDLE held =
        ::CreateFileW((work_ / "smith.kjq").wstring().c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Outcome outcome = run("smith\nY\n");
    ::CloseHandle(held);

    EXPECT_EQ(outcome.status, 255);
    EXPECT_TRUE(outcome.errors.starts_with(kWillReplaceWithLog)) << outcome.errors;
    EXPECT_NE(outcome.errors.find("kjconv: the conversion failed: "), std::string::npos)
        << outcome.errors;
    EXPECT_TRUE(
        outcome.errors.ends_with("The old files are unchanged, smith.kjq was not "
                                 "touched, and no file of the run was kept.\n"))
        << outcome.errors;
    EXPECT_EQ(folder(true), before);
  }

  const Outcome device = run("NUL\nY\n");
  EXPECT_EQ(device.status, 255);
  EXPECT_EQ(device.errors, "kjconv: Not a regular file: NUL.DA1\n");
  EXPECT_EQ(folder(true), before);
}

}  // namespace
}  // namespace kjconv
