#include "sim/simulate.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "base/random.hpp"
#include "coach/odds.hpp"
#include "coach/seen.hpp"
#include "deck/deck.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "log/choice_fields.hpp"
#include "log/handlog.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/opening.hpp"
#include "rules/rules.hpp"
#include "sim/headless.hpp"

namespace dd::sim {
namespace {

// Mixes all 64 bits by adding, shifting and multiplying by odd numbers. Each of these steps can be
// undone, so two different inputs never give the same output; the unsigned overflow wraps by
// design.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Thread 0 keeps the seed itself, so it plays the same game as a run on one thread. The index is
// mixed before the XOR because small numbers would collide: with a plain XOR, seed 4 on thread 1
// and seed 7 on thread 2 would both give 5.
std::uint64_t ThreadSeed(std::uint64_t seed, int index) {
  return index == 0 ? seed : SplitMix64(seed ^ SplitMix64(static_cast<std::uint64_t>(index)));
}

// Rounds between two reports of progress: often enough for a bar, rare enough to cost nothing.
constexpr std::uint64_t PROGRESS_STRIDE = 4096;

// The hand log's lines are written this many bytes at a time: a million rounds in a few hundred
// writes rather than a million.
constexpr std::size_t LOG_BLOCK = 1 << 18;

// One game with its simulated player: it answers the prompts and counts what the rounds do.
class Table final : public KeySource, public RoundObserver {
 public:
  Table(const Config& config, std::uint64_t seed, RoundObserver* watcher = nullptr,
        HandLog* log = nullptr)
      : config_(config),
        random_(seed),
        wagerKeys_(std::to_string(config.wager) + "\r"),
        watcher_(watcher),
        log_(log) {
    // What the player has seen is told each event before the counts, which decide on it.
    if (watcher_ != nullptr) game_.observers.push_back(watcher_);
    game_.observers.push_back(&seen_);
    game_.observers.push_back(this);
    if (log_ != nullptr) {
      // Last: the round's line once the counts have it all. The coach's figures are ready at
      // once, as the simulated coach has worked them out to choose.
      game_.observers.push_back(log_);
      if (config_.strategy == Strategy::Coach) {
        log_->moreFields = [this] {
          std::optional<std::optional<coach::Figures>> value;
          if (config_.roundValues) value.emplace(roundValue_);
          return [priced = priced_, value](bool, LoggedRound& round) {
            AddChoiceFields(priced, value, round);
            return true;
          };
        };
      }
    }
    // The start-up's table, less what a headless run must not do: no title or intro (nothing
    // sees them), no balance file (nothing is read or saved), no sound.
    OpenTable(game_);
    game_.state.soundOn = 0;
    game_.state.roundNumber = 0;
    game_.state.missCount = 0;
    InitDeck(game_.state);
  }

  // Starts the counts afresh but not the game: the deck and the state carry on from wherever they
  // stand. Before ends the chain at the first StartRound where target_ rounds are done, so zero
  // rounds plays nothing.
  Counts Play(std::uint64_t rounds, std::atomic<std::uint64_t>* done) {
    counts_ = Counts{};
    target_ = rounds;
    done_ = done;
    RunChain(game_, [this](Step step) { return Before(step); });
    // Adds what RoundEnded has not yet reported: of 10,000 rounds it has added 4096 twice, which
    // leaves 1808 for here.
    if (done_) done_->fetch_add(counts_.rounds % PROGRESS_STRIDE, std::memory_order_relaxed);
    return counts_;
  }

  // KeySource: the keys of one answer to the question the current step asks.
  void Answer(KeySink& sink) override {
    // Before stored the step as it began, so step_ names the question the game is now waiting on.
    switch (step_) {
      case Step::PromptWager:
        // The value is slow to work out and only the log's line uses it, so it is skipped without
        // a log.
        if (log_ != nullptr && config_.roundValues && config_.strategy == Strategy::Coach) {
          // As the game's coach at the wager prompt: on the cards seen so far.
          roundValue_ = coach::ValueOfNextRound(seen_.Deck());
        }
        // The whole amount and RETURN at once, as a fast typist's burst arrives.
        for (std::size_t i = 0; i < wagerKeys_.size(); ++i) sink.Key(wagerKeys_.substr(i, 1));
        return;
      case Step::OfferInsurance:
        // CoachInsures runs only for the coach, and besides deciding it may fill pending_ for the
        // log. Every other strategy declines.
        sink.Key(config_.strategy == Strategy::Coach && CoachInsures() ? "y" : "n");
        return;
      case Step::PromptAction: {
        // The simulated coach prices a split hand by hand (see coach/odds.hpp): the exact
        // split takes up to half a second a pair, and changes a best choice rarely.
        PlayerAction action{};
        if (config_.strategy == Strategy::Coach) {
          const coach::ChoiceValues values =
              coach::ValuesAtPrompt(seen_.Deck(), seen_.At(), coach::Tuning{});
          action = values.Best();
          // Held until ActionTaken, which knows the hand and confirms that the game carried the
          // choice out.
          if (log_ != nullptr) pending_ = values;
        } else {
          action = Decide(config_.strategy, View());
        }
        const char key = KeyOfAction(action).key;
        sink.Key(std::string_view(&key, 1));
        return;
      }
      default:
        // On a worker thread this ends that thread's game; PlayAll catches it there and throws it
        // again to its own caller.
        throw std::logic_error("the game asked the simulated player for a key out of turn");
    }
  }

  // RoundObserver: the counts.
  void CardDealt(const Game& /*game*/, int hand, int card) override {
    if (hand != DEALER_HAND) return;
    const int rank = game_.state.cardRank[static_cast<std::size_t>(card)];
    if (++dealerCards_ == DEALER_UP_CARD) {
      upRank_ = rank;
      upValue_ = ValueOfRank(rank);
      return;
    }
    if (dealerCards_ != HOLE_CARD) return;
    const bool natural = IsNaturalPair(upRank_, rank);
    counts_.dealerNaturals += natural;
    if (OffersInsurance(upRank_)) {
      ++counts_.aceUpRounds;
      counts_.aceUpNaturals += natural;
    } else if (upValue_ == 10) {
      ++counts_.tenUpRounds;
      counts_.tenUpNaturals += natural;
    }
  }

  void ActionTaken(const Game& /*game*/, int hand, PlayerAction action) override {
    if (action == PlayerAction::Double) ++counts_.doubles;
    if (action == PlayerAction::Split) ++counts_.splits;
    // Filled only for a coach with a log. It is emptied once recorded, so one prompt's values
    // cannot be charged to a later choice.
    if (pending_) {
      Price(Prompt::Action, hand, static_cast<int>(action), *pending_);
      pending_.reset();
    }
  }

  void InsuranceAnswered(const Game& /*game*/, bool taken) override {
    if (pending_) {
      // Insurance belongs to no split hand, so it is recorded on the main hand, with 1 for taken
      // and 0 for declined.
      Price(Prompt::Insurance, MAIN_HAND, taken ? 1 : 0, *pending_);
      pending_.reset();
    }
  }

  // Can run several times a round, once for each hand of a split and once for a side bet, so the
  // signed amounts add up in roundResult_ until RoundEnded. A natural falls through to be counted
  // as a win too.
  void Settled(const Game& /*game*/, int /*hand*/, Outcome outcome, double amount) override {
    roundResult_ += amount;
    switch (outcome) {
      case Outcome::Natural:
        ++counts_.naturals;
        [[fallthrough]];
      case Outcome::Win:
        ++counts_.wins;
        ++counts_.hands;
        return;
      case Outcome::FiveCards:
        ++counts_.fiveCardWins;
        ++counts_.wins;
        ++counts_.hands;
        return;
      case Outcome::Loss:
        ++counts_.losses;
        ++counts_.hands;
        return;
      case Outcome::Push:
        ++counts_.pushes;
        ++counts_.hands;
        return;
      case Outcome::InsuranceWon:
      case Outcome::InsuranceLost:
        return;  // a side bet: in the round's result, not a hand
    }
  }

  void RoundEnded(const Game& /*game*/) override {
    // Counting in half wagers keeps the sums whole numbers: with a wager of 10, a natural's 15
    // pounds gives 3 and a lost double's -20 gives -4. Rounding removes any floating-point
    // residue. The wager must not be zero.
    const auto half = static_cast<std::int64_t>(std::llround(2.0 * roundResult_ / config_.wager));
    counts_.halfWagers += half;
    counts_.halfWagersSquared += static_cast<std::uint64_t>(half * half);
    ++counts_.rounds;
    // Relaxed order is enough because the counter is only shown as progress; the results
    // themselves pass through the join.
    if (done_ && counts_.rounds % PROGRESS_STRIDE == 0) {
      done_->fetch_add(PROGRESS_STRIDE, std::memory_order_relaxed);
    }
  }

 private:
  // Called before every step: what the next wait for a key will be asking, and the counts that
  // need the state between two steps.
  bool Before(Step step) {
    if (step_ == Step::DealerTurn && dealerPlays_) DealerDone();
    if (step == Step::PromptAction && step_ == Step::PromptAction) {
      // Only a refused double or split asks again; a strategy that makes one would ask forever.
      throw std::logic_error("the game refused the simulated player's choice");
    }
    step_ = step;
    switch (step) {
      case Step::StartRound:
        if (counts_.rounds == target_) return false;
        if (config_.stop != nullptr && config_.stop->load(std::memory_order_relaxed)) return false;
        if (config_.freshDeck) {
          ClearDeckMarks(game_.state);
          seen_.Forget();  // the player is told the deck starts full
        }
        dealerCards_ = 0;
        roundResult_ = 0;
        priced_.clear();
        roundValue_.reset();
        break;
      case Step::DealerTurn:
        dealerPlays_ = DealerPlays(game_.state, game_.round);
        break;
      default:
        break;
    }
    return true;
  }

  void DealerDone() {
    const int total = game_.state.handTotal[DEALER_HAND];
    ++counts_.dealerPlayed;
    if (IsBust(total)) {
      ++counts_.dealerBusts;
    } else if (total >= DEALER_STANDS_FROM) {
      // Cell 0 is a total of 17 and cell 4 is 21. Both Format functions label cell i as 17 + i, so
      // they must change along with the constant.
      ++counts_.dealerFinal[static_cast<std::size_t>(total - DEALER_STANDS_FROM)];
    }
  }

  // The coach takes insurance when it is worth more than declining, on what the player saw.
  bool CoachInsures() {
    const coach::InsuranceValues v = coach::ValuesAtInsurance(seen_.Deck(), seen_.At().dealerUp,
                                                              seen_.At().main, coach::Tuning{});
    // Held until InsuranceAnswered records it with the answer the game took.
    if (log_ != nullptr) pending_ = v;
    // Equal values decline.
    return v.take > v.decline;
  }

  // A choice made, with the values it was made on, for the round's line.
  void Price(Prompt prompt, int hand, int chosen, const coach::Figures& figures) {
    // The figures passed in refer to the content of pending_, so callers empty it only after this
    // has made its copy. The wager is the one in force when the choice is recorded.
    coach::Coach::ChoiceRecord choice;
    choice.prompt = prompt;
    choice.hand = hand;
    choice.chosen = chosen;
    choice.wager = game_.state.wager;
    priced_.push_back({choice, figures});
  }

  // Describes the hand being played as Decide needs it. The dealer's up card must have been dealt,
  // since the strategy turns its value into a table column by subtracting 2.
  HandView View() const {
    const GameState& s = game_.state;
    const RoundState& r = game_.round;
    const auto hand = static_cast<std::size_t>(s.currentHand);
    HandView v;
    v.total = s.handTotal[hand];
    v.softAces = s.softAces[hand];
    v.cards = r.playerCardCount;
    v.dealerUp = upValue_;
    v.canDouble = CanDouble(r.playerCardCount);
    const int first = s.cardRank[static_cast<std::size_t>(s.playerFirstCard)];
    const int second = s.cardRank[static_cast<std::size_t>(s.playerSecondCard)];
    v.canSplit = CanSplit(r.splitState, r.playerCardCount, first, second);
    // Filled in for any hand, but it describes a pair only when canSplit is true; the basic
    // strategy reads it only then.
    v.pairValue = ValueOfRank(first);
    return v;
  }

  Config config_;
  VirtualClock clock_;
  NullSpeaker speaker_;
  SeededRandom random_;
  // Takes this object while it is still being built, which works because the terminal's
  // constructor only stores the reference.
  HeadlessTerminal terminal_{clock_, *this};
  // Members are built in the order declared, so the four services must stay above the game that is
  // given references to them.
  Game game_{Services{terminal_, clock_, speaker_, random_}};
  std::string wagerKeys_;
  // Null when nobody watches.
  RoundObserver* watcher_;
  HandLog* log_;
  // The simulated coach's values at the prompt answered last, until the choice is taken; the
  // round's choices with their values.
  std::optional<coach::Figures> pending_;
  std::vector<coach::Coach::Priced> priced_;
  std::optional<coach::Figures> roundValue_;  // with roundValues
  // What the player has seen: all the coach's strategy goes by.
  coach::SeenCards seen_;

  Counts counts_;
  std::uint64_t target_ = 0;
  std::atomic<std::uint64_t>* done_ = nullptr;
  Step step_ = Step::StartRound;
  int dealerCards_ = 0;
  int upRank_ = 0;
  int upValue_ = 0;
  bool dealerPlays_ = false;
  // In pounds, over all hands and side bets of the current round.
  double roundResult_ = 0;
};

}  // namespace

// PlayAll merges even a single thread's counts, so a field left out here would read 0 in every
// report of Simulate.
void Counts::Merge(const Counts& o) {
  rounds += o.rounds;
  hands += o.hands;
  wins += o.wins;
  pushes += o.pushes;
  losses += o.losses;
  naturals += o.naturals;
  fiveCardWins += o.fiveCardWins;
  doubles += o.doubles;
  splits += o.splits;
  dealerNaturals += o.dealerNaturals;
  aceUpRounds += o.aceUpRounds;
  aceUpNaturals += o.aceUpNaturals;
  tenUpRounds += o.tenUpRounds;
  tenUpNaturals += o.tenUpNaturals;
  dealerPlayed += o.dealerPlayed;
  dealerBusts += o.dealerBusts;
  for (std::size_t i = 0; i < dealerFinal.size(); ++i) dealerFinal[i] += o.dealerFinal[i];
  halfWagers += o.halfWagers;
  halfWagersSquared += o.halfWagersSquared;
}

// The seed and the number of rounds come from the arguments; the ones in config are ignored, as
// are its threads and log path.
Counts PlayRounds(const Config& config, std::uint64_t seed, std::uint64_t rounds,
                  RoundObserver* watcher) {
  Table table(config, seed, watcher);
  return table.Play(rounds, nullptr);
}

namespace {

// Each game's share of the rounds: as even as they go, the first games one more.
std::vector<std::uint64_t> Shares(const Config& config) {
  const auto threads = static_cast<std::uint64_t>(std::max(1, config.threads));
  std::vector<std::uint64_t> shares;
  for (std::uint64_t i = 0; i < threads; ++i) {
    shares.push_back(config.rounds / threads + (i < config.rounds % threads ? 1 : 0));
  }
  return shares;
}

// Game i plays shares[i] rounds, or fewer once config.stop is set; `results` gets each game's
// counts.
Report PlayAll(const Config& config, const std::vector<std::uint64_t>& shares,
               const Progress& progress, std::vector<Counts>& results) {
  const int threads = static_cast<int>(shares.size());
  results.assign(static_cast<std::size_t>(threads), Counts{});
  std::atomic<std::uint64_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = threads;
  std::exception_ptr failure;

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  // Every log is opened before a round is played: one that cannot be stops the run at once.
  std::vector<std::unique_ptr<HandLog>> logs(static_cast<std::size_t>(threads));
  if (!config.logPath.empty()) {
    std::vector<std::string> paths;
    for (int i = 0; i < threads; ++i) paths.push_back(LogPathOf(config, i));
    logs = OpenRunLogs(paths, config.logTime ? config.logTime : LocalTimeNow, config.appendLog);
    for (const auto& log : logs) log->WriteInBlocks(LOG_BLOCK);
  }
  for (int i = 0; i < threads; ++i) {
    const std::uint64_t rounds = shares[static_cast<std::size_t>(i)];
    workers.emplace_back([&, i, rounds] {
      try {
        Table table(config, ThreadSeed(config.seed, i), nullptr,
                    logs[static_cast<std::size_t>(i)].get());
        results[static_cast<std::size_t>(i)] = table.Play(rounds, &done);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(100));
      if (progress && running > 0) {
        lock.unlock();
        progress(done.load(std::memory_order_relaxed), config.rounds);
        lock.lock();
      }
    }
  }
  for (std::thread& t : workers) t.join();
  const auto stop = std::chrono::steady_clock::now();
  if (failure) std::rethrow_exception(failure);

  Report report;
  report.config = config;
  report.config.threads = threads;
  for (const Counts& c : results) report.counts.Merge(c);  // in thread order
  report.partial = report.counts.rounds < config.rounds;
  if (progress) progress(report.counts.rounds, config.rounds);
  for (const auto& log : logs) {
    if (log) log->Flush(true);
    if (log && !log->StoppedNotice().empty()) report.logNotices.push_back(log->StoppedNotice());
  }
  report.seconds = std::chrono::duration<double>(stop - start).count();
  return report;
}

}  // namespace

// Thread 0 of several writes to the path with .1 added; a single game uses the path unchanged.
std::string LogPathOf(const Config& config, int thread) {
  return config.threads <= 1 ? config.logPath : config.logPath + "." + std::to_string(thread + 1);
}

Report Simulate(const Config& config, const Progress& progress) {
  std::vector<Counts> games;
  Report report = PlayAll(config, Shares(config), progress, games);
  if (config.strategy == Strategy::Coach) {
    // The same games as far as the coach's went: the basic strategy's take a second where the
    // coach's took minutes, so a stop asked meanwhile is not waited for.
    Config basic = config;
    basic.strategy = Strategy::Basic;
    basic.logPath.clear();  // the log is the coach's rounds
    basic.stop = nullptr;
    std::vector<std::uint64_t> played;
    for (const Counts& c : games) played.push_back(c.rounds);
    std::vector<Counts> unused;
    report.basic = PlayAll(basic, played, {}, unused).counts;
  }
  return report;
}

}  // namespace dd::sim
