// The real binary from outside, on a pseudo-terminal of our own (xterm-256color, 80 x 25, a
// UTF-8 locale), each run in a fresh directory:
//   start-up: from just before fork to the arrival of the bytes that end the first full frame
//             (the frame's bottom-right corner);
//   exit:     from writing ESC at the wager prompt to the process having exited.
//
//   bench_spawn RUNS COMMAND [ARG...]
// COMMAND is normally the game; it may be a wrapper such as strace that runs it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"
#include "support/scratch.hpp"

namespace dd::bench {
namespace {

constexpr std::string_view FRAME_END = "\xE2\x95\x9B";  // U+255B, the frame's last cell
constexpr std::string_view PROMPT = "WAGER";
// The prompt throws away keys typed while it flushes the buffer (one 0.1 s tick): ESC goes
// once the screen has been still this long after the prompt appeared.
constexpr double SETTLE = 0.3;
constexpr double GIVE_UP = 30.0;

struct Run {
  double startup = -1;
  double exit = -1;
  bool saved = false;
  int status = -1;
};

Run RunOnce(char** command) {
  const test::TempDir scratch("dealerduel-spawn");
  const std::string& dir = scratch.path();
  Pty pty = OpenPty(25, 80);
  Run run;
  const double spawned = Now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    ioctl(pty.slave, TIOCSCTTY, 0);
    dup2(pty.slave, STDIN_FILENO);
    dup2(pty.slave, STDOUT_FILENO);
    dup2(pty.slave, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execvp(command[0], command);
    _exit(127);
  }
  close(pty.slave);
  // By the system call: glibc 2.36 declares its wrapper without C linkage for C++.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) throw std::runtime_error("pidfd_open failed");

  std::string out;
  double lastOutput = spawned;
  double escSent = -1;
  bool prompt = false;
  bool exited = false;
  bool masterOpen = true;
  char buffer[65536];
  while (!exited) {
    const double now = Now();
    if (now - spawned > GIVE_UP) {
      kill(pid, SIGKILL);
      break;
    }
    int timeout = 100;
    if (prompt && escSent < 0) {
      const double left = lastOutput + SETTLE - now;
      if (left <= 0) {
        escSent = Now();
        WriteAll(pty.master, "\x1b");
        continue;
      }
      timeout = static_cast<int>(left * 1000) + 1;
    }
    pollfd fds[2] = {{masterOpen ? pty.master : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    const double at = Now();
    if ((fds[1].revents & POLLIN) != 0) {
      if (escSent >= 0) run.exit = at - escSent;
      exited = true;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(pty.master, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        lastOutput = at;
        if (run.startup < 0 && out.find(FRAME_END) != std::string::npos) {
          run.startup = at - spawned;
        }
        if (!prompt && run.startup >= 0 && out.find(PROMPT) != std::string::npos) prompt = true;
      } else if (n == 0 || errno != EINTR) {
        masterOpen = false;  // the slave is closed: the process is on its way out
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  struct stat st {};
  run.saved = stat((dir + "/VELMOR.DAT").c_str(), &st) == 0 && st.st_size > 0;
  close(pidfd);
  close(pty.master);
  return run;
}

}  // namespace
}  // namespace dd::bench

int main(int argc, char** argv) {
  using namespace dd::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> startups;
  std::vector<double> exits;
  int failed = 0;
  try {
    for (int i = 0; i < runs; ++i) {
      const Run run = RunOnce(argv + 2);
      if (run.startup < 0 || run.exit < 0 || run.status != 0 || !run.saved) {
        std::fprintf(stderr, "spawn run %d: start-up %g s, exit %g s, status %d, saved %d\n", i,
                     run.startup, run.exit, run.status, run.saved ? 1 : 0);
        ++failed;
        continue;
      }
      startups.push_back(run.startup);
      exits.push_back(run.exit);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_spawn: %s\n", e.what());
    return 1;
  }
  Report(stdout, "spawn.runs", static_cast<double>(startups.size()));
  Report(stdout, "spawn.failed", failed);
  if (!startups.empty()) {
    Report(stdout, "spawn.startup_ms", SpreadOf(startups), 1e3);
    Report(stdout, "spawn.exit_ms", SpreadOf(exits), 1e3);
  }
  return failed == 0 ? 0 : 1;
}
