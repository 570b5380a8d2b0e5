// The backend of a web session: the program's thread draws and waits for
// keys here, the server's network thread takes the screen changes and
// delivers keys and uploads. The screen is never queued: the network side
// always sends the difference between what the page has and the latest
// grid, so a slow page costs no memory, only skipped frames.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/visitor.h"
#include "web/protocol.h"

namespace sag::web {

// Limits on what a page may send, so that one page cannot make a session
// grow or keep its thread busy for ever.
struct KeyLimits {
  size_t max_pending = 256;   // keys waiting to be read
  double per_second = 60;     // sustained rate
  double burst = 300;         // keys in one go beyond the rate
};

class WebBackend : public Backend, public VisitorFiles {
 public:
  // `wake` is called (on the program's thread) when there is something to
  // send; it must not call back into the backend.
  explicit WebBackend(std::function<void()> wake, KeyLimits limits = {});

  // Program side.
  void Present(const Console& console) override;
  // Throws ProgramExit once the session is closed.
  std::string ReadKey(const Console& console) override;
  int DetectAdapter() override { return 3; }
  bool HasTerminal() const override { return false; }
  void Download(std::string_view name, std::string_view bytes) override;
  std::optional<std::string> Upload(size_t max_bytes, bool* too_large) override;

  // Network side.
  enum class Delivery { kTaken, kIgnored, kBadInput, kFlood };
  // One message from the page, whole; `now_seconds` any steady clock.
  Delivery Deliver(std::string_view message, double now_seconds);
  // Ends the program's waits: its next read ends the run.
  void Close();
  bool Closed() const;
  // For drivers that send a page's messages one at a time (tests, the fuzz
  // harness): blocks until the program waits for the page, having taken
  // all it was sent, or the session is closed.
  enum class Wait { kNone, kKey, kFile, kClosed };
  Wait AwaitProgramWaiting();
  // The messages to send now, screen first; empty when nothing changed.
  std::vector<std::string> TakeOutput();

 private:
  Delivery DeliverKeys(std::string_view body, double now);
  // Inside the program's waits, with the lock held.
  void NoteWaiting(bool waiting, Wait kind);

  enum class UploadState { kNone, kWaiting, kArrived, kCancelled, kTooLarge };

  const std::function<void()> wake_;
  const KeyLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable waiting_cv_;
  Wait waiting_ = Wait::kNone;
  bool closed_ = false;
  bool wake_pending_ = false;
  std::deque<std::string> keys_;
  double tokens_;
  double last_refill_ = -1;
  Screen latest_;
  bool presented_ = false;
  bool dirty_ = false;
  std::deque<std::string> messages_;
  UploadState upload_ = UploadState::kNone;
  size_t upload_max_ = 0;
  std::string upload_bytes_;
  // Network side only: what the page shows.
  Screen sent_;
  bool sent_valid_ = false;
};

}  // namespace sag::web
