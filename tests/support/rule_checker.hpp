#pragma once
// The rules of play checked between every two steps of a long seeded run with random keys, by
// the sweep of the unit tests and by the soak alike. The cards come from the observer as they
// are dealt and totals are kept as they arrive, so the checks of every step cost little; the
// options add the costly ones: the whole deck's marks at every step, and rounds read cell by
// cell at every step.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/game.hpp"
#include "game/observer.hpp"
#include "game/steps.hpp"
#include "screen/console.hpp"
#include "support/random_player.hpp"
#include "support/table.hpp"

namespace dd::test {

enum class Rule : std::uint8_t {
  CardTwice,   // a card dealt twice in one round
  DeckMarks,   // a card on the table back in the deck, or marked but never dealt
  Draws,       // a step dealt cards it does not deal, or not the ones it marked out
  HandTotal,   // a total that is not its cards' values, less 10 per ace no longer soft
  Softening,   // a judged hand whose total is not its best total
  DealerRule,  // the dealer stood below 17 or on a soft 17, or drew when it should stand
  Stakes,      // a result or an amount the cards, the wager and the answers do not give
  Balance,     // the balance moved by something other than the round's results
  Screen,      // an anchor or a text off the table, a frame cell overwritten, a face wrong
  Play,        // a refused split or double carried out, an answer not followed, a key out of turn
};
inline constexpr int RULE_COUNT = 10;
[[nodiscard]] const char* RuleName(Rule rule);

// A fault planted in the middle of a round, after the player's first two cards, for a negative
// control: the checker must see it.
enum class Fault : std::uint8_t {
  DeckCleared,       // a reshuffle that forgets the cards on the table
  BalanceNudged,     // a pound that no result paid
  TotalRaised,       // the player's total one more than its cards
  FrameOverwritten,  // a cell of the frame's top edge written over
};

struct CheckOptions {
  std::uint64_t rounds = 0;
  // Every this many rounds, one round is read cell by cell at every step: the cells that changed,
  // the faces dealt and the totals shown (1: every round; 0: none).
  std::uint64_t scanEvery = 100;
  // The whole deck's marks compared at every step, not just the cards on the table.
  bool deckEveryStep = false;
  // Every this many rounds the fault is planted, once in the round (0: never).
  std::uint64_t plantEvery = 0;
  Fault fault = Fault::DeckCleared;
};

// The kinds of round whose rules are checked: a run that never meets one left its rules unchecked.
struct Coverage {
  std::uint64_t invalidWagers = 0, naturals = 0, insurances = 0, dealerNaturals = 0, doubles = 0,
                splits = 0, fiveCardWins = 0, fiveCardWinsInSplits = 0, dealerBusts = 0,
                mainBustSplitStands = 0, pushes = 0, reshuffles = 0, scannedRounds = 0;
  int longestDealerHand = 0, longestPlayerHand = 0;
};
// Each kind with its name, in the order a report lists them.
[[nodiscard]] std::vector<std::pair<const char*, std::uint64_t>> Kinds(const Coverage& c);

class RuleChecker final : public RoundObserver {
 public:
  RuleChecker(Game& game, RandomPlayer& player, const CheckOptions& options);

  // After the start-up: the screen every later frame check compares with.
  void Begin();
  // The proceed hook of RunChain: judges the step that ran, prepares for the next one; false
  // once the rounds wanted have ended.
  bool Before(Step step);

  void CardDealt(const Game& game, int hand, int card) override;
  void PairSplit(const Game& game) override;
  void ActionTaken(const Game& game, int hand, PlayerAction action) override;
  void Settled(const Game& game, int hand, Outcome outcome, double amount) override;
  void RoundEnded(const Game& game) override;

  // Called after each round has ended, with the number of rounds ended so far.
  std::function<void(std::uint64_t)> onRoundEnded;

  [[nodiscard]] std::uint64_t Rounds() const { return rounds_; }
  [[nodiscard]] std::uint64_t Plants() const { return plants_; }
  // Rounds with at least one violation of the rule.
  [[nodiscard]] std::uint64_t Violations(Rule rule) const {
    return violations_[static_cast<std::size_t>(rule)];
  }
  [[nodiscard]] std::uint64_t Violations() const;
  // The first few violations, described.
  [[nodiscard]] const std::vector<std::string>& Reports() const { return reports_; }
  [[nodiscard]] const Coverage& Covered() const { return cov_; }

 private:
  // A hand as its cards came.
  struct HandModel {
    static constexpr int MAX_CARDS = 16;
    std::array<std::int8_t, MAX_CARDS> cards{};
    int count = 0;
    CardCount total;
    void Add(int card);
  };

  void After(Step step);
  void CheckStepPays(Step step);
  void CheckDraws(Step step);
  void CheckDeckStep(Step step);
  void CheckMarks();
  void CheckTotals();
  void CheckJudged(int hand);
  void CheckPrompted();
  void CheckDispatch(Step next);
  void CheckHandEnds();
  void CheckDealerStopped();
  void CheckAnchor();
  void CheckScreenStep(Step step);
  void CheckShown(Step step);
  void CheckFrame();
  void CheckFaces();
  void CheckRoundResult();
  void Plant();
  void Fail(Rule rule, const std::string& what);
  void ResetRound();

  [[nodiscard]] HandModel& Hand(int h) {
    return h == DEALER_HAND ? dealer_ : h == MAIN_HAND ? main_ : split_;
  }
  [[nodiscard]] bool DealerPlaysNow() const;
  [[nodiscard]] bool DealerNatural() const;
  [[nodiscard]] double BetOf(int h) const { return wager_ * (doubled_[h] ? 2.0 : 1.0); }
  [[nodiscard]] int Reach(int row);
  [[nodiscard]] static bool MayChange(int row, int col, bool wagerPrompt, int reach);

  Game& game_;
  RandomPlayer& player_;
  CheckOptions options_;

  bool started_ = false;
  Step last_ = Step::StartRound;
  std::uint64_t rounds_ = 0;
  std::uint64_t plants_ = 0;
  std::array<std::uint64_t, RULE_COUNT> violations_{};
  std::vector<std::string> reports_;
  Coverage cov_;

  // The step in progress: what stood before it, and what the observer told during it.
  std::int16_t handBefore_ = 0;
  double balance_ = 0;           // at the last step boundary
  double told_ = 0;              // results told since
  std::uint64_t dealtMask_ = 0;  // bit k: card k dealt in this step
  std::array<int, 4> dealtTo_{};
  int actionsTold_ = 0;
  PlayerAction actionTold_ = PlayerAction::Stand;
  std::array<std::uint32_t, DECK_SIZE + 1> marksBefore_{};
  Console before_;  // the screen before the step, in a scanned round
  // Cards out of the deck after the last round, to see a reshuffle.
  int cardsOut_ = 0;

  // The round in progress; kept until the next round starts, so the step that ended the round
  // is judged on it too.
  bool inRound_ = false;
  bool scanning_ = false;
  bool planted_ = false;
  std::uint32_t failedRules_ = 0;
  std::int32_t wager_ = 0;
  double balanceAtStart_ = 0;
  double results_ = 0;
  std::uint64_t onTable_ = 0;  // bit k: card k was dealt this round
  HandModel dealer_, main_, split_;
  bool isSplit_ = false;
  bool openingNatural_ = false;
  bool insuranceTaken_ = false;  // answered Y at the question
  bool insuranceTold_ = false;   // settled
  std::array<bool, 4> doubled_{};
  std::uint8_t settledHands_ = 0;  // bit h: hand h has had its result
  std::uint8_t paidHands_ = 0;     // bit h: paid early by five cards in a split round
  std::array<int, SCREEN_ROWS + 1> reach_{};

  // The screen outside the table as it must stay (cells of the table itself unused).
  std::array<Cell, SCREEN_ROWS * SCREEN_COLS> frame_{};
};

}  // namespace dd::test
