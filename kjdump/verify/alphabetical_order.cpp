#include "kjdump/verify/alphabetical_order.h"

#include <algorithm>
#include <array>

#include "kjdump/verify/sort_key.h"

namespace kjconv::verify {

namespace {

constexpr int kBuckets = 27;
// The start of a bucket that holds no record; it takes part in placement rules 2 and 5 as a
// number.
constexpr int kEmpty = 32767;

// The order table with its buckets, positions counted from 1.
class OrderTable {
 public:
  OrderTable(const std::vector<std::string>& keys, int count)
      : keys_(keys), order_(static_cast<size_t>(count) + 2, 0) {
    bucketStart_.fill(kEmpty);
  }

  void insert(int record) {
    const std::string& key = keys_[static_cast<size_t>(record)];
    const int b = keyBucket(key);
    const int p = placeOf(key, b);
    // The entries from p to the last move one position up.
    std::copy_backward(order_.begin() + p, order_.begin() + placed_ + 1,
                       order_.begin() + placed_ + 2);
    for (int later = b + 1; later <= kBuckets; ++later) {
      if (start(later) != kEmpty) {
        ++start(later);
      }
    }
    at(p) = record;
    ++placed_;
  }

  const std::vector<int>& order() const { return order_; }

 private:
  int& at(int position) { return order_[static_cast<size_t>(position)]; }
  int& start(int bucket) { return bucketStart_[static_cast<size_t>(bucket)]; }
  const std::string& keyAt(int position) {
    return keys_[static_cast<size_t>(order_[static_cast<size_t>(position)])];
  }
  // The start of the first bucket after b that holds a record, or kEmpty.
  int nextFilledStart(int b) {
    for (int later = b + 1; later <= kBuckets; ++later) {
      if (start(later) != kEmpty) {
        return start(later);
      }
    }
    return kEmpty;
  }

  // Keys compare as std::string compares them: byte by byte as unsigned values, a key that
  // begins another coming first.
  int placeOf(const std::string& key, int b) {
    if (placed_ == 0) {
      start(b) = 1;
      return 1;
    }
    const int next = nextFilledStart(b);
    if (start(b) == kEmpty) {
      start(b) = next == kEmpty ? placed_ + 1 : next;
      return start(b);
    }
    // The search inside bucket b: from its first position to the first position of the next
    // filled bucket, or to the last position when no later bucket holds a record.
    int lo = start(b);
    int hi = next == kEmpty ? placed_ : next;
    while (hi - 1 > lo) {
      const int mid = (lo + hi) / 2;
      const std::string& middle = keyAt(mid);
      if (key <= middle) {
        hi = mid - 1;
      }
      if (key >= middle) {
        lo = mid + 1;
      }
    }
    // The six placement rules, the first that applies.
    const int start27 = start(kBuckets);
    if (key < keyAt(lo)) {
      return lo;
    }
    if (b < kBuckets && start27 <= lo) {
      return lo;
    }
    if (lo >= placed_) {
      return placed_ + 1;
    }
    if (key < keyAt(lo + 1)) {
      return lo + 1;
    }
    if (b < kBuckets && lo + 1 >= start27) {
      return lo + 1;
    }
    return lo + 2;
  }

  const std::vector<std::string>& keys_;
  std::vector<int> order_;
  std::array<int, kBuckets + 1> bucketStart_{};  // buckets 1 to 27
  int placed_ = 0;
};

}  // namespace

std::vector<int> alphabeticalOrder(const std::vector<std::string>& keys) {
  const int count = static_cast<int>(keys.size()) - 1;
  OrderTable table(keys, count);
  for (int record = 1; record <= count; ++record) {
    table.insert(record);
  }
  std::vector<int> order = table.order();
  order.resize(static_cast<size_t>(count) + 1);
  return order;
}

}  // namespace kjconv::verify
