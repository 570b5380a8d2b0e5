// Items as runs of code cells: rendering them as source lines and walking
// from one item to the next.
#pragma once

#include <string>

namespace sag {

struct KbLayer;
struct Kb;

// Cell n as its source line: indentation, keyword text, operand.
std::string RenderCell(const KbLayer& p, int cell);
// Renders the item starting at `first_cell` into item lines 1, 2, ... (the
// buffer is cleared first; 0 leaves it empty). False when the item has no
// end cell or more lines than the buffer holds.
bool LoadItemLines(KbLayer& p, int first_cell);
// First cell of the following item; 0 after the last item.
int NextItem(const Kb& kb, int first_cell);
// First cell of the preceding item; 0 for the first item.
int PreviousItem(const Kb& kb, int first_cell);
// q when q's definition item names p (as a line or inside an expression's
// compiled code), else 0.
int ItemRefersToObject(const Kb& kb, int p, int q);

// The lowest object above `after` whose definition item names p (as
// ItemRefersToObject decides it), 0 when there is none: forward chaining's
// walk over p's dependants. It reads an index that is built again after
// DefinitionsChanged.
int NextDependant(Kb& kb, int p, int after);
// Raises each object's reference count to at least the number of cells and
// compiled expressions that name it. A damaged file's lower count would
// free a record still in use, and the next new object would take it over.
void RaiseReferenceCounts(Kb& kb);

// Every change to the cells, the object names or the object count calls
// this; the index of dependants is then built again on its next use.
void DefinitionsChanged(Kb& kb);

}  // namespace sag
