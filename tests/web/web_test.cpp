// sagrino-web in one process: the wire format, the backend's limits, and
// the server on the loopback with pages driven by key messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "page_client.h"
#include "platform/keys.h"
#include "web/server.h"
#include "web/web_backend.h"

namespace sag::web::test {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
using namespace std::chrono_literals;

// Adjacent literals are joined at compile time, so SAGRINO_BINARY_DIR has to be a string literal
// set by the build.
const std::string kDemo = SAGRINO_BINARY_DIR "/DEMO.KBS";
const std::string kProgramPath = SAGRINO_BINARY_DIR "/SAGRINO";

// The demo's consultation to the orchid, one answer a step.
const std::vector<std::string> kOrchidSteps = {
    "plant", "{Enter}", "{Enter}", "y{Enter}", "3{Enter}", "n{Enter}", "{Enter}", "{Esc}", "y{Enter}"};
constexpr std::string_view kOrchid = "the houseplant for you: ORCHID";

// ---- The wire format ------------------------------------------------

TEST(WebProtocol, ScreenUpdatesCarryExactlyTheChanges) {
  // Plays both ends of the format: the update is built from one screen to the next and applied to
  // a separate page, which must then equal the new screen.
  Console console;
  console.Print("hello");
  Screen page;  // what the page holds: blanks, as a page starts
  page.cells.fill(Cell{' ', 7});
  const Screen first = Screen::Of(console);
  std::string m = ScreenUpdate(nullptr, first);
  ASSERT_TRUE(ApplyScreenUpdate(m, page));
  EXPECT_EQ(page, first);

  // Two changes far apart are two runs; one cell between changes is sent along.
  console.At(3, 10) = Cell{'x', 0x1E};
  console.At(3, 12) = Cell{'y', 0x1E};
  console.At(25, 80) = Cell{'z', 0x70};
  console.Locate(25, 81);  // a wrap still pending shows in column 80
  console.SetCursorShape(CursorShape::Block);
  console.SetCursorVisible(false);
  const Screen second = Screen::Of(console);
  m = ScreenUpdate(&first, second);
  // Four bytes of head, then the runs, each with three bytes of its own head and two bytes a cell.
  // Columns 10 to 12 make one run of 3 cells (9 bytes) and the corner cell a run of 1 (5 bytes),
  // 18 in all. Sending the unchanged cell between costs 2 bytes, less than the 3 of another run
  // head.
  EXPECT_EQ(m.size(), 4u + (3 + 3 * 2) + (3 + 1 * 2));
  ASSERT_TRUE(ApplyScreenUpdate(m, page));
  EXPECT_EQ(page, second);
  EXPECT_EQ(page.cursor_col, 80);
  EXPECT_TRUE(page.block_cursor);
  EXPECT_FALSE(page.cursor_visible);
  // No change: the cursor only.
  EXPECT_EQ(ScreenUpdate(&second, second).size(), 4u);

  // Malformed messages change nothing.
  const Screen before = page;
  // The second string needs its explicit length, as the constructor would otherwise stop at the
  // zero byte. Others are cut short, name row 26 of 25, start a run of 2 in column 80, or carry an
  // unknown kind.
  for (const std::string& bad :
       {std::string("S\1\1"), std::string("S\1\0\1", 4), std::string("S\1\1\1\1\1\2x"),
        std::string("S\1\1\1\x1a\1\1x\7"), std::string("S\1\1\1\1\x50\2xxxx"),
        std::string("X\1\1\1")}) {
    EXPECT_FALSE(ApplyScreenUpdate(bad, page)) << bad.size();
    EXPECT_EQ(page, before);
  }
}

// One table serves both outcomes: an empty key list means that the whole message must be refused,
// even when its first keys were good, as with an "a" followed by a cut extended key. The last two
// rows sit on either side of kMaxKeysPerMessage.
TEST(WebProtocol, KeyMessages) {
  struct Case {
    std::string body;
    std::vector<std::string> keys;  // empty: refused
  };
  // Built by count, because a std::string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a", {"a"}},
      {"ab\r", {"a", "b", "\r"}},
      {nul + "\x3b", {key::F1}},
      {nul + "\x48" + "x", {key::Up, "x"}},
      {nul + "\x0f", {ExtendedKey(15)}},          // Shift-Tab
      {nul + "\x1e", {ExtendedKey(30)}},          // Alt-A
      {nul + "\x71", {AltFunctionKey(10)}},
      {nul + "\x84", {key::CtrlPgUp}},
      {"\xff\x01", {"\xff", "\x01"}},             // every character code is a key
      {"", {}},                                   // no key
      {nul, {}},                                  // a cut extended key
      {"a" + nul, {}},
      {nul + "\x00", {}},                         // unknown scan codes
      {nul + "\x3a", {}},
      {nul + "\x85", {}},
      {nul + "\xff", {}},
      {std::string(kMaxKeysPerMessage, 'a'), std::vector<std::string>(kMaxKeysPerMessage, "a")},
      {std::string(kMaxKeysPerMessage + 1, 'a'), {}},
  };
  for (const Case& c : cases) {
    const auto keys = ParseKeys(c.body);
    if (c.keys.empty()) {
      EXPECT_FALSE(keys.has_value()) << KeyName(c.body);
    } else {
      ASSERT_TRUE(keys.has_value()) << KeyName(c.body);
      EXPECT_EQ(*keys, c.keys);
    }
  }
}

// ---- The backend alone ----------------------------------------------

TEST(WebBackendTest, KeyFloodsAndBadMessagesAreTold) {
  int wakes = 0;
  // The limits are 10 keys pending, 5 keys a second and a burst of 8. Two messages of 4 use up the
  // burst; 2 more keys would still fit the pending 10, so the refusal below comes from the burst
  // alone. The second argument of Deliver is the time in seconds, which lets the test run without
  // waiting.
  WebBackend b([&] { ++wakes; }, KeyLimits{10, 5, 8});
  using D = WebBackend::Delivery;
  EXPECT_EQ(b.Deliver("Kabcd", 0), D::kTaken);
  EXPECT_EQ(b.Deliver("Kabcd", 0), D::kTaken);
  EXPECT_EQ(b.Deliver("Kab", 0), D::kFlood);  // the burst of 8 is used up
  WebBackend slow([] {}, KeyLimits{10, 5, 8});
  for (int s = 0; s < 10; ++s) EXPECT_EQ(slow.Deliver("K", s), D::kBadInput);
  for (int s = 0; s < 30; ++s) {
    // Five keys a second are taken for ever, as long as they are read.
    ASSERT_EQ(slow.Deliver("Kabcde", s), D::kTaken) << s;
    Console c;
    // Reading the five keys keeps the pending count down. Left unread they would reach 10 after
    // the second round, and the third would be refused for that reason instead of for its rate.
    for (int k = 0; k < 5; ++k) slow.ReadKey(c);
  }
  // Unread keys pile up to the pending limit.
  WebBackend idle([] {}, KeyLimits{10, 100, 100});
  // Ten keys fill the pending limit exactly, so one more is a flood although the rate and burst of
  // 100 are far away.
  EXPECT_EQ(idle.Deliver("K0123456789", 0), D::kTaken);
  EXPECT_EQ(idle.Deliver("Kx", 1), D::kFlood);
  // The last view is given its length so that the zero byte counts: it is an extended key with its
  // second byte missing.
  for (std::string_view bad : {std::string_view(""), std::string_view("Z"), std::string_view("K\0", 2)})
    EXPECT_EQ(idle.Deliver(bad, 2), D::kBadInput);
  // Uploads nobody waits for are dropped.
  EXPECT_EQ(idle.Deliver("Uxyz", 3), D::kIgnored);
  EXPECT_EQ(idle.Deliver("C", 3), D::kIgnored);
}

// Closing must wake a reader that is already blocked and also stay in force: the two calls after
// the join start on a closed backend and have to throw at once rather than wait.
TEST(WebBackendTest, ClosingEndsEveryWait) {
  WebBackend b([] {});
  std::thread closer([&] {
    // The pause gives the main thread time to block in ReadKey before the close arrives.
    std::this_thread::sleep_for(50ms);
    b.Close();
  });
  Console c;
  EXPECT_THROW(b.ReadKey(c), ProgramExit);
  closer.join();
  EXPECT_THROW(b.Upload(10, nullptr), ProgramExit);
  EXPECT_THROW(b.ReadKey(c), ProgramExit);
}

TEST(WebBackendTest, UploadsEndByFileCancelOrEsc) {
  struct Case {
    std::string what;
    std::string message;  // what the page sends while the program waits
    // An empty file is a result holding an empty string; nullopt means that no file came.
    std::optional<std::string> result;
    bool too_large;
  };
  const Case cases[] = {
      {"a file", "Uabc", std::string("abc"), false},
      {"an empty file", "U", std::string(), false},
      {"cancel", "C", std::nullopt, false},
      {"the page finds it too large", "T", std::nullopt, true},
      {"larger than asked", "U12345", std::nullopt, true},
      {"Esc on the grid", "K\x1b", std::nullopt, false},
  };
  for (const Case& c : cases) {
    WebBackend b([] {});
    std::optional<std::string> got;
    bool too_large = false;
    // Upload blocks until the page answers, so it runs on a thread of its own while the test plays
    // the page.
    std::thread program([&] { got = b.Upload(4, &too_large); });
    // The request goes out first.
    std::vector<std::string> out;
    // Polls for at most about a second (200 times 5 ms), since the request appears whenever the
    // other thread gets there.
    for (int i = 0; i < 200 && out.empty(); ++i) {
      out = b.TakeOutput();
      if (out.empty()) std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(out, std::vector<std::string>{UploadRequest(4)}) << c.what;
    EXPECT_EQ(b.Deliver(c.message, 0), WebBackend::Delivery::kTaken) << c.what;
    // The join comes before the checks because the thread writes got and too_large; reading them
    // earlier would be a data race.
    program.join();
    EXPECT_EQ(got, c.result) << c.what;
    EXPECT_EQ(too_large, c.too_large) << c.what;
    // A page whose chooser is still open is told to close it.
    const bool told = b.TakeOutput() == std::vector<std::string>{std::string(1, kUploadOver)};
    // The notice is expected exactly when no file was accepted; after a file, even an empty one,
    // it must be missing.
    EXPECT_EQ(told, !c.result.has_value()) << c.what;
  }
}

// Checks the handshake that lets a driver go step by step: after a delivery, AwaitProgramWaiting
// returns once the program has used what it can and is waiting again, and tells what for.
TEST(WebBackendTest, DriversWaitUntilTheProgramTookWhatItWasSent) {
  using D = WebBackend::Delivery;
  using W = WebBackend::Wait;
  WebBackend b([] {});
  int taken = 0;  // written by the program only while the driver waits
  std::optional<std::string> file;
  std::thread program([&] {
    Console c;
    try {
      for (;;) {
        const std::string k = b.ReadKey(c);
        ++taken;
        // The key u makes this small program ask for a file, which moves its wait from keys to an
        // upload.
        if (k == "u") file = b.Upload(8, nullptr);
      }
    } catch (const ProgramExit&) {
    }
  });
  EXPECT_EQ(b.AwaitProgramWaiting(), W::kKey);
  struct Step {
    std::string message;
    W wait;     // what the program waits for next
    int taken;  // keys it has read by then
  };
  // The count shows the order: a and b make 2, u makes 3 and opens the upload, x stays queued at
  // 3, and the file ends the upload so that x is read as the fourth.
  const Step steps[] = {
      {"Kab", W::kKey, 2},
      {"Ku", W::kFile, 3},
      {"Kx", W::kFile, 3},  // a key while a file is awaited waits its turn
      {"Uabc", W::kKey, 4},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(b.Deliver(step.message, 0), D::kTaken) << step.message;
    EXPECT_EQ(b.AwaitProgramWaiting(), step.wait) << step.message;
    EXPECT_EQ(taken, step.taken) << step.message;
  }
  EXPECT_EQ(file, std::optional<std::string>("abc"));
  // Closing makes the blocked ReadKey throw ProgramExit, the way out of the endless loop, so the
  // join below can return.
  b.Close();
  EXPECT_EQ(b.AwaitProgramWaiting(), W::kClosed);
  program.join();
}

// A slow page must not build up a backlog: a thousand screens presented before one is taken cause
// a single wake and a single message, which carries the last screen.
TEST(WebBackendTest, ScreensAreNeverQueued) {
  int wakes = 0;
  WebBackend b([&] { ++wakes; });
  Console c;
  for (int i = 0; i < 1000; ++i) {
    c.Print("x");
    b.Present(c);
  }
  EXPECT_EQ(wakes, 1);
  std::vector<std::string> out = b.TakeOutput();
  ASSERT_EQ(out.size(), 1u);
  Screen page;
  ASSERT_TRUE(ApplyScreenUpdate(out[0], page));
  EXPECT_EQ(page, Screen::Of(c));
  EXPECT_TRUE(b.TakeOutput().empty());
  b.Present(c);  // nothing new
  EXPECT_TRUE(b.TakeOutput().empty());
}

// ---- The server on the loopback -------------------------------------

class WebServerTest : public ::testing::Test {
 protected:
  // Without the demo and the message file the tests are skipped rather than failed. The process id
  // in the directory name keeps test processes running side by side out of each other's files.
  void SetUp() override {
    if (!fs::exists(kDemo) || !fs::exists(kProgramPath + ".MSG"))
      GTEST_SKIP() << "no demo or message file in " << SAGRINO_BINARY_DIR;
    work_ = (fs::temp_directory_path() / ("sagrino-webtest-" + std::to_string(getpid()))).string();
    fs::create_directories(work_);
  }
  void TearDown() override {
    StopServer();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  // Starts a server on its own thread, while the pages stay on the test's thread and move only
  // when ioc_ is run. The defaults leave room for tests that are not about limits.
  void StartServer(int max_sessions = 50, int idle = 600, KeyLimits limits = {}) {
    ServerOptions o;
    // Port 0 lets the system pick a free one; the real number is known after Start and kept in
    // port_.
    o.port = 0;
    o.kb_path = kDemo;
    o.program_path = kProgramPath;
    o.work_dir = work_;
    o.max_sessions = max_sessions;
    o.idle_seconds = idle;
    o.key_limits = limits;
    o.log = &log_;
    server_ = std::make_unique<WebServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    port_ = server_->Port();
    // Reset before the thread starts, so that the flag set after Run returns cannot be
    // overwritten.
    ran_out_ = false;
    runner_ = std::thread([this] {
      server_->Run();
      ran_out_ = true;
    });
  }
  // Stop comes first, then ioc_ runs so that the pages can answer, and only then the join; joining
  // at once would hold up the one thread that runs the pages. Does nothing without a server, and
  // skips the join when a test has already done it.
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    // The pages answer the server's close.
    RunUntil(ioc_, [&] { return ran_out_.load(); }, 30s);
    if (runner_.joinable()) runner_.join();
    server_.reset();
  }

  // Returns a page whose prompt is on the screen, so a test can type at once. A closed connection
  // ends both waits early. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value, so the page comes back even after a failure.
  std::shared_ptr<Page> Open() {
    auto page = std::make_shared<Page>(ioc_);
    page->Connect(port_);
    EXPECT_TRUE(RunUntil(ioc_, [&] { return page->open || page->closed; }));
    EXPECT_TRUE(page->open) << "status " << page->refused_status;
    // The prompt is up.
    EXPECT_TRUE(RunUntil(ioc_, [&] { return page->Shows("F1 Help") || page->closed; }));
    return page;
  }
  // Waiting also ends when the page closes, which saves the full 20 seconds; the second comparison
  // then decides whether the text was really reached.
  bool WaitText(Page& page, const std::string& want) {
    return RunUntil(ioc_, [&] { return page.Text() == want || page.closed; }, 20s) &&
           page.Text() == want;
  }
  bool WaitShows(Page& page, std::string_view text) {
    return RunUntil(ioc_, [&] { return page.Shows(text) || page.closed; }, 20s) && page.Shows(text);
  }
  bool WaitClosed(Page& page) {
    return RunUntil(ioc_, [&] { return page.closed; }, 20s);
  }
  // Runs the pages while it polls, because a session may need its page's answer to a close before
  // it is gone.
  bool WaitActive(int n) {
    return RunUntil(ioc_, [&] { return server_->ActiveSessions() == n; }, 20s);
  }
  // The session directories under the work directory's server directory.
  std::vector<fs::path> SessionDirs() {
    std::vector<fs::path> out;
    for (const auto& root : fs::directory_iterator(work_))
      for (const auto& s : fs::directory_iterator(root.path())) out.push_back(s.path());
    return out;
  }

  std::string work_;
  std::ostringstream log_;
  std::unique_ptr<WebServer> server_;
  std::thread runner_;
  std::atomic<bool> ran_out_{false};
  unsigned short port_ = 0;
  net::io_context ioc_;
};

TEST_F(WebServerTest, ConsultsTheDemoAsTheHeadlessRunDoes) {
  StartServer();
  auto page = Open();
  std::string script;
  ASSERT_TRUE(WaitText(*page, HeadlessScreen(kProgramPath, kDemo, "")));
  for (const std::string& step : kOrchidSteps) {
    script += step;
    page->SendKeys(Keys(step));
    // The headless run starts afresh each time, so it gets all the keys up to this step, while the
    // page gets just the new ones. A difference is thus caught at the step where it first appears.
    const std::string want = HeadlessScreen(kProgramPath, kDemo, Keys(script));
    ASSERT_TRUE(WaitText(*page, want)) << "after " << script << "\n" << page->Text() << "---\n" << want;
  }
  EXPECT_TRUE(page->Shows(kOrchid));
  EXPECT_FALSE(page->malformed);
  // Colours come with the cells: the title bar is black on grey.
  EXPECT_EQ(page->screen.cells[0].attr, MakeAttr(0, 7));
}

TEST_F(WebServerTest, QuitEndsTheSessionAndFreesIt) {
  StartServer();
  auto page = Open();
  ASSERT_EQ(server_->ActiveSessions(), 1);
  ASSERT_EQ(SessionDirs().size(), 1u);
  // The File menu has only Quit: F3, File, then Enter on the one entry.
  page->SendKeys(Keys("{F3}f{Enter}"));
  ASSERT_TRUE(WaitClosed(*page));
  // 1000 is the WebSocket code for a normal close.
  EXPECT_EQ(page->close_code, 1000);
  // The page may see the close before the server has let go of the session, so the directory is
  // checked after the count has dropped.
  ASSERT_TRUE(WaitActive(0));
  EXPECT_TRUE(SessionDirs().empty());
}

TEST_F(WebServerTest, AClosedTabEndsItsSession) {
  StartServer();
  auto a = Open();
  ASSERT_TRUE(WaitActive(1));
  a->Close();
  ASSERT_TRUE(WaitActive(0));
  {
    // This page has a context of its own so that it can vanish without touching the fixture's. Its
    // pending read still holds a pointer to it after the reset; destroying the context drops that
    // handler and with it the page.
    net::io_context other;
    auto b = std::make_shared<Page>(other);
    b->Connect(port_);
    ASSERT_TRUE(RunUntil(other, [&] { return b->open; }));
    ASSERT_TRUE(WaitActive(1));
    b.reset();
  }  // the context goes, and the socket with it: no close frame
  ASSERT_TRUE(WaitActive(0));
  EXPECT_TRUE(SessionDirs().empty());
}

TEST_F(WebServerTest, BadInputEndsThatSessionOnly) {
  // The flood below sends 40 messages of 100 keys, 4000 in all, against a burst of 300 and 60 keys
  // a second, so it goes over however fast the program reads.
  StartServer(50, 600, KeyLimits{256, 60, 300});
  auto bystander = Open();
  const std::string nul(1, '\0');
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, bool>> messages;  // bytes, binary
    // A negative code means that this code or none at all is accepted, for a close frame that may
    // get lost.
    int close_code;
  };
  std::vector<std::pair<std::string, bool>> flood;
  for (int i = 0; i < 40; ++i) flood.emplace_back("K" + std::string(100, 'a'), true);
  const Case cases[] = {
      {"a text message", {{"hello", false}}, 4001},
      {"an empty message", {{"", true}}, 4001},
      {"an unknown kind", {{"Zzz", true}}, 4001},
      {"an unknown key code", {{"K" + nul + "\xff", true}}, 4001},
      {"a cut extended key", {{"K" + nul, true}}, 4001},
      {"too many keys at once", {{"K" + std::string(kMaxKeysPerMessage + 1, 'a'), true}}, 4001},
      // Cut off while the page still writes: the close frame may be lost in
      // the reset of the connection.
      {"a huge message", {{"K" + std::string(1 << 20, 'a'), true}}, -1009},
      {"a key flood", flood, 4002},
  };
  std::string typed;
  for (const Case& c : cases) {
    auto page = Open();
    for (const auto& [bytes, binary] : c.messages) page->Send(bytes, binary);
    ASSERT_TRUE(WaitClosed(*page)) << c.what;
    if (c.close_code > 0) {
      EXPECT_EQ(page->close_code, c.close_code) << c.what;
    } else {
      EXPECT_TRUE(page->close_code == -c.close_code || page->close_code == 0) << c.what;
    }
    // One session left means that the offender is gone and the bystander is still there.
    ASSERT_TRUE(WaitActive(1)) << c.what;
    // The other session types on.
    typed += 'q';
    bystander->SendKeys("q");
    ASSERT_TRUE(WaitShows(*bystander, typed)) << c.what;
  }
}

// Bytes that are not WebSocket frames at all, after the upgrade and before it.
TEST_F(WebServerTest, GarbageOnTheSocketEndsThatConnectionOnly) {
  StartServer();
  auto bystander = Open();
  // The fixed seed gives the same junk on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const bool upgrade : {true, false}) {
    net::io_context io;
    net::ip::tcp::socket s(io);
    s.connect({net::ip::make_address("127.0.0.1"), port_});
    if (upgrade) {
      const std::string hello =
          "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
      net::write(s, net::buffer(hello));
      std::string answer;
      net::read_until(s, net::dynamic_buffer(answer), "\r\n\r\n");
      // The bystander and this connection make two. Without the upgrade no session begins, and the
      // count stays at one.
      ASSERT_TRUE(WaitActive(2));
    }
    std::string junk(4096, '\0');
    for (char& ch : junk) ch = static_cast<char>(random());
    boost::system::error_code ec;
    // Takes an error code instead of throwing, since the server may hang up while the junk is
    // still being written.
    net::write(s, net::buffer(junk), ec);
    // The server hangs up.
    char buf[4096];
    size_t total = 0;
    // Reads until the connection ends, by a clean end or a reset. What the server sends before
    // that is ignored, but must stay under 1 MiB.
    for (;;) {
      const size_t n = s.read_some(net::buffer(buf), ec);
      if (ec) break;
      total += n;
      ASSERT_LT(total, 1u << 20);
    }
    ASSERT_TRUE(WaitActive(1)) << upgrade;
  }
  bystander->SendKeys("q");
  EXPECT_TRUE(WaitShows(*bystander, "q"));
}

TEST_F(WebServerTest, AFullServerSaysSo) {
  StartServer(2);
  auto a = Open();
  auto b = Open();
  // Made by hand, as Open would report the refusal as a failure.
  auto c = std::make_shared<Page>(ioc_);
  c->Connect(port_);
  ASSERT_TRUE(RunUntil(ioc_, [&] { return c->closed; }));
  EXPECT_EQ(c->refused_status, 503);
  const HttpAnswer full = HttpGet(port_, "/");
  EXPECT_EQ(full.status, 503);
  EXPECT_NE(full.body.find("Every place is taken"), std::string::npos);
  a->Close();
  // The place is free again only when the server has ended the session, not when the page asks to
  // close.
  ASSERT_TRUE(WaitActive(1));
  const HttpAnswer page = HttpGet(port_, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("new WebSocket"), std::string::npos);
  auto d = Open();
  EXPECT_TRUE(d->open);
  // The two are b and d; the refused page and the plain requests take no place.
  EXPECT_EQ(HttpGet(port_, "/healthz").body, "ok 2/2\n");
  EXPECT_EQ(HttpGet(port_, "/secret").status, 404);
}

TEST_F(WebServerTest, IdleSessionsEnd) {
  // One idle second is allowed. The page sends no keys after the prompt is up, so the server has
  // to close it by itself.
  StartServer(10, 1);
  auto page = Open();
  ASSERT_TRUE(WaitClosed(*page));
  EXPECT_EQ(page->close_code, 4000);
  EXPECT_TRUE(WaitActive(0));
}

TEST_F(WebServerTest, ValuesGoAsDownloadAndComeBackAsUpload) {
  StartServer();
  auto page = Open();
  std::string script;
  for (const std::string& step : kOrchidSteps) script += step;
  page->SendKeys(Keys(script));
  ASSERT_TRUE(WaitShows(*page, kOrchid));
  // Top menu, Consult (the editor is not there), Save values.
  page->SendKeys(Keys("{F3}cs"));
  ASSERT_TRUE(RunUntil(ioc_, [&] { return !page->downloads.empty(); }));
  ASSERT_TRUE(WaitShows(*page, "Values saved as DEMO.VAL for download."));
  const auto [name, bytes] = page->downloads[0];
  EXPECT_EQ(name, "DEMO.VAL");
  ASSERT_GE(bytes.size(), 40u);
  // The literal is split because "\x00" followed directly by 1 would be read as one longer hex
  // escape. The length 8 keeps the zero byte: four bytes of mark and four of version text.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x4f\x61\xbc\x00" "1.02", 8));

  struct Case {
    std::string what;
    std::string answer;  // what the page sends
    std::string shown;
  };
  std::string other = bytes;
  // One changed byte in the mark is enough to make it another kind of file.
  other[0] = 'X';
  const Case cases[] = {
      {"another kind of file", "U" + other, "DEMO.VAL is not a file of the right kind"},
      {"the file saved", "U" + bytes, "Values loaded from DEMO.VAL."},
      {"a cancel", "C", ""},
  };
  for (const Case& c : cases) {
    // The count before the keys tells this round's request from those of earlier rounds.
    const int asked = page->upload_requests;
    page->SendKeys(Keys("{Esc}{Ctrl-Z}{F3}cl"));  // back to the prompt, then Load values
    ASSERT_TRUE(RunUntil(ioc_, [&] { return page->upload_requests > asked; })) << c.what;
    // The limit follows the memory model set at build time: 40 bytes and 66 for each value, so
    // 13240 bytes for 200 values, 26440 for 400 and 66040 for 1000.
    EXPECT_EQ(page->upload_max, 40u + 66u * (SAGRINO_MEMORY_MODEL == 3 ? 1000 : SAGRINO_MEMORY_MODEL == 2 ? 400 : 200));
    ASSERT_TRUE(WaitShows(*page, "Choose the values file in the browser")) << c.what;
    const int overs = page->upload_overs;
    page->Send(c.answer);
    // A cancel has no text to wait for, so the message that closes the chooser is the sign that it
    // arrived.
    if (c.shown.empty()) {
      // The page is told to close its file chooser.
      ASSERT_TRUE(RunUntil(ioc_, [&] { return page->upload_overs > overs; })) << c.what;
    } else {
      ASSERT_TRUE(WaitShows(*page, c.shown)) << c.what << "\n" << page->Text();
    }
    if (c.answer == "U" + other) page->SendKeys("x");  // the message waits for a key
  }
  // The visitor's file stays in the session's directory.
  const auto dirs = SessionDirs();
  ASSERT_EQ(dirs.size(), 1u);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dirs[0])) files.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"DEMO.KBS", "DEMO.VAL"}));
}

// Different answers in many sessions at once: each page shows its own run.
TEST_F(WebServerTest, ManySessionsShowOnlyTheirOwnScreens) {
  StartServer();
  const std::string orchid = [&] {
    std::string s;
    for (const std::string& step : kOrchidSteps) s += step;
    return s;
  }();
  const std::string other = "plant{Enter}{Down}{Down}{Enter}n{Enter}1{Enter}y{Enter}";
  const std::string want[2] = {HeadlessScreen(kProgramPath, kDemo, Keys(orchid)),
                               HeadlessScreen(kProgramPath, kDemo, Keys(other))};
  // If both scripts ended on the same screen, a mix-up between sessions would go unnoticed.
  ASSERT_NE(want[0], want[1]);
  std::vector<std::shared_ptr<Page>> pages;
  for (int i = 0; i < 20; ++i) pages.push_back(Open());
  // The keys go to all the pages before the first is checked, so that the 20 consultations
  // overlap. Even pages get the orchid answers, odd pages the others.
  for (size_t i = 0; i < pages.size(); ++i) pages[i]->SendKeys(Keys(i % 2 ? other : orchid));
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_TRUE(WaitText(*pages[i], want[i % 2])) << i << "\n" << pages[i]->Text();
}

TEST_F(WebServerTest, StoppingEndsEverySession) {
  StartServer();
  std::vector<std::shared_ptr<Page>> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(Open());
  server_->Stop();
  for (auto& p : pages) {
    ASSERT_TRUE(WaitClosed(*p));
    // 1001 is the WebSocket code for an endpoint that is going away, distinct from the 1000 of a
    // program that quits.
    EXPECT_EQ(p->close_code, 1001);
  }
  // Run must return once the pages have closed. The thread is joined here so that the session
  // count is read after the server has finished; TearDown then finds nothing left to join.
  ASSERT_TRUE(RunUntil(ioc_, [&] { return ran_out_.load(); }));
  runner_.join();
  EXPECT_EQ(server_->ActiveSessions(), 0);
}

}  // namespace
}  // namespace sag::web::test
