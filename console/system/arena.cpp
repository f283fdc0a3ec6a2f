#include "console/system/arena.h"

#include <algorithm>

namespace kjconv {

Arena::Arena(size_t capacity, size_t expected) : region_(capacity) {
  // Only whole huge pages: one filled in part would hold more memory than the tables in it.
  region_.useHugePages(0, std::min(expected, capacity) & ~(kHugePage - 1));
}

void Arena::releaseTo(size_t mark) {
  used_ = std::min(used_, mark);
}

void* Arena::do_allocate(size_t bytes, size_t alignment) {
  const size_t start = (used_ + alignment - 1) & ~(alignment - 1);
  if (start > region_.size() || bytes > region_.size() - start) {
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  used_ = start + bytes;
  return region_.data() + start;
}

void Arena::do_deallocate(void* memory, size_t bytes, size_t alignment) {
  const auto* at = static_cast<const uint8_t*>(memory);
  if (at < region_.data() || at >= region_.data() + region_.size()) {
    std::pmr::new_delete_resource()->deallocate(memory, bytes, alignment);
  } else if (at + bytes == region_.data() + used_) {
    // The latest table: the next one takes its place.
    used_ = static_cast<size_t>(at - region_.data());
  }
}

}  // namespace kjconv
