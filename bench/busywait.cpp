// The naive wait, for comparison with the game's idle prompt: waits SECONDS by reading the
// clock in a loop without ever blocking, as a game that polls the keyboard would.
#include <cstdio>
#include <cstdlib>

#include "platform/clock.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  dd::SteadyClock clock;
  const double end = clock.Now() + std::strtod(argv[1], nullptr);
  unsigned long polls = 0;
  while (clock.Now() < end) ++polls;
  std::printf("busywait.polls %lu\n", polls);
  return 0;
}
