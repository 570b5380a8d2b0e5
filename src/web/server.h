// sagrino-web's server: serves the page and gives each WebSocket
// connection a program of its own, in visitor mode, on the knowledge base
// it publishes. Sessions share nothing but the knowledge base's bytes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "web/web_backend.h"

namespace sag::web {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  unsigned short port = 8080;  // 0: any free port (Port() tells which)
  int max_sessions = 100;
  int idle_seconds = 900;      // a session without keys this long ends
  std::string lang = "en";     // the page's own texts: "en" or "it"
  std::string kb_path;         // the compiled knowledge base to publish
  // The program file whose message and help files the sessions use
  // (SAGRINO.MSG and SAGRINO.HLP beside it).
  std::string program_path;
  std::string work_dir;        // session directories go below it ("" = $TMPDIR or /tmp)
  KeyLimits key_limits;
  size_t max_connections = 512;  // HTTP connections not yet sessions
  bool handle_signals = false;   // SIGINT and SIGTERM stop the server
  std::ostream* log = nullptr;   // one line per session opened and closed
};

class WebServer {
 public:
  explicit WebServer(ServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Reads the knowledge base, makes the work directory and binds; false
  // with a reason when any of it fails.
  bool Start(std::string* error);
  unsigned short Port() const;
  // Serves until Stop() or a signal; every session has ended when it returns.
  void Run();
  // From any thread: stop accepting, end every session.
  void Stop();
  int ActiveSessions() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The page with its placeholders filled (language, code page 437 glyphs).
std::string PageHtml(const std::string& lang);
// The page shown when every place is taken.
std::string FullPageHtml(const std::string& lang);

}  // namespace sag::web
