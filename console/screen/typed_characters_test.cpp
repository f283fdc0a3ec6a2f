#include "console/screen/typed_characters.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <random>
#include <string>

namespace kjconv {
namespace {

// The character type of `name` for this thread while the object lives. Windows has no such
// locales: its console edits a reply itself, and these characters serve only the line editor of
// POSIX terminals, so none is available there.
#ifdef _WIN32
class ThreadLocale {
 public:
  explicit ThreadLocale(const char*) {}
  bool available() const { return false; }
};
#else
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(::newlocale(LC_CTYPE_MASK, name, nullptr)) {
    if (locale_ != nullptr) {
      previous_ = ::uselocale(locale_);
    }
  }
  ~ThreadLocale() {
    if (locale_ != nullptr) {
      ::uselocale(previous_);
      ::freelocale(locale_);
    }
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool available() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};
#endif

constexpr wchar_t own(unsigned char byte) {
  return static_cast<wchar_t>(0xDC00 + byte);
}

TEST(TypedCharactersTest, DecodesUtf8AndKeepsEveryOtherByteAsItself) {
  const ThreadLocale utf8("C.UTF-8");
  if (!utf8.available()) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  struct Case {
    std::string bytes;
    std::wstring characters;
  };
  const Case cases[] = {
      {"abc", L"abc"},
      {"caf\xc3\xa9", L"caf\u00e9"},
      {"\xe2\x82\xac", L"\u20ac"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"\xe9x", {own(0xe9), L'x'}},                         // a Latin-1 byte
      {"\xc3(", {own(0xc3), L'('}},                         // a sequence broken off
      {"\xe2\x82", {own(0xe2), own(0x82)}},                 // cut short at the end
      {"\xed\xb3\xa9", {own(0xed), own(0xb3), own(0xa9)}},  // a surrogate, which UTF-8 has not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(charactersOf(c.bytes), c.characters);
    EXPECT_EQ(bytesOf(c.characters), c.bytes);
  }
  CharacterDecoder decoder;
  EXPECT_EQ(decoder.add('\xc3'), L"");
  EXPECT_EQ(decoder.add('\xa9'), L"\u00e9");
}

TEST(TypedCharactersTest, EveryStringOfBytesComesBackAsItWas) {
  std::mt19937 random(15);
  for (const char* name : {"C", "C.UTF-8"}) {
    const ThreadLocale locale(name);
    if (!locale.available()) {
      continue;
    }
    SCOPED_TRACE(name);
    for (int byte = 0; byte < 256; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      EXPECT_EQ(bytesOf(charactersOf(one)), one) << byte;
    }
    for (int i = 0; i < 2000; ++i) {
      std::string bytes(random() % 12, '\0');
      for (char& b : bytes) {
        // Mostly the bytes that begin and continue UTF-8 sequences.
        b = static_cast<char>(random() % 3 == 0 ? random() % 256 : 0x80 + random() % 0x70);
      }
      EXPECT_EQ(bytesOf(charactersOf(bytes)), bytes);
    }
  }
}

}  // namespace
}  // namespace kjconv
