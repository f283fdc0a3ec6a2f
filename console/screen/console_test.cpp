/*
 * Checks the 80-column rule, the editing of typed lines and the cursor position after a reply.
 * Most tests drive a VirtualConsole: they queue typed lines, print a prompt, read the reply, then
 * compare the recorded text and the cursor. Replies are tried in three settings: echoed by the
 * console, echoed by the device, and edited by a line editor that is handed the prompt.
 * EchoingDevice is a small device of its own that records just what the console puts.
 */
#include "console/screen/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "testing/virtual_console.h"

namespace kjconv {
namespace {

std::string run(char c, int count) {
  return std::string(static_cast<size_t>(count), c);
}

TEST(ConsolePrintTest, ItemsArePlacedByTheEightyColumnRule) {
  // `before` characters 'a' are already on the line when an item of `length` characters 'b' is
  // printed.
  struct Case {
    // With 0 the first print gets an empty item, which leaves the cursor at column 1.
    int before;
    int length;
    std::vector<std::string> lines;
    // The cursor expected afterwards; column 81 means the row is full but not yet ended.
    int row;
    int column;
  };
  const Case cases[] = {
      {75, 5, {run('a', 75) + run('b', 5)}, 1, 81},  // ends exactly in column 80
      {75, 6, {run('a', 75), run('b', 6)}, 2, 7},    // one too long for the rest
      {79, 1, {run('a', 79) + "b"}, 1, 81},
      {79, 2, {run('a', 79), "bb"}, 2, 3},
      {80, 1, {run('a', 80), "b"}, 2, 2},  // the cursor stands in column 81
      {0, 80, {run('b', 80)}, 1, 81},
      {0, 81, {run('b', 80), "b"}, 2, 2},
      {0, 200, {run('b', 80), run('b', 80), run('b', 40)}, 3, 41},
      {10, 81, {run('a', 10), run('b', 80), "b"}, 3, 2},  // new line first, then pieces of 80
  };
  for (const Case& c : cases) {
    VirtualConsole console;
    console.print(run('a', c.before));
    console.print(run('b', c.length));
    // The two counts in the message tell which case failed.
    EXPECT_EQ(console.lines(), c.lines) << c.before << " + " << c.length;
    EXPECT_EQ(console.cursorRow(), c.row) << c.before << " + " << c.length;
    EXPECT_EQ(console.cursorColumn(), c.column) << c.before << " + " << c.length;
  }
}

TEST(ConsolePrintTest, LineEndAtColumnOneGivesAnEmptyLineAtColumn81OnlyEndsTheLine) {
  VirtualConsole console;
  console.endLine();
  console.printLine("a");
  console.endLine();
  console.print(run('x', 80));
  console.endLine();
  console.print("b");
  // The full row of 80 is followed by a single "\n", so the line end at column 81 adds no blank
  // line.
  EXPECT_EQ(console.transcript(), "\na\n\n" + run('x', 80) + "\nb");
  // Four line ends from row 1 lead to row 5; filling column 80 alone does not advance the row.
  EXPECT_EQ(console.cursorRow(), 5);
}

TEST(ConsolePrintTest, ClearingStartsAFreshScreen) {
  VirtualConsole console;
  console.printLine("old");
  console.print("text");
  console.clearScreen();
  console.print("new");
  EXPECT_EQ(console.transcript(), "new");
  EXPECT_EQ(console.clears(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
  // Three characters printed from column 1, so nothing of the old cursor position is left.
  EXPECT_EQ(console.cursorColumn(), 4);
}

TEST(ReplyEditorTest, KeepsWhatRemainsOfTheTypedLine) {
  struct Case {
    std::string raw;
    std::string kept;
    int64_t length;
  };
  // In the case of 300 characters and 46 Backspaces, the first 45 bring the length down to 255 and
  // leave the kept text alone; the 46th removes a kept character, which makes room for the "b".
  const Case cases[] = {
      {"abc", "abc", 3},
      {"abc\r", "abc", 3},
      {"ab\r\r", "ab\r", 3},  // only the one carriage return before the line feed
      {"a\rb", "a\rb", 3},
      {"abx\bc", "abc", 3},
      {"abx\177c", "abc", 3},  // DEL
      {"\b\177a", "a", 1},     // nothing to erase at the start
      {"ab\b\b\b", "", 0},
      {"abc\b\r", "ab", 2},
      {"abc\r\b", "abc", 3},  // the carriage return, then erased
      {run('a', 255), run('a', 255), 255},
      {run('a', 300), run('a', 255), 300},
      {run('a', 256) + "\b", run('a', 255), 255},
      {run('a', 256) + "\bb", run('a', 255), 256},
      {run('a', 300) + std::string(46, '\b') + "b", run('a', 254) + "b", 255},
      {run('a', 100000) + std::string(99900, '\b'), run('a', 100), 100},
  };
  for (const Case& c : cases) {
    ReplyEditor editor;
    for (char ch : c.raw) {
      editor.add(ch);
    }
    const TypedReply reply = editor.finish();
    EXPECT_EQ(reply.kept, c.kept) << c.raw.size() << " bytes typed";
    EXPECT_EQ(reply.length, c.length) << c.raw.size() << " bytes typed";
    // Being too long depends on the length after editing: 256 characters with one erased are
    // within the limit.
    EXPECT_EQ(reply.tooLong(), c.length > 255) << c.raw.size() << " bytes typed";
  }
}

// Reduces a reply to its text so that EXPECT_EQ can compare it, and keeps "no reply" distinct from
// an empty one.
std::optional<std::string> kept(const std::optional<TypedReply>& reply) {
  return reply ? std::optional<std::string>(reply->kept) : std::nullopt;
}

TEST(ReadReplyTest, EchoesTheEditedReplyAfterThePromptAndEndsTheLine) {
  VirtualConsole console;
  console.type("abx\bc\r");
  // An empty line is a reply too, unlike the end of the input, and its echo is just the line end
  // after "R? ".
  console.type("");
  console.print("Q? ");
  EXPECT_EQ(kept(console.readReply()), "abc");
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 1);
  console.print("R? ");
  EXPECT_EQ(kept(console.readReply()), "");
  console.print("next");
  EXPECT_EQ(console.transcript(), "Q? abc\nR? \nnext");
}

// print would move an item of 10 to a new line at column 76, but a reply fills columns 76 to 80
// and goes on below, as typing at a terminal would.
TEST(ReadReplyTest, EchoWrapsAfterColumn80WithoutStartingANewLineFirst) {
  VirtualConsole console;
  console.type(run('r', 10));
  console.print(run('a', 75));
  EXPECT_EQ(kept(console.readReply()), run('r', 10));
  console.print("next");
  EXPECT_EQ(console.transcript(), run('a', 75) + run('r', 5) + "\n" + run('r', 5) + "\nnext");
}

// Prompt 3 and reply 77 leave the cursor in column 81, where endLine closes the full row without
// adding an empty one.
TEST(ReadReplyTest, EchoEndingInColumn80IsFollowedByOneLineEnd) {
  VirtualConsole console;
  console.type(run('r', 77));
  console.print("Q? ");
  console.readReply();
  console.print("next");
  EXPECT_EQ(console.transcript(), "Q? " + run('r', 77) + "\nnext");
}

TEST(ReadReplyTest, EndOfInputGivesNothing) {
  VirtualConsole console;
  console.print("Q? ");
  EXPECT_EQ(kept(console.readReply()), std::nullopt);
  // readReply returns before any echo or line end, so the prompt's line stays open.
  EXPECT_EQ(console.transcript(), "Q? ");
}

// A device that echoes typed input itself and records every character and line end the
// console puts, to show that the console does not echo a second time.
class EchoingDevice : public Console {
 public:
  explicit EchoingDevice(std::string typed) : typed_(std::move(typed)) {}
  const std::string& put() const { return put_; }
  bool rewritesInPlace() const override { return true; }

 protected:
  // Only text put by the console lands here; typed bytes do not, so a second echo would show up in
  // put_.
  void putText(int, int, std::string_view text) override { put_ += text; }
  void putLineEnd() override { put_ += '\n'; }
  void putClear() override {}
  void putCursorMove(int, int, int) override {}
  int getByte() override {
    if (position_ == typed_.size()) {
      return kEndOfInput;
    }
    // The cast keeps byte 0xFF at 255; as a negative char it would equal kEndOfInput and end the
    // line early.
    return static_cast<unsigned char>(typed_[position_++]);
  }
  bool echoesInput() const override { return true; }

 private:
  std::string typed_;
  size_t position_ = 0;
  std::string put_;
};

TEST(ReadReplyTest, DeviceThatEchoesGetsNoSecondEchoButTheCursorFollowsTheReply) {
  // There is no "\n" here: the end of the input ends the line, and the "\r" before it is still
  // dropped.
  EchoingDevice device("ab\bc\r");
  device.print("Q? ");
  EXPECT_EQ(kept(device.readReply()), "ac");
  // Not even a line end was put, since the device has already shown the Enter; the row and column
  // below are only calculated.
  EXPECT_EQ(device.put(), "Q? ");
  EXPECT_EQ(device.cursorRow(), 2);
  EXPECT_EQ(device.cursorColumn(), 1);
}

TEST(ReadReplyTest, TerminalKeepsTheCursorWhereItsOwnEchoLeftIt) {
  // The prompt "Q? " leaves the cursor in column 4; `length` characters are typed.
  struct Case {
    int length;
    int row;
  };
  // With the 3 columns of the prompt, 77 and 157 characters fill exactly one and two rows, and one
  // character more takes another row. Length 0 still moves to row 2.
  const Case cases[] = {{0, 2}, {3, 2}, {77, 2}, {78, 3}, {157, 3}, {158, 4}};
  for (const Case& c : cases) {
    VirtualConsole console({.terminal = true});
    console.type(run('r', c.length));
    console.print("Q? ");
    EXPECT_EQ(kept(console.readReply()), run('r', c.length));
    EXPECT_EQ(console.cursorRow(), c.row) << c.length;
    EXPECT_EQ(console.cursorColumn(), 1) << c.length;
  }

  VirtualConsole console({.terminal = true});
  console.type(run('r', 78));
  console.print("Q? ");
  console.readReply();
  console.print("next");
  // Columns 4 to 80 hold 77 characters of the reply, so the 78th stands alone on the next line and
  // "next" follows below it.
  EXPECT_EQ(console.transcript(), "Q? " + run('r', 77) + "\nr\nnext");
}

// A device with a line editor of its own redraws the prompt while the line is edited: it is
// handed what the cursor's row shows before the cursor, as the console put it there.
TEST(ReadReplyTest, ALineEditorIsHandedWhatTheRowShowsBeforeTheCursor) {
  struct Case {
    const char* what;
    // Brings a fresh console to the state in which the question is asked.
    std::function<void(VirtualConsole&)> show;
    // What the editor must be handed for the last reply read.
    std::string prompt;
  };
  const Case cases[] = {
      {"a prompt", [](VirtualConsole& c) { c.print("Q? "); }, "Q? "},
      {"a prompt after a line",
       [](VirtualConsole& c) {
         c.printLine("earlier");
         c.print("Q? ");
       },
       "Q? "},
      {"a prompt after the end of a long item",
       [](VirtualConsole& c) {
         // 80 of the 85 characters fill the first row; the other 5 are on the cursor's row and
         // belong to what the editor redraws.
         c.print(run('a', 85));
         c.print("Q? ");
       },
       "aaaaaQ? "},
      {"a name's control characters as shown",
       [](VirtualConsole& c) {
         // The editor gets the "?" that is on the screen, not the raw control character, which
         // would act on the terminal when drawn.
         c.printName("N\x1b");
         c.print(" Q? ");
       },
       "N? Q? "},
      {"a move back on the row",
       [](VirtualConsole& c) {
         c.print("abcdef");
         // Column 3 has two characters before it, so the rest of "abcdef" no longer counts.
         c.moveCursor(1, 3);
       },
       "ab"},
      {"a move to another row",
       [](VirtualConsole& c) {
         c.print("abcdef");
         // The console has put nothing on row 2, so the two columns before the cursor count as
         // blanks.
         c.moveCursor(2, 3);
       },
       "  "},
      {"the next question after a reply",
       [](VirtualConsole& c) {
         c.type("first");
         c.print("Q? ");
         // Reading the reply starts a new row, so neither "Q? " nor "first" may turn up in the
         // next prompt.
         c.readReply();
         c.print("R? ");
       },
       "R? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualConsole console({.terminal = true, .lineEditor = true});
    c.show(console);
    // Queued after show, so that a case which reads a reply itself gets its own line first.
    console.type("reply");
    EXPECT_EQ(kept(console.readReply()), "reply");
    // Stops the test here if the editor was never called, because back() needs at least one
    // prompt.
    ASSERT_FALSE(console.editorPrompts().empty());
    // The last one, as the final case reads two replies and so hands over two prompts.
    EXPECT_EQ(console.editorPrompts().back(), c.prompt);
  }
}

TEST(ReadReplyTest, ALineEditorsLineIsTheReplyAsItStands) {
  VirtualConsole console({.terminal = true, .lineEditor = true});
  console.type("ab\bc");
  console.type(run('r', 300));
  console.print("Q? ");
  const std::optional<TypedReply> edited = console.readReply();
  ASSERT_TRUE(edited);
  // All four bytes are kept, with the Backspace as an ordinary character; ReplyEditor would have
  // made "ac" of them.
  EXPECT_EQ(edited->kept, "ab\bc");  // not edited a second time
  EXPECT_EQ(console.cursorRow(), 2);
  console.print("Q? ");
  const std::optional<TypedReply> tooLong = console.readReply();
  ASSERT_TRUE(tooLong);
  // The text is cut to 255, while the full length of 300 still decides tooLong and the rows
  // counted below.
  EXPECT_EQ(tooLong->kept, run('r', 255));
  EXPECT_TRUE(tooLong->tooLong());
  // Prompt and reply take 303 columns: four rows.
  EXPECT_EQ(console.cursorRow(), 6);
  // Both typed lines are used up, so a line editor with no more input gives nothing, not an empty
  // reply.
  EXPECT_EQ(kept(console.readReply()), std::nullopt);
}

}  // namespace
}  // namespace kjconv
