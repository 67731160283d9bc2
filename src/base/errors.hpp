#pragma once
#include <stdexcept>
#include <string>

namespace dd {

// Thrown by a hotkey check point (F1) or a prompt (ESC): the run's outermost frame catches it
// and runs the exit sequence once. Not a std::exception, so no other handler swallows it.
struct ExitRequest {};

// The run ends at once without the exit sequence and without saving: a signal that asks the
// program to stop (SIGTERM, SIGHUP, SIGQUIT) or a terminal that went away.
struct AbortRun {
  int exitStatus;
  std::string reason;  // empty for a signal; otherwise said on stderr after the terminal is back
};

// A failure the game cannot go on from; the message names the operation and the file.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dd
