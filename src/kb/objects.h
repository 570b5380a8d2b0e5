// Operations on the knowledge-base tables: names, objects, texts.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct KbLayer;
struct Kb;
struct MessageTables;

// Upper case, trimmed, every blank removed; clears the pending error number.
std::string NormaliseName(KbLayer& p, std::string_view text);

// Index position of the object named `name` (any case, first 32 characters
// count), 0 when there is none. Free records are found too.
int FindObjectPosition(const Kb& kb, std::string_view name);
// The object record named `name`, 0 when there is none.
int FindObject(const Kb& kb, std::string_view name);

// Takes the lowest free record for `name` and files it in the name index;
// its reference count stays 0. A full table shows message 25 and gives 0.
int CreateObject(KbLayer& p, std::string_view name);
// Finds or creates the object and counts one more reference to it; 0 only
// when it had to be created and the table is full.
int ReferenceObject(KbLayer& p, std::string_view name);
void ReleaseObject(Kb& kb, int record);
// The stored name in upper case without trailing blanks; "" for record 0.
std::string ObjectName(const Kb& kb, int record);
// The stored lower-case name without trailing blanks.
std::string StoredName(const Kb& kb, int record);

// Places a source text, and its compiled code in the slot after it when
// there is code. 0 for an empty source; 0 after message 25 when full.
int AllocateText(KbLayer& p, std::string_view source, std::string_view code);

// Empties every table and resets settings 1..9 to their defaults. The
// per-object run-time words are left alone.
void ClearKnowledgeBase(Kb& kb, MessageTables& msg);
void ClearKnowledgeBase(KbLayer& p);

}  // namespace sag
