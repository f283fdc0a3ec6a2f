/*
 * Checks the sort key by worked cases: the year number drawn from a date, the key that joins a
 * record's names with that number, and the bucket chosen by the key's first character.
 */
#include "kjdump/verify/sort_key.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/old_database.h"

namespace kjconv::verify {
namespace {

TEST(VerifySortKeyTest, YearKeyFromTheLastThreeDigitsOfTheDate) {
  // Only the low 24 bits count, so 0xAB00073A reads as 1850. In these cases a nonzero date up to
  // 15000000 gives 1000 plus its last three digits, 2000 giving 1000; above it the three digits
  // stand alone.
  const struct Case {
    uint32_t date;
    int16_t key;
  } cases[] = {
      {0x00000000, 0}, {0x7F000000, 0}, {1, 1001},         {999, 1999},
      {1000, 1000},    {1850, 1850},    {2000, 1000},      {15000000, 1000},
      {15000001, 1},   {15001000, 0},   {0x00FFFFFF, 215}, {0xAB00073A, 1850},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(yearKey(c.date), c.key);
  }
}

TEST(VerifySortKeyTest, KeyOfTheNamesInCapitalsAndTheYearDigits) {
  OldDatabase names;
  const auto item = [&](const char* text) { return names.nameItem(text); };
  // An empty surname or given name sorts as ZZZ, an empty third name adds nothing, and of the
  // split name only what follows the plus sign counts, after two blanks.
  const struct Case {
    const char* surname;
    const char* given;
    const char* third;
    const char* split;
    uint32_t date;
    const char* key;
  } cases[] = {
      {"Smith", "John", "", "Rev", 1850, "SMITH JOHN1850"},
      {"", "", "", "", 0, "ZZZ ZZZ0"},
      {"Lee", "", "Ann", "", 1904, "LEE ZZZ ANN1904"},
      {"de la Cruz", "Ana", "Maria", "Dr+Jr", 1902, "DE LA CRUZ ANA MARIA  JR1902"},
      {"O'neil", "Ann", "", "+III", 15000215, "O'NEIL ANN  III215"},
      {"Moss", "Tim", "", "+", 1, "MOSS TIM1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NewPersonRecord record;
    record.surnameRef = item(c.surname);
    record.givenNamesRef = item(c.given);
    record.thirdNameRef = item(c.third);
    record.splitNameRef = item(c.split);
    record.event1Date = c.date;
    const OldDatabase::Bytes bytes = names.nameFile();
    EXPECT_EQ(sortKey({static_cast<int64_t>(bytes.size()), bytes}, record), c.key);
  }
}

TEST(VerifySortKeyTest, BucketsAToZThenEverythingElse) {
  // In ASCII '@' and '[' border the capitals, so they catch a range one too wide.
  const struct Case {
    const char* key;
    int bucket;
  } cases[] = {{"ADAMS", 1}, {"SMITH", 19}, {"ZZZ ZZZ0", 26}, {"1ST", 27},
               {"@A", 27},   {"[A", 27},    {"\x01Z", 27},    {"'T", 27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(keyBucket(c.key), c.bucket);
  }
}

}  // namespace
}  // namespace kjconv::verify
