// All key input: the key queue, F1 / Alt-F1 help, F5 macro recording and
// F6..F10 playback, wherever the program waits for a key.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct UiLayer;

struct KeyboardState {
  std::string last_key;
  std::string queue;
  int recording = 0;  // -1 while a macro is being recorded
  std::string macro_buffer;
  int help_context = 0;
  std::string help_topic_name;
};

std::string GetKey(UiLayer& p);
void QueueKeys(UiLayer& p, std::string_view keys);
// Keys read next, before anything already queued: a key put back, or keys
// the program types itself, must not land behind a playing macro.
void QueueKeysFirst(UiLayer& p, std::string_view keys);
int MacroNumber(std::string_view key);

}  // namespace sag
