// Many pages at once consulting the demo on a sagrino-web server on the
// loopback, one key at a time: after every key each page must show what the
// headless run of its own keys shows (so no page sees another's screen),
// and every consultation must reach its end. Measures the time from a key
// to the first screen change and the server's memory. Used by the load test
// (sagrino-web-load) and the benchmark (bench/web_latency.cpp).
#pragma once

#include <string>
#include <vector>

namespace sag::web::test {

struct LoadOptions {
  std::string spawn;         // a sagrino-web to start, or "" to use `port`
  std::string kb;
  std::string program_path;  // message file beside it ("" = beside `spawn`)
  unsigned short port = 0;
  int sessions = 200;
  int limit_seconds = 150;   // every session must finish within it
  int think_ms = 0;          // pause before each key, as a person would
  bool check_memory = false;
};

struct LoadReport {
  int finished = 0;
  int wrong = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;
  long rss_before_kib = 0, rss_peak_kib = 0, rss_after_kib = 0;  // spawned server only
  std::vector<std::string> failures;
};

// Runs the load; false with `failures` when anything went wrong.
bool RunLoad(LoadOptions options, LoadReport& report);
double Percentile(std::vector<double> v, double q);

}  // namespace sag::web::test
