// The characters of typed bytes in the encoding of the locale's character type (the
// terminal's, UTF-8 for most), and their bytes again, byte for byte. A byte that begins no
// character of the encoding is a character of its own, outside the range of every encoding
// (0xDC00 + the byte), so that a reply comes back exactly as it was typed.
#pragma once

#include <string>
#include <string_view>

namespace kjconv {

class CharacterDecoder {
 public:
  // Takes the next byte typed; returns the characters it completes, none while a character is
  // still incomplete.
  std::wstring add(char byte);
  // The bytes of a character left incomplete, each as a character of its own.
  std::wstring finish();

 private:
  std::string pending_;
};

std::wstring charactersOf(std::string_view bytes);
std::string bytesOf(std::wstring_view characters);

}  // namespace kjconv
