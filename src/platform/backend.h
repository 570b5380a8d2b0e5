// What shows the grid and supplies keys: a real terminal or a test script.
#pragma once

#include <string>

#include "platform/console.h"

namespace sag {

// Thrown to end a run in an orderly way (quit, fatal stop, keys of a scripted
// run used up); the program object catches it and returns the status.
struct ProgramExit {
  int status = 0;
  // A line for the user's terminal once the screen is given back.
  std::string message;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the grid as it is now.
  virtual void Present(const Console& console) = 0;
  // Shows the grid, then waits for one key (key string of ui/keys.h).
  virtual std::string ReadKey(const Console& console) = 0;
  // 1 or 2 for monochrome, 3 and above for colour.
  virtual int DetectAdapter() = 0;
  // Gives the real terminal to an external program, and takes it back.
  virtual void Suspend() {}
  virtual void Resume() {}
  // False when there is no real terminal (stdin/stdout) for Suspend() to give
  // away: external commands then run with their output captured.
  virtual bool HasTerminal() const { return true; }
};

}  // namespace sag
