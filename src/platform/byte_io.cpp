/*
 * Converts integers to and from little-endian bytes, pads text fields, and reads a buffer front to
 * back. The fixed-size reads all end in the string_view Read, which checks the length and moves
 * the position, while ReadLine scans for itself but shares the same lasting error. GetInt16 and
 * GetInt32 check nothing, so their callers must make sure the bytes are there.
 */
#include "platform/byte_io.h"

#include "platform/files.h"

namespace sag {

int16_t GetInt16(std::string_view bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                    static_cast<uint8_t>(bytes[at + 1]) << 8));
}

int32_t GetInt32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte: 4F 61 BC 00 becomes 0x00BC614F, which is 12345679.
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

void PutInt16(std::string& out, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutInt32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutField(std::string& out, std::string_view text, size_t width) {
  // Cutting first keeps the subtraction below from wrapping around.
  text = text.substr(0, width);
  out.append(text);
  out.append(width - text.size(), ' ');
}

int ByteReader::Read(size_t n, std::string_view& out) {
  if (!error_ && Remaining() < n) error_ = dos_error::kInputPastEnd;
  if (error_) return error_;
  out = bytes_.substr(pos_, n);
  pos_ += n;
  return 0;
}

int ByteReader::Read(size_t n, std::string& out) {
  std::string_view v;
  if (Read(n, v)) return error_;
  out.assign(v);
  return 0;
}

int ByteReader::ReadInt16(int16_t& out) {
  std::string_view v;
  if (Read(2, v)) return error_;
  out = GetInt16(v, 0);
  return 0;
}

int ByteReader::ReadInt32(int32_t& out) {
  std::string_view v;
  if (Read(4, v)) return error_;
  out = GetInt32(v, 0);
  return 0;
}

int ByteReader::ReadByte(uint8_t& out) {
  std::string_view v;
  if (Read(1, v)) return error_;
  out = static_cast<uint8_t>(v[0]);
  return 0;
}

int ByteReader::ReadLine(std::string& out) {
  if (!error_ && AtEnd()) error_ = dos_error::kInputPastEnd;
  if (error_) return error_;
  size_t end = bytes_.find('\n', pos_);
  const size_t next = end == std::string_view::npos ? bytes_.size() : end + 1;
  if (end == std::string_view::npos) end = bytes_.size();
  // `next` is already fixed, so dropping the CR changes only the text: "AB\r\nC" gives "AB" and
  // goes on at offset 4.
  if (end > pos_ && bytes_[end - 1] == '\r') --end;
  out.assign(bytes_.substr(pos_, end - pos_));
  pos_ = next;
  return 0;
}

}  // namespace sag
