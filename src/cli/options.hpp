#pragma once
// The command line: what it asks for, read from argv with nothing else looked at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/strategy.hpp"

namespace dd {

// What --version prints: the name and the project's version, which the build gives.
extern const std::string_view VERSION_TEXT;

enum class Mode : unsigned char { Play, Simulate, Help, Version };

struct Options {
  Mode mode = Mode::Play;
  std::optional<std::uint64_t> seed;  // none: from the clock
  std::string logPath;                // the hand log; empty for none
  bool coach = false;                 // the coach's pane beside the table
  // --simulate
  std::uint64_t rounds = 0;
  sim::Strategy strategy = sim::Strategy::Basic;
  std::int32_t wager = 10;
  int threads = 1;
  bool freshDeck = false;
  bool json = false;
};

inline constexpr int MAX_THREADS = 1024;

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // one line, without the program's name, when options is empty
};

// argv[1] onwards. Options take their value as the next argument or after "=".
[[nodiscard]] ParsedOptions ParseOptions(const std::vector<std::string_view>& args);
[[nodiscard]] ParsedOptions ParseOptions(int argc, const char* const* argv);

// The usage text, ending in a newline.
[[nodiscard]] std::string_view UsageText();

}  // namespace dd
