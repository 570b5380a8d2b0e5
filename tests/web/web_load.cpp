// The load test: many pages at once consult the demo on a sagrino-web
// server on the loopback (load_driver.h says how).
//
//   sagrino-web-load --spawn SAGRINO-WEB --kb KB [--sessions N] [--check-memory]
//   sagrino-web-load --port N --kb KB --program-path DIR/SAGRINO [--sessions N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load_driver.h"

int main(int argc, char** argv) {
  sag::web::test::LoadOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the option's value and moves i past it, so the loop does not read the value as an
    // option. With no argument left it gives an empty string, which atoi turns into 0.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--spawn") {
      o.spawn = next();
    } else if (a == "--kb") {
      o.kb = next();
    } else if (a == "--program-path") {
      o.program_path = next();
    } else if (a == "--port") {
      o.port = static_cast<unsigned short>(std::atoi(next().c_str()));
    } else if (a == "--sessions") {
      o.sessions = std::atoi(next().c_str());
    } else if (a == "--limit") {
      o.limit_seconds = std::atoi(next().c_str());
    } else if (a == "--think") {
      o.think_ms = std::atoi(next().c_str());
    } else if (a == "--check-memory") {
      o.check_memory = true;
    } else {
      o.sessions = 0;
    }
  }
  // With --spawn neither a port nor a program path is needed; for a running server both are. A
  // count that is not a number also ends here, since atoi gives 0 for it. Usage errors exit with
  // 2, which keeps them apart from a failed load, which exits with 1.
  if (o.kb.empty() || o.sessions <= 0 || (o.spawn.empty() && (o.port == 0 || o.program_path.empty()))) {
    std::fprintf(stderr,
                 "usage: sagrino-web-load (--spawn SAGRINO-WEB | --port N --program-path P) --kb KB"
                 " [--sessions N] [--limit S] [--think MS] [--check-memory]\n");
    return 2;
  }
  sag::web::test::LoadReport r;
  // The report is printed whether or not the load succeeded, so a failed run still shows its
  // timings and counts ahead of the FAIL lines.
  const bool ok = sag::web::test::RunLoad(o, r);
  std::printf("sessions %d, finished right %d, wrong %d, %.1f s\n", o.sessions, r.finished, r.wrong,
              r.seconds);
  std::printf("key to updated cells: median %.2f ms, p99 %.2f ms (%zu keys)\n",
              sag::web::test::Percentile(r.latencies_ms, 0.5),
              sag::web::test::Percentile(r.latencies_ms, 0.99), r.latencies_ms.size());
  if (!o.spawn.empty())
    std::printf("server memory: %ld KiB before, %ld KiB at the peak, %ld KiB after\n",
                r.rss_before_kib, r.rss_peak_kib, r.rss_after_kib);
  for (const std::string& f : r.failures) std::printf("FAIL: %s\n", f.c_str());
  if (ok) std::printf("PASS\n");
  return ok ? 0 : 1;
}
