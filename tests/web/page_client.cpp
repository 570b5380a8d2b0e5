/*
 * Plays the browser's end of web sessions and produces the reference screens they are compared
 * with. A page connects, shakes hands, then keeps one read pending and writes its queued messages
 * one by one; what it reads lands in public fields that callers poll. This happens in handlers on
 * the caller's io_context, so a page stands still unless someone runs that context, for instance
 * through RunUntil. The headless run and the plain HTTP request block instead and need no page.
 */
#include "page_client.h"

#include <boost/beast/http.hpp>
#include <filesystem>
#include <stdexcept>

#include "app/program.h"
#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/headless_backend.h"
#include "platform/keys.h"

namespace sag::web::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

Page::Page(net::io_context& ioc) : ioc_(ioc), resolver_(ioc), ws_(ioc) {}

// The handlers hold a shared pointer to the page, which keeps it alive while an operation is
// pending. The page must therefore already belong to a shared_ptr, or shared_from_this throws.
void Page::Connect(unsigned short port, const std::string& target) {
  auto self = shared_from_this();
  beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(20));
  beast::get_lowest_layer(ws_).async_connect(
      tcp::endpoint(net::ip::make_address("127.0.0.1"), port),
      [self, port, target](beast::error_code ec) {
        if (ec) {
          self->Finish();
          return;
        }
        // The 20 seconds cover the TCP connect alone. From here the WebSocket stream keeps its own
        // timeouts, and the lower timer left running would cut a healthy session.
        beast::get_lowest_layer(self->ws_).expires_never();
        self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        self->ws_.read_message_max(64u << 20);
        self->ws_.async_handshake(
            self->response_, "127.0.0.1:" + std::to_string(port), target,
            [self](beast::error_code ec2) {
              if (ec2) {
                self->refused_status = static_cast<int>(self->response_.result_int());
                self->Finish();
                return;
              }
              self->open = true;
              self->Read();
              // Sends what was queued before the handshake finished, since Send only starts a
              // write on an open page.
              self->Write();
            });
      });
}

void Page::Send(std::string message, bool binary) {
  out_.emplace_back(std::move(message), binary);
  if (open) Write();
}

void Page::Write() {
  // Beast allows one write at a time, so a running write leaves new messages in the queue and its
  // handler calls back here for the next.
  if (writing_ || out_.empty() || closed || closing_) return;
  writing_ = true;
  ws_.binary(out_.front().second);
  ws_.async_write(net::buffer(out_.front().first),
                  [self = shared_from_this()](beast::error_code ec, size_t) {
                    self->writing_ = false;
                    // The message has to stay at the front until now, because the write's buffer
                    // points into that string; appending to a deque does not move it.
                    self->out_.pop_front();
                    if (ec) return;  // the read side reports the end
                    self->Write();
                  });
}

void Page::Read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) {
      self->close_code = self->ws_.reason().code;
      self->Finish();
      return;
    }
    const std::string m = beast::buffers_to_string(self->buffer_.data());
    // Without this the next message would be appended to this one.
    self->buffer_.consume(self->buffer_.size());
    if (!m.empty()) {
      switch (m[0]) {
        case kScreenMessage:
          if (ApplyScreenUpdate(m, self->screen)) {
            ++self->updates;
          } else {
            self->malformed = true;
          }
          break;
        case kDownloadMessage: {
          const size_t n = m.size() > 1 ? static_cast<uint8_t>(m[1]) : 0;
          // The second byte is the length of the name: with 8 there, bytes 2 to 9 are the name and
          // the contents start at byte 10. A message cut within the name is dropped.
          if (m.size() >= 2 + n) self->downloads.emplace_back(m.substr(2, n), m.substr(2 + n));
          break;
        }
        case kUploadRequest:
          ++self->upload_requests;
          self->upload_max = 0;
          // The limit comes low byte first: 0x10 0x27 0 0 gives 0x2710, or 10000. Missing bytes
          // count as zero.
          for (size_t k = 0; k < 4 && k + 1 < m.size(); ++k)
            self->upload_max |= static_cast<uint32_t>(static_cast<uint8_t>(m[k + 1])) << (8 * k);
          break;
        case kUploadOver:
          ++self->upload_overs;
          break;
        default:
          break;
      }
    }
    if (self->on_message) self->on_message(*self);
    self->Read();
  });
}

void Page::Close() {
  if (!open || closed || closing_) return;
  closing_ = true;
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

void Page::Finish() {
  closed = true;
  open = false;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

std::string Page::Text() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row;
    for (int c = 0; c < kScreenCols; ++c)
      row += static_cast<char>(screen.cells[static_cast<size_t>(r * kScreenCols + c)].ch);
    out += Cp437ToUtf8(row) + "\n";
  }
  return out;
}

bool RunUntil(net::io_context& ioc, const std::function<bool()>& done,
              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A context that ran out of work stays stopped, and run_one_for would return at once without
    // running new handlers.
    if (ioc.stopped()) ioc.restart();
    // Short slices let the loop notice a condition that another thread makes true, such as a
    // server's session count.
    ioc.run_one_for(std::chrono::milliseconds(10));
  }
  return true;
}

HttpAnswer HttpGet(unsigned short port, const std::string& target) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  HttpAnswer answer;
  beast::error_code ec;
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return answer;
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, "127.0.0.1");
  http::write(stream, req, ec);
  if (ec) return answer;
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, ec);
  if (ec) return answer;
  answer.status = static_cast<int>(res.result_int());
  answer.body = res.body();
  return answer;
}

std::string Keys(std::string_view script) {
  auto keys = ParseKeyScript(script);
  if (!keys) throw std::invalid_argument("bad key script");
  return *keys;
}

std::string HeadlessScreen(const std::string& program_path, const std::string& kb,
                           std::string_view keys) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
  // afterwards.
  std::string dir = (fs::temp_directory_path() / "sagrino-headless-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("no temporary directory");
  fs::copy_file(kb, fs::path(dir) / "DEMO.KBS");
  HeadlessBackend backend{std::string(keys)};
  std::string text;
  {
    // The inner block destroys the program and its platform before their directory is removed.
    Platform platform(backend, dir);
    platform.files.SetProgramPath(program_path);
    Program program(platform);
    RunProgram(program, "DEMO");
    text = ScreenText(backend.Shown());
  }
  fs::remove_all(dir);
  return text;
}

}  // namespace sag::web::test
