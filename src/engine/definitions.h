// The evaluators of the three definition kinds and the lines they share:
// conditional blocks, ASK with another object's question, assignments,
// dereferencing values that name objects.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sag {

struct CodeCell;
struct EngineLayer;
struct Kb;

// Run by InferValue with the definition's header cell on the goal stack.
// Each returns a value text; "" after a message.
std::string EvaluateLogical(EngineLayer& p, int object);
std::string EvaluateValue(EngineLayer& p, int object);
std::string EvaluateSelection(EngineLayer& p, int object);

// Called on an IF, ELSE_IF or ELSE line met while running: moves `cell` to
// the line after which running goes on and returns false; or returns true
// to stop, with `cell` -1 (a value line hangs on a condition nobody could
// decide) or 0 (the block is broken; message 50 shown).
bool SkipConditional(EngineLayer& p, int& cell, int& depth);

// Asks the object with the question item of `other`; the answer is not
// stored.
std::string AskWithQuestionOf(EngineLayer& p, int object, int other);
// "name = expression": to the setting or object of that name (message 47
// when there is neither).
void Assign(EngineLayer& p, int slot, int cell);
// The object of a line "VALUE x" whose expression is that one object, else
// 0.
int ValueLineObject(const Kb& kb, const CodeCell& c);
// A run without questions of the object's logical definition, begun at
// goal level `level`, that would give "??" from lines naming objects that
// hold plain truth or are questions not yet asked (none of them false), or
// of a SELECT FIRST over candidates that are false or give "??" so: what
// it leaves, its types and its mark, is left without running it, and true
// returned. `cut`: 1, the run would stop after its first line (a goal
// further out has a value); 0, it would not; -1, as the goal stack says.
// False, with nothing done, for any other run.
bool SkipsUndeterminedRun(EngineLayer& p, int object, int cut, int level);
// The same for the re-try of a definition open further down, as the round
// of re-tries makes it at the current goal level; for a logical one, also
// where it concludes, as below; and for a value definition whose lines
// each name one object that gives "??" so (or holds "?").
bool SkipsOpenRetry(EngineLayer& p, int object);
// The same for a run begun at the current goal level, as DetermineValue
// would make it: "??" as above; inside a round of re-tries, where its
// store would show nothing, also its value, stored as the run would store
// it, and a selection's candidates that their lines decide false. nullopt
// (nothing done) for any other run.
std::optional<std::string> DecideWithoutRun(EngineLayer& p, int object);
// Follows values that name objects which already have values; nothing is
// determined or asked. Trailing blanks removed.
std::string Dereference(EngineLayer& p, std::string_view text);

}  // namespace sag
