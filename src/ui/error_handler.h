// The one error handler: a failing file, device or arithmetic operation
// reports its error number here; execution then goes on with the next step
// and callers test the pending error number.
#pragma once

namespace sag {

struct UiLayer;

void RaiseError(UiLayer& p, int error_number);

}  // namespace sag
