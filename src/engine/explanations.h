// Explaining values: an item listed with the current value of each line,
// how an object got its value, and the lists of answers and conclusions.
#pragma once

namespace sag {

struct EngineLayer;

enum class ValueList { kAnswers, kConclusions };

// Lists the item from `first_cell` up to its end cell, each line with its
// current value in brackets from column 40; stores made meanwhile show only
// the goal's values.
void ShowRule(EngineLayer& p, int first_cell);

// Asks for an object (default: `default_object`), clears the work area from
// `row` and says how the object got its value. True when an object was
// explained, false when the user gave no name.
bool How(EngineLayer& p, int default_object, int row);

// The values the user gave (value type 0 or negative) or the values
// definitions concluded (positive), one entry per object in the order of
// their first values.
void ListValues(EngineLayer& p, ValueList which);

}  // namespace sag
