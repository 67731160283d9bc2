/*
 * Measures and reports for the benchmarks, and stands in for the terminal at the far end of a
 * pseudo-terminal. Times are taken in seconds, gathered as samples, reduced to a spread and
 * printed as key and value lines. For code drawing in this process, standard input and output are
 * moved onto a slave while a thread collects what reaches the master. Numbered marks written into
 * that stream then divide it, so that the bytes between two marks can be counted.
 */
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/posix_file.hpp"

namespace dd::bench {

double Now() {
  // A monotonic clock does not jump when the wall time is set; only differences between two calls
  // mean anything.
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Takes its own copy because sorting reorders it. No samples give a default Spread. An even count
// averages the middle two: 9, 1, 4, 2 sorts to 1, 2, 4, 9 and gives a median of 3.
Spread SpreadOf(std::vector<double> samples) {
  Spread s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  s.min = samples.front();
  s.max = samples.back();
  s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return s;
}

void Report(std::FILE* out, std::string_view key, double value) {
  std::fprintf(out, "%.*s %.9g\n", static_cast<int>(key.size()), key.data(), value);
  std::fflush(out);
}

// The scale converts units on the way out: a median of 0.0125 s with scale 1e3 prints as 12.5.
void Report(std::FILE* out, std::string_view key, const Spread& spread, double scale) {
  const std::string k(key);
  Report(out, k + ".min", spread.min * scale);
  Report(out, k + ".median", spread.median * scale);
  Report(out, k + ".max", spread.max * scale);
}

Pty OpenPty(int rows, int cols) {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
    throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  }
  const char* name = ptsname(pty.master);
  if (name == nullptr) throw std::runtime_error("ptsname failed");
  pty.slaveName = name;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // Set before the slave is opened, so whoever asks the terminal for its size finds it already
  // there.
  ioctl(pty.master, TIOCSWINSZ, &size);
  pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) {
    throw std::runtime_error("cannot open " + pty.slaveName + ": " + std::strerror(errno));
  }
  return pty;
}

MasterReader::MasterReader(int master) : master_(master) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  stopRead_ = fds[0];
  stopWrite_ = fds[1];
  thread_ = std::thread([this] { Run(); });
}

MasterReader::~MasterReader() {
  // The byte wakes a poll that has no timeout. The join must come before the closes, as the thread
  // still polls the pipe; the master is not closed here and has to stay open until then.
  const char byte = 0;
  if (write(stopWrite_, &byte, 1) < 0) {
    // The thread still ends when the slave closes.
  }
  thread_.join();
  close(stopRead_);
  close(stopWrite_);
}

void MasterReader::Run() {
  char buffer[65536];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Output is read before the stop pipe is looked at, and each successful read loops again, so
    // what is already waiting is collected before a stop takes effect.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        bytes_.append(buffer, static_cast<std::size_t>(n));
        arrived_.notify_all();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EIO: no slave open any more
    }
    if ((fds[1].revents & POLLIN) != 0) break;
  }
  std::lock_guard lock(mutex_);
  // Lets a waiter give up at once instead of sitting out its timeout.
  ended_ = true;
  arrived_.notify_all();
}

bool MasterReader::WaitFor(std::string_view text, double timeout) {
  std::unique_lock lock(mutex_);
  // The wait also succeeds when the reader has ended, hence the second search. Both search from
  // the first byte, so text that came before the call counts.
  return arrived_.wait_for(lock, std::chrono::duration<double>(timeout), [&] {
    return bytes_.find(text) != std::string::npos || ended_;
  }) && bytes_.find(text) != std::string::npos;
}

std::string MasterReader::Bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void WriteAll(int fd, std::string_view bytes) {
  // The dd:: is needed: the plain name would find this function itself.
  if (const int error = dd::WriteAll(fd, bytes); error != 0) {
    throw std::runtime_error(std::string("write failed: ") + std::strerror(error));
  }
}

OnPty::OnPty() {
  // Duplicated before the dup2 below, so that reports still reach the original standard output and
  // stay out of the bytes measured.
  const int out = dup(STDOUT_FILENO);
  report = out >= 0 ? fdopen(out, "w") : nullptr;
  if (report == nullptr) throw std::runtime_error("cannot keep the standard output");
  pty = OpenPty(25, 80);
  reader = std::make_unique<MasterReader>(pty.master);
  if (dup2(pty.slave, STDIN_FILENO) < 0 || dup2(pty.slave, STDOUT_FILENO) < 0) {
    throw std::runtime_error("dup2 failed");
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
}

void OnPty::Mark() {
  // The number makes each mark new to a search that covers all earlier output, and the closing BEL
  // keeps mark 1 from matching inside mark 10.
  const std::string mark = "\x1b]dd-mark;" + std::to_string(++marks_) + "\a";
  WriteAll(STDOUT_FILENO, mark);
  if (!reader->WaitFor(mark, 5.0)) throw std::runtime_error("a mark never came through");
}

std::vector<std::size_t> OnPty::Segments() {
  const std::string bytes = reader->Bytes();
  std::vector<std::size_t> sizes;
  std::size_t from = 0;
  for (int i = 1; i <= marks_; ++i) {
    const std::string mark = "\x1b]dd-mark;" + std::to_string(i) + "\a";
    const std::size_t at = bytes.find(mark, from);
    if (at == std::string::npos) throw std::runtime_error("mark missing");
    // The marks themselves are not counted: 120 bytes, mark 1, 30 bytes, mark 2 gives 120 and 30.
    // Anything after the last mark is left out.
    sizes.push_back(at - from);
    from = at + mark.size();
  }
  return sizes;
}

}  // namespace dd::bench
