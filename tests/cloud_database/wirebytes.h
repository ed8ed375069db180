/*
 * Builds protocol-buffer wire encodings by hand so a test can control every byte. varint emits
 * base-128 groups, tag packs a field number with a wire type, and each field helper puts that tag
 * before a varint, a length-prefixed run, or a little-endian fixed-width value. The helpers return
 * strings that are simply concatenated into a message.
 */
#pragma once
// Pieces of the protocol's binary form, to write Listen responses whose
// field order, splits and wire types a test chooses.

#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::testing::wire {

inline std::string varint(uint64_t value) {
  std::string out;
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 gives 0xAC
  // 0x02. The do-while makes 0 still give one byte.
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value) byte |= 0x80;
    out.push_back(char(byte));
  } while (value);
  return out;
}
inline std::string tag(int number, int wireType) { return varint(uint64_t(number) << 3 | uint64_t(wireType)); }
inline std::string delimited(int number, const std::string& bytes) {
  return tag(number, 2) + varint(bytes.size()) + bytes;
}
inline std::string varintField(int number, uint64_t value) { return tag(number, 0) + varint(value); }
inline std::string fixed64Field(int number, uint64_t bits) {
  std::string out = tag(number, 1);
  for (int i = 0; i < 8; ++i) out.push_back(char(bits >> (8 * i)));
  return out;
}
inline std::string fixed32Field(int number, uint32_t bits) {
  std::string out = tag(number, 5);
  for (int i = 0; i < 4; ++i) out.push_back(char(bits >> (8 * i)));
  return out;
}
inline std::string doubleField(int number, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return fixed64Field(number, bits);
}

}  // namespace velmora::testing::wire
