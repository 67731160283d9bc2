#pragma once
// What the command line runs without a terminal: the help, the version, a usage error, and the
// simulator.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/options.hpp"

namespace dd {

// Runs what needs no terminal. Returns the exit status when the run ends here, or nothing when
// the game is to be played. `clockSeed` seeds a simulation that was given no --seed.
[[nodiscard]] std::optional<int> RunWithoutTerminal(const ParsedOptions& parsed,
                                                    std::uint64_t clockSeed, std::FILE* out,
                                                    std::FILE* err);

}  // namespace dd
