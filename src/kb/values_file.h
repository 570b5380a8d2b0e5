// The values file ("VAL"): the value trail of a consultation with its goal
// object, so that a consultation can be resumed or repeated with the same
// answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sag {

struct KbLayer;

// Every values file begins with these eight bytes (signature 12345679 and
// the format version "1.02"), then the goal object's name; there is no count.
inline constexpr int32_t kValuesFileSignature = 12345679;
inline constexpr std::string_view kValuesFileVersion = "1.02";
inline constexpr size_t kValuesHeaderBytes = 4 + 4 + 32;
// Per value: object name (upper case), value text, the object's value type.
inline constexpr size_t kValueEntryBytes = 32 + 32 + 2;

// The whole file as it would be written now.
std::string ValuesFileBytes(const KbLayer& p);

// Writes the values to the named file through a temporary file, so a
// failure keeps the previous file. Only a complete write makes the name the
// current values file.
void WriteValuesFile(KbLayer& p, std::string_view file_name);

// The name a save offers: the current values file, else the current
// knowledge-base file with the extension "VAL", else "".
std::string DefaultValuesFileName(const KbLayer& p);

// Asks for a new file's name (the default first) and writes the values.
void SaveValuesFile(KbLayer& p);

// Forgets every value and stores the file's values in their order; entries
// for names the knowledge base lacks are skipped. A file that cannot be
// opened or is cut inside its header leaves the values as they were; one
// cut inside an entry keeps the entries before it and is reported.
void LoadValuesFile(KbLayer& p, std::string_view file_name);

// Asks for an existing values file in the work area and loads it.
void AskAndLoadValuesFile(KbLayer& p);

}  // namespace sag
