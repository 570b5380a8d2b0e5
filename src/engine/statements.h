// The item lines that act: text, print, show, explain, pause, stop, run a
// command, mark and forget, help, keystrokes.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct EngineLayer;

// Runs the line at `cell` of an item that belongs to `object`; a line that
// cannot run here shows message 50.
void RunStatement(EngineLayer& p, int cell, int object);

// The keystrokes a KEYS text stands for: "|" and up to three digits give the
// character of that code (modulo 256), "||" first puts the extended-key
// prefix (character 0) before it, a "|" without digits stays a "|".
std::string TranslateKeys(std::string_view text);

}  // namespace sag
