// The compiled knowledge-base file ("KBS"): the tables nearly as they lie in
// memory, so that loading needs no compilation.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct KbLayer;

// Every compiled file begins with these eight bytes (signature 12345678 and
// the format version "1.02").
inline constexpr int kKbSignature = 12345678;
inline constexpr std::string_view kKbVersion = "1.02";

// Replaces the knowledge base with the named file. A file that cannot be
// read, is short or damaged, or holds items that could not be written as
// source and read back in this language leaves the knowledge base, its
// files and its modified flag as they were. Failures are reported through
// the message line and the pending error.
void LoadKnowledgeBase(KbLayer& p, std::string_view file_name);

// The whole file as it would be written now (the scratch slot included as
// empty).
std::string KnowledgeBaseBytes(const KbLayer& p);

// Writes the knowledge base to the named file. The previous file survives a
// failed write; only a complete write clears the modified flag and makes the
// name the current knowledge-base file.
void WriteKnowledgeBaseFile(KbLayer& p, std::string_view file_name);

// The name a save offers: the current knowledge-base file, else the current
// source file with the extension "KBS", else "".
std::string DefaultKnowledgeBaseName(const KbLayer& p);

// Asks for the name (the default first) and writes the file.
void SaveKnowledgeBase(KbLayer& p);

}  // namespace sag
