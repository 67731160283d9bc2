#pragma once
// What the command line runs without a terminal: the help, the version, a usage error, and the
// simulator, the odds and the ledger.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/options.hpp"

namespace dd {

// Runs what needs no terminal. Returns the exit status when the run ends here, or nothing when
// the game is to be played. `clockSeed` seeds a simulation that was given no --seed.
// How the ledger draws its chart on an output: Unicode cells when the locale's codeset is UTF-8,
// colour only on a terminal and when NO_COLOR is unset or empty.
struct ChartLook {
  bool unicode = false;
  bool colour = false;
};
[[nodiscard]] ChartLook ChartLookOf(const char* codeset, bool terminal, const char* noColor);

// `interrupted`, when given, is set by Ctrl-C: the simulator then stops before its next round,
// prints the report of the rounds played, marked partial, and the status is 130.
[[nodiscard]] std::optional<int> RunWithoutTerminal(const ParsedOptions& parsed,
                                                    std::uint64_t clockSeed, std::FILE* out,
                                                    std::FILE* err,
                                                    const std::atomic<bool>* interrupted = nullptr);

}  // namespace dd
