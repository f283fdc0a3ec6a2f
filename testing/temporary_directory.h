// A directory of its own on the real disk for a test, removed with everything in it when the
// test ends; and plain reads and writes of whole files, independent of the file layer under
// test.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kjconv {

class TemporaryDirectory {
 public:
  // Named "kjconv-" and six random letters and digits, made only where no entry has that name.
  TemporaryDirectory() {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "kjconv-";
      for (int i = 0; i < 6; ++i) {
        name.push_back(kCharacters[pick(device)]);
      }
      const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) {
        path_ = path.string();
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary directory");
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes `path` with everything in it. On Windows a child that has just ended may still hold its
// folder or a file in it for a moment, so a failure is tried again for up to two seconds.
inline void removeAll(const std::filesystem::path& path) {
  for (int attempt = 0;; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!error) {
      return;
    }
    if (attempt == 200) {
      throw std::filesystem::filesystem_error("cannot remove", path, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

inline std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kjconv
