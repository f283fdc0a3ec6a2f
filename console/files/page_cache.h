// The pages of a file being written, held in memory: reads and writes go to the pages, and the
// changed ones are written back to the file when it is synced, so that writing a file costs a
// few system calls instead of one per record field. A file that outgrows the pages its budget
// allows (the conversion log of a badly damaged database) has its pages written back and
// released early, and read again from the file when they are needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/files/platform_files.h"
#include "console/system/memory_region.h"

namespace kjconv {

class PageCache {
 public:
  static constexpr size_t kPageSize = size_t{1} << 14;
  // Room for the whole of the largest new person file (32 767 records of 109 bytes) written in
  // any order; the conversion itself writes its files once, in order, past the pages.
  static constexpr size_t kPagesInMemory = 256;
  // Bytes written out start on their way to the disk in batches of this many: in smaller ones
  // the disk takes longer for the whole file than when the sync writes it at once.
  static constexpr int64_t kWriteBackBatch = int64_t{1} << 20;

  // The pages of `file`, `length` bytes long now, at most `pagesInMemory` (at least 1) of them
  // in memory at a time, `pageSize` bytes each (a power of two); bytes written out start their
  // write-back every `writeBackBatch` bytes.
  PageCache(PlatformFile& file, int64_t length, size_t pagesInMemory = kPagesInMemory,
            size_t pageSize = kPageSize, int64_t writeBackBatch = kWriteBackBatch);

  int64_t length() const { return length_; }
  // Reads up to out.size() bytes at `offset`; fewer where the file ends, none at or beyond it.
  // Bytes of a page not in memory are read from the file without taking the page in.
  size_t read(int64_t offset, std::span<uint8_t> out);
  // Writes at `offset`, extending the file when needed; a gap reads as zeros.
  void write(int64_t offset, std::span<const uint8_t> bytes);
  // The same, but straight to the file when no page of those bytes is in memory: bytes written
  // once, in order, are not copied into the pages first, and once a batch of them is written its
  // write-back starts.
  void writeOut(int64_t offset, std::span<const uint8_t> bytes);
  // Writes every changed page back, then returns once the file's data is on the disk.
  void sync();

 private:
  struct Page {
    uint8_t* bytes = nullptr;  // a slot of the pages in memory; null while not in memory
    bool dirty = false;
  };

  Page& pageAt(int64_t index);
  // Writes the changed pages back, in the order of the file.
  void writeBack();

  PlatformFile& file_;
  const size_t pagesInMemory_;
  const size_t pageSize_;
  const int pageShift_;  // pageSize_ is 1 << pageShift_
  int64_t length_;
  int64_t onDisk_;  // the bytes written back so far reach this far
  const int64_t writeBackBatch_;
  int64_t writeBackFrom_ = 0;  // where the bytes written out whose write-back waits begin
  std::vector<Page> pages_;
  MemoryRegion slots_;
  size_t slotsTaken_ = 0;      // the slots given to pages since they were last all released
  size_t slotsEverTaken_ = 0;  // the slots from this one on still hold zeros
};

}  // namespace kjconv
