// Cost of showing the grid on a terminal: time and bytes sent for a change of
// one line and for a redraw of a whole changed screen.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/terminal_backend.h"

namespace {

// A backend drawing into a temporary file as an 80x25 xterm.
class FileTerminal {
 public:
  // The size goes into the environment before the backend is built, since a temporary file has no
  // window that could be asked for one.
  FileTerminal() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    backend_ =
        std::make_unique<sag::TerminalBackend>(sag::TerminalOptions{in_, out_, "xterm-256color"});
  }
  // The backend goes first because it was given both streams; left to the member destructor, it
  // would end only after they were closed.
  ~FileTerminal() {
    backend_.reset();
    std::fclose(out_);
    std::fclose(in_);
  }

  sag::TerminalBackend& backend() { return *backend_; }

  // Bytes written since the last call; the file is emptied again.
  long long TakeBytes() {
    // The flush moves buffered output into the file, so fstat sees it. Truncating does not move
    // the write position: without the seek, 40 bytes written after a take of 500 would count as
    // 540.
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    if (ftruncate(fileno(out_), 0) != 0) return -1;
    std::fseek(out_, 0, SEEK_SET);
    return st.st_size;
  }

 private:
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::unique_ptr<sag::TerminalBackend> backend_;
};

// Variants 0 and 1 differ in character and in both colours on every row. Row 5 of variant 0 is 'f'
// in colours 5 and 1; variant 1 gives it 0xB1 in 6 and 2.
void FillScreen(sag::Console& con, int variant) {
  for (int r = 1; r <= sag::kScreenRows; ++r) {
    con.Locate(r, 1);
    con.SetColours((r + variant) % 16, (r / 5 + variant) % 8);
    std::string row(sag::kScreenCols, static_cast<char>(variant ? 0xB1 : 'a' + r % 26));
    con.Print(row.substr(0, sag::kScreenCols - 1));
  }
}

// Takes the total over all iterations; the counter divides it, so 1000 bytes in 10 iterations show
// as 100.
void Measure(benchmark::State& state, long long bytes) {
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(bytes);
}

void BM_PresentOneLineChange(benchmark::State& state) {
  FileTerminal term;
  sag::Console con;
  FillScreen(con, 0);
  // Shown once and its bytes dropped, so the first painting enters neither the time nor the count.
  term.backend().Present(con);
  term.TakeBytes();
  long long bytes = 0;
  int n = 0;
  for (auto _ : state) {
    con.Locate(24, 1);
    con.SetColours(15, 0);
    con.Print(n++ % 2 ? "Value of the goal object: .75 (certain)"
                      : "Question: is the engine temperature high?");
    term.backend().Present(con);
    state.PauseTiming();
    bytes += term.TakeBytes();
    state.ResumeTiming();
  }
  Measure(state, bytes);
}
BENCHMARK(BM_PresentOneLineChange);

void BM_PresentFullRedrawOfChangedContent(benchmark::State& state) {
  FileTerminal term;
  sag::Console screens[2];
  FillScreen(screens[0], 0);
  FillScreen(screens[1], 1);
  long long bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // The screens alternate, so each Present follows one with other content; both were filled
    // before timing began.
    term.backend().Present(screens[n++ % 2]);
    state.PauseTiming();
    bytes += term.TakeBytes();
    state.ResumeTiming();
  }
  Measure(state, bytes);
}
BENCHMARK(BM_PresentFullRedrawOfChangedContent);

}  // namespace
