// The values file of a web session: the visitor downloads and uploads it
// instead of naming a file on the machine.
#pragma once

#include <string>

namespace sag {

struct KbLayer;

// The visitor's own values file name: the knowledge base's name with the
// extension "VAL", without any directory; "VALUES.VAL" without one.
std::string VisitorValuesFileName(const KbLayer& p);

// Offers the values as a download of the visitor's values file.
void DownloadValuesFile(KbLayer& p);

// Waits for the visitor to upload a values file, checks it as the name
// entry checks any values file, and loads it. Esc cancels.
void UploadValuesFile(KbLayer& p);

}  // namespace sag
