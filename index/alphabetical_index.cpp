#include "index/alphabetical_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <string_view>

#include "console/coding.h"
#include "console/number_format.h"
#include "console/stop_signals.h"
#include "newdb/new_person_record.h"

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
    if (!console_.rewritesInPlace()) {
      return;
    }
    if (record % kProgressStep == 0 || record == 1 || record == count_) {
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
  CountTree(int size, int eachSlot) : tree_(static_cast<size_t>(size) + 1, 0) {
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
  std::vector<int16_t> tree_;
};

// The records grouped by key: equal keys form one group, and the groups are numbered by
// bucket and then by key as unsigned bytes. Record numbers, positions and group numbers all
// fit 16 bits.
struct KeyGroups {
  std::vector<int16_t> groupOf;  // by record
  // By group: where its run of the final order starts, from 0; one more entry holds the count.
  std::vector<int16_t> runStart;
  std::vector<uint8_t> bucket;  // by group
};

// A record to be sorted, with where its key lies, so that the sort reads the key bytes alone.
struct SortEntry {
  // The first 8 bytes of the key, the first one the most significant, and zeros past its end:
  // keys whose prefixes differ are in the order of their prefixes.
  uint64_t prefix;
  uint32_t keyStart;
  uint8_t keyLength;  // at most 67
  int16_t record;
};

constexpr size_t kPrefixLength = 8;

uint64_t keyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < kPrefixLength; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return prefix;
}

// The byte of a key at `depth`, or -1 past its end: a key sorts before the keys it begins.
int byteAt(const std::string& bytes, const SortEntry& entry, size_t depth) {
  return depth < entry.keyLength ? static_cast<unsigned char>(bytes[entry.keyStart + depth]) : -1;
}

// Sorts the entries from `first` to `last`, whose keys agree in their first `depth` bytes, by
// key as unsigned bytes. Each step splits them by the byte at `depth` into those below, equal
// to and above the byte of a middle entry (a multikey quicksort), so that a stretch of bytes
// shared by many keys is looked at once per key, not once per comparison.
void sortByKey(const std::string& bytes, SortEntry* first, SortEntry* last, size_t depth) {
  while (last - first > 1) {
    const int pivot = byteAt(bytes, first[(last - first) / 2], depth);
    SortEntry* equal = first;
    SortEntry* above = last;
    for (SortEntry* at = first; at < above;) {
      const int byte = byteAt(bytes, *at, depth);
      if (byte < pivot) {
        std::swap(*equal++, *at++);
      } else if (byte > pivot) {
        std::swap(*at, *--above);
      } else {
        ++at;
      }
    }
    sortByKey(bytes, first, equal, depth);
    sortByKey(bytes, above, last, depth);
    if (pivot < 0) {
      return;  // the keys in the middle have all ended: they are equal
    }
    first = equal;
    last = above;
    ++depth;
  }
}

// Sorts the entries of one bucket: by prefix first, which touches only the entries, then each
// run of equal prefixes by the rest of its keys. Keys of 8 bytes or more with equal prefixes
// agree in their first 8 bytes; a shorter key's zeros may stand for its end or for zero bytes,
// so a run holding one is sorted from its first byte.
void sortBucket(const std::string& bytes, SortEntry* first, SortEntry* last) {
  std::sort(first, last,
            [](const SortEntry& a, const SortEntry& b) { return a.prefix < b.prefix; });
  while (first != last) {
    SortEntry* end = first + 1;
    size_t shortest = first->keyLength;
    while (end != last && end->prefix == first->prefix) {
      shortest = std::min<size_t>(shortest, end->keyLength);
      ++end;
    }
    if (end - first > 1) {
      sortByKey(bytes, first, end, shortest >= kPrefixLength ? kPrefixLength : 0);
    }
    first = end;
  }
}

KeyGroups groupKeys(const SortKeys& keys) {
  const int count = keyCount(keys);
  const std::vector<int16_t> sorted = recordsByKey(keys);

  KeyGroups groups;
  groups.groupOf.resize(static_cast<size_t>(count) + 1);
  for (int position = 0; position < count; ++position) {
    const int record = sorted[position];
    const std::string_view key = sortKey(keys, record);
    if (position == 0 || key != sortKey(keys, sorted[position - 1])) {
      groups.runStart.push_back(static_cast<int16_t>(position));
      groups.bucket.push_back(static_cast<uint8_t>(keyBucket(key)));
    }
    groups.groupOf[record] = static_cast<int16_t>(groups.runStart.size() - 1);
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
  const int count = keyCount(keys);
  // By bucket first, then by key inside each bucket.
  std::array<int, kBuckets + 2> bucketStart{};
  for (int r = 1; r <= count; ++r) {
    ++bucketStart[keyBucket(sortKey(keys, r)) + 1];
  }
  std::partial_sum(bucketStart.begin(), bucketStart.end(), bucketStart.begin());
  std::vector<SortEntry> sorted(static_cast<size_t>(count));
  std::array<int, kBuckets + 2> next = bucketStart;
  for (int r = 1; r <= count; ++r) {
    const std::string_view key = sortKey(keys, r);
    sorted[next[keyBucket(key)]++] = {keyPrefix(key), keys.ends[r - 1],
                                      static_cast<uint8_t>(key.size()), static_cast<int16_t>(r)};
  }
  for (int b = 1; b <= kBuckets; ++b) {
    sortBucket(keys.bytes, sorted.data() + bucketStart[b], sorted.data() + bucketStart[b + 1]);
  }
  std::vector<int16_t> records(static_cast<size_t>(count));
  for (size_t k = 0; k < records.size(); ++k) {
    records[k] = sorted[k].record;
  }
  return records;
}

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
  const int groupCount = static_cast<int>(groups.bucket.size());

  std::vector<int16_t> offsetInRun(static_cast<size_t>(count) + 1);
  CountTree placedPerGroup(groupCount, 0);
  std::vector<int16_t> placedInGroup(static_cast<size_t>(groupCount));
  std::array<int, kBuckets + 1> placedInBucket{};
  ProgressLine progress(console, count);
  for (int i = 1; i <= count; ++i) {
    stopIfSignalled();
    progress.show(i);
    const int group = groups.groupOf[i];
    const int b = groups.bucket[group];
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
  CountTree freeSlots(count, 1);
  for (int i = count; i >= 1; --i) {
    const int group = groups.groupOf[i];
    const int runStart = groups.runStart[group];
    int slot = runStart;
    // A lone record fills its run. Its slot stays counted as free: the search in another run
    // counts the free slots before that run and walks past them with the same counts.
    if (groups.runStart[group + 1] - runStart > 1) {
      slot = freeSlots.slotOfUnit(freeSlots.sumBelow(runStart) + offsetInRun[i]);
      freeSlots.add(slot, -1);
    }
    order[slot + 1] = static_cast<int16_t>(i);
  }
  return order;
}

void buildAlphabeticalIndex(File& newPersonFile, const IndexTables& tables,
                            const NameTextFile& names, Console& console) {
  const int count = countNewRecords(newPersonFile);
  const std::vector<int16_t> order = orderRecords(buildSortKeys(tables, names, count), console);
  std::vector<int16_t> rankOf(static_cast<size_t>(count) + 1);
  for (int p = 1; p <= count; ++p) {
    rankOf[order[p]] = static_cast<int16_t>(p);
  }
  // Only the two bytes of the rank change in a record; they are written in record order.
  for (int r = 1; r <= count; ++r) {
    std::array<uint8_t, 2> rank;
    encodeInt16(rank, 0, rankOf[r]);
    newPersonFile.write(
        static_cast<int64_t>(r - 1) * new_layout::kRecordLength + new_layout::kIndexRank, rank);
  }
}

}  // namespace kjconv
