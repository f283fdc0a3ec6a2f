// A whole conversion over arbitrary old database bytes, as the conversion fuzzer and its
// regression test run it: in memory, and on request also in a temporary folder on disk. The
// user types the database name and then answers the confirmation.
//
// Input layout (bytes beyond kMaxInputLength are ignored, so that one run stays fast):
//   byte 0      options, the bits below;
//   bytes 1-2   the length of the person file part, little-endian; a length beyond the input
//               takes all the rest;
//   then the person file part, and after it the name text file (every remaining byte).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kjconv {

namespace conversion_input {
// The person file part holds record 1 and then the records from 17 on; records 2 to 16, which
// are never read, are zeros. Keeps the input short enough for the fuzzer to build families.
inline constexpr uint8_t kCompactPersonFile = 0x01;
inline constexpr uint8_t kNoNameFile = 0x02;           // the database has no .DA4 file
inline constexpr uint8_t kTerminal = 0x04;             // the console is a terminal
inline constexpr uint8_t kCancel = 0x08;               // the confirmation is answered "n", not "y"
inline constexpr uint8_t kLowerCaseExtensions = 0x10;  // the files are fuzz.da1 and fuzz.da4
// The run is made twice, in memory and in a temporary folder on disk, with the same name typed;
// both must show the same screen and leave the same files.
inline constexpr uint8_t kOnDisk = 0x20;

inline constexpr size_t kMaxInputLength = 24 * 1024;
}  // namespace conversion_input

using Bytes = std::vector<uint8_t>;

// The input that gives these files; the inverse of the layout above.
Bytes encodeConversionInput(uint8_t options, const Bytes& personFile, const Bytes& nameFile);

struct ConversionOutcome {
  int status = -1;
  std::vector<std::string> screenLines;
  // What the screen shows: the records copied, the collapses reported and the total after the
  // collapse phase (each where it was printed), and whether the completion line follows.
  std::optional<int> copiedRecords;
  std::set<int> blankOldRecords;  // old record numbers of deleted persons made blank
  int collapsesReported = 0;
  std::optional<int> totalRecords;
  bool completed = false;
  Bytes personFileBefore;
  Bytes personFileAfter;
  std::optional<Bytes> nameFileBefore;  // nothing when the database has none
  Bytes nameFileAfter;
  std::optional<Bytes> newPersonFile;  // nothing when the run created none
};

// Runs the conversion in memory on the files the input describes. Whatever the run throws
// passes through.
ConversionOutcome runConversionInput(std::span<const uint8_t> input);

// The first fault in the structure of a converted person file, or "": whole 109-byte records,
// every link in range, ranks 1 to count each given once, duplicate links in range, and a sex
// byte of M, F or 0 (kjdump's structure check, without its demand that spouses and split
// persons name each other).
std::string checkConvertedStructure(const Bytes& file);

// The first fault in the alphabetical order of a converted person file whose ranks are sound
// (see checkConvertedStructure), or "": taken by rank, the records' sort keys fall into the buckets
// A to Z and then the rest, in ascending order inside each bucket.
std::string checkIndexOrder(const Bytes& newPersonFile, const Bytes& nameFile);

// The first fault of the run on this input, or "" when it ends cleanly: no exception (the
// in-memory files cannot fail), the same run on disk where the input asks for it, the same
// collapse phase with plain passes as with the passes that resume, exit status 0 or 1, the old
// files unchanged, no screen line beyond 80 columns, and after a completed run a new person
// file of sound structure and order that holds the copied records and one duplicate for each
// collapse reported, each carrying the names, events and other data of the person it stands
// for, and in which kjdump --verify finds no difference from the old files.
std::string checkConversion(std::span<const uint8_t> input);

}  // namespace kjconv
