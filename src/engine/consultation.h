// Consultation control: runs of a consultation on a goal object, save points
// to return to, the goal list, values given by hand and the consultation
// menu.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct EngineLayer;

// Most goals the goal list offers (letters A..T).
inline constexpr int kMaxGoals = 20;

// The consultation menu; returns when the user leaves it with Esc.
void ConsultationMenu(EngineLayer& p);

// Consults the named object: one run, then one more run from each save
// point left, the last first. With `restart`, or when the object already
// has a value, every value is forgotten first.
void RunConsultation(EngineLayer& p, std::string_view name, bool restart);

// The goals (definitions whose first line is a TITLE line) as a list to
// choose from by cursor keys or letter; the chosen goal object, 0 for none.
int ChooseGoal(EngineLayer& p);

// Asks for an object and a value for it: a new value when it has none (or
// may have several), else the one value replaced in place. `last_name` is
// the name offered, and receives the name given.
void GiveValue(EngineLayer& p, std::string& last_name);

// Lists save points 1..n, each by the first answer given after it.
void ListSavePoints(EngineLayer& p, int n);

}  // namespace sag
