// Many pages at once consult the demo on a sagrino-web server on the
// loopback, one key at a time: after every key each page must show what
// the headless run of its own keys shows (so no page sees another's screen),
// and every consultation must reach its conclusion. Reports the time from a
// key to the first screen change and the server's memory.
//
//   sagrino-web-load --spawn SAGRINO-WEB --kb KB [--sessions N] [--check-memory]
//   sagrino-web-load --port N --kb KB --program-path DIR/SAGRINO [--sessions N]
//
// Bounded: every session must finish within --limit seconds (default 150).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "page_client.h"

namespace {

using namespace sag::web::test;
namespace fs = std::filesystem;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Two consultations of the demo: to the orchid, and a shorter one.
const char* kScripts[] = {
    "plant{Enter}{Enter}y{Enter}3{Enter}n{Enter}{Enter}{Esc}y{Enter}",
    "plant{Enter}{Down}{Down}{Enter}n{Enter}1{Enter}y{Enter}",
};

struct Options {
  std::string spawn;
  std::string kb;
  std::string program_path;
  unsigned short port = 0;
  int sessions = 200;
  int limit_seconds = 150;
  bool check_memory = false;
  bool quiet = false;
};

long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Starts the server on a free port; its pid and port.
bool Spawn(const Options& o, pid_t& pid, unsigned short& port) {
  int out[2];
  if (pipe(out) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string max = std::to_string(o.sessions + 8);
    execl(o.spawn.c_str(), o.spawn.c_str(), "--port", "0", "--max-sessions", max.c_str(), "--idle",
          "600", o.kb.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  // The rest of the server's output is not read: keep the pipe open but unused.
  const size_t at = line.rfind(':');
  if (at == std::string::npos) return false;
  port = static_cast<unsigned short>(std::atoi(line.c_str() + at + 1));
  return port != 0;
}

int Active(unsigned short port) {
  const HttpAnswer a = HttpGet(port, "/healthz");
  if (a.status != 200) return -1;
  return std::atoi(a.body.c_str() + 3);
}

struct Run {
  int finished = 0;
  int wrong = 0;
  std::vector<double> latencies_ms;
};

// One page working through its keys.
struct Walker {
  std::shared_ptr<Page> page;
  const std::vector<std::string>* keys = nullptr;      // one key each
  const std::vector<std::string>* expected = nullptr;  // after 0, 1, ... keys
  size_t done = 0;          // keys whose screen was seen
  bool waiting = false;     // for the first change after a key
  Clock::time_point sent;
  bool finished = false;
  bool failed = false;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
  return v[at];
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--spawn") o.spawn = next();
    else if (a == "--kb") o.kb = next();
    else if (a == "--program-path") o.program_path = next();
    else if (a == "--port") o.port = static_cast<unsigned short>(std::atoi(next().c_str()));
    else if (a == "--sessions") o.sessions = std::atoi(next().c_str());
    else if (a == "--limit") o.limit_seconds = std::atoi(next().c_str());
    else if (a == "--check-memory") o.check_memory = true;
    else if (a == "--quiet") o.quiet = true;
    else return false;
  }
  if (o.program_path.empty() && !o.spawn.empty())
    o.program_path = (fs::path(o.spawn).parent_path() / "SAGRINO").string();
  // The headless runs work in directories of their own.
  if (!o.program_path.empty()) o.program_path = fs::absolute(o.program_path).string();
  if (!o.kb.empty()) o.kb = fs::absolute(o.kb).string();
  return !o.kb.empty() && !o.program_path.empty() && o.sessions > 0 &&
         (!o.spawn.empty() || o.port != 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: sagrino-web-load (--spawn SAGRINO-WEB | --port N --program-path P) --kb KB"
                 " [--sessions N] [--limit S] [--check-memory]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  // What every prefix of each script shows in the headless run.
  std::vector<std::vector<std::string>> keys(std::size(kScripts));
  std::vector<std::vector<std::string>> expected(std::size(kScripts));
  for (size_t s = 0; s < std::size(kScripts); ++s) {
    const std::string all = Keys(kScripts[s]);
    for (size_t i = 0; i < all.size();) {
      const size_t n = all[i] == '\0' ? 2 : 1;
      keys[s].push_back(all.substr(i, n));
      i += n;
    }
    std::string prefix;
    expected[s].push_back(HeadlessScreen(o.program_path, o.kb, prefix));
    for (const std::string& k : keys[s]) {
      prefix += k;
      expected[s].push_back(HeadlessScreen(o.program_path, o.kb, prefix));
    }
  }
  if (expected[0].back().find("the houseplant for you: ORCHID") == std::string::npos) {
    std::fprintf(stderr, "FAIL: the headless run does not reach the conclusion\n");
    return 1;
  }

  pid_t pid = 0;
  unsigned short port = o.port;
  if (!o.spawn.empty() && !Spawn(o, pid, port)) {
    std::fprintf(stderr, "FAIL: cannot start %s\n", o.spawn.c_str());
    return 1;
  }
  int status = 0;
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "FAIL: %s\n", why.c_str());
    status = 1;
  };

  net::io_context ioc;
  int next_visitor = 0;
  auto consult = [&](int count, Run& run, long* peak_kib) {
    std::vector<Walker> walkers(static_cast<size_t>(count));
    const auto deadline = Clock::now() + std::chrono::seconds(o.limit_seconds);
    for (int i = 0; i < count; ++i) {
      Walker& w = walkers[static_cast<size_t>(i)];
      const size_t script = static_cast<size_t>(i) % std::size(kScripts);
      w.keys = &keys[script];
      w.expected = &expected[script];
      w.page = std::make_shared<Page>(ioc);
      w.page->on_message = [&w, &run, &ioc](Page& page) {
        if (w.finished || w.failed) return;
        if (w.waiting && page.updates > 0) {
          w.waiting = false;
          run.latencies_ms.push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - w.sent).count());
        }
        if (page.Text() != (*w.expected)[w.done]) return;
        if (w.done == w.keys->size()) {
          w.finished = true;
          ++run.finished;
          return;
        }
        // The screen after this key is another one: time the change.
        w.waiting = (*w.expected)[w.done + 1] != (*w.expected)[w.done];
        w.sent = Clock::now();
        page.updates = 0;
        page.SendKeys((*w.keys)[w.done]);
        ++w.done;
        if (!w.waiting && page.Text() == (*w.expected)[w.done]) {
          // Nothing will change on the screen: go on at once.
          net::post(ioc, [page = w.page] {
            if (page->on_message) page->on_message(*page);
          });
        }
      };
      // Each page its own visitor id, as the page makes one: a proxy that
      // hashes it spreads the pages over its servers.
      w.page->Connect(port, "/ws?v=visitor" + std::to_string(next_visitor++));
    }
    long peak = 0;
    auto all_done = [&] {
      int ended = 0;
      for (const Walker& w : walkers) {
        if (w.page->closed && !w.finished) return true;  // reported below
        ended += w.finished;
      }
      return ended == count;
    };
    const bool in_time = RunUntil(
        ioc,
        [&] {
          if (pid && peak_kib) peak = std::max(peak, RssKiB(pid));
          return all_done();
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!in_time) fail("the sessions did not finish in time");
    for (size_t i = 0; i < walkers.size(); ++i) {
      const Walker& w = walkers[i];
      if (!w.finished) {
        ++run.wrong;
        if (run.wrong <= 3)
          std::fprintf(stderr, "session %zu stopped after %zu keys (closed %d, code %d):\n%s", i,
                       w.done, w.page->closed, w.page->close_code, w.page->Text().c_str());
      }
    }
    if (peak_kib) *peak_kib = peak;
    for (Walker& w : walkers) w.page->Close();
    RunUntil(ioc, [&] {
      return std::all_of(walkers.begin(), walkers.end(), [](const Walker& w) { return w.page->closed; });
    }, std::chrono::seconds(20));
    for (Walker& w : walkers) w.page->on_message = nullptr;
  };
  auto wait_idle = [&] {
    for (int i = 0; i < 400; ++i) {
      if (Active(port) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };

  // A first session loads what every later one shares (pages of the
  // program file, the allocator's first arenas).
  Run warm;
  consult(2, warm, nullptr);
  if (warm.finished != 2) fail("the warm-up consultations did not finish");
  if (!wait_idle()) fail("sessions stay open after the warm-up");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = pid ? RssKiB(pid) : 0;

  Run run;
  long peak = 0;
  const auto started = Clock::now();
  if (status == 0) consult(o.sessions, run, &peak);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!wait_idle()) fail("sessions stay open after their pages closed");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long after = pid ? RssKiB(pid) : 0;

  std::printf("sessions %d, finished right %d, wrong %d, %.1f s\n", o.sessions, run.finished,
              run.wrong, seconds);
  std::printf("key to updated cells: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu keys)\n",
              Percentile(run.latencies_ms, 0.5), Percentile(run.latencies_ms, 0.99),
              Percentile(run.latencies_ms, 1.0), run.latencies_ms.size());
  if (pid) {
    std::printf("server memory: %ld KiB before, %ld KiB at the peak, %ld KiB after; %.0f KiB a session\n",
                before, peak, after, static_cast<double>(peak - before) / o.sessions);
  }
  if (run.finished != o.sessions) fail("not every consultation reached its end");
  if (o.check_memory && pid) {
    // Back to where it started, give or take what the allocator keeps.
    const long slack = std::max(4096L, before / 10);
    if (after > before + slack)
      fail("the server's memory did not come back: " + std::to_string(after) + " KiB after, " +
           std::to_string(before) + " KiB before");
  }
  if (pid) {
    kill(pid, SIGTERM);
    int ws = 0;
    bool reaped = false;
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
  if (status == 0) std::printf("PASS\n");
  return status;
}
