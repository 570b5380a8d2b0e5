// Operations on the knowledge-base tables: names, objects, texts, items.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class Program;
struct Kb;
struct MessageTables;

// Upper case, trimmed, every blank removed; clears the pending error number.
std::string NormaliseName(Program& p, std::string_view text);

int FindObjectPosition(const Kb& kb, std::string_view name);
int FindObject(const Kb& kb, std::string_view name);

// Empties every table and resets settings 1..9 to their defaults.
void ClearKnowledgeBase(Kb& kb, MessageTables& msg);

}  // namespace sag
