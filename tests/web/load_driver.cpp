/*
 * Puts a web server under load with many simulated pages, each typing a scripted consultation, and
 * reports latencies, wrong sessions and memory. The screens to expect come first, from headless
 * runs of the program for every prefix of the keys. A server is then started, or one already
 * listening is used, and two warm-up sessions run before memory is measured. A page sends its next
 * key only after its screen has matched the expected one, with pages and timers sharing one
 * io_context. At the end sessions must close, and a server started here must also exit cleanly
 * and, if asked, give its memory back.
 */
#include "load_driver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "page_client.h"
#include "platform/cp437.h"

namespace sag::web::test {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Two consultations of the demo: to the orchid, and a shorter one.
const char* kScripts[] = {
    "plant{Enter}{Enter}y{Enter}3{Enter}n{Enter}{Enter}{Esc}y{Enter}",
    "plant{Enter}{Down}{Down}{Enter}n{Enter}1{Enter}y{Enter}",
};

// A line such as "VmRSS:   5120 kB" gives 5120: strtol skips the blanks and stops at the unit. The
// result is -1 if the process is gone or the line is absent.
long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Starts the server on a free port; its pid and port.
bool Spawn(const LoadOptions& o, pid_t& pid, unsigned short& port) {
  int out[2];
  if (pipe(out) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Eight sessions more than the load needs, so the server's limit is not what the run meets.
    const std::string max = std::to_string(o.sessions + 8);
    execl(o.spawn.c_str(), o.spawn.c_str(), "--port", "0", "--max-sessions", max.c_str(), "--idle",
          "600", o.kb.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, which then reads an empty line and returns false.
    _exit(127);
  }
  // The parent's copy of the write end must go, or the read below would never see the end if the
  // child exits without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Port 0 lets the system choose, so the real port is taken from after the last colon of the
  // server's first output line.
  const size_t at = line.rfind(':');
  if (at == std::string::npos) return false;
  port = static_cast<unsigned short>(std::atoi(line.c_str() + at + 1));
  return port != 0;
}

// The count starts at the fourth character of the body. An answer other than 200 gives -1, which
// the caller waiting for 0 treats as not yet idle.
int Active(unsigned short port) {
  const HttpAnswer a = HttpGet(port, "/healthz");
  if (a.status != 200) return -1;
  return std::atoi(a.body.c_str() + 3);
}

// The cells' characters only: cheaper to compare on every message than text.
std::string Chars(const Screen& s) {
  std::string out;
  out.reserve(s.cells.size());
  for (const Cell& c : s.cells) out += static_cast<char>(c.ch);
  return out;
}

// One page working through its keys.
struct Walker {
  std::shared_ptr<Page> page;
  std::shared_ptr<net::steady_timer> timer;
  // Both point into tables of RunLoad that outlive the walkers. expected has one element more than
  // keys: expected[done] must be on the screen before keys[done] is sent.
  const std::vector<std::string>* keys = nullptr;      // one key each
  const std::vector<std::string>* expected = nullptr;  // Chars() after 0, 1, ... keys
  size_t done = 0;       // keys sent
  bool waiting = false;  // for the first change after a key
  bool pausing = false;  // thinking before the next key
  Clock::time_point sent;
  bool finished = false;
};

}  // namespace

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[at];
}

bool RunLoad(LoadOptions o, LoadReport& report) {
  if (o.program_path.empty() && !o.spawn.empty())
    o.program_path = (fs::path(o.spawn).parent_path() / "SAGRINO").string();
  // The headless runs work in directories of their own.
  o.program_path = fs::absolute(o.program_path).string();
  o.kb = fs::absolute(o.kb).string();
  // Writing to a closed connection then returns an error instead of ending this process. An
  // ignored signal stays ignored across fork and exec, so the server starts with the same setting.
  signal(SIGPIPE, SIG_IGN);
  auto fail = [&](const std::string& why) { report.failures.push_back(why); };

  // What every prefix of each script shows in the headless run.
  std::vector<std::vector<std::string>> keys(std::size(kScripts));
  std::vector<std::vector<std::string>> expected(std::size(kScripts));
  for (size_t s = 0; s < std::size(kScripts); ++s) {
    const std::string all = Keys(kScripts[s]);
    for (size_t i = 0; i < all.size();) {
      // A key beginning with a zero byte is two bytes long. Splitting it would send half a key and
      // shift every expected screen after it.
      const size_t n = all[i] == '\0' ? 2 : 1;
      keys[s].push_back(all.substr(i, n));
      i += n;
    }
    std::string prefix;
    auto cells = [&] {
      std::string text = HeadlessScreen(o.program_path, o.kb, prefix);
      Screen screen;
      // Back from UTF-8 rows to the grid's bytes.
      size_t row = 0, at = 0;
      while (row < static_cast<size_t>(kScreenRows) && at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = Utf8ToCp437(text.substr(at, end - at));
        for (size_t c = 0; c < line.size() && c < static_cast<size_t>(kScreenCols); ++c)
          screen.cells[row * kScreenCols + c].ch = static_cast<uint8_t>(line[c]);
        at = end + 1;
        ++row;
      }
      return Chars(screen);
    };
    expected[s].push_back(cells());
    for (const std::string& k : keys[s]) {
      prefix += k;
      expected[s].push_back(cells());
    }
  }
  // If the program cannot finish the first script by itself, its screens are no measure for the
  // server, so the run stops before starting one.
  if (HeadlessScreen(o.program_path, o.kb, Keys(kScripts[0])).find("the houseplant for you: ORCHID") ==
      std::string::npos) {
    fail("the headless run does not reach the conclusion");
    return false;
  }

  pid_t pid = 0;
  unsigned short port = o.port;
  if (!o.spawn.empty() && !Spawn(o, pid, port)) {
    fail("cannot start " + o.spawn);
    return false;
  }

  net::io_context ioc;
  int next_visitor = 0;
  auto consult = [&](int count, LoadReport& run, bool watch_memory) {
    // Sized once and never resized, because the callbacks below keep references to its elements.
    std::vector<Walker> walkers(static_cast<size_t>(count));
    const auto deadline = Clock::now() + std::chrono::seconds(o.limit_seconds);
    for (int i = 0; i < count; ++i) {
      Walker& w = walkers[static_cast<size_t>(i)];
      const size_t script = static_cast<size_t>(i) % std::size(kScripts);
      w.keys = &keys[script];
      w.expected = &expected[script];
      w.page = std::make_shared<Page>(ioc);
      w.timer = std::make_shared<net::steady_timer>(ioc);
      auto send_next = [&w] {
        w.pausing = false;
        // Some keys leave the screen as it is. Waiting for a change after such a key would stall
        // the page and record a false latency.
        w.waiting = (*w.expected)[w.done + 1] != (*w.expected)[w.done];
        w.sent = Clock::now();
        w.page->updates = 0;
        w.page->SendKeys((*w.keys)[w.done]);
        ++w.done;
        if (!w.waiting) {
          // Nothing will change on the screen: look again at once.
          net::post(w.page->ioc(), [page = w.page] {
            if (page->on_message) page->on_message(*page);
          });
        }
      };
      w.page->on_message = [&w, &run, send_next, think = o.think_ms](Page& page) {
        // A message arriving during the pause finds the screen already matching and would
        // otherwise send the next key twice.
        if (w.finished || w.pausing) return;
        if (w.waiting && page.updates > 0) {
          w.waiting = false;
          run.latencies_ms.push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - w.sent).count());
        }
        // The server may draw a screen in several messages; an unfinished one is left until the
        // next arrives. The latency above therefore ends at the first update, not at the full
        // screen.
        if (Chars(page.screen) != (*w.expected)[w.done]) return;
        if (w.done == w.keys->size()) {
          w.finished = true;
          ++run.finished;
          return;
        }
        if (think <= 0) {
          send_next();
          return;
        }
        w.pausing = true;
        w.timer->expires_after(std::chrono::milliseconds(think));
        w.timer->async_wait([send_next, timer = w.timer](boost::system::error_code ec) {
          if (!ec) send_next();
        });
      };
      // Each page its own visitor id, as the page makes one: a proxy that
      // hashes it spreads the pages over its servers.
      w.page->Connect(port, "/ws?v=visitor" + std::to_string(next_visitor++));
    }
    long peak = 0;
    auto all_done = [&] {
      int ended = 0;
      for (const Walker& w : walkers) {
        // One page closed too early ends the whole run at once instead of using up the time limit.
        if (w.page->closed && !w.finished) return true;  // reported below
        ended += w.finished;
      }
      return ended == count;
    };
    const bool in_time = RunUntil(
        ioc,
        [&] {
          // The condition also serves as the memory sampler, so the peak is the highest of the
          // moments at which it was evaluated.
          if (pid && watch_memory) peak = std::max(peak, RssKiB(pid));
          return all_done();
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!in_time) fail("the sessions did not finish in time");
    for (size_t i = 0; i < walkers.size(); ++i) {
      const Walker& w = walkers[i];
      if (w.finished) continue;
      ++run.wrong;
      // Each unfinished session is counted, but only the first three are described, to keep the
      // report readable.
      if (run.wrong <= 3)
        fail("session " + std::to_string(i) + " stopped after " + std::to_string(w.done) +
             " keys (close code " + std::to_string(w.page->close_code) + "):\n" + w.page->Text());
    }
    if (watch_memory) run.rss_peak_kib = peak;
    for (Walker& w : walkers) {
      w.timer->cancel();
      w.page->Close();
    }
    RunUntil(
        ioc,
        [&] {
          return std::all_of(walkers.begin(), walkers.end(),
                             [](const Walker& w) { return w.page->closed; });
        },
        std::chrono::seconds(20));
    // These callbacks refer to walkers that vanish when consult returns, so they are removed
    // before the last handlers run.
    for (Walker& w : walkers) w.page->on_message = nullptr;
    // Handlers still queued (a timer's, a look again) hold only pages.
    ioc.poll();
  };
  auto wait_idle = [&] {
    // 400 tries with 50 ms between them, about 20 seconds at least before giving up.
    for (int i = 0; i < 400; ++i) {
      if (Active(port) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };

  // First sessions load what every later one shares (pages of the program
  // file, the allocator's first chunks).
  LoadReport warm;
  consult(2, warm, false);
  if (warm.finished != 2) fail("the warm-up consultations did not finish");
  if (!wait_idle()) fail("sessions stay open after the warm-up");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  report.rss_before_kib = pid ? RssKiB(pid) : 0;

  const auto started = Clock::now();
  if (report.failures.empty()) consult(o.sessions, report, true);
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!wait_idle()) fail("sessions stay open after their pages closed");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  report.rss_after_kib = pid ? RssKiB(pid) : 0;

  if (report.finished != o.sessions) fail("not every consultation reached its end");
  if (o.check_memory && pid) {
    // Back to where it started, give or take what the allocator keeps.
    const long slack = std::max(4096L, report.rss_before_kib / 10);
    if (report.rss_after_kib > report.rss_before_kib + slack)
      fail("the server's memory did not come back: " + std::to_string(report.rss_after_kib) +
           " KiB after, " + std::to_string(report.rss_before_kib) + " KiB before");
  }
  if (pid) {
    kill(pid, SIGTERM);
    int ws = 0;
    bool reaped = false;
    // The server has about 10 seconds to end by itself; after that it is killed and reaped, so no
    // process is left behind.
    for (int i = 0; i < 200 && !reaped; ++i) {
      reaped = waitpid(pid, &ws, WNOHANG) == pid;
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      fail("the server did not stop on SIGTERM");
    } else if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
      fail("the server ended with status " + std::to_string(ws));
    }
  }
  return report.failures.empty();
}

}  // namespace sag::web::test
