#include "platform/speaker.hpp"

#include <chrono>
#include <thread>

#include "platform/terminal.hpp"

namespace dd {

void SilentSpeaker::Tone(double /*hz*/, double seconds) {
  // Keys and signals that come meanwhile wait in the tty and the flags for the next wait,
  // as they would behind a real tone.
  const double end = clock_.Now() + seconds;
  for (double left = seconds; left > 0; left = end - clock_.Now()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
}

void SilentSpeaker::Bell() {
  terminal_.Bell();
}

}  // namespace dd
