#include "index/alphabetical_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "console/screen/number_format.h"
#include "console/system/stop_requests.h"

namespace kjconv {

namespace {

constexpr int kBuckets = 27;
constexpr int kOtherBucket = 27;
constexpr int kCounterColumn = 20;
// On a terminal the counter is redrawn for every this many records, and for the last one.
constexpr int kProgressStep = 128;

// The running progress line "Processing record: xxxxx of <count>". Where the console cannot
// rewrite a line, the line is written once, in its final state.
class ProgressLine {
 public:
  ProgressLine(Console& console, int count) : console_(console), count_(count) {
    console_.endLine();
    row_ = console_.cursorRow();
    if (console_.rewritesInPlace()) {
      console_.print("Processing record: xxxxx of ");
      console_.print(freeFormat(count));
    }
  }

  void show(int record) {
    if ((record % kProgressStep == 0 || record == 1 || record == count_) &&
        console_.rewritesInPlace()) {
      console_.moveCursor(row_, kCounterColumn);
      console_.print(formatMasked("#####", record));
      console_.flush();
    }
  }

  void finish() {
    if (!console_.rewritesInPlace()) {
      console_.print("Processing record: ");
      console_.print(formatMasked("#####", count_));
      console_.print(" of ");
      console_.print(freeFormat(count_));
    }
  }

 private:
  Console& console_;
  int count_;
  int row_ = 1;
};

// Where the binary search and its placement rules put a new key K inside its bucket, as an
// offset from the bucket's start: the bucket holds n records in key order, `below` of them
// below K and `equal` equal to it, and is followed by a filled bucket or not.
//
// The key at offset q is below K for q < below, equal to it for q < below + equal, else
// above. The search starts with lo on the first record and hi one past the last record when a
// later bucket is filled, else on the last record; its midpoints lie inside the bucket, so
// the place depends on these counts alone. The search keeps every offset below lo at or below
// K and every offset past hi at or above K, and ends with hi <= lo + 1. So rule 1 (K below the
// key at lo), rule 3 (lo on the last record of the last bucket, all keys at or below K) and
// rule 4 (K below the key at lo + 1) put K behind all its equals, rule 6 (lo + 2) among or
// behind them. lo or lo + 1 is one past the bucket only when a later bucket is filled: there
// rule 1 or 4 holds when that bucket is a letter's (its keys are above K), and when it is
// bucket 27 rule 2 or 5 holds instead; the record goes to the start of that bucket either way.
// Inside the bucket rules 2 and 5 never hold: bucket 27 starts behind it, or holds the
// empty-bucket value 32767, which lies beyond every position probed. So the new record lands
// among or behind the records of its own key, and rules 3 and 5 give what rule 4 would.
int placeInBucket(int n, int below, int equal, bool laterBucketFilled) {
  if (equal == 0) {
    return below;  // no equal keys to land among
  }
  const int above = below + equal;  // the first offset whose key is above K
  int lo = 0;
  int hi = laterBucketFilled ? n : n - 1;
  while (hi - 1 > lo) {
    const int mid = (lo + hi) / 2;
    if (mid >= below) {
      hi = mid - 1;
    }
    if (mid < above) {
      lo = mid + 1;
    }
  }
  if (lo >= above) {
    return lo;  // rule 1, or 2
  }
  if (lo + 1 >= above) {
    return lo + 1;  // rule 3, 4 or 5
  }
  return lo + 2;  // rule 6
}

size_t lowestSetBit(size_t i) {
  return i & (~i + 1);
}

// Counts held in slots 0 to size - 1, with the sum over the slots below a slot and the search
// for a unit by its number, each in logarithmic time (a Fenwick tree). Every sum is a number of
// records, so 16 bits hold it.
class CountTree {
 public:
  CountTree(int size, int eachSlot, std::pmr::memory_resource* memory)
      : tree_(static_cast<size_t>(size) + 1, 0, memory) {
    for (size_t i = 1; i < tree_.size(); ++i) {
      tree_[i] = static_cast<int16_t>(eachSlot * static_cast<int>(lowestSetBit(i)));
    }
  }

  void add(int slot, int delta) {
    for (size_t i = static_cast<size_t>(slot) + 1; i < tree_.size(); i += lowestSetBit(i)) {
      tree_[i] = static_cast<int16_t>(tree_[i] + delta);
    }
  }

  int sumBelow(int slot) const {
    int sum = 0;
    for (size_t i = static_cast<size_t>(slot); i > 0; i -= lowestSetBit(i)) {
      sum += tree_[i];
    }
    return sum;
  }

  // The slot holding unit k, the units numbered from 0 in slot order.
  int slotOfUnit(int k) const {
    size_t slot = 0;
    for (size_t step = std::bit_floor(tree_.size() - 1); step > 0; step /= 2) {
      if (slot + step < tree_.size() && tree_[slot + step] <= k) {
        slot += step;
        k -= tree_[slot];
      }
    }
    return static_cast<int>(slot);
  }

 private:
  std::pmr::vector<int16_t> tree_;
};

// The records grouped by key: equal keys form one group, and the groups are numbered by
// bucket and then by key as unsigned bytes. Record numbers, positions and group numbers all
// fit 16 bits.
struct KeyGroups {
  explicit KeyGroups(std::pmr::memory_resource* memory)
      : groupOf(memory), bucketOf(memory), runStart(memory) {}

  std::pmr::vector<int16_t> groupOf;   // by record
  std::pmr::vector<uint8_t> bucketOf;  // by record
  // By group: where its run of the final order starts, from 0; one more entry holds the count.
  std::pmr::vector<int16_t> runStart;

  int groupCount() const { return static_cast<int>(runStart.size()) - 1; }
};

// Keys are sorted eight bytes at a time: a key is read as a row of 64-bit words, its bytes in
// turn from the most significant, with zeros past its end. Two keys compare as their rows of
// words and then their lengths: where the rows first differ, either both keys have real bytes
// there or the shorter key has ended, all its bytes equal to the other key's, so that it is the
// smaller either way; rows that never differ leave the keys equal but for zero bytes at the end
// of the longer one, which comes second. Keys that agree on the first words are then ordered by
// the next, and so on, and keys whose remaining words are zero by their lengths.
constexpr size_t kWordLength = 8;

// A record to be sorted, with where its key lies, so that the sort reads the key bytes alone.
struct SortEntry {
  uint64_t word;  // the word of the key being sorted on
  uint32_t keyStart;
  uint8_t keyLength;  // at most 67
  // Once sorted: whether the key equals that of the entry before.
  bool sameKey;
  int16_t record;
};

// The eight bytes at `at` as a word, the first one the most significant.
uint64_t bigEndianWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::little) {
    word = (word & 0x00000000FFFFFFFF) << 32 | (word & 0xFFFFFFFF00000000) >> 32;
    word = (word & 0x0000FFFF0000FFFF) << 16 | (word & 0xFFFF0000FFFF0000) >> 16;
    word = (word & 0x00FF00FF00FF00FF) << 8 | (word & 0xFF00FF00FF00FF00) >> 8;
  }
  return word;
}

// The word of a key that starts `offset` bytes into it.
uint64_t keyWord(std::string_view bytes, const SortEntry& entry, size_t offset) {
  if (offset >= entry.keyLength) {
    return 0;
  }
  const size_t left = entry.keyLength - offset;
  const size_t start = entry.keyStart + offset;
  if (start + kWordLength <= bytes.size()) {
    // All eight bytes lie in the buffer; those past the key's end are cleared.
    const uint64_t word = bigEndianWord(bytes.data() + start);
    return left >= kWordLength ? word : word & ~(~uint64_t{0} >> (8 * left));
  }
  uint64_t word = 0;
  for (size_t i = 0; i < kWordLength; ++i) {
    word = word << 8 | (i < left ? static_cast<unsigned char>(bytes[start + i]) : 0u);
  }
  return word;
}

// The records are first split by the first byte of their keys, in bucket order: the letters
// A to Z, then every other byte in its own order, since bucket 27 follows Z.
constexpr int kLetters = 26;
constexpr int kFirstByteDigits = kLetters + 256;

constexpr std::array<uint16_t, 256> kFirstByteDigitOf = [] {
  std::array<uint16_t, 256> digits{};
  for (int byte = 0; byte < 256; ++byte) {
    digits[byte] = static_cast<uint16_t>(byte >= 'A' && byte <= 'Z' ? byte - 'A' : kLetters + byte);
  }
  return digits;
}();

// Where the stretch of each digit starts, and behind them where the last one ends.
using DigitStarts = std::array<uint32_t, kFirstByteDigits + 1>;

// Moves the entries from `first` to `last` into one stretch per digit, 0 to `digits` - 1, in
// digit order, and fills `start`. This takes no room besides the entries, and every
// entry moves at most once: an entry found in another digit's stretch is put into its own, and
// the entry it displaces goes on in its place. When every entry has the same digit nothing
// moves and the result is false.
template <int digits, typename DigitOf>
bool splitByDigit(SortEntry* first, SortEntry* last, DigitOf digitOf, DigitStarts& start) {
  start.fill(0);
  for (const SortEntry* at = first; at != last; ++at) {
    ++start[digitOf(*at) + 1];
  }
  if (start[digitOf(*first) + 1] == static_cast<uint32_t>(last - first)) {
    return false;
  }
  std::partial_sum(start.begin(), start.begin() + digits + 1, start.begin());
  std::array<uint32_t, digits> next;
  std::copy(start.begin(), start.begin() + digits, next.begin());
  for (int digit = 0; digit < digits; ++digit) {
    while (next[digit] < start[digit + 1]) {
      SortEntry entry = first[next[digit]];
      for (int own = digitOf(entry); own != digit; own = digitOf(entry)) {
        std::swap(entry, first[next[own]++]);
      }
      first[next[digit]++] = entry;
    }
  }
  return true;
}

// A stretch of entries is sorted by its words by radix, one byte per pass, the least
// significant first, through a scratch area of at most this many entries. A larger stretch is
// first split in place by its most significant bytes until its parts fit.
constexpr size_t kScratchEntries = 4096;
constexpr int kPasses = 8;

int byteOf(uint64_t word, int pass) {
  return static_cast<int>(word >> (8 * pass) & 0xFF);
}

// Sorts the entries from `first` to `last` by their words and keeps the order of entries with
// equal words. Each pass distributes the entries by their byte between them and `scratch`,
// which holds as many; a pass in which every entry has the same byte is left out.
void radixSort(SortEntry* first, SortEntry* last, SortEntry* scratch) {
  const size_t n = static_cast<size_t>(last - first);
  std::array<std::array<uint32_t, 256>, kPasses> counts{};
  for (const SortEntry* at = first; at != last; ++at) {
    for (int pass = 0; pass < kPasses; ++pass) {
      ++counts[pass][byteOf(at->word, pass)];
    }
  }
  SortEntry* from = first;
  SortEntry* to = scratch;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::array<uint32_t, 256>& count = counts[pass];
    if (count[byteOf(from->word, pass)] == n) {
      continue;
    }
    uint32_t start = 0;
    for (uint32_t& c : count) {
      start += std::exchange(c, start);
    }
    for (const SortEntry* at = from; at != from + n; ++at) {
      to[count[byteOf(at->word, pass)]++] = *at;
    }
    std::swap(from, to);
  }
  if (from != first) {
    std::copy(from, from + n, first);
  }
}

// Below this many entries a stretch is sorted by comparing whole words: the counting of the
// radix passes costs more than it saves there.
constexpr std::ptrdiff_t kRadixMinimum = 256;

// Sorts the entries from `first` to `last`, whose words agree in their bytes before `byte`,
// by their words.
void sortByWord(SortEntry* first, SortEntry* last, std::span<SortEntry> scratch, int byte) {
  if (last - first < kRadixMinimum) {
    std::sort(first, last, [](const SortEntry& a, const SortEntry& b) { return a.word < b.word; });
    return;
  }
  if (static_cast<size_t>(last - first) <= scratch.size()) {
    radixSort(first, last, scratch.data());
    return;
  }
  for (; byte < kPasses; ++byte) {
    const int pass = kPasses - 1 - byte;
    const auto digitOf = [pass](const SortEntry& entry) { return byteOf(entry.word, pass); };
    DigitStarts start;
    if (splitByDigit<256>(first, last, digitOf, start)) {
      for (int digit = 0; digit < 256; ++digit) {
        sortByWord(first + start[digit], first + start[digit + 1], scratch, byte + 1);
      }
      return;
    }
  }
}

// Sorts the entries from `first` to `last`, whose keys agree in their words before `offset`
// and whose words at `offset` agree in their bytes before `byte`, by key. Their words at
// `offset` are read.
void sortFromOffset(std::string_view bytes, SortEntry* first, SortEntry* last,
                    std::span<SortEntry> scratch, size_t offset, int byte) {
  sortByWord(first, last, scratch, byte);
  // Each run of equal words goes on with the next words.
  const size_t next = offset + kWordLength;
  while (first != last) {
    SortEntry* end = first + 1;
    bool longer = first->keyLength > next;
    while (end != last && end->word == first->word) {
      longer = longer || end->keyLength > next;
      ++end;
    }
    if (end - first > 1) {
      if (longer) {
        for (SortEntry* at = first; at != end; ++at) {
          at->word = keyWord(bytes, *at, next);
        }
        sortFromOffset(bytes, first, end, scratch, next, 0);
      } else {
        // Every key of the run has ended: only zero bytes at their ends tell them apart, and
        // keys of one length are equal.
        std::sort(first, end,
                  [](const SortEntry& a, const SortEntry& b) { return a.keyLength < b.keyLength; });
        for (SortEntry* at = first + 1; at != end; ++at) {
          at->sameKey = at->keyLength == (at - 1)->keyLength;
        }
      }
    }
    first = end;
  }
}

// The entries of every record sorted by bucket and key, and where each bucket's entries start
// (one more entry holds the count), from the first split by the first byte of the keys.
struct SortedEntries {
  std::pmr::vector<SortEntry> entries;
  std::array<uint32_t, kBuckets + 2> bucketStart{};
};

SortedEntries sortEntries(const SortKeys& keys) {
  const size_t count = static_cast<size_t>(keyCount(keys));
  std::pmr::memory_resource* memory = keys.ends.get_allocator().resource();
  SortedEntries sorted{std::pmr::vector<SortEntry>(memory)};
  std::pmr::vector<SortEntry>& entries = sorted.entries;
  entries.resize(count);
  // The first words are read in record order, the key bytes one after the other.
  for (size_t k = 0; k < count; ++k) {
    SortEntry& entry = entries[k];
    entry = {0, keys.ends[k], static_cast<uint8_t>(keys.ends[k + 1] - keys.ends[k]), false,
             static_cast<int16_t>(k + 1)};
    entry.word = keyWord(keys.bytes, entry, 0);
  }
  // By the first byte in bucket order; the keys of one stretch then share their first byte,
  // so that their words are in key order.
  SortEntry* const first = entries.data();
  std::pmr::vector<SortEntry> scratch(std::min(count, kScratchEntries), memory);
  DigitStarts start;
  const auto firstByteDigit = [](const SortEntry& entry) {
    return static_cast<int>(kFirstByteDigitOf[entry.word >> 56]);
  };
  if (count < 2 || !splitByDigit<kFirstByteDigits>(first, first + count, firstByteDigit, start)) {
    // One first byte for all (or no) keys: one bucket holds them.
    const int bucket = count == 0 ? 1 : keyBucket(sortKey(keys, 1));
    for (int b = 1; b <= kBuckets + 1; ++b) {
      sorted.bucketStart[static_cast<size_t>(b)] = b <= bucket ? 0 : static_cast<uint32_t>(count);
    }
    sortFromOffset(keys.bytes, first, first + count, scratch, 0, 1);
    return sorted;
  }
  for (int digit = 0; digit < kFirstByteDigits; ++digit) {
    sortFromOffset(keys.bytes, first + start[digit], first + start[digit + 1], scratch, 0, 1);
  }
  for (int b = 1; b <= kLetters; ++b) {
    sorted.bucketStart[static_cast<size_t>(b)] = start[static_cast<size_t>(b - 1)];
  }
  sorted.bucketStart[kOtherBucket] = start[kLetters];
  sorted.bucketStart[kOtherBucket + 1] = static_cast<uint32_t>(count);
  return sorted;
}

KeyGroups groupKeys(const SortKeys& keys) {
  const int count = keyCount(keys);
  const SortedEntries sorted = sortEntries(keys);

  KeyGroups groups(keys.ends.get_allocator().resource());
  groups.groupOf.resize(static_cast<size_t>(count) + 1);
  groups.bucketOf.resize(static_cast<size_t>(count) + 1);
  // As many groups as keys at most: the table never moves as it grows.
  groups.runStart.reserve(static_cast<size_t>(count) + 1);
  size_t bucket = 1;
  for (int position = 0; position < count; ++position) {
    const SortEntry& entry = sorted.entries[static_cast<size_t>(position)];
    while (sorted.bucketStart[bucket + 1] <= static_cast<uint32_t>(position)) {
      ++bucket;
    }
    if (!entry.sameKey) {
      groups.runStart.push_back(static_cast<int16_t>(position));
    }
    const auto record = static_cast<size_t>(entry.record);
    groups.groupOf[record] = static_cast<int16_t>(groups.runStart.size() - 1);
    groups.bucketOf[record] = static_cast<uint8_t>(bucket);
  }
  groups.runStart.push_back(static_cast<int16_t>(count));
  return groups;
}

}  // namespace

int keyBucket(std::string_view key) {
  const int first = static_cast<unsigned char>(key[0]) - 64;
  return first >= 1 && first <= 26 ? first : kOtherBucket;
}

std::vector<int16_t> recordsByKey(const SortKeys& keys) {
  const std::pmr::vector<SortEntry> entries = sortEntries(keys).entries;
  std::vector<int16_t> records(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    records[k] = entries[k].record;
  }
  return records;
}

// A run of equal keys up to this long finds its free slots by looking at each; a longer one
// counts them in a tree.
constexpr int kScannedRun = 32;

// The insertion is replayed on counts alone. Since every record lands among or behind the
// records of its own key (placeInBucket), the records of one key make up one run of the final
// order, the runs following one another by bucket and then by key. Inside its run a record
// lands at offset placeInBucket - below among the records of its key placed before it; counts
// per key and per bucket give `below`, `equal` and the bucket's size. Going from the last
// record back to the first, each record then takes the free slot of its run that has that many
// free slots of the run before it: the slots already taken hold the records inserted after it,
// which do not change the order of those inserted before.
std::vector<int16_t> orderRecords(const SortKeys& keys, Console& console) {
  const int count = keyCount(keys);
  const KeyGroups groups = groupKeys(keys);
  const int groupCount = groups.groupCount();

  std::pmr::memory_resource* memory = keys.ends.get_allocator().resource();
  std::pmr::vector<int16_t> offsetInRun(static_cast<size_t>(count) + 1, 0, memory);
  CountTree placedPerGroup(groupCount, 0, memory);
  std::pmr::vector<int16_t> placedInGroup(static_cast<size_t>(groupCount), 0, memory);
  std::array<int, kBuckets + 1> placedInBucket{};
  ProgressLine progress(console, count);
  for (int i = 1; i <= count; ++i) {
    stopIfRequested();
    progress.show(i);
    const int group = groups.groupOf[i];
    const int b = groups.bucketOf[i];
    // A record with no equal placed before it lands right behind the keys below it.
    if (placedInGroup[group] != 0) {
      const int beforeBucket =
          std::accumulate(placedInBucket.begin() + 1, placedInBucket.begin() + b, 0);
      const int inBucket = placedInBucket[b];
      const int below = placedPerGroup.sumBelow(group) - beforeBucket;
      const bool laterBucketFilled = beforeBucket + inBucket < i - 1;
      offsetInRun[i] = static_cast<int16_t>(
          placeInBucket(inBucket, below, placedInGroup[group], laterBucketFilled) - below);
    }
    placedPerGroup.add(group, 1);
    ++placedInGroup[group];
    ++placedInBucket[b];
  }
  progress.finish();

  std::vector<int16_t> order(static_cast<size_t>(count) + 1, 0);
  // Made for the first run too long to scan, with every slot free.
  std::optional<CountTree> freeSlots;
  for (int i = count; i >= 1; --i) {
    const int group = groups.groupOf[i];
    const int runStart = groups.runStart[group];
    const int runLength = groups.runStart[group + 1] - runStart;
    int slot = runStart;
    if (runLength > kScannedRun) {
      // The slots of shorter runs stay counted as free: the search in a long run counts the
      // free slots before that run and walks past them with the same counts.
      if (!freeSlots) {
        freeSlots.emplace(count, 1, memory);
      }
      slot = freeSlots->slotOfUnit(freeSlots->sumBelow(runStart) + offsetInRun[i]);
      freeSlots->add(slot, -1);
    } else if (runLength > 1) {
      // The free slots of a short run are those of its stretch of the order still empty.
      for (int before = offsetInRun[i]; order[slot + 1] != 0 || before-- != 0;) {
        ++slot;
      }
    }
    order[slot + 1] = static_cast<int16_t>(i);
  }
  return order;
}

std::vector<int16_t> rankRecords(const IndexTables& tables, const NameTextFile& names, int count,
                                 Console& console) {
  const std::vector<int16_t> order = orderRecords(buildSortKeys(tables, names, count), console);
  std::vector<int16_t> rankOf(static_cast<size_t>(count) + 1);
  for (int p = 1; p <= count; ++p) {
    rankOf[order[p]] = static_cast<int16_t>(p);
  }
  return rankOf;
}

}  // namespace kjconv
