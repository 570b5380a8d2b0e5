// The knowledge-base source file ("SAG"): one line per code cell, items one
// after another. Reading runs every item through the item checker and
// store; writing renders the cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sag {

struct KbLayer;

// Lines of this many characters or more (after tab expansion) are refused,
// except that a keyword counts as one character only: a line another
// language's longer keyword has widened still reads back.
inline constexpr size_t kSourceLineLimit = 80;

// Whether a line (tabs expanded) is short enough to be read.
bool SourceLineFits(const KbLayer& p, std::string_view line);

// A line the reading refused, for a list of every fault of a file.
struct SourceFault {
  int line = 0;          // file line the message is about
  std::string text;      // that line, in code page 437
  std::string message;   // the message, without the log's line prefix
};

// Reads the file into the current knowledge base (File, Add), echoing
// every line in the work area and listing each message with the number of
// the line it is about; the faulty line is shown again. Reading stops at
// the first fault, and the knowledge base is then as it was before, with
// its files and modified flag. A file that cannot be opened is reported on
// the message line only.
void ReadSourceFile(KbLayer& p, std::string_view file_name);

// Reads the file into an empty knowledge base (File, Read): the previous
// one and its file names are dropped once the file could be opened. A
// fault leaves the knowledge base empty, with no current files; with
// `faults` it is listed there too.
void ReadNewSourceFile(KbLayer& p, std::string_view file_name,
                       std::vector<SourceFault>* faults = nullptr);

// Reads the file as File, Read does but goes on after each fault, listing
// all of them in `faults`; only a full table stops it. The knowledge base
// is left empty. True when there was nothing to list.
bool CheckSourceFile(KbLayer& p, std::string_view file_name, std::vector<SourceFault>& faults);

// The knowledge base as source text in code page 437: every cell rendered,
// CR LF after each.
std::string SourceText(const KbLayer& p);

// The bytes of a source file: UTF-8, or code page 437 as older systems
// read it.
std::string SourceFileBytes(const KbLayer& p, bool cp437 = false);

// Writes the knowledge base as source to the named file. The previous file
// survives a failed write; the current file names stay as they are. A new
// file gets the letter case of the name as typed.
void WriteSourceFile(KbLayer& p, std::string_view file_name, bool cp437 = false);

// The name a write offers: the current knowledge-base file with the
// extension "SAG", "" without one.
std::string DefaultSourceName(const KbLayer& p);

// The first cell of the first item that, written as source in this
// language, would not read back as the same cells and compiled code and
// pass the item checks (after the message of the check that failed, if
// there is one); 0 when every item reads back. The item line buffer is left
// empty.
int ItemNotReadingBack(KbLayer& p);

}  // namespace sag
