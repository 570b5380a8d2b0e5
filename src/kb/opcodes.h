// The compiled expression code: one opcode byte, then its operand bytes,
// postfix order, little-endian operands, at most 80 bytes, ending in kEnd.
// The byte values are stored in compiled knowledge-base files: never renumber.
#pragma once

#include <cstdint>

namespace sag::op {

// Two-operand operators; the operator table records 1..16 carry these codes.
inline constexpr uint8_t kAdd = 1;
inline constexpr uint8_t kSubtract = 2;
inline constexpr uint8_t kMultiply = 3;
inline constexpr uint8_t kDivide = 4;
inline constexpr uint8_t kIntegerDivide = 5;  // Floor(L / R)
inline constexpr uint8_t kPower = 6;
inline constexpr uint8_t kEqual = 7;
inline constexpr uint8_t kNotEqual = 8;
inline constexpr uint8_t kLess = 9;
inline constexpr uint8_t kLessEqual = 10;
inline constexpr uint8_t kGreater = 11;
inline constexpr uint8_t kGreaterEqual = 12;
inline constexpr uint8_t kApproxEqual = 13;
inline constexpr uint8_t kBitAnd = 14;
inline constexpr uint8_t kBitOr = 15;
inline constexpr uint8_t kJoin = 16;  // text concatenation
inline constexpr uint8_t kFirstOperator = kAdd;
inline constexpr uint8_t kLastOperator = kJoin;

// Functions; the operator table records 17..37 carry these codes.
inline constexpr uint8_t kFloor = 17;
inline constexpr uint8_t kAbs = 18;
inline constexpr uint8_t kSign = 19;
inline constexpr uint8_t kLn = 20;
inline constexpr uint8_t kLog10 = 21;
inline constexpr uint8_t kSqrt = 22;
inline constexpr uint8_t kExp = 23;
inline constexpr uint8_t kSin = 24;
inline constexpr uint8_t kCos = 25;
inline constexpr uint8_t kTan = 26;
inline constexpr uint8_t kArcSin = 27;  // principal value, argument -1..1
inline constexpr uint8_t kArcCos = 28;  // principal value, argument -1..1
inline constexpr uint8_t kArcTan = 29;
inline constexpr uint8_t kFactorial = 30;
inline constexpr uint8_t kKnown = 31;     // -1 for a real value, else 0
inline constexpr uint8_t kInferred = 32;  // as kKnown, never asking the user
inline constexpr uint8_t kValueOf = 33;   // the value of the object the text names
inline constexpr uint8_t kMin = 34;
inline constexpr uint8_t kMax = 35;
inline constexpr uint8_t kMod = 36;
inline constexpr uint8_t kRound = 37;
inline constexpr uint8_t kFirstFunction = kFloor;
inline constexpr uint8_t kLastFunction = kRound;

inline constexpr uint8_t kNegate = 38;       // unary minus, operator record 38
inline constexpr uint8_t kOpenBracket = 39;  // operator record 39; never in code

// Operands. As characters these are "(" ")" "*" "+" "," "-" "." "/".
inline constexpr uint8_t kObject = 40;   // + int16 object record
inline constexpr uint8_t kSetting = 41;  // + int16 setting number
inline constexpr uint8_t kInt16 = 42;    // + int16
inline constexpr uint8_t kSingle = 43;   // + IEEE 754 single
inline constexpr uint8_t kDouble = 44;   // + IEEE 754 double
inline constexpr uint8_t kString = 45;   // + length byte n + n bytes
inline constexpr uint8_t kUnknown = 46;  // pushes "?"
inline constexpr uint8_t kEnd = 47;

inline constexpr int kMaxCodeLength = 80;

// Operand bytes after the opcode byte `code`, for the fixed-size operands;
// kString's size depends on its length byte (1 + n), -1 here.
constexpr int OperandBytes(uint8_t code) {
  switch (code) {
    case kObject:
    case kSetting:
    case kInt16:
      return 2;
    case kSingle:
      return 4;
    case kDouble:
      return 8;
    case kString:
      return -1;
    default:
      return 0;
  }
}

}  // namespace sag::op
