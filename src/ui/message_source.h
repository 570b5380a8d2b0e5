// The readable source of a message file and the compiler and dumper between
// it and the binary SAGRINO.MSG.
//
// A source is UTF-8 text, one entry a line:
//   msg N TEXT              message N (1..300)
//   kw CODE HELP TEXT       keyword CODE (0..56) with its help topic
//   op N NAME CODE PREC ARGS operator or function record N (1..39)
//   set N NAME VALUE        setting N (1..19)
// A line whose first non-blank character is "#" is a comment, and "##"
// starts a comment at the end of an entry. A text or name may be written in
// double quotes, with "" for one quote inside; only then can it hold "##",
// begin with a quote or keep blanks at its ends. Tabs count as blanks. In a
// message text "\_" is a real underscore ("_" alone is a kept blank).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/message_tables.h"

namespace sag {

struct SourceKeyword {
  std::string text;
  int16_t help = 0;
  bool operator==(const SourceKeyword&) const = default;
};

struct SourceOperator {
  std::string name;
  int16_t code = 0;
  int16_t precedence = 0;
  int16_t arguments = 0;
  bool operator==(const SourceOperator&) const = default;
};

struct SourceSetting {
  std::string name;
  std::string value;
  bool operator==(const SourceSetting&) const = default;
};

// The entries of one message file as code page 437 text. The fixed-width
// fields are held without their trailing blanks; an absent message is "".
struct MessageSource {
  std::array<std::string, kMessageCount + 1> messages;
  std::array<SourceKeyword, kLastKeyword + 1> keywords;
  std::array<SourceOperator, kOperatorCount + 1> operators;
  std::array<SourceSetting, kSettingCount + 1> settings;
  bool operator==(const MessageSource&) const = default;
};

struct SourceError {
  int line = 0;
  std::string message;
};

// Parses and checks a source. Returns every refusal in line order; the
// source is accepted when there is none.
std::vector<SourceError> ParseMessageSource(std::string_view utf8, MessageSource& out);

// The binary message file of an accepted source.
std::string CompileMessageFile(const MessageSource& source);

// Reads a binary message file; returns "" or why the bytes are not one.
std::string ReadMessageFile(std::string_view bytes, MessageSource& out);

// The source form of the entries. Sets `error` (and returns "") when a field
// holds a byte that has no text form.
std::string DumpMessageSource(const MessageSource& source, std::string& error);

// The menus of the program: first item message and number of items.
struct MenuRange {
  int first = 0;
  int count = 0;
};
std::span<const MenuRange> ProgramMenus();

// The hot key of a menu item name, as ChooseMenu picks it.
char MenuHotKey(std::string_view name);

}  // namespace sag
