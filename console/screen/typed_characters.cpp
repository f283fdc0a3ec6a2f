/*
 * Bytes go in one at a time and come out as wide characters once the locale's multibyte functions
 * accept them; bytesOf takes the way back. Both directions must run under the same LC_CTYPE
 * locale. The values 0xDC00 to 0xDCFF stand for bytes that did not decode, so bytesOf tests for
 * them before it asks the locale.
 */
#include "console/screen/typed_characters.h"

#include <climits>
#include <cwchar>

namespace kjconv {

namespace {

constexpr wchar_t kOwnByte = 0xDC00;

wchar_t ownByte(char byte) {
  return static_cast<wchar_t>(kOwnByte + static_cast<unsigned char>(byte));
}

}  // namespace

std::wstring CharacterDecoder::add(char byte) {
  pending_.push_back(byte);
  std::wstring characters;
  while (!pending_.empty()) {
    // A fresh state each time, because pending_ holds the sequence from its first byte: after 0xC3
    // the call gives -2 and waits, and with 0xA9 added it gives U+00E9.
    std::mbstate_t state{};
    wchar_t character = 0;
    const size_t length = std::mbrtowc(&character, pending_.data(), pending_.size(), &state);
    if (length == static_cast<size_t>(-2)) {
      break;
    }
    if (length == static_cast<size_t>(-1)) {
      // The first byte begins no character; the bytes after it are read again.
      characters.push_back(ownByte(pending_.front()));
      pending_.erase(0, 1);
      continue;
    }
    characters.push_back(character);
    // For a NUL mbrtowc returns 0 though one byte was used; erasing nothing would repeat the loop
    // forever.
    pending_.erase(0, length == 0 ? 1 : length);
  }
  return characters;
}

std::wstring CharacterDecoder::finish() {
  std::wstring characters;
  for (const char byte : pending_) {
    characters.push_back(ownByte(byte));
  }
  pending_.clear();
  return characters;
}

std::wstring charactersOf(std::string_view bytes) {
  CharacterDecoder decoder;
  std::wstring characters;
  for (const char byte : bytes) {
    characters += decoder.add(byte);
  }
  return characters + decoder.finish();
}

std::string bytesOf(std::wstring_view characters) {
  std::string bytes;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (const wchar_t character : characters) {
    if (character >= kOwnByte && character <= kOwnByte + 0xFF) {
      bytes.push_back(static_cast<char>(character - kOwnByte));
      continue;
    }
    const size_t length = std::wcrtomb(buffer, character, &state);
    if (length == static_cast<size_t>(-1)) {
      // Only a character that came from no bytes typed has none.
      state = std::mbstate_t{};
      bytes.push_back('?');
    } else {
      bytes.append(buffer, length);
    }
  }
  return bytes;
}

}  // namespace kjconv
