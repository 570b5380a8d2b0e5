/*
 * Serves one knowledge base to browsers: HTTP requests get the page, a notice that all places are
 * taken or a health line, and a WebSocket upgrade starts a session with its own program. Socket
 * handlers and the tables of sessions and connections belong to the thread in Run; a program runs
 * on a thread of its own and comes back to the network side by posting to the io_context. Keys go
 * from the socket through the backend to the program, and its output returns through Wake and
 * Flush. Start must succeed before Run; Stop only posts the shutdown, and Run returns once the
 * remaining work has drained.
 */
#include "web/server.h"

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "app/program.h"
#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace sag::web {

extern const unsigned char kPageBytes[];
extern const size_t kPageSize;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace fs = std::filesystem;

// Close codes the page turns into its own texts.
constexpr uint16_t kCloseIdle = 4000;
// These codes lie in 4000 to 4999, the range the WebSocket standard leaves to applications, so
// they cannot be mistaken for a standard close code.
constexpr uint16_t kCloseBadInput = 4001;
constexpr uint16_t kCloseFlood = 4002;

// Nothing a page may send is larger: an upload of the largest values file
// of memory model 3 (1000 values) with room to spare.
constexpr size_t kMaxMessageBytes = 128 * 1024;
// Counted from the moment a connection begins to wait for a request; the answer must be written
// within the same span.
constexpr auto kHttpTimeout = std::chrono::seconds(15);
constexpr auto kCloseTimeout = std::chrono::seconds(5);
// Files beside the knowledge base that a session may open: its hypertext.
constexpr uintmax_t kMaxHypertextBytes = 32u << 20;

// The steady clock does not jump when the system time is set. Its zero point is arbitrary, so only
// differences between two values mean anything.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The name a file gets in a session directory: what the program's DOS names
// can reach (no blanks, letters upper case).
std::string SessionFileName(const std::string& host_name, const std::string& fallback) {
  std::string out;
  for (char c : host_name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')
      out += c;
  }
  // "my kb.kbs" becomes "MYKB.KBS"; ".kbs" and "a.b.kbs" get the fallback. Without a dot, dot + 1
  // wraps to 0 and the second search finds nothing either, so a plain "KB" passes.
  const size_t dot = out.find('.');
  if (out.empty() || dot == 0 || out.find('.', dot + 1) != std::string::npos || out.size() > 64)
    return fallback;
  return out;
}

bool ReadWhole(const fs::path& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  // For an empty file this sets the fail bit of ss, not of f, so the file counts as read with no
  // bytes. Start refuses an empty knowledge base by its own test.
  ss << f.rdbuf();
  out = ss.str();
  return static_cast<bool>(f) || f.eof();
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::string JsonString(std::u32string_view glyphs) {
  std::string out = "\"";
  for (char32_t ch : glyphs) {
    if (ch == U'"' || ch == U'\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(ch));
      out += buf;
    } else {
      AppendUtf8(out, ch);
    }
  }
  return out + "\"";
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // expanded again. The pattern must not be empty, or the search would never run out.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string PathOf(std::string_view target) {
  // Without a '?' find returns npos and substr keeps the whole target; "/kb/ws?x=1" gives
  // "/kb/ws".
  return std::string(target.substr(0, target.find('?')));
}

// A program's thread on a stack of its own: the C library keeps the stacks
// of ended threads for reuse, with every page they touched, so a server
// after a rush of visitors would never give that memory back.
class ProgramThread {
 public:
  ProgramThread() = default;
  ProgramThread(const ProgramThread&) = delete;
  ProgramThread& operator=(const ProgramThread&) = delete;
  ~ProgramThread() { Join(); }

  // The new thread receives a pointer to this object, so the body is stored in it first and the
  // object must stay where it is until Join; copying is deleted for that reason.
  bool Start(std::function<void()> body) {
    body_ = std::move(body);
    stack_ = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null.
    if (stack_ == MAP_FAILED) {
      stack_ = nullptr;
      return false;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Takes the lowest address of the block, which is what mmap returned, whichever way the stack
    // grows.
    pthread_attr_setstack(&attr, stack_, kStackBytes);
    const int err = pthread_create(&thread_, &attr, &ProgramThread::Main, this);
    pthread_attr_destroy(&attr);
    if (err != 0) {
      munmap(stack_, kStackBytes);
      stack_ = nullptr;
      return false;
    }
    running_ = true;
    return true;
  }
  void Join() {
    if (!running_) return;
    // The stack may be unmapped only after the thread has ended, since it runs on it to its last
    // instruction.
    pthread_join(thread_, nullptr);
    running_ = false;
    munmap(stack_, kStackBytes);
    stack_ = nullptr;
    // Drops what the body captured. For a session that is a shared pointer to the session holding
    // this object, so the caller needs a reference of its own while Join runs.
    body_ = nullptr;
  }

 private:
  // Deep enough for any consultation; only the pages used take memory.
  static constexpr size_t kStackBytes = size_t{8} << 20;
  static void* Main(void* self) {
    // An exception leaving the body would end the whole process; RunProgramThread therefore
    // catches everything itself.
    static_cast<ProgramThread*>(self)->body_();
    return nullptr;
  }
  std::function<void()> body_;
  void* stack_ = nullptr;
  pthread_t thread_{};
  bool running_ = false;
};

}  // namespace

std::string PageHtml(const std::string& lang) {
  std::string page(reinterpret_cast<const char*>(kPageBytes), kPageSize);
  std::u32string glyphs;
  // The position in the string is the character code. The counter is an int because a uint8_t
  // would wrap after 255 and never reach 256.
  for (int b = 0; b < 256; ++b) glyphs += Cp437ToUnicode(static_cast<uint8_t>(b));
  ReplaceAll(page, "{{LANG}}", lang == "it" ? "it" : "en");
  ReplaceAll(page, "{{CP437}}", JsonString(glyphs));
  return page;
}

// Sent with status 503 in place of the page, or as the answer to an upgrade, when the places are
// used up. Any language but "it" gives English.
std::string FullPageHtml(const std::string& lang) {
  const bool it = lang == "it";
  std::string page = "<!DOCTYPE html>\n<html lang=\"";
  page += it ? "it" : "en";
  page +=
      "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>SAGRINO</title>"
      "<style>body{background:#000;color:#aaa;font-family:monospace;padding:2em}"
      "h1{color:#fff}</style></head><body><h1>";
  page += it ? "Tutti i posti sono occupati" : "Every place is taken";
  page += "</h1><p>";
  page += it ? "Troppe persone stanno consultando questa base di conoscenza. "
               "Riprovare fra qualche minuto."
             : "Too many people are consulting this knowledge base right now. "
               "Please try again in a few minutes.";
  page += "</p></body></html>\n";
  return page;
}

// Held by shared pointers: sessions, connections and queued handlers each keep it alive. As the
// queue belongs to ioc, itself a member, handlers left in it would keep this object for good; the
// WebServer destructor runs them out.
struct WebServer::Impl : std::enable_shared_from_this<WebServer::Impl> {
  class Session;
  class Connection;

  explicit Impl(ServerOptions o) : options(std::move(o)), acceptor(ioc), signals(ioc) {}

  ServerOptions options;
  // Declared before the acceptor and the signal set, which are built on it and must be destroyed
  // before it.
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::signal_set signals;
  // Atomic, like the two below, because the public methods may read it from another thread than
  // the one in Run. Zero until Start has bound the socket.
  std::atomic<unsigned short> port{0};
  std::atomic<bool> stopping{false};
  // Places taken: counted up at the upgrade and down in SessionEnded, which may come before the
  // session object is gone.
  std::atomic<int> active{0};
  // Network thread only.
  std::map<int, std::weak_ptr<Session>> sessions;
  // These are the owning references; Done gives one up. Sessions are held weakly instead and live
  // through their handlers and their thread.
  std::set<std::shared_ptr<Connection>> connections;
  // Never used twice, so that a new session cannot get the directory name of an older one.
  int next_id = 1;
  // Read once at start: what every session directory gets.
  std::string kb_name;
  // Filled by Start and not changed afterwards, so every session can copy from it without a lock.
  std::vector<std::pair<std::string, std::string>> kb_files;  // name, bytes
  // Empty until the directory has been made; the destructor removes it only when it is set.
  fs::path work_root;
  std::string page;
  std::string full_page;

  void Log(const std::string& line) {
    if (options.log) *options.log << "sagrino-web: " << line << std::endl;
  }

  void Accept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  void Shutdown();
  void SessionEnded(int id, const std::string& why);
  void SessionFreed();
  int live = 0;  // session objects not yet destroyed (network thread)
};

// One visitor: the socket, the program's thread and the backend between them.
class WebServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  // The order of the members matters: server_ is set first because backend_ reads its key limits,
  // and ws_ before idle_, which takes its executor. The backend's callback holds a plain this; the
  // thread's shared pointer keeps the session alive while the program can call it.
  Session(std::shared_ptr<Impl> server, int id, beast::tcp_stream&& stream)
      : server_(std::move(server)),
        id_(id),
        ws_(std::move(stream)),
        idle_(ws_.get_executor()),
        backend_([this] { Wake(); }, server_->options.key_limits) {
    ++server_->live;
  }
  ~Session() { server_->SessionFreed(); }

  int Id() const { return id_; }

  void Start(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::server, "sagrino-web");
    }));
    // A longer message makes the read fail with message_too_big, which OnRead turns into a close
    // code.
    ws_.read_message_max(kMaxMessageBytes);
    ws_.binary(true);
    // The handler's shared pointer keeps the session alive from here on, as the server's map holds
    // it weakly and the Connection that made it is about to go.
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      self->OnAccepted(ec);
    });
  }

  // Network thread: ends the session with a close code.
  void End(websocket::close_code code, const std::string& why) {
    // The first reason given stands, here and in Broken: a session closed as idle is logged so
    // even if its connection fails afterwards.
    if (why_.empty()) why_ = why;
    // Comes before the early returns, so the program is told to stop even when no close frame can
    // be sent.
    backend_.Close();
    idle_.cancel();
    if (close_started_ || broken_) return;
    close_started_ = true;
    // Before the handshake is done there is no WebSocket to close. OnAccepted finds the backend
    // closed and calls End again.
    if (!accepted_) return;
    // A page that does not answer the close holds nothing for long.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = kCloseTimeout;
    ws_.set_option(timeouts);
    // Beast allows a close beside one pending read and one pending write, so neither has to finish
    // first; close_started_ keeps a second close from being started.
    ws_.async_close(websocket::close_reason(code), [self = shared_from_this()](beast::error_code) {
      self->closed_ = true;
    });
  }

 private:
  void OnAccepted(beast::error_code ec) {
    if (ec) {
      broken_ = true;
      why_ = "handshake failed";
      backend_.Close();
      server_->SessionEnded(id_, why_);
      return;
    }
    accepted_ = true;
    if (backend_.Closed()) {  // the server began to stop meanwhile
      // The earlier End set this flag without sending anything; left set, it would make the next
      // End return before the close.
      close_started_ = false;
      End(websocket::close_code::going_away, "server stopping");
      // No program thread exists on these early exits, so no OnProgramEnded will follow and the
      // place must be given back here.
      server_->SessionEnded(id_, why_);
      return;
    }
    if (!MakeDirectory()) {
      End(websocket::close_code::try_again_later, "no session directory");
      server_->SessionEnded(id_, why_);
      return;
    }
    server_->Log("session " + std::to_string(id_) + " opened (" +
                 std::to_string(server_->active.load()) + " active)");
    // The thread holds the session until its program has ended, and the
    // network loop stays up for the news that it has.
    running_.emplace(server_->ioc.get_executor());
    // The captured shared pointer sits in thread_, a member of the same session. That circle is
    // opened by Join in OnProgramEnded.
    if (!thread_.Start([self = shared_from_this()] { self->RunProgramThread(); })) {
      running_.reset();
      End(websocket::close_code::try_again_later, "no thread for the program");
      server_->SessionEnded(id_, why_);
      return;
    }
    ResetIdle();
    Read();
  }

  bool MakeDirectory() {
    std::error_code ec;
    dir_ = server_->work_root / ("s" + std::to_string(id_));
    fs::create_directory(dir_, ec);
    // create_directory reports trouble through ec; its return value is false as well when the
    // directory already exists.
    if (ec) return false;
    for (const auto& [name, bytes] : server_->kb_files)
      if (!WriteWhole(dir_ / name, bytes)) return false;
    return true;
  }

  void RunProgramThread() {
    try {
      // The platform and the program live inside the try block, so both are destroyed before the
      // end is posted and the directory is removed.
      Platform platform(backend_, dir_.string());
      platform.files.ConfineToBase(true);
      platform.files.SetProgramPath(server_->options.program_path);
      Program program(platform);
      program.visitor.on = true;
      program.visitor.files = &backend_;
      RunProgram(program, server_->kb_name);
    } catch (const std::exception& e) {
      // Only this visitor's program is lost.
      program_error_ = e.what();
    } catch (...) {
      program_error_ = "unknown failure";
    }
    // Must stay the last step: OnProgramEnded joins this thread on the network thread, and
    // anything slow after the post would hold up every other visitor.
    net::post(server_->ioc, [self = shared_from_this()] { self->OnProgramEnded(); });
  }

  void OnProgramEnded() {
    thread_.Join();
    // Without the guard Run can return once no handler is left.
    running_.reset();
    program_ended_ = true;
    std::error_code ec;
    // Only after the join, as the program works in this directory until it ends.
    fs::remove_all(dir_, ec);
    // A failure is named only when nothing else ended the session first.
    if (!program_error_.empty() && why_.empty()) why_ = "program failed: " + program_error_;
    if (why_.empty()) why_ = "program ended";
    // The place is free for the next visitor from here, even though the last screen may still be
    // on its way.
    server_->SessionEnded(id_, why_);
    // The last screen goes out, then the close.
    Flush();
  }

  // Program thread: something waits to be sent.
  void Wake() {
    // Posted, not called, because out_ and the socket belong to the network thread. A surplus wake
    // does no harm: Flush returns at once when a write is under way or nothing waits.
    net::post(server_->ioc, [self = shared_from_this()] { self->Flush(); });
  }

  void Flush() {
    // One write at a time, as Beast requires. The handler of the running write calls Flush again,
    // so output that arrives meanwhile is picked up then.
    if (writing_ || broken_ || closed_) return;
    if (out_.empty()) {
      std::vector<std::string> more = backend_.TakeOutput();
      for (std::string& m : more) out_.push_back(std::move(m));
    }
    if (out_.empty()) {
      // Reached when the program has ended and its last message is out. The empty reason changes
      // nothing, since OnProgramEnded has already set why_.
      if (program_ended_ && !close_started_) End(websocket::close_code::normal, "");
      return;
    }
    // No data may follow a close frame, so what is left is dropped.
    if (close_started_) {
      out_.clear();
      return;
    }
    writing_ = true;
    // The buffer refers to the string at the front of out_ without copying it, so that string must
    // stay in place until the handler removes it.
    ws_.async_write(net::buffer(out_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      self->writing_ = false;
                      self->out_.pop_front();
                      if (self->broken_) self->out_.clear();
                      if (ec) {
                        self->Broken("write failed");
                        return;
                      }
                      self->Flush();
                    });
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->OnRead(ec, n);
    });
  }

  void OnRead(beast::error_code ec, size_t) {
    if (ec) {
      // The connection itself still works here, so the page can be told the reason; other read
      // errors go to Broken, which sends nothing.
      if (ec == websocket::error::message_too_big) {
        End(websocket::close_code::too_big, "message too large");
        return;
      }
      Broken(ec == websocket::error::closed ? "closed by the page" : "connection lost");
      return;
    }
    if (!ws_.got_binary()) {
      buffer_.consume(buffer_.size());
      End(static_cast<websocket::close_code>(kCloseBadInput), "text message");
      return;
    }
    // Copied out before the buffer is emptied, so the next read starts with a clean buffer.
    const std::string message = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    switch (backend_.Deliver(message, SteadySeconds())) {
      case WebBackend::Delivery::kBadInput:
        End(static_cast<websocket::close_code>(kCloseBadInput), "bad input");
        return;
      case WebBackend::Delivery::kFlood:
        End(static_cast<websocket::close_code>(kCloseFlood), "key flood");
        return;
      case WebBackend::Delivery::kTaken:
        // Only input the backend took counts as activity; ignored messages do not put off the idle
        // close.
        ResetIdle();
        break;
      case WebBackend::Delivery::kIgnored:
        break;
    }
    // Asks for the next message only now, so one read at most is pending and messages are handled
    // in the order they came.
    if (!close_started_) Read();
  }

  // The connection is gone: nothing more is sent; the program ends.
  void Broken(const char* why) {
    if (why_.empty()) why_ = why;
    broken_ = true;
    // A message being written stays until its write returns.
    if (!writing_) out_.clear();
    // SessionEnded is not called here: the place stays taken until the program has noticed the
    // closed backend and its thread has ended.
    backend_.Close();
    idle_.cancel();
    beast::error_code ignored;
    // Operations still pending on the socket now finish with an error, and their handlers release
    // the session.
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void ResetIdle() {
    // Zero or less switches the idle limit off.
    if (server_->options.idle_seconds <= 0) return;
    // Setting a new time cancels the wait before it, whose handler then returns on the error. With
    // 600 seconds, input at second 500 moves the close from 600 to 1100.
    idle_.expires_after(std::chrono::seconds(server_->options.idle_seconds));
    idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;  // reset or cancelled
      self->End(static_cast<websocket::close_code>(kCloseIdle), "idle");
    });
  }

  std::shared_ptr<Impl> server_;
  const int id_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer idle_;
  beast::flat_buffer buffer_;
  WebBackend backend_;
  ProgramThread thread_;
  // Work guard for the io_context, set just before the thread starts and cleared once it has been
  // joined.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> running_;
  fs::path dir_;
  // The front element is the message being written while writing_ is set; it may not be removed or
  // changed until then.
  std::deque<std::string> out_;
  bool writing_ = false;
  bool accepted_ = false;
  bool close_started_ = false;
  // Set when the close has finished, well or not; close_started_ is set when it begins.
  bool closed_ = false;
  bool broken_ = false;
  bool program_ended_ = false;
  std::string why_;
  std::string program_error_;  // written by the program's thread before it posts
};

// An HTTP connection until it asks for a WebSocket or ends.
class WebServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Impl> server, tcp::socket socket)
      : server_(std::move(server)), stream_(std::move(socket)) {}

  void Start() { Read(); }
  // The pending read or write then fails, and its handler calls Done; the connection does not take
  // itself out of the set here.
  void Cancel() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  void Read() {
    // A parser serves one message, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(1024);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      // Also the way out when the page hangs up or the deadline passes; no answer is sent.
      Done();
      return;
    }
    http::request<http::string_body> req = parser_->release();
    const std::string path = PathOf(req.target());
    if (websocket::is_upgrade(req)) {
      // Only the end of the path counts, so the server works below any prefix: "/ws" and "/kb/ws"
      // both match. The length is tested first because size() - 3 would wrap on a shorter path.
      if (path.size() < 3 || path.compare(path.size() - 3, 3, "/ws") != 0) {
        Respond(http::status::not_found, "text/plain", "not found\n", req, false);
        return;
      }
      // With max_sessions 50, a visitor is let in at 49 active and refused at 50. The test and the
      // count below run in one handler on the network thread, so no two upgrades can share the
      // last place.
      if (server_->stopping || server_->active.load() >= server_->options.max_sessions) {
        Respond(http::status::service_unavailable, "text/html; charset=utf-8", server_->full_page,
                req, false);
        return;
      }
      const int id = server_->next_id++;
      ++server_->active;
      // The HTTP deadline would otherwise go with the stream and cut the session off; the
      // WebSocket has timeouts of its own.
      stream_.expires_never();
      auto session = std::make_shared<Session>(server_, id, std::move(stream_));
      server_->sessions[id] = session;
      session->Start(std::move(req));
      // The stream has moved to the session, so this object only has to leave the set.
      Done();
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      Respond(http::status::method_not_allowed, "text/plain", "method not allowed\n", req, false);
      return;
    }
    if (path.empty() || path.back() == '/' || path.ends_with("/index.html")) {
      // Loading the page takes no place. A visitor may thus get the page and still be refused at
      // the upgrade if others were quicker.
      const bool full = server_->active.load() >= server_->options.max_sessions;
      Respond(full ? http::status::service_unavailable : http::status::ok,
              "text/html; charset=utf-8", full ? server_->full_page : server_->page, req,
              req.keep_alive());
      return;
    }
    if (path.ends_with("/healthz")) {
      // Answers 200 even when the server is full, for example "ok 50/50".
      Respond(http::status::ok, "text/plain",
              "ok " + std::to_string(server_->active.load()) + "/" +
                  std::to_string(server_->options.max_sessions) + "\n",
              req, req.keep_alive());
      return;
    }
    Respond(http::status::not_found, "text/plain", "not found\n", req, req.keep_alive());
  }

  void Respond(http::status status, const char* type, const std::string& body,
               const http::request<http::string_body>& req, bool keep_alive) {
    // Shared with the write handler, because the response must outlive the asynchronous write.
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    res->set(http::field::server, "sagrino-web");
    res->set(http::field::content_type, type);
    // The same address gives the page or the busy notice depending on the moment; a stored copy
    // could show the wrong one.
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    // The page has to be self-contained: inline script and style run, connections go to its own
    // origin, and a script, style sheet or font from elsewhere is blocked.
    res->set("Content-Security-Policy",
             "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
             "connect-src 'self'; img-src 'self' data: blob:; base-uri 'none'; "
             "form-action 'none'; frame-ancestors 'none'");
    if (status == http::status::service_unavailable) res->set(http::field::retry_after, "60");
    if (req.method() != http::verb::head) res->body() = body;
    res->prepare_payload();
    // A HEAD answer carries the length a GET would have, but no body. It comes after
    // prepare_payload, which would set the length from the empty body.
    if (req.method() == http::verb::head) res->content_length(body.size());
    res->keep_alive(keep_alive);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, keep_alive](beast::error_code ec, size_t) {
                        if (ec || !keep_alive || self->server_->stopping) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          self->Done();
                          return;
                        }
                        // The connection is kept: the next request gets a new parser and a new
                        // deadline.
                        self->Read();
                      });
  }

  // Erasing an entry that is already gone does nothing. The handler that calls this holds its own
  // shared pointer, so the object lasts until the handler returns.
  void Done() { server_->connections.erase(shared_from_this()); }

  std::shared_ptr<Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void WebServer::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    self->OnAccept(ec, std::move(socket));
  });
}

void WebServer::Impl::OnAccept(beast::error_code ec, tcp::socket socket) {
  // Closing the acceptor ends the pending accept with an error. Returning without a new one lets
  // Run finish.
  if (stopping) return;
  if (!ec) {
    // Counts HTTP connections only; a connection that became a session has left the set. One too
    // many is closed without an answer.
    if (connections.size() >= options.max_connections) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      auto c = std::make_shared<Connection>(shared_from_this(), std::move(socket));
      connections.insert(c);
      c->Start();
    }
  }
  Accept();
}

void WebServer::Impl::SessionEnded(int id, const std::string& why) {
  // Makes the call count once per session: a second call finds no entry and leaves active alone.
  if (sessions.erase(id) == 0) return;
  const int left = --active;
  Log("session " + std::to_string(id) + " closed: " + why + " (" + std::to_string(left) +
      " active)");
}

void WebServer::Impl::SessionFreed() {
  // When the last session is gone, its memory goes back to the system, not
  // only to the allocator's free lists.
  if (--live == 0) malloc_trim(0);
}

void WebServer::Impl::Shutdown() {
  // A signal, Stop and the destructor can all lead here; only the first call does the work.
  if (stopping.exchange(true)) return;
  if (acceptor.is_open()) Log("stopping");
  beast::error_code ignored;
  acceptor.close(ignored);
  // A pending signal wait would keep Run from returning. Its handler sees the error and does not
  // call Shutdown.
  signals.cancel(ignored);
  for (auto& [id, weak] : sessions)
    if (auto s = weak.lock()) s->End(websocket::close_code::going_away, "server stopping");
  // Walks a copy, so that a connection leaving the set cannot disturb the loop.
  const auto open = connections;
  for (const auto& c : open) c->Cancel();
}

WebServer::WebServer(ServerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

WebServer::~WebServer() {
  // Handlers still queued (Run never called, or called no more) hold the
  // server's state: run them out so that everything is freed.
  impl_->Shutdown();
  // An io_context whose run has returned for lack of work stays stopped, and run would return at
  // once without this. Run must have returned before the server is destroyed.
  impl_->ioc.restart();
  // Waits for the programs still running too, as their work guards hold the loop until each has
  // been joined.
  impl_->ioc.run();
  std::error_code ec;
  if (!impl_->work_root.empty()) fs::remove_all(impl_->work_root, ec);
}

bool WebServer::Start(std::string* error) {
  Impl& s = *impl_;
  // error may be null. A work directory already made is left to the destructor.
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const fs::path kb = s.options.kb_path;
  std::string kb_bytes;
  if (!ReadWhole(kb, kb_bytes) || kb_bytes.empty())
    return fail("cannot read the knowledge base " + kb.string());
  if (kb_bytes.size() > kMaxReadBytes) return fail(kb.string() + " is too large");
  s.kb_name = SessionFileName(kb.filename().string(), "KB.KBS");
  // A file named "BASE" is stored as "BASE.KBS"; the fallback already has its extension.
  if (s.kb_name.find('.') == std::string::npos) s.kb_name += ".KBS";
  s.kb_files.emplace_back(s.kb_name, std::move(kb_bytes));
  // The knowledge base's hypertext files, for its HELP lines.
  std::error_code ec;
  uintmax_t hypertext = 0;
  // A bare file name has no parent path, and an empty path could not be listed.
  const fs::path kb_dir = kb.has_parent_path() ? kb.parent_path() : fs::path(".");
  // With ec given, a directory that cannot be opened yields no entries instead of an exception, so
  // the server starts without hypertext.
  for (const auto& entry : fs::directory_iterator(kb_dir, ec)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".HYP" || !entry.is_regular_file(ec)) continue;
    // The empty fallback marks a name the program could not reach, such as "my.notes.hyp" with its
    // two dots; the file is skipped.
    const std::string name = SessionFileName(entry.path().filename().string(), "");
    std::string bytes;
    if (name.empty() || !ReadWhole(entry.path(), bytes)) continue;
    hypertext += bytes.size();
    // The limit is on the sum: after a file of 20 MiB, one of 15 MiB would make 35, so it is left
    // out and the search ends. The order is the directory's own.
    if (hypertext > kMaxHypertextBytes) break;
    s.kb_files.emplace_back(name, std::move(bytes));
  }

  fs::path work = s.options.work_dir;
  if (work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    work = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = (work / "sagrino-web-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X's, so it needs the string's own buffer, and
  // pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) return fail("cannot make a directory in " + work.string());
  s.work_root = pattern;

  s.page = PageHtml(s.options.lang);
  s.full_page = FullPageHtml(s.options.lang);

  beast::error_code bec;
  // Takes numeric addresses only; a host name such as "localhost" is refused.
  const auto address = net::ip::make_address(s.options.bind, bec);
  if (bec) return fail("not an address: " + s.options.bind);
  const tcp::endpoint endpoint(address, s.options.port);
  s.acceptor.open(endpoint.protocol(), bec);
  // Lets a restarted server bind while connections of the last run still linger in the system.
  // Each step runs only if the one before succeeded, so bec keeps the first error.
  if (!bec) s.acceptor.set_option(net::socket_base::reuse_address(true), bec);
  if (!bec) s.acceptor.bind(endpoint, bec);
  if (!bec) s.acceptor.listen(net::socket_base::max_listen_connections, bec);
  if (bec) return fail("cannot listen on " + s.options.bind + ":" +
                       std::to_string(s.options.port) + ": " + bec.message());
  // Read back from the socket because port 0 asks the system to choose one.
  s.port = s.acceptor.local_endpoint().port();
  if (s.options.handle_signals) {
    s.signals.add(SIGINT);
    s.signals.add(SIGTERM);
    // One wait is enough, since Shutdown acts once.
    s.signals.async_wait([impl = impl_](beast::error_code e, int) {
      if (!e) impl->Shutdown();
    });
  }
  // Only queues the first accept; it is handled when Run is called.
  s.Accept();
  return true;
}

unsigned short WebServer::Port() const { return impl_->port; }

void WebServer::Run() {
  impl_->ioc.run();
}

void WebServer::Stop() {
  // Posted so that any thread may call it while the shutdown itself runs among the network
  // handlers. It returns before the sessions have ended.
  net::post(impl_->ioc, [impl = impl_] { impl->Shutdown(); });
}

int WebServer::ActiveSessions() const { return impl_->active; }

}  // namespace sag::web
