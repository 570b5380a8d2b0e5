// Little-endian fields of the program's binary files, and a reader over a
// whole file's bytes that answers "input past end" (62) like a short file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sag {

int16_t GetInt16(std::string_view bytes, size_t at);
int32_t GetInt32(std::string_view bytes, size_t at);
void PutInt16(std::string& out, int16_t value);
void PutInt32(std::string& out, int32_t value);
// `text` cut or blank padded to exactly `width` bytes.
void PutField(std::string& out, std::string_view text, size_t width);

// Reads fields one after another. The first failure sticks: later reads
// fail too and leave their outputs unchanged, so a loop may test once.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  // Each returns 0 or 62 (nothing is consumed when too few bytes are left).
  int Read(size_t n, std::string_view& out);
  int Read(size_t n, std::string& out);
  int ReadInt16(int16_t& out);
  int ReadInt32(int32_t& out);
  int ReadByte(uint8_t& out);
  // One text line without its CR LF (a lone LF ends a line too); a last
  // line without a line end still counts. 62 when nothing is left.
  int ReadLine(std::string& out);

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  int Error() const { return error_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  int error_ = 0;
};

}  // namespace sag
