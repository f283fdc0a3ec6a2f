#include "console/files/page_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// A file of the platform in memory: what it holds, what its last data sync made durable, and
// the calls that wrote it.
class FileInMemory : public PlatformFile {
 public:
  explicit FileInMemory(Bytes bytes = {}) : bytes_(bytes), durable_(std::move(bytes)) {}

  const std::string& path() const override { return path_; }
  FileStatus status() override {
    return {EntryKind::RegularFile, static_cast<int64_t>(bytes_.size()), {}};
  }
  size_t readAt(int64_t offset, std::span<uint8_t> out) override {
    const auto at = static_cast<size_t>(offset);
    const size_t n = at < bytes_.size() ? std::min(out.size(), bytes_.size() - at) : 0;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
    return n;
  }
  void writeAt(int64_t offset, std::span<const uint8_t> bytes) override {
    const auto at = static_cast<size_t>(offset);
    if (bytes.empty()) {
      return;
    }
    bytes_.resize(std::max(bytes_.size(), at + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    writes_.push_back(bytes.size());
  }
  void syncData() override {
    durable_ = bytes_;
    ++syncs_;
  }
  void startWriteBack(int64_t offset, int64_t length) override {
    writeBacks_.push_back({offset, length});
  }
  bool tryLock() override { return true; }

  const Bytes& bytes() const { return bytes_; }
  // The stretches whose write-back was started, in order.
  const std::vector<std::pair<int64_t, int64_t>>& writeBacks() const { return writeBacks_; }
  const Bytes& durable() const { return durable_; }
  // The byte count of each write so far.
  const std::vector<size_t>& writes() const { return writes_; }
  int syncs() const { return syncs_; }

 private:
  std::string path_ = "file";
  Bytes bytes_;
  Bytes durable_;
  std::vector<size_t> writes_;
  std::vector<std::pair<int64_t, int64_t>> writeBacks_;
  int syncs_ = 0;
};

Bytes pattern(size_t count, int seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 31 + static_cast<size_t>(seed) * 7 + 1);
  }
  return bytes;
}

Bytes readBack(PageCache& cache, int64_t offset, size_t count) {
  Bytes out(count, 0xee);
  out.resize(cache.read(offset, out));
  return out;
}

// The plain model of a file: a write puts its bytes at their offset, zeros fill a gap; a write of
// no bytes changes nothing.
void writeInto(Bytes& model, size_t offset, const Bytes& bytes) {
  if (bytes.empty()) {
    return;
  }
  model.resize(std::max(model.size(), offset + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(offset));
}

constexpr size_t kSmallPage = 64;

// With one page in memory, a write that goes on into the next page writes the first back
// before it is released: the bytes of that first page, up to where the write reached in it,
// are in the file.
TEST(PageCacheTest, AWriteAcrossPagesKeepsWhatTheFirstPageGot) {
  FileInMemory file;
  PageCache cache(file, 0, 1, kSmallPage);
  const Bytes bytes = pattern(150, 1);
  cache.write(10, bytes);
  Bytes model;
  writeInto(model, 10, bytes);
  EXPECT_EQ(cache.length(), 160);
  EXPECT_EQ(readBack(cache, 0, 200), model);
  cache.sync();
  EXPECT_EQ(file.durable(), model);
}

// Random writes (appends, rewrites of earlier bytes, writes past the end, some of them written
// out past the pages), reads and syncs with two or three small pages in memory, against the
// plain model: every read gives the model's bytes, and every sync leaves exactly the model's
// bytes durable.
TEST(PageCacheTest, RandomWritesReadsAndSyncsAgreeWithAPlainFile) {
  for (int seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(static_cast<unsigned>(seed));
    const auto below = [&](size_t n) {
      return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    Bytes model = pattern(below(4 * kSmallPage), seed);
    FileInMemory file(model);
    PageCache cache(file, static_cast<int64_t>(model.size()), 2 + below(2), kSmallPage);
    int syncs = 0;
    for (int step = 0; step < 400; ++step) {
      const size_t kind = below(10);
      if (kind < 6) {
        const size_t offset = kind == 0 ? model.size() : below(model.size() + 3 * kSmallPage);
        const Bytes bytes = pattern(below(3 * kSmallPage), step);
        if (kind == 1) {
          cache.writeOut(static_cast<int64_t>(offset), bytes);
        } else {
          cache.write(static_cast<int64_t>(offset), bytes);
        }
        writeInto(model, offset, bytes);
      } else if (kind < 9) {
        const size_t offset = below(model.size() + kSmallPage);
        const size_t count = below(4 * kSmallPage);
        const size_t expected = offset < model.size() ? std::min(count, model.size() - offset) : 0;
        ASSERT_EQ(readBack(cache, static_cast<int64_t>(offset), count),
                  Bytes(model.begin() + static_cast<std::ptrdiff_t>(offset),
                        model.begin() + static_cast<std::ptrdiff_t>(offset + expected)))
            << "read of " << count << " at " << offset << ", step " << step;
      } else {
        cache.sync();
        ASSERT_EQ(file.syncs(), ++syncs);
        ASSERT_EQ(file.durable(), model) << "step " << step;
      }
      ASSERT_EQ(cache.length(), static_cast<int64_t>(model.size())) << "step " << step;
    }
    cache.sync();
    EXPECT_EQ(file.durable(), model);
  }
}

// A file written in order, within the budget, goes back with one write, and a sync with
// nothing changed writes nothing but still syncs.
TEST(PageCacheTest, AFileWrittenInOrderGoesBackWithOneWrite) {
  FileInMemory file;
  PageCache cache(file, 0);
  const Bytes records = pattern(1000 * 109, 3);
  for (size_t at = 0; at < records.size(); at += 109) {
    cache.write(static_cast<int64_t>(at), std::span(records).subspan(at, 109));
  }
  cache.sync();
  EXPECT_EQ(file.writes(), std::vector<size_t>{records.size()});
  EXPECT_EQ(file.durable(), records);
  cache.sync();
  EXPECT_EQ(file.writes().size(), 1u);
  EXPECT_EQ(file.syncs(), 2);
}

// Bytes written out in order go to the file one write each, their write-back started once a
// batch of them is written, and take no page in memory: a later write at their place reads them
// from the file.
TEST(PageCacheTest, BytesWrittenOutGoStraightToTheFile) {
  FileInMemory file;
  PageCache cache(file, 0, 1, kSmallPage, 200);
  const Bytes records = pattern(5 * kSmallPage, 4);
  for (size_t at = 0; at < records.size(); at += 2 * kSmallPage) {
    const size_t n = std::min(2 * kSmallPage, records.size() - at);
    cache.writeOut(static_cast<int64_t>(at), std::span(records).subspan(at, n));
  }
  EXPECT_EQ(file.bytes(), records);
  EXPECT_EQ(file.writes(), (std::vector<size_t>{128, 128, 64}));
  // The batch of 200 bytes is full after the second write; the last 64 bytes wait for the sync.
  EXPECT_EQ(file.writeBacks(), (std::vector<std::pair<int64_t, int64_t>>{{0, 256}}));
  EXPECT_EQ(cache.length(), 320);
  const Bytes patch = pattern(10, 5);
  cache.write(60, patch);
  Bytes model = records;
  writeInto(model, 60, patch);
  EXPECT_EQ(readBack(cache, 0, 400), model);
  cache.sync();
  EXPECT_EQ(file.durable(), model);
}

}  // namespace
}  // namespace kjconv
