#include "console/screen/question.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/virtual_console.h"

namespace kjconv {
namespace {

TEST(ParseReplyItemTest, OneItemOrNothing) {
  struct Case {
    std::string line;
    std::optional<std::string> item;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"Y", "Y"},
      {"  c:\\gen\\smith  ", "c:\\gen\\smith"},
      {"a b", "a b"},
      {"a\t", "a\t"},  // only the blank is trimmed
      {"ab\"c", "ab\"c"},
      {"\"Smith, J\"", "Smith, J"},
      {"  \"  a \"  ", "  a "},
      {"\"\"", ""},
      {"\"never closed, ", "never closed, "},
      {"Y,N", std::nullopt},
      {"Y,", std::nullopt},
      {",Y", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"a\" ,", std::nullopt},
      {"\"a\",\"b\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseReplyItem(c.line), c.item) << "[" << c.line << "]";
  }
}

TEST(AskQuestionTest, RedoFromStartAfterMoreThanOneItemThenAsksAgain) {
  VirtualConsole console;
  console.type("Y,N");
  console.type("\"y\"");
  EXPECT_EQ(askQuestion(console, "Ready"), "y");
  EXPECT_EQ(console.transcript(), "Ready? Y,N\n\nRedo from start\nReady? \"y\"\n");
}

TEST(AskQuestionTest, PromptAndMarkAreOneItem) {
  // Printed separately, the prompt would still fit on the first line and "? " would not.
  VirtualConsole console;
  console.type("x");
  console.print(std::string(70, 'a'));
  EXPECT_EQ(askQuestion(console, "123456789"), "x");
  EXPECT_EQ(console.transcript(), std::string(70, 'a') + "\n123456789? x\n");
}

TEST(AskQuestionTest, EndOfInputGivesNothing) {
  VirtualConsole first;
  EXPECT_EQ(askQuestion(first, "Q"), std::nullopt);
  EXPECT_EQ(first.transcript(), "Q? ");

  VirtualConsole afterRedo;
  afterRedo.type("a b,c");
  EXPECT_EQ(askQuestion(afterRedo, "Q"), std::nullopt);
  EXPECT_EQ(afterRedo.transcript(), "Q? a b,c\n\nRedo from start\nQ? ");
}

// An answer given beforehand is shown as a typed reply is echoed, whole: no item is taken
// from it and it is not cut at 255 characters. A terminal shows its control characters as
// "?", so that they cannot move the cursor; redirected output keeps every byte.
TEST(ShowAnswerTest, TheAnswerIsShownWholeAfterThePrompt) {
  const std::string answer = "Smith, \"J\"/" + std::string(300, 'x') + "\x1b[D";
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "redirected output");
    VirtualConsole console(VirtualConsole::Options{.terminal = terminal});
    showAnswer(console, "Q", answer);
    const std::string shown =
        "Q? " + answer.substr(0, answer.size() - 3) + (terminal ? "?[D" : "\x1b[D");
    std::string expected;
    for (size_t at = 0; at < shown.size(); at += 80) {
      expected += shown.substr(at, 80) + "\n";
    }
    EXPECT_EQ(console.transcript(), expected);
  }
}

}  // namespace
}  // namespace kjconv
