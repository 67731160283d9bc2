#pragma once
// Keys from the tty's own bytes, kept apart from any way of drawing: standard input is polled
// beside a wake-up descriptor, what it sends goes to the key decoder, and a sequence that has
// begun is given the decoder's lone-ESC delay to end.
#include <cstdint>
#include <string_view>

#include "base/ports.hpp"
#include "input/keydecoder.hpp"

namespace dd {

class TtyInput {
 public:
  // Deadlines are read on this clock.
  explicit TtyInput(Clock& clock) : clock_(clock) {}

  // Decodes the keys as the terminal named by TERM sends them, and wakes whenever wakeFd is
  // readable.
  void Open(std::string_view term, int wakeFd);

  enum class Woke : std::uint8_t {
    Deadline,  // the deadline, or about 10 ms before it: a next, short wait wakes on time
    Keys,      // bytes came and went to the sink, an escape sequence begun in them finished
    Signal,    // cut short by a signal, or woken: the caller serves its signals and waits again
  };
  // One wait on standard input and the wake-up descriptor, at most until deadline (FOREVER for
  // none). Throws AbortRun when the terminal went away.
  [[nodiscard]] Woke Wait(double deadline, KeySink& sink);

 private:
  [[nodiscard]] bool Read(KeySink& sink);
  void FinishSequence(KeySink& sink);

  Clock& clock_;
  KeyDecoder decoder_;
  int wakeFd_ = -1;
};

}  // namespace dd
