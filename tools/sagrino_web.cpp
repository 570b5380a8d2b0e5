// sagrino-web: publishes a compiled knowledge base as a page; every visitor
// gets a consultation of their own, in visitor mode.
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "web/server.h"

namespace {

constexpr const char* kUsage =
    "Usage: sagrino-web [options] KB.KBS\n"
    "Serves a page on which visitors consult the compiled knowledge base, each\n"
    "in a session of their own.\n"
    "\n"
    "  --bind ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N            port (default 8080; 0 picks a free one)\n"
    "  --max-sessions N    sessions at once (default 100)\n"
    "  --idle S            a session without keys for S seconds ends (default 900)\n"
    "  --lang en|it        language of the program and the page (default en)\n"
    "  --work DIR          where session directories go (default $TMPDIR or /tmp)\n"
    "  --help, --version\n";

bool ParseNumber(std::string_view text, long lo, long hi, long& out) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "sagrino-web: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  sag::web::ServerOptions o;
  o.handle_signals = true;
  o.log = &std::cerr;
  std::string kb;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("sagrino-web " SAGRINO_VERSION);
      return 0;
    } else if (a == "--bind") {
      if (!value(o.bind)) return Usage("--bind needs an address");
    } else if (a == "--port") {
      if (!value(v) || !ParseNumber(v, 0, 65535, n)) return Usage("--port needs a number 0..65535");
      o.port = static_cast<unsigned short>(n);
    } else if (a == "--max-sessions") {
      if (!value(v) || !ParseNumber(v, 1, 10000, n))
        return Usage("--max-sessions needs a number 1..10000");
      o.max_sessions = static_cast<int>(n);
    } else if (a == "--idle") {
      if (!value(v) || !ParseNumber(v, 1, 86400 * 7, n)) return Usage("--idle needs seconds");
      o.idle_seconds = static_cast<int>(n);
    } else if (a == "--lang") {
      if (!value(o.lang) || (o.lang != "en" && o.lang != "it")) return Usage("--lang is en or it");
    } else if (a == "--work") {
      if (!value(o.work_dir)) return Usage("--work needs a directory");
    } else if (a.starts_with("--")) {
      return Usage("unknown option " + a);
    } else if (kb.empty()) {
      kb = a;
    } else {
      return Usage("one knowledge base only");
    }
  }
  if (kb.empty()) return Usage("no knowledge base named");
  if (fs::path(kb).extension().empty()) kb += ".KBS";
  o.kb_path = kb;

  // The message and help files: beside this program, the Italian ones in it/.
  std::error_code ec;
  fs::path dir = fs::canonical("/proc/self/exe", ec).parent_path();
  if (o.lang == "it") dir /= "it";
  if (!fs::exists(dir / "SAGRINO.MSG", ec)) {
    std::fprintf(stderr, "sagrino-web: no message file %s\n", (dir / "SAGRINO.MSG").c_str());
    return 1;
  }
  o.program_path = (dir / "SAGRINO").string();

  // Every program thread would otherwise get an allocator arena of its own,
  // and arenas keep pages after their threads have gone: with one arena the
  // memory of ended sessions goes back to the system. The program threads
  // mostly wait for keys, so they hardly compete for it.
  mallopt(M_ARENA_MAX, 1);

  sag::web::WebServer server(o);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "sagrino-web: %s\n", error.c_str());
    return 1;
  }
  const bool v6 = o.bind.find(':') != std::string::npos;
  std::printf("sagrino-web: open http://%s%s%s:%u/\n", v6 ? "[" : "", o.bind.c_str(), v6 ? "]" : "",
              static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  server.Run();
  return 0;
}
