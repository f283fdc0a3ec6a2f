#include "index/alphabetical_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/records/coding.h"
#include "index/sort_key.h"
#include "newdb/new_person_record.h"
#include "testing/index_persons.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

// The record numbers in index order.
std::vector<int> order(const SortKeys& keys) {
  VirtualConsole console;
  const std::vector<int16_t> table = orderRecords(keys, console);
  return std::vector<int>(table.begin() + 1, table.end());
}

SortKeys keysOf(const IndexPersons& persons) {
  return buildSortKeys(persons.tables(), persons.names(), persons.count());
}

std::vector<int> order(const IndexPersons& persons) {
  return order(keysOf(persons));
}

SortKeys keysOf(const std::vector<std::string>& list) {
  SortKeys keys;
  for (const std::string& key : list) {
    keys.bytes += key;
    keys.ends.push_back(static_cast<uint32_t>(keys.bytes.size()));
  }
  return keys;
}

int bucketOfKey(std::string_view key) {
  const unsigned char first = static_cast<unsigned char>(key[0]);
  return first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 27;
}

// The order as it is defined: the records inserted one at a time, in record order, into a
// table of record numbers whose buckets start at bucketStart (32767 for an empty one); inside
// its bucket a record's place follows from a binary search and six placement rules, and the
// records behind that place move up by one.
std::vector<int> insertLiterally(const std::vector<std::string>& keys) {
  constexpr int kEmpty = 32767;
  std::vector<int> table{0};  // position 0 unused
  std::array<int, 28> bucketStart;
  bucketStart.fill(kEmpty);
  const auto keyAt = [&](int position) -> const std::string& {
    return keys[static_cast<size_t>(table[static_cast<size_t>(position)]) - 1];
  };
  for (int i = 1; i <= static_cast<int>(keys.size()); ++i) {
    const std::string& key = keys[static_cast<size_t>(i) - 1];
    const int b = bucketOfKey(key);
    const int placed = static_cast<int>(table.size()) - 1;
    int nextStart = kEmpty;
    for (int k = b + 1; k <= 27 && nextStart == kEmpty; ++k) {
      nextStart = bucketStart[static_cast<size_t>(k)];
    }
    int p;
    if (placed == 0) {
      p = 1;
      bucketStart[static_cast<size_t>(b)] = 1;
    } else if (bucketStart[static_cast<size_t>(b)] == kEmpty) {
      p = nextStart != kEmpty ? nextStart : placed + 1;
      bucketStart[static_cast<size_t>(b)] = p;
    } else {
      int lo = bucketStart[static_cast<size_t>(b)];
      int hi = nextStart != kEmpty ? nextStart : placed;
      while (hi - 1 > lo) {
        const int mid = (lo + hi) / 2;
        if (key <= keyAt(mid)) {
          hi = mid - 1;
        }
        if (key >= keyAt(mid)) {
          lo = mid + 1;
        }
      }
      const int otherStart = bucketStart[27];
      if (key < keyAt(lo)) {
        p = lo;
      } else if (b < 27 && otherStart <= lo) {
        p = lo;
      } else if (lo >= placed) {
        p = placed + 1;
      } else if (key < keyAt(lo + 1)) {
        p = lo + 1;
      } else if (b < 27 && lo + 1 >= otherStart) {
        p = lo + 1;
      } else {
        p = lo + 2;
      }
    }
    table.insert(table.begin() + p, i);
    for (int k = b + 1; k <= 27; ++k) {
      if (bucketStart[static_cast<size_t>(k)] != kEmpty) {
        ++bucketStart[static_cast<size_t>(k)];
      }
    }
  }
  return std::vector<int>(table.begin() + 1, table.end());
}

IndexPersons personsOf(const std::vector<IndexPerson>& list) {
  IndexPersons persons;
  for (const IndexPerson& person : list) {
    persons.add(person);
  }
  return persons;
}

TEST(OrderRecordsTest, PlacesByBucketThenByKey) {
  struct Case {
    const char* what;
    std::vector<IndexPerson> persons;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"single record", {{"Smith", "John"}}, {1}},
      {"bucket 27 after Z although a digit compares lower",
       {{"Smith", "John"}, {"1st"}, {"Adams"}},
       {3, 1, 2}},
      {"year digits follow the names as text",
       {{"Smith", "John", "Albert", "", 1850},
        {"Smith", "John", "", "", 1850},
        {"Smith", "John", "", "", 0},
        {"Smith", "John", "", "", 999},
        {"Smith", "Johnny", "", "", 1200}},
       {1, 3, 2, 4, 5}},
      // MILLER goes to the start of the S bucket, which moves up by one: PARKER then lands
      // in front of SMITH, not in front of MILLER.
      {"new bucket between two filled buckets",
       {{"Adams"}, {"Smith"}, {"Miller"}, {"Parker"}},
       {1, 3, 4, 2}},
      {"bucket boundaries: @ and [ go to bucket 27, ordered by byte",
       {{"[x"}, {"Zed"}, {"@x"}, {"Alan"}},
       {4, 2, 3, 1}},
      {"keys of bucket 27 in key order among themselves",
       {{"Adams"}, {"2nd"}, {"1st"}, {"3rd"}},
       {1, 3, 2, 4}},
      // SMITH ZZZ0 lands on the last SMITH record; comparing it with the first record of the
      // following bucket 27 would put it behind 1ST.
      {"end of a bucket followed by bucket 27, search ending on the bucket's last record",
       {{"Smith", "John"}, {"1st"}, {"Smith"}},
       {1, 3, 2}},
      {"end of a bucket followed by bucket 27, search ending on bucket 27's first record",
       {{"Smith", "A"}, {"Smith", "B"}, {"1st"}, {"Smith", "C"}},
       {1, 2, 4, 3}},
      {"end of a bucket followed by bucket 27 with several records",
       {{"1st"}, {"Smith", "A"}, {"Smith", "C"}, {"2nd"}, {"Smith", "B"}, {"Smith", "D"}},
       {2, 5, 3, 6, 1, 4}},
      // Where a key lands among equal keys depends on the exact path of the search.
      {"repeated keys among others",
       {{"Smith", "Ann"},
        {"Smith", "Bob"},
        {"Smith", "Cy"},
        {"Smith", "Ann"},
        {"Smith", "Ann"},
        {"Smith", "Cy"},
        {"Smith", "Ann"},
        {"Smith", "Ann"},
        {"Smith", "Cy"},
        {"Smith", "Cy"},
        {"Smith", "Ann"},
        {"Smith", "Bob"},
        {"Smith", "Cy"},
        {"Smith", "Ann"}},
       {1, 4, 5, 7, 8, 14, 11, 2, 12, 3, 6, 9, 13, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(order(personsOf(c.persons)), c.expected) << c.what;
  }
}

TEST(OrderRecordsTest, IdenticalKeysEndInTheOrderOfTheSearch) {
  struct Case {
    int records;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, {1}},
      {2, {1, 2}},
      {3, {1, 2, 3}},
      {4, {1, 2, 3, 4}},
      {5, {1, 2, 3, 4, 5}},
      {6, {1, 2, 3, 4, 5, 6}},
      {7, {1, 2, 3, 4, 5, 7, 6}},
      {8, {1, 2, 3, 4, 5, 7, 8, 6}},
      {10, {1, 2, 3, 4, 5, 7, 9, 10, 8, 6}},
      {12, {1, 2, 3, 4, 5, 7, 9, 11, 12, 10, 8, 6}},
  };
  for (const Case& c : cases) {
    IndexPersons persons;
    for (int i = 0; i < c.records; ++i) {
      persons.add({"", "", "", "", 0});
    }
    EXPECT_EQ(order(persons), c.expected) << c.records << " records";
    EXPECT_EQ(insertLiterally(std::vector<std::string>(static_cast<size_t>(c.records), "ZZZ ZZZ0")),
              c.expected)
        << c.records << " records inserted literally";
  }
}

// Key sets drawn from a few distinct keys, so that long runs of equal keys form, with first
// bytes below the letters, letters and bytes above them; some sets fill a single bucket, some
// only bucket 27, some several.
std::vector<std::string> randomKeySet(std::mt19937& random, int records) {
  const std::string firsts[] = {"A", "B",    "M", "Z", "1",    "@",
                                " ", "\x01", "[", "_", "\xC0", "\xFF"};
  const std::string rest("AB 0\0", 5);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<std::string> distinct(1 + pick(12));
  const size_t firstChoices = 1 + pick(std::size(firsts));
  const size_t firstOffset = pick(std::size(firsts));
  for (std::string& key : distinct) {
    key = firsts[(firstOffset + pick(firstChoices)) % std::size(firsts)];
    for (size_t k = pick(4); k > 0; --k) {
      key += rest[pick(rest.size())];
    }
  }
  std::vector<std::string> keys;
  for (int i = 0; i < records; ++i) {
    keys.push_back(distinct[pick(distinct.size())]);
  }
  return keys;
}

TEST(OrderRecordsTest, SameOrderAsInsertingLiterally) {
  std::mt19937 random(20240917);
  for (int set = 0; set < 3000; ++set) {
    const int records = set < 2990 ? 1 + static_cast<int>(random() % 120) : 4000;
    const std::vector<std::string> keys = randomKeySet(random, records);
    ASSERT_EQ(order(keysOf(keys)), insertLiterally(keys)) << "set " << set;
  }
}

// The keys in index order, sorted the plain way: by bucket, then as unsigned bytes with the
// shorter of two keys first where one begins the other (the order of std::string).
std::vector<std::string> plainKeyOrder(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const int bucketA = bucketOfKey(a);
    const int bucketB = bucketOfKey(b);
    return bucketA != bucketB ? bucketA < bucketB : a < b;
  });
  return keys;
}

// The keys in the order recordsByKey gives, which must list every record once.
std::vector<std::string> sortedKeys(const std::vector<std::string>& keys) {
  const std::vector<int16_t> records = recordsByKey(keysOf(keys));
  std::vector<int> numbers(records.begin(), records.end());
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> all(keys.size());
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(numbers, all) << "not every record once";
  std::vector<std::string> result;
  for (const int16_t record : records) {
    result.push_back(keys[static_cast<size_t>(record) - 1]);
  }
  return result;
}

TEST(RecordsByKeyTest, OrdersByBucketThenByUnsignedBytes) {
  using namespace std::string_literals;
  const std::string a65(65, 'A');
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"bucket 27 after Z, its keys by their first byte",
       {"1ST", "ZED", "[X", "@X", "ADAMS", "\x01", "\xFF"},
       {"ADAMS", "ZED", "\x01", "1ST", "@X", "[X", "\xFF"}},
      {"bytes above 127 after the letters",
       {"A\xE9", "AZ", "A\x80", "A "},
       {"A ", "AZ", "A\x80", "A\xE9"}},
      {"a key before the keys it begins, even with zero bytes after it",
       {"AB\0\0"s, "AB\0"s, "AB", "AB\0\x01"s, "AB\x01"},
       {"AB", "AB\0"s, "AB\0\0"s, "AB\0\x01"s, "AB\x01"}},
      {"the same across the end of the first eight bytes",
       {"SMITH JO\0"s, "SMITH JOHN", "SMITH JO", "SMITH JOA"},
       {"SMITH JO", "SMITH JO\0"s, "SMITH JOA", "SMITH JOHN"}},
      {"long keys told apart by their last bytes",
       {a65 + "AB", a65 + "AA", a65, a65 + "A"},
       {a65, a65 + "A", a65 + "AA", a65 + "AB"}},
      {"a short key at the end of the buffer", {"SMITH B", "SMITH A"}, {"SMITH A", "SMITH B"}},
      {"identical keys",
       {"ZZZ ZZZ0", "ZZZ ZZZ0", "ZZZ ZZZ0"},
       {"ZZZ ZZZ0", "ZZZ ZZZ0", "ZZZ ZZZ0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sortedKeys(c.keys), c.expected) << c.what;
  }
}

// Key sets in which keys of up to 67 bytes share long stretches across every eight-byte
// boundary: each key is one of a few stems that share a base, with a short tail, so that keys
// repeat, begin one another and differ at any depth. The bytes lie below, among and above the
// letters, zero bytes among them, and a third of the stems start with any byte at all, so
// that every bucket occurs; or else all of them with the same byte.
std::vector<std::string> stemmedKeySet(std::mt19937& random, int records, bool oneFirstByte) {
  const std::string alphabet("AMZ 0\0\x01@[az\x7F\x80\xFF", 14);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const auto bytes = [&](size_t length) {
    std::string text;
    for (size_t k = 0; k < length; ++k) {
      text += alphabet[pick(alphabet.size())];
    }
    return text;
  };
  const std::string base = bytes(pick(25));
  std::vector<std::string> stems(1 + pick(6));
  const auto firstByte = [&] {
    return pick(3) == 0 ? static_cast<char>(pick(256)) : static_cast<char>('A' + pick(26));
  };
  const char shared = firstByte();
  for (std::string& stem : stems) {
    stem = (oneFirstByte ? shared : firstByte()) + base + bytes(pick(31));
  }
  std::vector<std::string> keys;
  for (int i = 0; i < records; ++i) {
    keys.push_back((stems[pick(stems.size())] + bytes(pick(9))).substr(0, 67));
  }
  return keys;
}

// Keys of one bucket, up to 67 bytes long, each byte after the first mostly the same letter:
// most keys share each next byte, so that a large share of them stays together over the
// first bytes and then parts a little at each.
std::vector<std::string> skewedKeySet(std::mt19937& random, int records) {
  const std::string alphabet("AMZ 0\0\x01@[az\x7F\x80\xFF", 14);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<std::string> keys;
  for (int i = 0; i < records; ++i) {
    std::string key = "S";
    for (size_t k = pick(67); k > 0; --k) {
      key += pick(10) != 0 ? 'A' : alphabet[pick(alphabet.size())];
    }
    keys.push_back(key);
  }
  return keys;
}

TEST(RecordsByKeyTest, SameOrderAsSortingThePlainWay) {
  std::mt19937 random(20250301);
  for (int set = 0; set < 2000; ++set) {
    // The large sets fill one bucket with more keys than the scratch area of the radix passes
    // holds, and runs of equal eight-byte words long enough for those passes.
    std::vector<std::string> keys;
    if (set % 250 == 0) {
      keys = set % 500 == 0 ? stemmedKeySet(random, 6000, true) : skewedKeySet(random, 6000);
    } else {
      const int records = 1 + static_cast<int>(random() % 150);
      keys = set % 2 == 0 ? stemmedKeySet(random, records, false) : randomKeySet(random, records);
    }
    ASSERT_EQ(sortedKeys(keys), plainKeyOrder(keys)) << "set " << set;
    if (set % 10 == 0) {
      ASSERT_EQ(order(keysOf(keys)), insertLiterally(keys)) << "set " << set;
    }
  }
}

TEST(OrderRecordsTest, ManyKeysEndInBucketOrderThenKeyOrder) {
  // Few distinct first characters and short texts, so that buckets fill, keys repeat and
  // keys that are the beginning of others occur.
  const std::string firsts = "ABMSZasz1@[_'";
  const std::string rest = "ab ";
  const std::vector<std::string> givens = {"", "Ann", "Anna", "ann"};
  const int16_t years[] = {0, 1, 215, 1000, 1850, 1999};
  std::mt19937 random(20240611);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

  IndexPersons persons;
  for (int i = 0; i < 600; ++i) {
    std::string surname(1, firsts[pick(firsts.size())]);
    for (size_t k = pick(4); k > 0; --k) {
      surname += rest[pick(rest.size())];
    }
    persons.add({surname, givens[pick(givens.size())], "", "", years[pick(6)]});
  }

  const std::vector<int> ranked = order(persons);
  std::vector<int> sortedRecords = ranked;
  std::sort(sortedRecords.begin(), sortedRecords.end());
  std::vector<int> all(600);
  std::iota(all.begin(), all.end(), 1);
  ASSERT_EQ(sortedRecords, all);

  const SortKeys keys = keysOf(persons);
  for (size_t p = 1; p < ranked.size(); ++p) {
    const std::string_view before = sortKey(keys, ranked[p - 1]);
    const std::string_view after = sortKey(keys, ranked[p]);
    const int bucketBefore = bucketOfKey(before);
    const int bucketAfter = bucketOfKey(after);
    ASSERT_TRUE(bucketBefore < bucketAfter || (bucketBefore == bucketAfter && before <= after))
        << "rank " << p << ": " << before << " before " << after;
  }
}

IndexPersons sevenPersons() {
  IndexPersons persons;
  for (const char* surname : {"Green", "Adams", "1st", "Young", "Brown", "Adams", "Smith"}) {
    persons.add({surname, "Ann"});
  }
  return persons;
}

TEST(ProgressLineTest, WrittenOnceInItsFinalStateWhenOutputIsNotATerminal) {
  const IndexPersons persons = sevenPersons();
  VirtualConsole console;
  console.printLine("Preparing index.  Please wait . . .");
  orderRecords(keysOf(persons), console);

  EXPECT_EQ(console.transcript(),
            "Preparing index.  Please wait . . .\n\nProcessing record:     7 of  7 ");
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 32);
  console.endLine();
  console.print("Next");
  EXPECT_EQ(console.transcript(),
            "Preparing index.  Please wait . . .\n\nProcessing record:     7 of  7 \nNext");
}

TEST(ProgressLineTest, CounterRewrittenInPlaceOnATerminal) {
  const IndexPersons persons = sevenPersons();
  VirtualConsole console({.terminal = true});
  console.printLine("Preparing index.  Please wait . . .");
  orderRecords(keysOf(persons), console);

  EXPECT_EQ(console.transcript(),
            "Preparing index.  Please wait . . .\n\nProcessing record:     7 of  7 ");
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 25);
  console.endLine();
  console.print("Next");
  EXPECT_EQ(console.transcript(),
            "Preparing index.  Please wait . . .\n\nProcessing record:     7 of  7 \nNext");
}

TEST(ProgressLineTest, LineEndedFirstWhenTheCursorIsInsideALine) {
  const IndexPersons persons = sevenPersons();
  for (const bool terminal : {false, true}) {
    VirtualConsole console({.terminal = terminal});
    console.print("Text");
    orderRecords(keysOf(persons), console);
    EXPECT_EQ(console.transcript(), "Text\nProcessing record:     7 of  7 ") << terminal;
    EXPECT_EQ(console.cursorRow(), 2) << terminal;
  }
}

// A person record whose every byte is set, so that a byte changed by the rank writing shows.
NewRecordBytes patternedRecord(int record, int16_t surname, int16_t givenNames, uint32_t date) {
  NewRecordBytes bytes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(0x80 + record * 13 + i);
  }
  encodeInt16(bytes, new_layout::kSurnameRef, surname);
  encodeInt16(bytes, new_layout::kGivenNamesRef, givenNames);
  encodeInt16(bytes, new_layout::kThirdNameRef, 0);
  encodeInt16(bytes, new_layout::kSplitNameRef, 0);
  encodeUint32(bytes, new_layout::kEvent1Date, date);
  return bytes;
}

TEST(RankRecordsTest, GivesEachRecordItsPositionInTheOrder) {
  OldDatabase texts;
  const int16_t young = texts.nameItem("Young");
  const int16_t ann = texts.nameItem("Ann");
  const int16_t brown = texts.nameItem("Brown");
  const int16_t tom = texts.nameItem("Tom");
  const int16_t adams = texts.nameItem("adams");
  const int16_t eve = texts.nameItem("eve");
  const OldDatabase::Bytes nameBytes = texts.nameFile();
  const NameTextFile names{static_cast<int64_t>(nameBytes.size()), nameBytes};

  MemoryFileSystem files;
  std::unique_ptr<File> file = files.createNew("T.kjq");
  // Keys: YOUNG ANN0, BROWN TOM1850, ADAMS EVE1000, BROWN TOM1, ZZZ ZZZ0.
  const std::vector<NewRecordBytes> records = {
      patternedRecord(1, young, ann, 0xAB000000),
      patternedRecord(2, brown, tom, 0x0000073A),
      patternedRecord(3, adams, eve, 2000),
      patternedRecord(4, brown, tom, 15000001),
      patternedRecord(5, 0, 0, 0),
  };
  for (size_t k = 0; k < records.size(); ++k) {
    writeRecord(*file, static_cast<int>(k + 1), records[k]);
  }

  VirtualConsole console;
  EXPECT_EQ(rankRecords(fillIndexTables(*file, 5), names, 5, console),
            (std::vector<int16_t>{0, 4, 3, 1, 2, 5}));
  EXPECT_EQ(console.transcript(), "\nProcessing record:     5 of  5 ");
}

}  // namespace
}  // namespace kjconv
