/*
 * Feeds keys from a string and keeps a copy of each grid shown, which the two dump functions turn
 * into text or hex.
 */
#include "platform/headless_backend.h"

#include "platform/cp437.h"

namespace sag {

HeadlessBackend::HeadlessBackend(std::string keys, int adapter)
    : keys_(std::move(keys)), adapter_(adapter) {}

void HeadlessBackend::Present(const Console& console) {
  shown_ = console;
}

std::string HeadlessBackend::ReadKey(const Console& console) {
  // Presenting comes first, so the last grid is kept even when the script is used up and
  // ProgramExit follows.
  Present(console);
  if (pos_ >= keys_.size()) throw ProgramExit{0, {}};
  size_t len = keys_[pos_] == '\0' ? 2 : 1;
  // A zero byte ending the script has no scan code after it and comes out alone.
  if (pos_ + len > keys_.size()) len = keys_.size() - pos_;
  std::string key = keys_.substr(pos_, len);
  pos_ += len;
  ++keys_read_;
  return key;
}

std::string ScreenText(const Console& console) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    out += Cp437ToUtf8(console.RowText(r));
    out += '\n';
  }
  return out;
}

std::string ScreenAttributes(const Console& console) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      uint8_t a = console.At(r, c).attr;
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace sag
