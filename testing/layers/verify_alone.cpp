// Links the verification with no library of the converter, so that the build fails when the
// verification calls the converter's code, and runs it on a converted file of one person.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kjdump/verify/verify.h"

namespace {

class BytesFile : public kjconv::File {
 public:
  explicit BytesFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  const std::string& path() const override { return path_; }
  int64_t length() const override { return static_cast<int64_t>(bytes_.size()); }
  size_t read(int64_t offset, std::span<uint8_t> out) override {
    if (offset >= length()) {
      return 0;
    }
    const size_t n = std::min(out.size(), bytes_.size() - static_cast<size_t>(offset));
    std::copy_n(bytes_.begin() + offset, n, out.begin());
    return n;
  }
  std::span<const uint8_t> heldBytes() const override { return bytes_; }
  void write(int64_t, std::span<const uint8_t>) override {}
  void sync() override {}
  void writeOut(int64_t, std::span<const uint8_t>) override {}
  bool tryLock() override { return true; }

 private:
  std::string path_ = "bytes";
  std::vector<uint8_t> bytes_;
};

}  // namespace

int main() {
  // The old file: the header, records 2 to 16, and record 17, a woman without names.
  std::vector<uint8_t> old(17 * 64, 0);
  old[16 * 64 + 55] = 0x80;
  // Her new record: sex "F" and rank 1.
  std::vector<uint8_t> converted(109, 0);
  converted[10] = 'F';
  converted[105] = 1;
  BytesFile oldFile(old);
  BytesFile names({});
  BytesFile newFile(converted);
  const kjconv::VerifyResult result = kjconv::verifyConversion(oldFile, names, newFile);
  for (const std::string& line : kjconv::verifyReport(result)) {
    std::printf("%s\n", line.c_str());
  }
  return result.holds() && result.converted == 1 ? 0 : 1;
}
