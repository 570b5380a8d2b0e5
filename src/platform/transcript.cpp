/*
 * Buffers printed code page 437 text in line_ until the line ends, then writes it to out_ as UTF-8
 * without trailing blanks.
 */
#include "platform/transcript.h"

#include "platform/cp437.h"
#include "platform/text.h"

namespace sag {

void Transcript::Print(int column, std::string_view cp437) {
  if (cp437.empty()) return;
  if (column == 1) line_.clear();
  line_.append(cp437);
}

void Transcript::EndLine() {
  out_ << Cp437ToUtf8(TrimRight(line_)) << '\n';
  line_.clear();
}

void Transcript::Finish() {
  if (!line_.empty()) EndLine();
  out_.flush();
}

}  // namespace sag
