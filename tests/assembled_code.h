// Expression code put together by hand, one instruction at a time, for the
// evaluator's tests and benchmarks.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "kb/opcodes.h"

namespace sag::test::code {

// Keeps the low eight bits, so callers can pass a shifted or negative int as it is.
inline std::string B(int byte) {
  return std::string(1, static_cast<char>(byte & 0xff));
}
// Operand low byte first: v = 300 gives 0x2C 0x01 after the opcode, and -2 gives 0xFE 0xFF.
inline std::string Word(int opcode, int v) {
  return B(opcode) + B(v) + B(v >> 8);
}
inline std::string I(int v) {
  return Word(op::kInt16, v);
}
inline std::string Obj(int object) {
  return Word(op::kObject, object);
}
inline std::string Set(int n) {
  return Word(op::kSetting, n);
}
// The float's bit pattern, lowest byte first: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
inline std::string F(float f) {
  const auto bits = std::bit_cast<uint32_t>(f);
  std::string s = B(op::kSingle);
  for (int i = 0; i < 4; ++i) s += B(static_cast<int>(bits >> (8 * i)));
  return s;
}
inline std::string D(double d) {
  const auto bits = std::bit_cast<uint64_t>(d);
  std::string s = B(op::kDouble);
  for (int i = 0; i < 8; ++i) s += B(static_cast<int>(bits >> (8 * i)));
  return s;
}
// The length takes one byte, so text must not exceed 255 bytes.
inline std::string S(std::string_view text) {
  return B(op::kString) + B(static_cast<int>(text.size())) + std::string(text);
}
inline std::string O(int opcode) {
  return B(opcode);
}

}  // namespace sag::test::code
