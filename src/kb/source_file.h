// The knowledge-base source file ("SAG"): one line per code cell, items one
// after another. Reading runs every item through the item checker and
// store; writing renders the cells.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class Program;

// Lines of this many characters or more (after tab expansion) are refused.
inline constexpr size_t kSourceLineLimit = 80;

// Reads the file into the current knowledge base, echoing every line in the
// work area and listing each message with its line number. Any listed
// message leaves the whole knowledge base empty, with no current files.
// A file that cannot be opened is reported on the message line only.
void ReadSourceFile(Program& p, std::string_view file_name);

// Reads the file into an empty knowledge base (the previous one and its
// file names are dropped first).
void ReadNewSourceFile(Program& p, std::string_view file_name);

// The knowledge base as source text: every cell rendered, CR LF after each.
std::string SourceText(const Program& p);

// Writes the knowledge base as source to the named file. The previous file
// survives a failed write; the current file names stay as they are.
void WriteSourceFile(Program& p, std::string_view file_name);

// The name a write offers: the current knowledge-base file with the
// extension "SAG", "" without one.
std::string DefaultSourceName(const Program& p);

}  // namespace sag
