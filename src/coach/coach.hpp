#pragma once
// The coach: told the round as it happens, it asks for the figures of every question the game
// puts to the player on a worker thread of its own, and keeps what the pane shows. The game's
// thread never waits for the worker: a figure not yet worked out shows as such, and a figure
// that is ready wakes the terminal's wait so that the pane shows it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "coach/crew.hpp"
#include "coach/odds.hpp"
#include "coach/pane.hpp"
#include "coach/seen.hpp"
#include "game/observer.hpp"

namespace dd::coach {

// Where the figures come from: the engine, or a stand-in in tests.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual RoundValue NextRound(const DeckView& deck) = 0;
  virtual InsuranceValues Insurance(const DeckView& deck, int dealerUp,
                                    const std::vector<int>& hand) = 0;
  virtual ChoiceValues Choices(const DeckView& deck, const Situation& at) = 0;
  // Where the choices take long (the exact split of a pair): every choice but that one, to show
  // first; empty where there is nothing to show first.
  virtual std::optional<ChoiceValues> QuickChoices(const DeckView& /*deck*/,
                                                   const Situation& /*at*/) {
    return std::nullopt;
  }
  // From another thread: the figure being worked out is no longer wanted. True where the call
  // under way then returns at its next step (by an exception), as does every call until Resume,
  // so that the worker can be joined; a stand-in that cannot stop is left to finish on its own.
  virtual bool Stop() { return false; }
  virtual void Resume() {}
};

// An engine of its own (odds/odds.hpp), and helpers for the exact split (crew.hpp).
class EngineValues final : public ValueSource {
 public:
  explicit EngineValues(std::size_t budgetBytes = odds::Engine::DEFAULT_BUDGET_BYTES,
                        int helpers = EngineCrew::HelpersForThisMachine())
      : engine_(budgetBytes), crew_(helpers, budgetBytes / 2), spread_(crew_.For(engine_)) {}
  RoundValue NextRound(const DeckView& deck) override;
  InsuranceValues Insurance(const DeckView& deck, int dealerUp,
                            const std::vector<int>& hand) override;
  ChoiceValues Choices(const DeckView& deck, const Situation& at) override;
  std::optional<ChoiceValues> QuickChoices(const DeckView& deck, const Situation& at) override;
  bool Stop() override {
    engine_.Stop();
    return true;
  }
  void Resume() override { engine_.Resume(); }

 private:
  [[nodiscard]] Tuning Exact() const;

  odds::Engine engine_;
  EngineCrew crew_;
  odds::Spread spread_;
};

// One question's figures, once worked out (empty where they could not be).
using Figures = std::variant<std::monostate, RoundValue, InsuranceValues, ChoiceValues>;

class Coach final : public RoundObserver {
 public:
  // wake is called on the worker's thread whenever figures are ready, never once the coach is
  // gone. values must outlive the coach: at its end a figure still being worked out is stopped
  // (values.Stop) and the worker joined, so that the run ends at once and leaves no thread (a
  // stand-in that cannot stop must outlive the worker, which is let go).
  Coach(ValueSource& values, std::function<void()> wake);
  ~Coach() override;
  Coach(const Coach&) = delete;
  Coach& operator=(const Coach&) = delete;

  void CardDealt(const Game& game, int hand, int card) override;
  void PairSplit(const Game& game) override;
  void ActionTaken(const Game& game, int hand, PlayerAction action) override;
  void Settled(const Game& game, int hand, Outcome outcome, double amount) override;
  void RoundEnded(const Game& game) override;
  void Asked(const Game& game, Prompt prompt) override;
  void InsuranceAnswered(const Game& game, bool taken) override;
  void HoleCardShown(const Game& game, int card) override;
  void NoDealerNatural(const Game& game) override;
  void Reshuffled(const Game& game) override;
  void CardsReturned(const Game& game) override;

  // What the pane shows now, with the figures ready so far. On the game's thread.
  [[nodiscard]] PaneModel Model();
  // Goes up whenever the pane may show something new.
  [[nodiscard]] std::uint64_t Revision() const;

  // Blocks until every figure asked for is worked out. For tests and benchmarks only: the game
  // never waits for the worker.
  void WaitUntilIdle();

  // A choice the player made, for the tally once its figures are ready.
  struct ChoiceRecord {
    int job = 0;
    Prompt prompt = Prompt::Action;
    int hand = 0;
    int chosen = 0;  // a PlayerAction, or 1 for insurance taken
    double wager = 0;
  };

  // The choices of the round that ended last, each with its figures where they are ready (the
  // observer after the coach is told RoundEnded once this is set): for the hand log. Never waits.
  struct Priced {
    ChoiceRecord choice;
    std::optional<Figures> figures;
  };
  [[nodiscard]] std::vector<Priced> LastRoundChoices() const;
  // The question of the wager prompt of the round that ended last (its RoundValue, once
  // ready), 0 before any round ended: for the hand log, with Ready.
  [[nodiscard]] int LastRoundValueJob() const { return endedWagerJob_; }
  // A question's figures, once worked out. Never waits.
  [[nodiscard]] std::optional<Figures> Ready(int job) const;

 private:
  struct Job {
    int id = 0;
    Prompt prompt = Prompt::Wager;
    DeckView deck;
    Situation at;
  };
  // What the game's thread and the worker share, kept alive by both.
  struct Shared {
    Shared(ValueSource& v, std::function<void()> w) : values(v), wake(std::move(w)) {}
    ValueSource& values;
    std::function<void()> wake;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::map<int, Figures> done;
    std::map<int, ChoiceValues> first;  // QuickChoices, while the rest is worked out
    bool busy = false;
    int working = 0;   // the question being worked out
    int setAside = 0;  // the question answered while it was worked out (see SetAside)
    bool stopping = false;
    std::uint64_t readyCount = 0;
  };
  static void Work(const std::shared_ptr<Shared>& shared);
  // The player answered the question `job` while its figures were still worked out (a split
  // late in a deck): they are no longer wanted on the pane, but the tally and the hand log
  // price the choice with them. Its work stops, and starts again once nothing newer waits.
  void SetAside(int job);
  int Ask(const Job& job);

  std::shared_ptr<Shared> shared_;
  SeenCards seen_;

  // The game's thread only.
  int nextJob_ = 1;
  int current_ = 0;  // the question on the pane
  Prompt currentPrompt_ = Prompt::Wager;
  int wagerJob_ = 0;       // the wager prompt of the round in progress, once its wager is taken
  int endedWagerJob_ = 0;  // the wager prompt of the round that ended last
  bool answered_ = true;   // the question on the pane had its answer
  bool roundOpen_ = false;
  double balanceAtStart_ = 0;
  std::uint64_t events_ = 0;
  std::optional<ChoiceRecord> last_;
  std::vector<ChoiceRecord> roundChoices_;  // the round in progress's
  std::vector<ChoiceRecord> endedRound_;    // the round that ended last
  // Not yet counted in the tally, as their figures were not ready when last looked.
  std::vector<ChoiceRecord> unpriced_;            // for what was given away
  std::vector<ChoiceRecord> endedUnpriced_;       // of ended rounds, for the expected result
  std::vector<std::pair<int, double>> unvalued_;  // (wager prompt, wager) of ended rounds
  // The round the pane tells of: the one in progress, or the one that ended last until the
  // next one is dealt.
  void ShowHands(const Game& game);
  std::vector<HandShown> hands_;
  std::optional<double> insurance_;
  bool reshuffled_ = false;
  bool reshuffleBeforeDeal_ = false;  // told between rounds: of the round about to be dealt
  int rounds_ = 0;
  double net_ = 0, expectedSum_ = 0, givenAway_ = 0;

  std::thread worker_;  // last: started once everything it uses is made
};

// What the choice chosen gave away against the best, in units of the wager: 0 for the best.
[[nodiscard]] double CostOf(const Figures& figures, Prompt prompt, int chosen);

}  // namespace dd::coach
