/*
 * Joins a program thread that draws and waits with a network thread that delivers and collects,
 * through state kept under one mutex. Present, Download and Upload leave output behind and call
 * wake_ only when no earlier wake is outstanding; TakeOutput collects that output and arms the
 * next wake. In the other direction Deliver queues keys or settles an upload and notifies cv_, on
 * which ReadKey and Upload sleep. Close ends both waits by making them throw ProgramExit.
 */
#include "web/web_backend.h"

#include <algorithm>

#include "platform/keys.h"

namespace sag::web {

WebBackend::WebBackend(std::function<void()> wake, KeyLimits limits)
    : wake_(std::move(wake)), limits_(limits), tokens_(limits.burst) {}

void WebBackend::Present(const Console& console) {
  const Screen now = Screen::Of(console);
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    // Without presented_, a first screen equal to a default Screen would count as unchanged and
    // never be sent.
    if (closed_ || (presented_ && now == latest_)) return;
    presented_ = true;
    latest_ = now;
    dirty_ = true;
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  // Called after the lock is released, so the network thread can enter TakeOutput at once.
  if (wake) wake_();
}

std::string WebBackend::ReadKey(const Console& console) {
  Present(console);
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] {
    const bool go = closed_ || !keys_.empty();
    // Noted inside the predicate, with the lock held, so AwaitProgramWaiting sees a wait only when
    // the queue was found empty.
    NoteWaiting(!go, Wait::kKey);
    return go;
  });
  // Closing wins over keys still queued: they are never read.
  if (closed_) throw ProgramExit{0, {}};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void WebBackend::Download(std::string_view name, std::string_view bytes) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // Only the latest file matters to the page: an older one not yet sent goes.
    std::erase_if(messages_, [](const std::string& m) { return m[0] == kDownloadMessage; });
    messages_.push_back(DownloadMessage(name, bytes));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) wake_();
}

std::optional<std::string> WebBackend::Upload(size_t max_bytes, bool* too_large) {
  if (too_large) *too_large = false;
  bool wake = false;
  std::unique_lock lock(mu_);
  if (closed_) throw ProgramExit{0, {}};
  // The state is set under the same lock that queues the request, so no answer can come before
  // kWaiting and be ignored.
  upload_ = UploadState::kWaiting;
  upload_max_ = max_bytes;
  upload_bytes_.clear();
  messages_.push_back(UploadRequest(static_cast<uint32_t>(std::min<size_t>(max_bytes, UINT32_MAX))));
  wake = !wake_pending_;
  wake_pending_ = true;
  if (wake) {
    lock.unlock();
    wake_();
    lock.lock();
  }
  // Esc typed on the grid cancels too; other keys wait their turn.
  cv_.wait(lock, [&] {
    NoteWaiting(false, Wait::kFile);
    // An answer that came while the lock was released for wake_ is found here, before any sleep.
    if (closed_ || upload_ != UploadState::kWaiting) return true;
    auto esc = std::find(keys_.begin(), keys_.end(), key::Esc);
    if (esc == keys_.end()) {
      NoteWaiting(true, Wait::kFile);
      return false;
    }
    // Only the Esc goes; keys typed before it stay queued for the next ReadKey.
    keys_.erase(esc);
    upload_ = UploadState::kCancelled;
    return true;
  });
  if (closed_) throw ProgramExit{0, {}};
  const UploadState state = upload_;
  upload_ = UploadState::kNone;
  std::string bytes = std::move(upload_bytes_);
  upload_bytes_.clear();
  if (state != UploadState::kArrived) {
    // The page closes its file chooser.
    messages_.push_back(std::string(1, kUploadOver));
    wake = !wake_pending_;
    wake_pending_ = true;
    lock.unlock();
    if (wake) wake_();
    if (too_large) *too_large = state == UploadState::kTooLarge;
    return std::nullopt;
  }
  return bytes;
}

WebBackend::Delivery WebBackend::Deliver(std::string_view message, double now) {
  if (message.empty()) return Delivery::kBadInput;
  const std::string_view body = message.substr(1);
  switch (message[0]) {
    case kKeysMessage:
      return DeliverKeys(body, now);
    case kUploadMessage:
    case kTooLargeMessage:
    case kCancelMessage: {
      std::lock_guard lock(mu_);
      // A file the program no longer waits for (the visitor pressed Esc
      // meanwhile) is dropped.
      if (upload_ != UploadState::kWaiting) return Delivery::kIgnored;
      if (message[0] == kCancelMessage) {
        upload_ = UploadState::kCancelled;
      } else if (message[0] == kTooLargeMessage || body.size() > upload_max_) {
        // The size is checked here whatever the page reported; a body of exactly upload_max_ bytes
        // still arrives.
        upload_ = UploadState::kTooLarge;
      } else {
        upload_ = UploadState::kArrived;
        upload_bytes_.assign(body);
      }
      // Cleared here rather than when the program thread wakes, or AwaitProgramWaiting could
      // return for a wait already answered.
      waiting_ = Wait::kNone;
      cv_.notify_all();
      return Delivery::kTaken;
    }
    default:
      return Delivery::kBadInput;
  }
}

WebBackend::Delivery WebBackend::DeliverKeys(std::string_view body, double now) {
  const auto keys = ParseKeys(body);
  if (!keys) return Delivery::kBadInput;
  std::lock_guard lock(mu_);
  // A token bucket that starts full. With the default limits, 300 keys at once leave 0 tokens, and
  // half a second later 30 more may come. The first delivery only sets the clock.
  if (last_refill_ >= 0 && now > last_refill_)
    tokens_ = std::min(limits_.burst, tokens_ + (now - last_refill_) * limits_.per_second);
  last_refill_ = now;
  tokens_ -= static_cast<double>(keys->size());
  // A flood queues none of its keys, and the tokens stay spent.
  if (tokens_ < 0 || keys_.size() + keys->size() > limits_.max_pending) return Delivery::kFlood;
  for (const std::string& k : *keys) keys_.push_back(k);
  waiting_ = Wait::kNone;
  cv_.notify_all();
  return Delivery::kTaken;
}

void WebBackend::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
  waiting_cv_.notify_all();
}

void WebBackend::NoteWaiting(bool waiting, Wait kind) {
  if (!waiting) {
    waiting_ = Wait::kNone;
    return;
  }
  waiting_ = kind;
  waiting_cv_.notify_all();
}

WebBackend::Wait WebBackend::AwaitProgramWaiting() {
  std::unique_lock lock(mu_);
  waiting_cv_.wait(lock, [&] { return closed_ || waiting_ != Wait::kNone; });
  return closed_ ? Wait::kClosed : waiting_;
}

bool WebBackend::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

std::vector<std::string> WebBackend::TakeOutput() {
  std::vector<std::string> out;
  Screen now;
  bool draw = false;
  {
    std::lock_guard lock(mu_);
    wake_pending_ = false;
    if (dirty_) {
      now = latest_;
      dirty_ = false;
      draw = true;
    }
    for (std::string& m : messages_) out.push_back(std::move(m));
    messages_.clear();
  }
  // A grid that changed and changed back since the last send yields no message. sent_ needs no
  // lock, as only the network side touches it.
  if (draw && !(sent_valid_ && now == sent_)) {
    out.insert(out.begin(), ScreenUpdate(sent_valid_ ? &sent_ : nullptr, now));
    sent_ = now;
    sent_valid_ = true;
  }
  return out;
}

}  // namespace sag::web
