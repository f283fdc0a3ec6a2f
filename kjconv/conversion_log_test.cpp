#include "kjconv/conversion_log.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_file_system.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

std::string text(const MemoryFileSystem::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ConversionLogTest, HoldsTheLinesUntilOpenedAndPutsDetailsUnderTheirLine) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  console.type("smith");
  console.print("Q? ");
  console.readReply();  // the terminal echoes it; the log gets it as redirected output would
  console.printLine("before");
  log.open(files, "smith.kjq.log");
  console.print("under");
  console.detail("waits for the line");
  console.print(" way");
  console.endLine();
  console.detail("follows at once");
  // A counter rewritten in place leaves only its last state.
  console.print("Processing record: xxxxx of  7 ");
  console.moveCursor(console.cursorRow(), 20);
  console.print("    1");
  console.moveCursor(console.cursorRow(), 20);
  console.print("    7");
  console.keepTranscript(nullptr);
  log.line("own line");
  EXPECT_FALSE(files.exists("smith.kjq.log"));

  EXPECT_EQ(log.close(), std::nullopt);
  EXPECT_EQ(text(files.contents("smith.kjq.log")),
            "Q? smith\n"
            "before\n"
            "under way\n"
            "    waits for the line\n"
            "    follows at once\n"
            "Processing record:     7 of  7 \n"
            "own line\n");
}

TEST(ConversionLogTest, KeepsTheRawBytesOfANameThatATerminalShowsAsQuestionMarks) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  log.open(files, "x.log");
  console.printName(std::string("A\x1b[2Jb\x7f", 7));
  console.endLine();
  log.close();
  EXPECT_EQ(console.lines().front(), "A?[2Jb?");
  EXPECT_EQ(text(files.contents("x.log")), std::string("A\x1b[2Jb\x7f\n", 8));
}

TEST(ConversionLogTest, ALongLogIsWrittenWhole) {
  MemoryFileSystem files;
  ConversionLog log;
  log.open(files, "x.log");
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i);
    log.line(line);
    expected += line + "\n";
  }
  log.close();
  EXPECT_EQ(text(files.contents("x.log")), expected);
}

}  // namespace
}  // namespace kjconv
