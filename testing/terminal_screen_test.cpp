/*
 * Writes byte strings to a TerminalScreen and compares the rows, the cursor and the list of
 * unknown input with what a terminal would give. A table covers wrapping, moving, erasing and
 * inserting, with a fresh screen for each case; separate tests cover scrolling and sequences cut
 * between writes.
 */
#include "testing/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kjconv {
namespace {

TEST(TerminalScreenTest, AppliesTheBytesAsATerminalDoes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;
    // Where the cursor must end, counted from 1 as cursorRow() and cursorColumn() do.
    int row;
    int column;
  };
  // In "relative moves", X replaces c and leaves the cursor in column 4; one down and three left
  // then put Y in column 1 of row 2. The last case states its length, as the string would
  // otherwise end at the zero byte.
  const Case cases[] = {
      {"a line end after column 80 only ends that row",
       std::string(80, 'a') + "\r\nb",
       {std::string(80, 'a'), "b"},
       2,
       2},
      {"the 81st character goes on in the next row",
       std::string(81, 'a'),
       {std::string(80, 'a'), "a"},
       2,
       2},
      {"the cursor waits in column 80", std::string(80, 'a'), {std::string(80, 'a')}, 1, 80},
      {"backspace from column 80 with the wrap pending",
       std::string(80, 'a') + "\bb",
       {std::string(78, 'a') + "ba"},
       1,
       80},
      {"relative moves", "abcdef\r\x1b[2CX\x1b[1B\x1b[3DY", {"abXdef", "Y"}, 2, 2},
      {"moves stop at the edges",
       "ab\x1b[5A\x1b[99Cz\x1b[99D\x1b[Gy",
       {"yb" + std::string(77, ' ') + "z"},
       1,
       2},
      {"moves to a place", "x\x1b[3;5Hy\x1b[Hz", {"z", "", "    y"}, 1, 2},
      {"erasing to the end of the row", "abcdef\r\x1b[2C\x1b[K", {"ab"}, 1, 3},
      {"erasing the screen", "abc\r\ndef\x1b[2J", {"", ""}, 2, 4},
      {"inserting and deleting characters", "abcd\r\x1b[1@X\x1b[2PZ", {"XZd"}, 1, 3},
      {"insert mode", "abcd\r\x1b[4hXY\x1b[4lZ", {"XYZbcd"}, 1, 4},
      {"padding, bells and tabs", std::string("a\0\a\tb", 5), {"a       b"}, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalScreen screen;
    screen.write(c.bytes);
    EXPECT_EQ(screen.rows(), c.rows);
    EXPECT_EQ(screen.cursorRow(), c.row);
    EXPECT_EQ(screen.cursorColumn(), c.column);
    EXPECT_EQ(screen.unknown(), std::vector<std::string>{});
  }
}

TEST(TerminalScreenTest, ScrollsAtTheBottomAndKeepsWhatScrolledOff) {
  TerminalScreen screen(3);
  // Five lines on three rows scroll twice, so 1 and 2 leave the screen. Moving up nine rows stops
  // at the row of 3, which is erased and gets the x.
  screen.write("1\r\n2\r\n3\r\n4\r\n5\x1b[9A\r\x1b[Kx");
  EXPECT_EQ(screen.rows(), (std::vector<std::string>{"1", "2", "x", "4", "5"}));
  EXPECT_EQ(screen.screen(), (std::vector<std::string>{"x", "4", "5"}));
  EXPECT_EQ(screen.cursorRow(), 1);
}

TEST(TerminalScreenTest, TakesSequencesCutBetweenWritesAndNotesUnknownOnes) {
  TerminalScreen screen;
  screen.write("ab\x1b");
  screen.write("[1");
  // The D completes "ESC [1D", which steps back onto b for c to replace. The three that follow are
  // noted in order and leave the row alone.
  screen.write("Dc\x1b[6n\x1b[?7l\x0b");
  EXPECT_EQ(screen.rows(), std::vector<std::string>{"ac"});
  EXPECT_EQ(screen.unknown(), (std::vector<std::string>{"\x1b[6n", "\x1b[?7l", "\x0b"}));
}

}  // namespace
}  // namespace kjconv
