#pragma once
#include <stdexcept>

namespace dd {

// The terminal cannot be used at all (not a terminal, TERM unset or unknown). Thrown before
// anything on the screen or on disk has been touched.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dd
