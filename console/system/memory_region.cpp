#include "console/system/memory_region.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kjconv {

MemoryRegion::MemoryRegion(size_t size) : size_(size) {
  if (size == 0) {
    return;
  }
  // Mapped with room to spare, so that the region can start at a huge page boundary and its
  // last huge page lies inside the mapping.
  mapped_ = size + 2 * kHugePage;
  mapping_ = mapZeros(mapped_);
  if (mapping_ == nullptr) {
    throw std::bad_alloc();
  }
  const auto address = reinterpret_cast<uintptr_t>(mapping_);
  data_ = reinterpret_cast<uint8_t*>((address + kHugePage - 1) & ~(kHugePage - 1));
}

MemoryRegion::~MemoryRegion() {
  release();
}

MemoryRegion::MemoryRegion(MemoryRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

MemoryRegion& MemoryRegion::operator=(MemoryRegion&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
  }
  return *this;
}

void MemoryRegion::useHugePages(size_t from, size_t to) {
  const size_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
  // A last stretch used more than half is worth its huge page.
  const size_t end = (std::min(to, size_) + kHugePage / 2) & ~(kHugePage - 1);
  if (start < end) {
    // Advice only: where the system has no huge pages the region keeps small ones.
    adviseHugePages(data_ + start, end - start);
  }
}

void MemoryRegion::release() {
  if (mapping_ != nullptr) {
    unmap(mapping_, mapped_);
    mapping_ = nullptr;
  }
}

}  // namespace kjconv
