// The options and information menu: the information screen with the
// settings and the free room in the tables, and the menus that change the
// knowledge base's settings 1..9.
#pragma once

namespace sag {

class Program;

// Runs until Esc, reopening on the item chosen last.
void OptionsMenu(Program& p);

// Offers the `count` choices from message `first` for setting `setting`,
// opening on its current value, and stores the one chosen as its index
// (0..count - 1). Returns the menu's answer: 0 for Esc, else the item.
int SettingChoice(Program& p, int setting, int first, int count, int help_context);

// Asks for the number of decimals (setting 3) and stores its integer part.
void NumberEntry(Program& p);

// The settings by their choice names and the capacities of the object,
// cell and text tables with their free room, drawn in the current region.
void InformationScreen(Program& p);

}  // namespace sag
