#pragma once
// Rounds of the game itself, headless: the same steps, the same deck drawn down across rounds
// with its reshuffle rule, the same payouts, with a simulated player answering the prompts.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/observer.hpp"
#include "sim/strategy.hpp"

namespace dd::sim {

struct Config {
  std::uint64_t rounds = 0;
  Strategy strategy = Strategy::Basic;
  std::int32_t wager = 10;  // pounds, 1 to the house limit
  std::uint64_t seed = 0;
  int threads = 1;         // independent games, each with its share of the rounds
  bool freshDeck = false;  // every round from a full deck
  // The hand log, as the game writes it (log/handlog.hpp), one file a game: logPath itself with
  // one thread, logPath.1 to logPath.T with T; empty for none. With the coach, the values of
  // the choices at its prompts too (no round-value: a round's value takes too long to work out
  // for every round, but with roundValues). The time field is logTime's, the local time when
  // empty.
  std::string logPath;
  // A log file that holds lines already refuses the run (LogNotEmpty), lest two runs' balances
  // mix in one file, unless this is set: the run's lines then follow the old ones.
  bool appendLog = false;
  bool roundValues = false;  // the coach's round-value too: 30 to 300 ms a round
  std::function<std::string()> logTime;
  // Once this is set (Ctrl-C), every game stops before its next round, and the report is of
  // the rounds played so far; none: the run plays all its rounds.
  const std::atomic<bool>* stop = nullptr;
};

// The hand log's file of game `thread` (0 to threads - 1).
[[nodiscard]] std::string LogPathOf(const Config& config, int thread);

// What the rounds did. Counts from several games merge by adding.
struct Counts {
  std::uint64_t rounds = 0;
  // Every hand ends in exactly one of these; a split round has two hands.
  std::uint64_t hands = 0, wins = 0, pushes = 0, losses = 0;
  std::uint64_t naturals = 0, fiveCardWins = 0;  // among the wins
  std::uint64_t doubles = 0, splits = 0;
  // The dealer's first two cards, by the up card.
  std::uint64_t dealerNaturals = 0;
  std::uint64_t aceUpRounds = 0, aceUpNaturals = 0, tenUpRounds = 0, tenUpNaturals = 0;
  // Rounds in which the dealer played its hand out, and how it ended.
  std::uint64_t dealerPlayed = 0, dealerBusts = 0;
  std::array<std::uint64_t, 5> dealerFinal{};  // 17 to 21
  // The player's result of each round in half wagers (a natural is +3): its sum and the sum of
  // its squares, exact however many rounds.
  std::int64_t halfWagers = 0;
  std::uint64_t halfWagersSquared = 0;

  void Merge(const Counts& other);
  bool operator==(const Counts&) const = default;
};

struct Report {
  Config config;
  Counts counts;
  double seconds = 0;  // wall time of the play
  // For the coach: the same rounds, seed and threads played by the basic strategy, to set its
  // result beside.
  std::optional<Counts> basic;
  // A hand log that stopped (a full disk): its notice, one per file.
  std::vector<std::string> logNotices;
  // Stopped (Config::stop) before config.rounds rounds were played: the counts are of fewer.
  bool partial = false;
};

// Called now and then from the calling thread with the rounds played so far.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Plays config.rounds rounds on config.threads games, the hand logs opened first, all or none
// (OpenRunLogs: FatalError for one that cannot be, PlantedLink, LogNotEmpty). Thread i deals from a
// seed derived from (seed, i); the first from the seed itself, as the game would with --seed. The
// same seed and thread count give the same counts. The coach's rounds are played again by the basic
// strategy for its report: each game as many rounds as the coach's played, stopped or not.
[[nodiscard]] Report Simulate(const Config& config, const Progress& progress = {});

// The counts of one game of `rounds` rounds, on the calling thread; `watcher`, when given, is
// told all the game tells its observer, as it happens.
[[nodiscard]] Counts PlayRounds(const Config& config, std::uint64_t seed, std::uint64_t rounds,
                                RoundObserver* watcher = nullptr);

}  // namespace dd::sim
