// The memory of a run's tables: one region taken from the system at once and handed out in
// order, so that the tables lie one after the other and the part of the region a run is expected
// to fill is given huge pages, which the system fills with a few page faults instead of one for
// every 4 KiB. The memory of a table goes back only with the region, or when the tables made
// since a mark are given up together; what does not fit comes from the usual heap.
#pragma once

#include <cstddef>
#include <memory_resource>

#include "console/system/memory_region.h"

namespace kjconv {

class Arena : public std::pmr::memory_resource {
 public:
  // Room for `capacity` bytes, the first `expected` of them given huge pages where they fill
  // whole ones; std::bad_alloc when the system has no memory for them.
  Arena(size_t capacity, size_t expected);

  // The bytes handed out so far.
  size_t used() const { return used_; }
  // Where the tables made from now on begin.
  size_t mark() const { return used_; }
  // Gives up every table made since `mark` at once, so that the tables made next take their
  // memory. None of them may be in use any more.
  void releaseTo(size_t mark);

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* memory, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  MemoryRegion region_;
  size_t used_ = 0;
};

}  // namespace kjconv
