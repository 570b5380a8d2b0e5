// sagrino-web under 200 sessions on the loopback: the time from a key to the
// first screen change (median, 99th percentile), and the server's memory
// per session. Every page types as fast as the server answers, then, in a
// second run, with a pause before each key as a person would.
//
//   build/bench/sagrino-web-bench [SESSIONS]   (run from the top of the repository)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load_driver.h"

int main(int argc, char** argv) {
  using namespace sag::web::test;
  const int sessions = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string bin = SAGRINO_BENCH_BINARY_DIR;
  std::printf("%-22s %9s %9s %9s %12s\n", "run", "median ms", "p99 ms", "keys", "KiB/session");
  for (const int think : {0, 100}) {
    LoadOptions o;
    o.spawn = bin + "/sagrino-web";
    o.kb = bin + "/DEMO.KBS";
    o.sessions = sessions;
    o.think_ms = think;
    o.limit_seconds = 280;
    LoadReport r;
    if (!RunLoad(o, r)) {
      for (const std::string& f : r.failures) std::fprintf(stderr, "FAIL: %s\n", f.c_str());
      return 1;
    }
    const std::string name = std::to_string(sessions) + (think ? " paced (100 ms)" : " flat out");
    std::printf("%-22s %9.2f %9.2f %9zu %12.0f\n", name.c_str(), Percentile(r.latencies_ms, 0.5),
                Percentile(r.latencies_ms, 0.99), r.latencies_ms.size(),
                static_cast<double>(r.rss_peak_kib - r.rss_before_kib) / sessions);
  }
  return 0;
}
