/*
 * Checks both formatters against exact strings, blanks included, so a shift in padding, sign or
 * rounding shows up as a mismatch.
 */
#include "console/screen/number_format.h"

#include <gtest/gtest.h>

namespace kjconv {
namespace {

TEST(FreeFormatTest, SignPositionDigitsAndOneBlank) {
  EXPECT_EQ(freeFormat(12), " 12 ");
  EXPECT_EQ(freeFormat(0), " 0 ");
  EXPECT_EQ(freeFormat(-5), "-5 ");
  EXPECT_EQ(freeFormat(32767), " 32767 ");
  EXPECT_EQ(freeFormat(-32768), "-32768 ");
}

TEST(FormatMaskedTest, RightAlignedRoundedAndOverflowing) {
  struct Case {
    const char* mask;
    double value;
    const char* expected;
  };
  // 2.5 and 0.125 are exact in binary, so they are true halves and test rounding away from zero.
  // The sign takes a column too: "-0.13" has five characters for a four-wide mask and gets the
  // "%".
  const Case cases[] = {
      {"#####", 7, "    7"},
      {"#####", 12345, "12345"},
      {"#####", 123456, "%123456"},
      {"#####", -1, "   -1"},
      {"#####", -12345, "%-12345"},
      {"##", 0, " 0"},
      {"##", 9, " 9"},
      {"##", 10, "10"},
      {"##", 100, "%100"},
      {"##", 2.5, " 3"},
      {"##", -2.5, "-3"},
      {"##", 2.49, " 2"},
      {"#.##", 1.2, "1.20"},
      {"#.##", 1.19, "1.19"},
      {"#.##", 0.125, "0.13"},
      {"#.##", -0.125, "%-0.13"},
      {"#.##", 9.999, "%10.00"},
      {"#.##", 327.67, "%327.67"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatMasked(c.mask, c.value), c.expected) << c.mask << " " << c.value;
  }
}

}  // namespace
}  // namespace kjconv
