#include "platform/tty_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>

#include "base/errors.hpp"

namespace dd {
namespace {

// A wait of this many seconds (none if negative) for ppoll.
struct timespec Span(double seconds) {
  seconds = std::max(0.0, seconds);
  const double whole = std::floor(seconds);
  return {static_cast<time_t>(whole),
          std::min(999999999L, static_cast<long>((seconds - whole) * 1e9))};
}

// A hang-up as far as the run is concerned: it ends at once, and unsaved.
[[noreturn]] void TerminalGone() {
  throw AbortRun{128 + SIGHUP, ""};
}

void Drain(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void TtyInput::Open(std::string_view term, int wakeFd) {
  decoder_ = KeyDecoder(DecoderOptions::ForTerm(term));
  wakeFd_ = wakeFd;
}

TtyInput::Woke TtyInput::Wait(double deadline, KeySink& sink) {
  struct timespec span {};
  struct timespec* limit = nullptr;  // none: wait for input however long it takes
  if (!std::isinf(deadline)) {
    // The kernel lets a poll run late by a thousandth of its length (2 ms on a Pause): wait
    // to about 10 ms before the deadline and return, and the caller's next wait covers the
    // rest with a short one that wakes on time.
    const double left = deadline - clock_.Now();
    span = Span(left > 0.02 ? left - 0.01 : left);
    limit = &span;
  }
  std::array<struct pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
  const int ready = ppoll(fds.data(), fds.size(), limit, nullptr);
  if (ready < 0) {
    if (errno == EINTR || errno == EAGAIN) return Woke::Signal;
    TerminalGone();
  }
  if (ready == 0) return Woke::Deadline;
  if ((fds[1].revents & POLLIN) != 0) Drain(wakeFd_);
  if ((fds[0].revents & POLLIN) != 0) {
    if (Read(sink)) {
      FinishSequence(sink);
      return Woke::Keys;
    }
  } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    TerminalGone();
  }
  return Woke::Signal;
}

// Reads what the tty has (poll said it has something). False when the read was interrupted.
bool TtyInput::Read(KeySink& sink) {
  char bytes[4096];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), sink);
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  TerminalGone();  // end of file, or an error reading the tty
}

// An escape sequence has begun: wait a moment for the rest of it, else it stands alone.
void TtyInput::FinishSequence(KeySink& sink) {
  while (decoder_.Pending()) {
    const double until = clock_.Now() + KeyDecoder::ESC_DELAY;
    int ready = 0;
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    for (;;) {
      const struct timespec span = Span(until - clock_.Now());
      ready = ppoll(&tty, 1, &span, nullptr);
      if (ready >= 0) break;
      if (errno != EINTR && errno != EAGAIN) TerminalGone();
    }
    if (ready == 0) {
      decoder_.Timeout(sink);
      return;
    }
    if ((tty.revents & POLLIN) != 0) {
      static_cast<void>(Read(sink));  // interrupted: the loop polls again
    } else {
      TerminalGone();
    }
  }
}

}  // namespace dd
