// Showing a value: through the object's value text item, its explanation
// item, or a standard template.
#pragma once

namespace sag {

struct EngineLayer;

enum ValueStyle : int { kPlainValue = 0, kValueText = 1, kExplanationText = 2 };

// Shows the object's value in `style`; nothing while an error is pending.
// Never asks: the asking flag is off while it runs.
void ShowValue(EngineLayer& p, int object, int style);

}  // namespace sag
