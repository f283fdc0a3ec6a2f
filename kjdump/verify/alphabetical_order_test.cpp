#include "kjdump/verify/alphabetical_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kjdump/verify/sort_key.h"

namespace kjconv::verify {
namespace {

// The records in the order of their positions.
std::vector<int> orderOf(std::vector<std::string> keys) {
  keys.insert(keys.begin(), "");
  const std::vector<int> order = alphabeticalOrder(keys);
  return std::vector<int>(order.begin() + 1, order.end());
}

TEST(VerifyAlphabeticalOrderTest, EqualKeysTakeThePlacesTheSearchGivesThem) {
  const struct Case {
    size_t records;
    std::vector<int> order;
  } cases[] = {
      {1, {1}},
      {6, {1, 2, 3, 4, 5, 6}},
      {7, {1, 2, 3, 4, 5, 7, 6}},
      {8, {1, 2, 3, 4, 5, 7, 8, 6}},
      {10, {1, 2, 3, 4, 5, 7, 9, 10, 8, 6}},
      {12, {1, 2, 3, 4, 5, 7, 9, 11, 12, 10, 8, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(orderOf(std::vector<std::string>(c.records, "SMITH JOHN1850")), c.order);
  }
}

TEST(VerifyAlphabeticalOrderTest, KeysByBucketThenByteByByte) {
  const struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<int> order;
  } cases[] = {
      {"the bucket of other first bytes after Z",
       {"SMITH JOHN0", "1ST ZZZ0", "ADAMS ZZZ0"},
       {3, 1, 2}},
      {"year digits compared as text",
       {"SMITH JOHN ALBERT1850", "SMITH JOHN1850", "SMITH JOHN0", "SMITH JOHN999",
        "SMITH JOHNNY1200"},
       {1, 3, 2, 4, 5}},
      {"a new bucket between two filled ones", {"CA", "AA", "BA", "AB"}, {2, 4, 3, 1}},
      // Bucket 27 follows the bucket of B: a key of B above a key of bucket 27 still goes
      // in front of it, from the search's last position (rule 5) and from beyond the bucket
      // (rule 2).
      {"in front of the next bucket when it is bucket 27", {"B1", "1X", "B2"}, {1, 3, 2}},
      {"from beyond the bucket, in front of bucket 27", {"B1", "B2", "1X", "B3"}, {1, 2, 4, 3}},
      {"bytes compared as unsigned values", {"\xC9T", "ZED", "@A"}, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(orderOf(c.keys), c.order);
  }
}

// Different keys end in the order of their buckets and then of their bytes, whatever the
// order of insertion.
TEST(VerifyAlphabeticalOrderTest, DifferentKeysEndSorted) {
  std::mt19937 rng(5);
  const std::string alphabet = "AMZ19 \xE0";
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> keys;
    const size_t count = 1 + rng() % 300;
    while (keys.size() < count) {
      std::string key;
      for (size_t length = 1 + rng() % 5; key.size() < length;) {
        key.push_back(alphabet[rng() % alphabet.size()]);
      }
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
      }
    }
    std::vector<int> sorted(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      sorted[i] = static_cast<int>(i) + 1;
    }
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      const std::string& x = keys[static_cast<size_t>(a) - 1];
      const std::string& y = keys[static_cast<size_t>(b) - 1];
      return keyBucket(x) != keyBucket(y) ? keyBucket(x) < keyBucket(y) : x < y;
    });
    EXPECT_EQ(orderOf(keys), sorted) << round;
  }
}

}  // namespace
}  // namespace kjconv::verify
