/*
 * Answers questions about an object's value through the provider in ExprLayer::values when one is
 * set, and with fallbacks when none is. Without one, values come from the first record of the
 * object's chain in the trail, notes and flag changes are dropped, and flags and counts read as 0.
 */
#include "expr/value_provider.h"

#include "expr/expr_layer.h"

namespace sag {

std::string_view FirstValueView(const ExprLayer& p, int object) {
  if (object <= 0 || object > p.kb.cap.objects) return {};
  const int head = p.kb.value_head[static_cast<size_t>(object)];
  // A head outside 1..cap.values counts as no value and keeps the index inside the trail.
  if (head <= 0 || head > p.kb.cap.values) return {};
  const auto& v = p.kb.trail[static_cast<size_t>(head)].value;
  return TrimFieldView(std::string_view(v.data(), v.size()));
}

std::string FirstValueText(const ExprLayer& p, int object) {
  return std::string(FirstValueView(p, object));
}

std::string ProvidedValue(ExprLayer& p, int object) {
  if (p.values != nullptr) return p.values->DetermineValue(object);
  // A pending error hides even a stored value.
  if (p.shell.pending_error != 0) return "??";
  std::string v = FirstValueText(p, object);
  return v.empty() ? std::string("?") : v;
}

void NoteValueType(ExprLayer& p, int object, int type) {
  if (p.values != nullptr) p.values->SetValueType(object, type);
}

bool PropagateValues(ExprLayer& p, int display_mode) {
  return p.values != nullptr && p.values->PropagatePendingValues(display_mode);
}

int AskingFlagOf(ExprLayer& p) {
  return p.values != nullptr ? p.values->AskingFlag() : 0;
}

void SetAskingFlagOf(ExprLayer& p, int flag) {
  if (p.values != nullptr) p.values->SetAskingFlag(flag);
}

int SavePointCountOf(ExprLayer& p) {
  return p.values != nullptr ? p.values->SavePointCount() : 0;
}

}  // namespace sag
