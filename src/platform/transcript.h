// A record of the running text of the work area, one line per printed line,
// in UTF-8: what the printer echo would receive, whether or not it is on.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace sag {

class Transcript {
 public:
  explicit Transcript(std::ostream& out) : out_(out) {}
  ~Transcript() { Finish(); }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // Text printed from `column` on. Text printed from column 1 over a line
  // that was not ended replaces it: an answer line is printed once as a
  // prompt and again, from its start, with the answer.
  void Print(int column, std::string_view cp437);
  void EndLine();
  // Ends a line still open (the keys ran out in the middle of it).
  void Finish();

 private:
  std::ostream& out_;
  std::string line_;
};

}  // namespace sag
