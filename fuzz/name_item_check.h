// The name-item reader over arbitrary name text file bytes, as the name-item fuzzer and its
// regression test run it.
//
// Input: byte 0 gives k (its value modulo 8), the next 2k bytes are k item numbers
// (little-endian), and every byte after them is the name text file. The reader is asked for
// those item numbers, for every item number from -1 to two past the last block, and for the
// extreme numbers -32768 and 32767.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kjconv {

// The first property that a result breaks, or "" when every result keeps them all: at most
// 15 characters, no blank at either end, no byte above 127, the empty text for an item whose
// block lies outside the file, and readItemAfterPlus agreeing with readItem.
std::string checkNameItems(std::span<const uint8_t> input);

}  // namespace kjconv
