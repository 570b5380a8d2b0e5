// The knowledge base as source lines in the work area, with page pauses and
// the printer echo of the running text.
#pragma once

namespace sag {

struct KbLayer;

// Asks which items to list and lists them. The caller chooses the printer
// echo (setting 4) for the duration and resets the lines-since-pause count.
void ListingsMenu(KbLayer& p, int help_context);

}  // namespace sag
