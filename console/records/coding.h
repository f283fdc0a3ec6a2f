// Little-endian integers at byte offsets of a record buffer. Every field of the database
// files is read and written through these helpers, never by casting a packed struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kjconv {

inline uint16_t decodeUint16(std::span<const uint8_t> bytes, size_t offset) {
  // The bytes promote to int before the shift, so the high byte keeps its bits: 34 12 reads as
  // 0x1234. The span is indexed without a bounds check, so offset + 1 must lie inside it.
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline int16_t decodeInt16(std::span<const uint8_t> bytes, size_t offset) {
  // The same 16 bits read as two's complement: FF FF gives -1.
  return static_cast<int16_t>(decodeUint16(bytes, offset));
}

inline uint32_t decodeUint24(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16);
}

inline uint32_t decodeUint32(std::span<const uint8_t> bytes, size_t offset) {
  // Widening to unsigned before the shift keeps a top byte of 0x80 or more out of the sign bit of
  // an int.
  return decodeUint24(bytes, offset) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline void encodeUint16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void encodeInt16(std::span<uint8_t> bytes, size_t offset, int16_t value) {
  encodeUint16(bytes, offset, static_cast<uint16_t>(value));
}

// Bits 24 to 31 of the value are dropped: 0x12345678 is stored as 78 56 34.
inline void encodeUint24(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  bytes[offset + 2] = static_cast<uint8_t>(value >> 16);
}

inline void encodeUint32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  encodeUint24(bytes, offset, value);
  bytes[offset + 3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace kjconv
