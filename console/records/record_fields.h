// A record layout written down once, as a list of its fields: each with its name, byte offset,
// width, kind and the struct member that holds it. Decoding and encoding are loops over the
// list, and the offsets that other code needs are looked up in it at compile time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "console/records/coding.h"

namespace kjconv {

// What a field holds, as far as showing it goes.
enum class FieldKind {
  Word,           // a 16-bit word shown as it is
  Pointer,        // a record number, 0 for none
  NameItem,       // an item number of the name text file
  Date,           // a date of 3 or 4 bytes
  Bytes,          // bytes carried without interpretation
  SpareWords,     // words kept free, 0 in every converted record
  Sex,            // 'M', 'F', or 0 in a blank record
  Flags,          // the old flags byte: the sex bit and the spouse bits
  DuplicateLink,  // the other record of a split person, negated in the duplicate
};

template <class Record, class Value>
struct Field {
  const char* name;
  size_t offset;
  size_t width;
  FieldKind kind;
  Value Record::*member;
};

template <class Record, class Value>
Field(const char*, size_t, size_t, FieldKind, Value Record::*) -> Field<Record, Value>;

// Calls visit(field) for every field of the list, in its order.
template <class Fields, class Visit>
constexpr void forEachField(const Fields& fields, Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, fields);
}

// Whether the field is the one stored in `member`.
template <class Record, class Value, class Member>
constexpr bool isField(const Field<Record, Value>& field, Member member) {
  if constexpr (std::is_same_v<Member, Value Record::*>) {
    return field.member == member;
  } else {
    return false;
  }
}

// The offset of the field stored in `member`. A member that is not in the list exactly once
// does not compile.
template <class Fields, class Member>
consteval size_t offsetOf(const Fields& fields, Member member) {
  size_t offset = 0;
  int found = 0;
  forEachField(fields, [&](const auto& field) {
    if (isField(field, member)) {
      offset = field.offset;
      ++found;
    }
  });
  if (found != 1) {
    throw "the member must be in the field list exactly once";
  }
  return offset;
}

// The width in bytes of the field stored in `member`, which must be in the list exactly once.
template <class Fields, class Member>
consteval size_t widthOf(const Fields& fields, Member member) {
  size_t width = 0;
  forEachField(fields, [&](const auto& field) {
    if (isField(field, member)) {
      width = field.width;
    }
  });
  // Compiled only for a member in the list exactly once, as offsetOf is.
  static_cast<void>(offsetOf(fields, member));
  return width;
}

// Whether `width` bytes of a record can be held by a member of this type: a word in 2 bytes, a
// byte in 1, a date in 3 or 4, an array in as many bytes as it holds.
template <class Value>
constexpr bool holdsWidth(size_t width) {
  if constexpr (std::is_same_v<Value, uint32_t>) {
    return width == 3 || width == 4;
  } else if constexpr (std::is_same_v<Value, int16_t> || std::is_same_v<Value, uint8_t>) {
    return width == sizeof(Value);
  } else {
    return width == std::tuple_size_v<Value> * sizeof(typename Value::value_type);
  }
}

// Whether every field lies inside a record of `length` bytes and fits its member, which the
// loops below rely on.
template <class Fields>
consteval bool fieldsFit(const Fields& fields, size_t length) {
  bool fit = true;
  forEachField(fields, [&]<class Record, class Value>(const Field<Record, Value>& field) {
    fit = fit && field.offset + field.width <= length && holdsWidth<Value>(field.width);
  });
  return fit;
}

inline void decodeValue(std::span<const uint8_t> bytes, int16_t& value) {
  value = decodeInt16(bytes, 0);
}

inline void decodeValue(std::span<const uint8_t> bytes, uint8_t& value) {
  value = bytes[0];
}

inline void decodeValue(std::span<const uint8_t> bytes, uint32_t& value) {
  value = bytes.size() == 3 ? decodeUint24(bytes, 0) : decodeUint32(bytes, 0);
}

// Arrays are a few bytes long: copied byte by byte, without a call.
template <size_t N>
void decodeValue(std::span<const uint8_t> bytes, std::array<uint8_t, N>& value) {
  for (size_t i = 0; i < N; ++i) {
    value[i] = bytes[i];
  }
}

template <size_t N>
void decodeValue(std::span<const uint8_t> bytes, std::array<int16_t, N>& value) {
  for (size_t i = 0; i < N; ++i) {
    value[i] = decodeInt16(bytes, 2 * i);
  }
}

inline void encodeValue(std::span<uint8_t> bytes, int16_t value) {
  encodeInt16(bytes, 0, value);
}

inline void encodeValue(std::span<uint8_t> bytes, uint8_t value) {
  bytes[0] = value;
}

// A 3-byte date keeps the low 24 bits.
inline void encodeValue(std::span<uint8_t> bytes, uint32_t value) {
  if (bytes.size() == 3) {
    encodeUint24(bytes, 0, value);
  } else {
    encodeUint32(bytes, 0, value);
  }
}

template <size_t N>
void encodeValue(std::span<uint8_t> bytes, const std::array<uint8_t, N>& value) {
  for (size_t i = 0; i < N; ++i) {
    bytes[i] = value[i];
  }
}

template <size_t N>
void encodeValue(std::span<uint8_t> bytes, const std::array<int16_t, N>& value) {
  for (size_t i = 0; i < N; ++i) {
    encodeInt16(bytes, 2 * i, value[i]);
  }
}

// The record held by `bytes`, which span at least the record's length; bytes that no field
// covers are not read. The list is a template argument, so that its offsets and widths are
// constants in the code made for it.
template <class Record, const auto& fields>
[[gnu::flatten]] Record decodeFields(std::span<const uint8_t> bytes) {
  Record record{};
  forEachField(fields, [&](const auto& field) {
    decodeValue(bytes.subspan(field.offset, field.width), record.*field.member);
  });
  return record;
}

// The bytes of the record; bytes that no field covers are 0.
template <size_t Length, const auto& fields, class Record>
[[gnu::flatten]] std::array<uint8_t, Length> encodeFields(const Record& record) {
  std::array<uint8_t, Length> bytes{};
  const std::span<uint8_t> all(bytes);
  forEachField(fields, [&](const auto& field) {
    encodeValue(all.subspan(field.offset, field.width), record.*field.member);
  });
  return bytes;
}

}  // namespace kjconv
