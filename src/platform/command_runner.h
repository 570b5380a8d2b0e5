// Running an external command for the program: the shell to use, the keys
// handed over as its first input, and the child process itself.
//
// There is no keyboard buffer shared with other programs here, so the handed
// keys become bytes the command reads as typed input:
// - on the real terminal, the command runs on a pseudo-terminal whose input
//   starts with those bytes, and the pseudo-terminal is relayed to the real
//   one while it runs; with no keys it simply gets the real terminal;
// - without a terminal (scripted runs), its input is a pipe holding those
//   bytes and then the end of the input, and its output is captured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sag {

struct Platform;

inline constexpr int kMaxStuffedKeys = 15;
// Output kept from a command run without a terminal; the rest is read and dropped.
inline constexpr size_t kCapturedOutputLimit = 64 * 1024;

// Replaces the keys handed to the next external command (at most 15 keys; a
// character 0 and the code after it are one key). "" empties them.
void StuffKeyboard(Platform& platform, std::string_view keys);

// Up to n keys taken off the front of a key string; a lone character 0 at
// the end is dropped.
std::string TakeKeys(std::string& keys, int n);

// The program to start and its whole argument vector (argv[0] included).
struct ShellCall {
  std::string program;
  std::vector<std::string> argv;
};

// The command interpreter: "COMSPEC" when it is set, else /bin/sh, given
// "-c" and the command text unchanged. `interactive` asks for a shell of its
// own instead: "COMSPEC", else the user's $SHELL, else /bin/sh, no arguments.
ShellCall ShellCallFor(std::string_view command_utf8, bool interactive);

enum class CommandScreen { kTerminal, kCaptured };

// The terminal the backend gave up: input and output descriptors.
struct CommandTerminal {
  int in = 0;
  int out = 1;
};

struct CommandResult {
  // False when the interpreter could not be started (not found, not
  // executable, no process or pseudo-terminal to be had).
  bool started = false;
  // Exit status; 128 + n when signal n ended it.
  int status = 0;
  // kCaptured only: standard output and error as written.
  std::string output;
};

// Handed keys as the bytes a command reads: CR stays CR on a terminal (its
// line discipline ends the line) and becomes LF in a pipe; Backspace is the
// terminal's erase character, and in a pipe erases the last typed character of
// the line; extended keys become the usual escape sequences; code page 437
// characters become UTF-8.
std::string TypedInput(std::string_view keys, CommandScreen screen, char erase = '\x7f');

// Runs the call and waits for it. `keys` are the handed-over keys (key
// strings). Never prompts, never throws.
CommandResult RunShellCommand(const ShellCall& call, std::string_view keys, CommandScreen screen,
                              const CommandTerminal& terminal = {});

// On the real terminal while the backend is suspended: clear it and print a
// first line (none when empty); show a prompt and wait for one key.
void ClearTerminal(std::string_view first_line_cp437, const CommandTerminal& terminal = {});
// The key read (raw bytes of one key press), "" at the end of the input.
std::string WaitForTerminalKey(std::string_view prompt_cp437, const CommandTerminal& terminal = {});

class Console;
// What a captured command wrote, shown on the grid as a terminal would show
// it from the cursor on: line ends, carriage returns, tabs, UTF-8 text;
// escape sequences and other control characters are left out.
void ShowCommandOutput(Console& console, std::string_view output);

}  // namespace sag
