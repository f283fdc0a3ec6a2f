#include "index/alphabetical_index.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/number_format.h"
#include "console/stop_signals.h"
#include "index/sort_key.h"
#include "newdb/new_person_record.h"

namespace kjconv {

namespace {

constexpr int kBuckets = 27;
constexpr int kOtherBucket = 27;
constexpr int16_t kEmptyBucket = 32767;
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

}  // namespace

int keyBucket(const std::string& key) {
  const int first = static_cast<unsigned char>(key[0]) - 64;
  return first >= 1 && first <= 26 ? first : kOtherBucket;
}

std::vector<int16_t> orderRecords(const IndexTables& tables, const NameTextFile& names, int count,
                                  Console& console) {
  std::vector<int16_t> order(static_cast<size_t>(count) + 1, 0);
  std::array<int, kBuckets + 1> bucketStart;
  bucketStart.fill(kEmptyBucket);
  int placed = 0;
  auto keyAt = [&](int position) { return personSortKey(tables, names, order[position]); };

  ProgressLine progress(console, count);
  for (int i = 1; i <= count; ++i) {
    stopIfSignalled();
    progress.show(i);
    const std::string key = personSortKey(tables, names, i);
    const int b = keyBucket(key);
    int nextStart = kEmptyBucket;  // the start of the first filled bucket after b
    for (int k = b + 1; k <= kBuckets; ++k) {
      if (bucketStart[k] != kEmptyBucket) {
        nextStart = bucketStart[k];
        break;
      }
    }

    int p;
    if (placed == 0) {
      p = 1;
      bucketStart[b] = 1;
    } else if (bucketStart[b] == kEmptyBucket) {
      p = nextStart != kEmptyBucket ? nextStart : placed + 1;
      bucketStart[b] = p;
    } else {
      int lo = bucketStart[b];
      int hi = nextStart != kEmptyBucket ? nextStart : placed;
      while (hi - 1 > lo) {
        const int mid = (lo + hi) / 2;
        const std::string midKey = keyAt(mid);
        if (key <= midKey) {
          hi = mid - 1;
        }
        if (key >= midKey) {
          lo = mid + 1;
        }
      }
      // The empty-bucket value takes part in these tests as a number: only a filled bucket 27
      // right after bucket b keeps a record from being placed behind its start.
      const int otherStart = bucketStart[kOtherBucket];
      if (key < keyAt(lo)) {
        p = lo;
      } else if (b < kOtherBucket && otherStart <= lo) {
        p = lo;
      } else if (lo >= placed) {
        p = placed + 1;
      } else if (key < keyAt(lo + 1)) {
        p = lo + 1;
      } else if (b < kOtherBucket && lo + 1 >= otherStart) {
        p = lo + 1;
      } else {
        p = lo + 2;
      }
    }

    std::copy_backward(order.begin() + p, order.begin() + placed + 1, order.begin() + placed + 2);
    for (int k = b + 1; k <= kBuckets; ++k) {
      if (bucketStart[k] != kEmptyBucket) {
        ++bucketStart[k];
      }
    }
    order[p] = static_cast<int16_t>(i);
    ++placed;
  }
  progress.finish();
  return order;
}

void buildAlphabeticalIndex(File& newPersonFile, const IndexTables& tables,
                            const NameTextFile& names, Console& console) {
  const int count = countNewRecords(newPersonFile);
  const std::vector<int16_t> order = orderRecords(tables, names, count, console);
  for (int p = 1; p <= count; ++p) {
    NewPersonRecord record = readNewRecord(newPersonFile, order[p]);
    record.indexRank = static_cast<int16_t>(p);
    writeNewRecord(newPersonFile, order[p], record);
  }
}

}  // namespace kjconv
