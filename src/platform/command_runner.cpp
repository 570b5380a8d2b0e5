/*
 * Runs an external command and waits for its exit status. RunShellCommand finds the program,
 * limits the handed keys and picks one of three ways: pipes with captured output, the real
 * terminal when there are no keys, or a pseudo-terminal relayed to the real one when there are.
 * All three prepare the arguments and signal handling before the fork and learn through a
 * close-on-exec pipe whether exec worked. Other functions turn key strings into input bytes, use
 * the real terminal around a command, and print captured output on the grid.
 */
#include "platform/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace sag {
namespace {

// The sequences a VT-style terminal sends for the extended keys.
std::string_view SequenceForScan(unsigned char scan) {
  struct Entry {
    unsigned char scan;
    std::string_view sequence;
  };
  static constexpr Entry kSequences[] = {
      {59, "\033OP"},     {60, "\033OQ"},     {61, "\033OR"},     {62, "\033OS"},
      {63, "\033[15~"},   {64, "\033[17~"},   {65, "\033[18~"},   {66, "\033[19~"},
      {67, "\033[20~"},   {68, "\033[21~"},   {71, "\033[H"},     {72, "\033[A"},
      {73, "\033[5~"},    {75, "\033[D"},     {77, "\033[C"},     {79, "\033[F"},
      {80, "\033[B"},     {81, "\033[6~"},    {82, "\033[2~"},    {83, "\033[3~"},
      {115, "\033[1;5D"}, {116, "\033[1;5C"}, {117, "\033[1;5F"}, {118, "\033[6;5~"},
      {119, "\033[1;5H"}, {132, "\033[5;5~"},
  };
  for (const Entry& e : kSequences)
    if (e.scan == scan) return e.sequence;
  return {};
}

// A pipe whose ends are above the standard descriptors, close-on-exec, so that
// moving a child's ends onto 0..2 never overwrites another one (the program
// may have been started with some of 0..2 closed).
bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    // Takes the lowest free descriptor from 3 up. A failure leaves -1 in the array, which the test
    // after the loop catches.
    const int high = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    close(fds[i]);
    fds[i] = high;
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  return false;
}

void AppendCp437(std::string& out, std::string_view cp437) {
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor is full: wait up to 100 ms for room, then go on from the first
      // unwritten byte.
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}
void WriteAll(int fd, std::string_view s) {
  WriteAll(fd, s.data(), s.size());
}

int DecodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // A command ended by SIGINT, signal 2, gives 130, as a shell would report it.
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return 0;
}

int WaitChild(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    // ECHILD: SIGCHLD is ignored and the child was reaped for us.
    if (errno != EINTR) return 0;
  }
  return DecodeStatus(st);
}

// The parent ignores the keyboard signals while it waits, as a command
// sharing the terminal may get them; a broken output pipe must not end it.
class WaitSignals {
 public:
  // Must be constructed before the fork: the child inherits the saved actions in old_, and
  // ResetInChild works from them.
  WaitSignals() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &ign, &old_[i]);
  }
  ~WaitSignals() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

  // In the child before exec (async-signal-safe): what was ignored stays
  // ignored, everything else gets its default action.
  void ResetInChild() const {
    for (size_t i = 0; i < kCount; ++i) {
      struct sigaction act {};
      // sa_handler means something only without SA_SIGINFO. The reset is needed because ignored
      // signals stay ignored across exec, so the command would otherwise inherit the parent's
      // temporary SIG_IGN and not react to Ctrl-C.
      const bool ignored = !(old_[i].sa_flags & SA_SIGINFO) && old_[i].sa_handler == SIG_IGN;
      act.sa_handler = ignored ? SIG_IGN : SIG_DFL;
      sigemptyset(&act.sa_mask);
      sigaction(kSignals[i], &act, nullptr);
    }
  }

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGQUIT, SIGPIPE};
  struct sigaction old_[kCount] {};
};

// A program name without a "/" is looked up in PATH, before the fork.
std::string Resolve(const std::string& program) {
  if (program.empty()) return {};
  // A path with a slash is not tested here; if it is wrong, exec fails and ExecReport tells the
  // parent.
  if (program.find('/') != std::string::npos) return program;
  const char* env = std::getenv("PATH");
  const std::string path = env && *env ? env : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    std::string dir =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH element, as in "/bin::/usr/bin", means the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    // access alone would accept a directory, whose execute permission only means that it can be
    // searched.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

// The argument vector as exec wants it, built before the fork.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : strings_(args) {
    // The pointers lead into strings_, which is complete by now and does not change later, so they
    // hold as long as this object lives.
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Tells the parent whether exec succeeded: the child writes errno into a
// close-on-exec pipe only when it failed.
class ExecReport {
 public:
  ExecReport() { ok_ = MakePipe(fds_); }
  ~ExecReport() {
    if (!ok_) return;
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  ExecReport(const ExecReport&) = delete;
  ExecReport& operator=(const ExecReport&) = delete;

  bool ok() const { return ok_; }
  [[noreturn]] void ExecInChild(const std::string& program, char* const* argv) {
    execv(program.c_str(), argv);
    const int e = errno;
    if (write(fds_[1], &e, sizeof e) < 0) {
    }
    // _exit and not exit: the child must not flush stdio buffers or run exit handlers that it
    // copied from the parent.
    _exit(127);
  }
  // In the parent after the fork: true when the child is running the program.
  bool Started() {
    // The parent's own write end has to go first, or the read below would never see the end of the
    // pipe. After that, 0 bytes mean that exec closed the child's end, and any bytes are the errno
    // of a failed exec.
    close(fds_[1]);
    fds_[1] = -1;
    int e = 0;
    ssize_t n;
    do {
      n = read(fds_[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    return n == 0;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

// Reads what is waiting on fd without blocking; false at its end.
bool DrainOnce(int fd, std::string* into, size_t limit, int out_fd) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    if (into != nullptr) {
      // Past the limit the bytes are still read but dropped, so the command does not block on a
      // full pipe. With 65000 bytes held and a limit of 65536, a read of 4096 adds 536.
      if (into->size() < limit)
        into->append(buf, std::min(static_cast<size_t>(n), limit - into->size()));
    } else {
      WriteAll(out_fd, buf, static_cast<size_t>(n));
    }
    return true;
  }
  // A pipe ends with 0 bytes; a pseudo-terminal whose other side is closed gives EIO on Linux,
  // which also counts as the end here.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// After the child ended: what is already written, and no more (a
// background process may keep the other end open for ever).
void DrainAvailable(int fd, std::string* into, size_t limit, int out_fd) {
  // The bound, 4096 reads of up to 4096 bytes, stops a background process that keeps writing from
  // holding the program here.
  for (int rounds = 0; rounds < 4096; ++rounds) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) return;
    if (!DrainOnce(fd, into, limit, out_fd)) return;
  }
}

CommandResult RunCaptured(const ShellCall& call, const std::string& program,
                          std::string_view keys) {
  CommandResult result;
  ExecReport report;
  int in[2];
  int out[2];
  if (!report.ok()) return result;
  if (!MakePipe(in)) return result;
  if (!MakePipe(out)) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  // At most 15 keys: far below a pipe's capacity, so this never blocks.
  WriteAll(in[1], TypedInput(keys, CommandScreen::kCaptured));
  // Closed before the fork, so no process keeps the write end and the command finds the end of
  // input after the keys instead of waiting for more.
  close(in[1]);

  Argv argv(call.argv);
  WaitSignals signals;
  const pid_t pid = fork();
  if (pid == 0) {
    // No controlling terminal: the command cannot reach past its pipes.
    setsid();
    // dup2 leaves close-on-exec off on the copies, so 0 to 2 survive the exec, while the original
    // pipe ends, all above 2, close by themselves.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    signals.ResetInChild();
    report.ExecInChild(program, argv.get());
  }
  close(in[0]);
  // While the parent held this write end, reading the output could never reach its end.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return result;
  }
  if (!report.Started()) {
    close(out[0]);
    // The child has already left through _exit; waiting for it here avoids a zombie.
    WaitChild(pid);
    return result;
  }
  result.started = true;

  bool reaped = false;
  // There are two ways out: the output ends, and WaitChild below collects the status, or waitpid
  // sees that the command is gone. The second is needed because a background process may hold the
  // pipe open; the 100 ms poll limit makes sure it is tested even when no output comes.
  for (;;) {
    pollfd pfd{out[0], POLLIN, 0};
    const int r = poll(&pfd, 1, 100);
    if (r > 0 && !DrainOnce(out[0], &result.output, kCapturedOutputLimit, -1)) break;
    int st = 0;
    const pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid || (w < 0 && errno == ECHILD)) {
      result.status = w == pid ? DecodeStatus(st) : 0;
      reaped = true;
      DrainAvailable(out[0], &result.output, kCapturedOutputLimit, -1);
      break;
    }
  }
  close(out[0]);
  if (!reaped) result.status = WaitChild(pid);
  return result;
}

// Gives the terminal's foreground back to this program when a job-control
// shell left it elsewhere.
void ReclaimForeground(int fd) {
  if (!isatty(fd)) return;
  const pid_t group = getpgrp();
  if (tcgetpgrp(fd) == group) return;
  struct sigaction ign {};
  struct sigaction old {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  // tcsetpgrp from a background group raises SIGTTOU, which by default stops the process. Ignoring
  // the signal lets the call go through.
  sigaction(SIGTTOU, &ign, &old);
  tcsetpgrp(fd, group);
  sigaction(SIGTTOU, &old, nullptr);
}

CommandResult RunOnTerminal(const ShellCall& call, const std::string& program,
                            const CommandTerminal& term) {
  CommandResult result;
  ExecReport report;
  if (!report.ok()) return result;
  Argv argv(call.argv);
  WaitSignals signals;
  const pid_t pid = fork();
  if (pid == 0) {
    if (term.in != 0) dup2(term.in, 0);
    // Standard error follows the output only when the output is moved; with the default
    // descriptors the command inherits all three unchanged.
    if (term.out != 1) {
      dup2(term.out, 1);
      dup2(term.out, 2);
    }
    signals.ResetInChild();
    report.ExecInChild(program, argv.get());
  }
  if (pid < 0) return result;
  if (!report.Started()) {
    WaitChild(pid);
    return result;
  }
  result.started = true;
  result.status = WaitChild(pid);
  ReclaimForeground(term.in);
  return result;
}

// The keys go into a pseudo-terminal's input before anything else, and the
// pseudo-terminal is relayed to the real one until the command ends.
CommandResult RunOnPseudoTerminal(const ShellCall& call, const std::string& program,
                                  std::string_view keys, const CommandTerminal& term) {
  CommandResult result;
  ExecReport report;
  if (!report.ok()) return result;

  // Mode and size of the real terminal are passed on so that the command finds the same settings
  // on the pseudo-terminal. If either cannot be read, forkpty gets a null pointer and the system's
  // defaults apply.
  termios shell_mode{};
  const bool have_mode = tcgetattr(term.in, &shell_mode) == 0;
  winsize size{};
  const bool have_size = ioctl(term.out, TIOCGWINSZ, &size) == 0;

  Argv argv(call.argv);
  WaitSignals signals;
  int master = -1;
  // forkpty gives the child a new session with the pseudo-terminal as its controlling terminal and
  // as descriptors 0 to 2, so this way needs no dup2.
  const pid_t pid =
      forkpty(&master, nullptr, have_mode ? &shell_mode : nullptr, have_size ? &size : nullptr);
  if (pid == 0) {
    signals.ResetInChild();
    report.ExecInChild(program, argv.get());
  }
  if (pid < 0) return result;
  if (!report.Started()) {
    close(master);
    WaitChild(pid);
    return result;
  }
  result.started = true;

  termios pty_mode{};
  // A Backspace among the keys must arrive as the erase character this pseudo-terminal expects, or
  // its line editing would take it as text. DEL is used when the mode cannot be read.
  const char erase =
      tcgetattr(master, &pty_mode) == 0 ? static_cast<char>(pty_mode.c_cc[VERASE]) : '\x7f';
  WriteAll(master, TypedInput(keys, CommandScreen::kTerminal, erase));

  // The pseudo-terminal does the line editing now: the real one passes bytes.
  if (have_mode) {
    termios raw = shell_mode;
    cfmakeraw(&raw);
    tcsetattr(term.in, TCSANOW, &raw);
  }

  bool input_open = true;
  bool reaped = false;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {term.in, POLLIN, 0}};
    // Once the real input has ended it is left out of the poll, as it would report itself ready
    // every time and make the loop spin. The time limit lets the size and the child be checked
    // while both sides are silent.
    const int r = poll(fds, input_open ? 2 : 1, 100);
    if (r > 0) {
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) &&
          !DrainOnce(master, nullptr, 0, term.out))
        break;  // every holder of the other side closed it
      if (input_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[1024];
        const ssize_t n = read(term.in, buf, sizeof buf);
        if (n > 0) {
          WriteAll(master, buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          input_open = false;
        }
      }
    }
    // The size is compared on every pass instead of through a signal handler. Setting it on the
    // master makes the kernel send SIGWINCH to the command's foreground group.
    if (have_size) {
      winsize now{};
      if (ioctl(term.out, TIOCGWINSZ, &now) == 0 &&
          (now.ws_row != size.ws_row || now.ws_col != size.ws_col)) {
        size = now;
        ioctl(master, TIOCSWINSZ, &size);
      }
    }
    int st = 0;
    const pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid || (w < 0 && errno == ECHILD)) {
      result.status = w == pid ? DecodeStatus(st) : 0;
      reaped = true;
      DrainAvailable(master, nullptr, 0, term.out);
      break;
    }
  }
  // The loop also ends when the output closes, and the command may outlive that, so its status is
  // still to be collected.
  if (!reaped) result.status = WaitChild(pid);
  close(master);
  // Every earlier return lies before the switch to raw mode, so this is the one place that has to
  // restore it.
  if (have_mode) tcsetattr(term.in, TCSANOW, &shell_mode);
  return result;
}

}  // namespace

std::string TakeKeys(std::string& keys, int n) {
  std::string taken;
  size_t pos = 0;
  for (int count = 0; count < n && pos < keys.size(); ++count) {
    // A 0 and the byte after it count as one key: from the bytes 0, 59, 'A' with n = 1, the first
    // two are taken and 'A' stays.
    if (keys[pos] != '\0') {
      taken += keys[pos++];
    } else if (pos + 1 < keys.size()) {
      taken.append(keys, pos, 2);
      pos += 2;
    } else {
      pos = keys.size();
    }
  }
  keys.erase(0, pos);
  return taken;
}

void StuffKeyboard(Platform& platform, std::string_view keys) {
  std::string rest(keys);
  platform.stuffed_keys = TakeKeys(rest, kMaxStuffedKeys);
}

ShellCall ShellCallFor(std::string_view command_utf8, bool interactive) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one look alike from here on, so an empty COMSPEC falls
    // through to the next choice too.
    return std::string(v != nullptr ? v : "");
  };
  const std::string comspec = env("COMSPEC");
  if (interactive) {
    std::string program = comspec;
    if (program.empty()) program = env("SHELL");
    if (program.empty()) program = "/bin/sh";
    return {program, {program}};
  }
  const std::string program = comspec.empty() ? "/bin/sh" : comspec;
  return {program, {program, "-c", std::string(command_utf8)}};
}

std::string TypedInput(std::string_view keys, CommandScreen screen, char erase) {
  const bool pipe = screen == CommandScreen::kCaptured;
  std::string out;
  // Where the current line begins in `out`. In a pipe, Backspace stops there, since the line
  // before it counts as entered: "AB", Backspace, "C", CR gives "AC" and a line feed.
  size_t line_start = 0;
  for (size_t i = 0; i < keys.size();) {
    const auto c = static_cast<unsigned char>(keys[i]);
    if (c == 0) {
      // A code missing from the table yields an empty sequence, so the key disappears without
      // shifting the ones after it. A lone 0 at the end adds nothing, and the step of 2 ends the
      // loop.
      if (i + 1 < keys.size()) out += SequenceForScan(static_cast<unsigned char>(keys[i + 1]));
      i += 2;
      continue;
    }
    ++i;
    if (c == '\b') {
      if (!pipe) {
        out += erase;
      } else if (out.size() > line_start) {
        // One whole character, however many UTF-8 bytes it took.
        while (out.size() > line_start + 1 &&
               (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
          out.pop_back();
        // The loop has removed the continuation bytes and this takes the first one: for C3 A9 it
        // drops A9 and this drops C3. After a plain letter the loop does nothing.
        out.pop_back();
      }
    } else if (c == '\r' && pipe) {
      out += '\n';
      line_start = out.size();
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      if (c == '\n') line_start = out.size();
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

CommandResult RunShellCommand(const ShellCall& call, std::string_view keys, CommandScreen screen,
                              const CommandTerminal& terminal) {
  const std::string program = Resolve(call.program);
  if (program.empty() || call.argv.empty()) return {};
  std::string handed(keys);
  // The limit is applied here as well, whatever the caller passes, because RunCaptured writes all
  // the keys into a pipe before anything reads from it.
  handed = TakeKeys(handed, kMaxStuffedKeys);
  if (screen == CommandScreen::kCaptured) return RunCaptured(call, program, handed);
  if (handed.empty()) return RunOnTerminal(call, program, terminal);
  return RunOnPseudoTerminal(call, program, handed, terminal);
}

void ClearTerminal(std::string_view first_line_cp437, const CommandTerminal& terminal) {
  // Moves the cursor home as well as erasing, since erasing the screen alone leaves the cursor
  // where it was.
  std::string s = "\033[H\033[2J";
  if (!first_line_cp437.empty()) {
    AppendCp437(s, first_line_cp437);
    s += "\r\n";
  }
  WriteAll(terminal.out, s);
}

std::string WaitForTerminalKey(std::string_view prompt_cp437, const CommandTerminal& terminal) {
  std::string s = "\r\n\033[30;42m";
  AppendCp437(s, prompt_cp437);
  s += "\033[0m";
  WriteAll(terminal.out, s);

  termios mode{};
  const bool have_mode = tcgetattr(terminal.in, &mode) == 0;
  if (have_mode) {
    termios raw = mode;
    cfmakeraw(&raw);
    // cfmakeraw also switches off output processing; with the old output flags kept, a line feed
    // still starts a new line at the left edge.
    raw.c_oflag = mode.c_oflag;
    tcsetattr(terminal.in, TCSANOW, &raw);
  }
  std::string key;
  char buf[64];
  ssize_t n;
  do {
    n = read(terminal.in, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    key.assign(buf, static_cast<size_t>(n));
    // The rest of a function key's sequence follows at once: one key press.
    for (int rounds = 0; rounds < 8; ++rounds) {
      pollfd pfd{terminal.in, POLLIN, 0};
      // An arrow key may arrive as several bytes in separate reads, so 30 ms of silence marks its
      // end. The bound of 8 rounds ends the wait even when a held key keeps sending.
      if (poll(&pfd, 1, 30) <= 0) break;
      n = read(terminal.in, buf, sizeof buf);
      if (n <= 0) break;
      key.append(buf, static_cast<size_t>(n));
    }
  }
  if (have_mode) tcsetattr(terminal.in, TCSANOW, &mode);
  WriteAll(terminal.out, "\r\n");
  return key;
}

void ShowCommandOutput(Console& console, std::string_view output) {
  size_t pos = 0;
  while (pos < output.size()) {
    const auto c = static_cast<unsigned char>(output[pos]);
    if (c == 0x1b) {
      ++pos;
      if (pos < output.size() && output[pos] == '[') {
        // Control sequence: parameters up to a final byte in @..~.
        ++pos;
        while (pos < output.size() && !(output[pos] >= '@' && output[pos] <= '~')) ++pos;
        // Steps over the final byte. If the output was cut inside the sequence, pos ends one past
        // the size, and the loop test takes that as the end.
        ++pos;
      } else if (pos < output.size() && output[pos] == ']') {
        // Operating-system command: up to BEL or ESC backslash.
        while (pos < output.size() && output[pos] != '\a' && output[pos] != '\033') ++pos;
        // On ESC backslash this moves to the backslash and the next step passes it; on BEL the
        // next step alone is enough.
        if (pos < output.size() && output[pos] == '\033') ++pos;
        ++pos;
      } else {
        ++pos;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      ++pos;
      if (c == '\n') {
        console.NewLine();
      } else if (c == '\r') {
        console.Locate(console.CursorRow(), 1);
      } else if (c == '\t') {
        // Behind a full row the cursor column can exceed the last one, hence the cap. Tab stops
        // are 8 apart: from column 10, 8 - 9 % 8 = 7 blanks lead to column 17.
        const int col = std::min(console.CursorCol(), kScreenCols);
        console.Print(std::string(static_cast<size_t>(8 - (col - 1) % 8), ' '));
      } else if (c == '\b' && console.CursorCol() > 1) {
        // A cursor beyond the last column counts as just one past it, so Backspace there lands on
        // the last column.
        console.Locate(console.CursorRow(), std::min(console.CursorCol(), kScreenCols + 1) - 1);
      }
      continue;
    }
    // DecodeUtf8 moves pos past the character, so this branch has no step of its own. A character
    // without a place in code page 437 prints as "?".
    const int b = UnicodeToCp437(DecodeUtf8(output, pos));
    console.Print(std::string(1, static_cast<char>(b < 0 ? '?' : b)));
  }
}

}  // namespace sag
