/*
 * Serves reads and writes at byte offsets from fixed-size pages whose slots come out of one block
 * of memory. Writes land in a page and mark it dirty; the file gets them when sync() runs or when
 * pageAt() finds no free slot, and both go through writeBack(). length_ is the length callers see,
 * while onDisk_ says how far the file itself can be read, so the two differ while changed pages
 * wait.
 */
#include "console/files/page_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kjconv {

PageCache::PageCache(PlatformFile& file, int64_t length, size_t pagesInMemory, size_t pageSize,
                     int64_t writeBackBatch)
    : file_(file),
      pagesInMemory_(pagesInMemory),
      pageSize_(pageSize),
      pageShift_(std::countr_zero(pageSize)),
      length_(length),
      onDisk_(length),
      writeBackBatch_(writeBackBatch),
      slots_(pagesInMemory * pageSize) {}

size_t PageCache::read(int64_t offset, std::span<uint8_t> out) {
  if (offset < 0 || offset >= length_) {
    return 0;
  }
  const size_t count =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(out.size()), length_ - offset));
  size_t done = 0;
  while (done < count) {
    const int64_t at = offset + static_cast<int64_t>(done);
    const size_t inPage = static_cast<size_t>(at) & (pageSize_ - 1);
    const size_t n = std::min(count - done, pageSize_ - inPage);
    const auto index = static_cast<size_t>(at >> pageShift_);
    // A page that reaches past onDisk_ has to go through pageAt(), which supplies the zeros the
    // file cannot.
    if ((index >= pages_.size() || pages_[index].bytes == nullptr) &&
        at + static_cast<int64_t>(n) <= onDisk_) {
      // A page not in memory is in the file as it stands: read there, not taken into memory.
      file_.readAt(at, out.subspan(done, n));
    } else {
      std::memcpy(out.data() + done, pageAt(static_cast<int64_t>(index)).bytes + inPage, n);
    }
    done += n;
  }
  return count;
}

void PageCache::write(int64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int64_t at = offset + static_cast<int64_t>(done);
    const size_t inPage = static_cast<size_t>(at) & (pageSize_ - 1);
    const size_t n = std::min(bytes.size() - done, pageSize_ - inPage);
    // The reference holds only until the next pageAt(), which may resize pages_ or take the slot
    // away, so it is fetched anew for each piece.
    Page& page = pageAt(at >> pageShift_);
    std::memcpy(page.bytes + inPage, bytes.data() + done, n);
    page.dirty = true;
    // Kept up with each page: the next page may write this one back.
    length_ = std::max(length_, at + static_cast<int64_t>(n));
    done += n;
  }
}

void PageCache::writeOut(int64_t offset, std::span<const uint8_t> bytes) {
  // Besides saving work, this keeps an empty write beyond the end from moving length_.
  if (bytes.empty()) {
    return;
  }
  const auto end = offset + static_cast<int64_t>(bytes.size());
  const auto last = static_cast<size_t>((end - 1) >> pageShift_);
  // One page in memory sends the whole write through the pages; otherwise that page would keep old
  // bytes and hide the new ones from read().
  for (auto i = static_cast<size_t>(offset >> pageShift_); i <= last && i < pages_.size(); ++i) {
    if (pages_[i].bytes != nullptr) {
      write(offset, bytes);
      return;
    }
  }
  file_.writeAt(offset, bytes);
  length_ = std::max(length_, end);
  onDisk_ = std::max(onDisk_, end);
  // With a batch of 200, writes ending at 128 and 256 start one write-back of 256 bytes at the
  // second; the next batch counts from 256.
  if (end - writeBackFrom_ >= writeBackBatch_) {
    file_.startWriteBack(writeBackFrom_, end - writeBackFrom_);
    writeBackFrom_ = end;
  }
}

void PageCache::sync() {
  writeBack();
  // The data and what it takes to read it back (the file's length); the name comes with the
  // folder's sync after the rename.
  file_.syncData();
}

PageCache::Page& PageCache::pageAt(int64_t index) {
  const auto i = static_cast<size_t>(index);
  if (pages_.size() <= i) {
    pages_.resize(i + 1);
  }
  Page& page = pages_[i];
  if (page.bytes == nullptr) {
    if (slotsTaken_ == pagesInMemory_) {
      // Must come before the slots are released: a dirty page always has a slot, and its bytes
      // exist nowhere else.
      writeBack();
      for (Page& other : pages_) {
        other.bytes = nullptr;
      }
      slotsTaken_ = 0;
    }
    page.bytes = slots_.data() + slotsTaken_ * pageSize_;
    // A reused slot still holds another page's bytes, which would show up in a gap or past the end
    // of the file.
    if (slotsTaken_ < slotsEverTaken_) {
      std::memset(page.bytes, 0, pageSize_);
    } else {
      slotsEverTaken_ = slotsTaken_ + 1;
    }
    ++slotsTaken_;
    const int64_t start = index << pageShift_;
    if (start < onDisk_) {
      file_.readAt(start, {page.bytes, static_cast<size_t>(std::min(static_cast<int64_t>(pageSize_),
                                                                    onDisk_ - start))});
    }
  }
  return page;
}

void PageCache::writeBack() {
  // A run of pages that lie one after the other both in the file and in memory (a file written
  // in order) goes back with one call.
  for (size_t first = 0; first < pages_.size();) {
    if (!pages_[first].dirty) {
      ++first;
      continue;
    }
    size_t end = first + 1;
    while (end < pages_.size() && pages_[end].dirty &&
           pages_[end].bytes == pages_[end - 1].bytes + pageSize_) {
      ++end;
    }
    const int64_t start = static_cast<int64_t>(first) << pageShift_;
    // The last page may be partly filled: 109000 bytes take 7 pages of 16384 (114688 bytes), and
    // only 109000 are written, so the file does not grow beyond length_.
    const int64_t count =
        std::min(static_cast<int64_t>((end - first) << pageShift_), length_ - start);
    file_.writeAt(start, {pages_[first].bytes, static_cast<size_t>(count)});
    onDisk_ = std::max(onDisk_, start + count);
    // Cleared only after writeAt() returns, so a run whose write throws stays dirty.
    for (size_t i = first; i < end; ++i) {
      pages_[i].dirty = false;
    }
    first = end;
  }
}

}  // namespace kjconv
