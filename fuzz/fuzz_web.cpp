// A web session on the demo, driven by the messages a page may send: key
// messages (mostly keys the program reacts to, some raw bytes), uploads
// (raw bytes, or the file the session last offered for download), cancels,
// "too large" and anything else. Each message goes when the program waits
// for the page, as a page that answers what it sees would send it; a
// message the server refuses ends the session, as the server ends it.
// Every message the session sends is well formed, the screen the page
// builds from them is the program's whenever it waits for a key, and the
// program ends in order when the session closes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/startup.h"
#include "common.h"
#include "web/protocol.h"
#include "web/web_backend.h"

namespace {

using namespace sag;
using namespace sag::web;
namespace fs = std::filesystem;

constexpr size_t kMaxMessages = 48;
constexpr size_t kMaxKeysPerStep = 32;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Bytes(size_t n) {
    n = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

// The next message a page sends; `download`, the last file offered.
std::string NextMessage(Input& in, const std::string& download) {
  const uint8_t kind = in.Byte();
  switch (kind % 8) {
    case 5:
      return kUploadMessage + in.Bytes(in.Byte());
    case 6: {
      // The file saved, sent back, perhaps with one byte changed.
      std::string file = download;
      const uint8_t at = in.Byte();
      const uint8_t to = in.Byte();
      if (!file.empty() && at % 2 == 1) file[at % file.size()] = static_cast<char>(to);
      return (kind / 8) % 4 == 0   ? std::string(1, kCancelMessage)
             : (kind / 8) % 4 == 1 ? std::string(1, kTooLargeMessage)
                                   : kUploadMessage + file;
    }
    case 7:
      return in.Bytes(in.Byte());
    default: {
      const size_t n = in.Byte() % kMaxKeysPerStep + 1;
      const std::string picks = in.Bytes(n);
      return kKeysMessage + fuzz::KeysFromBytes(reinterpret_cast<const uint8_t*>(picks.data()),
                                                picks.size(), kMaxKeysPerStep);
    }
  }
}

// Takes what the session sends and applies it as the page does.
void TakeOutput(WebBackend& backend, Screen& page, std::string& download) {
  for (const std::string& m : backend.TakeOutput()) {
    SAG_FUZZ_CHECK(!m.empty(), "an empty message to the page");
    switch (m[0]) {
      case kScreenMessage:
        SAG_FUZZ_CHECK(ApplyScreenUpdate(m, page), "a screen message the page cannot apply");
        break;
      case kDownloadMessage: {
        SAG_FUZZ_CHECK(m.size() >= 2 && static_cast<uint8_t>(m[1]) + 2u <= m.size(),
                       "a download message cut short");
        download = m.substr(2 + static_cast<uint8_t>(m[1]));
        break;
      }
      case kUploadRequest:
        SAG_FUZZ_CHECK(m.size() == 5,
                       "an upload request of " + std::to_string(m.size()) + " bytes");
        break;
      case kUploadOver:
        SAG_FUZZ_CHECK(m.size() == 1, "an upload end with a body");
        break;
      default:
        SAG_FUZZ_CHECK(false, "a message of unknown kind " + std::to_string(m[0]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Assets& a = fuzz::GetAssets();
  const fs::path dir = a.dir + "/work-web";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "DEMO.KBS", std::ios::binary | std::ios::trunc);
    out << fuzz::DemoKbs();
  }

  WebBackend backend([] {});
  Platform platform(backend, dir.string());
  platform.files.ConfineToBase(true);
  platform.files.SetProgramPath(a.program_path);
  Program program(platform);
  program.visitor.on = true;
  program.visitor.files = &backend;
  std::optional<std::string> failure;
  std::thread run([&] {
    try {
      RunProgram(program, "DEMO");
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    backend.Close();
  });

  Input in{data, size};
  Screen page;
  std::string download;
  double now = 0;
  for (size_t n = 0; n <= kMaxMessages; ++n) {
    const WebBackend::Wait wait = backend.AwaitProgramWaiting();
    if (wait == WebBackend::Wait::kClosed) break;
    TakeOutput(backend, page, download);
    // While the program waits for the page, its screen is still.
    if (wait == WebBackend::Wait::kKey)
      SAG_FUZZ_CHECK(page == Screen::Of(program.console()),
                     "the page's screen is not the program's");
    if (in.Done() || n == kMaxMessages) break;
    const std::string message = NextMessage(in, download);
    const WebBackend::Delivery d = backend.Deliver(message, now);
    now += 0.25;
    if (d == WebBackend::Delivery::kBadInput || d == WebBackend::Delivery::kFlood) break;
  }
  backend.Close();
  run.join();
  SAG_FUZZ_CHECK(!failure, "the program failed: " + failure.value_or(""));
  return 0;
}
