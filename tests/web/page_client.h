// The page's side of web sessions, for tests and the benchmark: many pages
// on one io_context, each keeping the grid the server's messages draw.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/protocol.h"

namespace sag::web::test {

class Page : public std::enable_shared_from_this<Page> {
 public:
  explicit Page(boost::asio::io_context& ioc);

  // Connects to ws://127.0.0.1:port/ws; `open` or `refused_status` tells how it went.
  void Connect(unsigned short port, const std::string& target = "/ws?v=test");
  // Queues one binary (or text) message.
  void Send(std::string message, bool binary = true);
  void SendKeys(std::string_view keys) { Send(std::string(1, kKeysMessage) + std::string(keys)); }
  void Close();
  boost::asio::io_context& ioc() { return ioc_; }

  // The grid as UTF-8 text, 25 lines each ending in "\n".
  std::string Text() const;
  bool Shows(std::string_view text) const { return Text().find(text) != std::string::npos; }

  bool open = false;
  bool closed = false;       // the connection has ended (or never opened)
  int close_code = 0;        // the server's close code, 0 when none came
  int refused_status = 0;    // HTTP status when the upgrade was refused
  int updates = 0;           // screen messages applied
  bool malformed = false;    // a screen message did not parse
  Screen screen;
  std::vector<std::pair<std::string, std::string>> downloads;
  uint32_t upload_max = 0;   // set by an upload request
  int upload_requests = 0;
  int upload_overs = 0;
  // Called after every message from the server.
  std::function<void(Page&)> on_message;

 private:
  void Read();
  void Write();
  void Finish();

  boost::asio::io_context& ioc_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  boost::beast::websocket::response_type response_;
  std::deque<std::pair<std::string, bool>> out_;
  bool writing_ = false;
  bool closing_ = false;
};

// Runs the context until `done` holds or the time is up; false on time-out.
bool RunUntil(boost::asio::io_context& ioc, const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

// One HTTP GET on the loopback: status and body.
struct HttpAnswer {
  int status = 0;
  std::string body;
};
HttpAnswer HttpGet(unsigned short port, const std::string& target);

// Key-script notation ("plant{Enter}") to key strings; a bad script throws.
std::string Keys(std::string_view script);

// What the program shows after the keys on the headless backend, run as
// sagrino runs it: the message file beside `program_path`, the knowledge
// base `kb` copied into a fresh directory.
std::string HeadlessScreen(const std::string& program_path, const std::string& kb,
                           std::string_view keys);

}  // namespace sag::web::test
