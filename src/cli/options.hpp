#pragma once
// The command line: what it asks for, read from argv with nothing else looked at.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "coach/odds.hpp"
#include "sim/strategy.hpp"

namespace dd {

// What --version prints: the name and the project's version, which the build gives.
extern const std::string_view VERSION_TEXT;

enum class Mode : unsigned char { Play, Simulate, Odds, Stats, Help, Version };
// So that a failing test prints the mode by name, not its byte.
inline void PrintTo(Mode mode, std::ostream* out) {
  constexpr const char* NAMES[] = {"Play", "Simulate", "Odds", "Stats", "Help", "Version"};
  *out << NAMES[static_cast<int>(mode)];
}

struct Options {
  Mode mode = Mode::Play;
  std::optional<std::uint64_t> seed;  // none: from the clock
  std::string logPath;                // the hand log; empty for none
  bool coach = false;                 // the coach's pane beside the table
  bool plain = false;                 // the game as lines of words, no table
  bool mono = false;                  // the table in the terminal's own colours (also NO_COLOR)
  std::string balancePath;            // --balance; empty: DEALERDUEL_BALANCE, or VELMOR.DAT
  bool speak = false;                 // every line also said through speech-dispatcher
  // --simulate
  std::uint64_t rounds = 0;
  sim::Strategy strategy = sim::Strategy::Basic;
  std::int32_t wager = 10;
  int threads = 1;
  bool freshDeck = false;
  bool appendLog = false;    // the simulator's log may hold lines already
  bool roundValues = false;  // round-value in the simulator's log
  bool json = false;         // --simulate, --odds and --stats
  // --stats: the hand logs to read, in order; the time (seconds since 1970) before which lines
  // are left out; the SVG file to draw the balance in, or empty.
  std::vector<std::string> statsFiles;
  std::optional<std::int64_t> since;
  std::string plotPath;
  // --odds: the cards the player has not seen, by rank (a full deck less the table's cards
  // when no --deck is given), and the prompt to price: the dealer's up card and the hand, or
  // none (0 and empty) for the round to come.
  coach::RankCounts unseen{};
  int up = 0;
  std::vector<int> hand;
};

inline constexpr int MAX_THREADS = 1024;

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // one line, without the program's name, when options is empty
};

// argv[1] onwards. Options take their value as the next argument or after "=".
[[nodiscard]] ParsedOptions ParseOptions(const std::vector<std::string_view>& args);
[[nodiscard]] ParsedOptions ParseOptions(int argc, const char* const* argv);

// Cards written as the options take them: items separated by commas, each a rank (A, 2 to 9,
// T or 10, J, Q, K, either case) or a range of ranks in that order (5-9, T-K), with :N for N of
// each (1 to 4; 1 when left out). Counts by rank, or an error saying what is wrong.
struct ParsedCards {
  coach::RankCounts counts{};
  std::string error;  // empty when the text is good
};
[[nodiscard]] ParsedCards ParseCards(std::string_view text);
// The rank a text names (A, 2-9, T or 10, J, Q, K), or none.
[[nodiscard]] std::optional<int> ParseRank(std::string_view text);
// A rank as the options write it: A, 2 to 9, T, J, Q, K.
[[nodiscard]] std::string_view RankText(int rank);

// The usage text, ending in a newline: the options, the keys, the files, the environment and
// the exit statuses.
[[nodiscard]] std::string_view UsageText();
// What --version prints, in the GNU form: the name and version, the copyright, the licence.
[[nodiscard]] std::string_view VersionPage();

}  // namespace dd
