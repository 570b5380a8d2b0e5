// A visitor of a published knowledge base (a web session) is not the
// machine's owner: commands, the command shell, the printer, the editor,
// other knowledge bases and files outside the session are off. Values move
// only as a download and an upload of the visitor's own values file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sag {

// The visitor's side of the values file, installed by the web session.
class VisitorFiles {
 public:
  virtual ~VisitorFiles() = default;
  // Hands the file to the visitor's browser as a download.
  virtual void Download(std::string_view name, std::string_view bytes) = 0;
  // Waits for the visitor to upload a file of at most `max_bytes`;
  // std::nullopt when the visitor cancelled (or sent a larger file, which
  // `too_large` then tells).
  virtual std::optional<std::string> Upload(size_t max_bytes, bool* too_large) = 0;
};

struct VisitorMode {
  bool on = false;
  VisitorFiles* files = nullptr;
};

// Message numbers of the visitor's texts.
inline constexpr int kVisitorRefused = 294;
inline constexpr int kVisitorUploadPrompt = 295;
inline constexpr int kVisitorDownloaded = 296;
inline constexpr int kVisitorTooLarge = 297;

// A menu's entries that a visitor does not see, as ChooseMenu's mask.
constexpr unsigned MenuEntryBit(int entry) { return 1u << (entry - 1); }

}  // namespace sag
