// Memory for the large buffers of the file layer, taken from the system directly. It starts as
// zeros, so nothing is cleared twice, and a buffer of a few megabytes can be given huge pages,
// which the system fills with far fewer page faults than small ones: on a large database the
// page faults of the file buffers cost more time than the conversion of their records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kjconv {

class MemoryRegion {
 public:
  MemoryRegion() = default;
  // `size` bytes of zeros; std::bad_alloc when the system has no memory for them.
  explicit MemoryRegion(size_t size);
  ~MemoryRegion();
  MemoryRegion(MemoryRegion&& other) noexcept;
  MemoryRegion& operator=(MemoryRegion&& other) noexcept;
  MemoryRegion(const MemoryRegion&) = delete;
  MemoryRegion& operator=(const MemoryRegion&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // Asks for huge pages for the 2 MiB stretches of the region that lie in [from, to), a last
  // stretch counting when more than half of it does; they are then filled a stretch at a time.
  // Only worth it for stretches that will be used.
  void useHugePages(size_t from, size_t to);

 private:
  void release();

  // The platform part: `size` bytes of zeros from the system, null when it has no memory for
  // them; giving them back; and the advice to fill `size` bytes from `start` with huge pages.
  static uint8_t* mapZeros(size_t size);
  static void unmap(uint8_t* mapping, size_t size);
  static void adviseHugePages(uint8_t* start, size_t size);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // the region and the rest of its last huge page
  uint8_t* mapping_ = nullptr;
};

inline constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace kjconv
