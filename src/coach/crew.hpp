#pragma once
// The exact split on several threads: its pieces (see odds::Engine) worked out by the caller's
// engine on the caller's thread and by helpers, each an engine of its own on a thread that
// lives for one split. The helpers' engines, and the tables they keep, stay from one split to
// the next.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "odds/odds.hpp"

namespace dd::coach {

class EngineCrew {
 public:
  // helpers: the threads beside the caller's (0: the caller's engine alone), each on an engine
  // of budgetBytes. A helper's tables hold its pieces, not the whole split: half the default
  // room costs it little time, and saves a hundred MB or two on eight threads.
  explicit EngineCrew(int helpers, std::size_t budgetBytes = HELPER_BUDGET_BYTES);
  static constexpr std::size_t HELPER_BUDGET_BYTES = odds::Engine::DEFAULT_BUDGET_BYTES / 2;
  EngineCrew(const EngineCrew&) = delete;
  EngineCrew& operator=(const EngineCrew&) = delete;

  // The spread for a tuning of `own`'s calls: every piece on own (on the calling thread) and
  // the helpers. One split at a time; own stopped, the split stops and the call returns empty.
  [[nodiscard]] odds::Spread For(odds::Engine& own);
  [[nodiscard]] int Helpers() const { return static_cast<int>(helpers_.size()); }

  // Helpers for this machine: one thread a core beside the caller's, seven at most.
  [[nodiscard]] static int HelpersForThisMachine();

 private:
  // A run takes this share of what is left over the number of engines.
  static constexpr std::size_t RUN_SHARE = 2;
  bool Run(odds::Engine& own, std::size_t count, const odds::SplitPiece& piece);

  std::vector<std::unique_ptr<odds::Engine>> helpers_;
  std::mutex running_;  // one split at a time
};

}  // namespace dd::coach
