#pragma once
// The rules of play checked between every two steps of a very long run, cheaply enough for a
// million rounds: the cards come from the observer as they are dealt, totals are kept as the
// cards arrive, and the screen is read in full only every so many rounds.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "game/observer.hpp"
#include "game/steps.hpp"
#include "screen/console.hpp"
#include "support/random_player.hpp"

namespace dd::soak {

enum class Rule : std::uint8_t {
  CardTwice,   // a card dealt twice in one round
  DeckMarks,   // a card on the table back in the deck, or marked but never dealt
  HandTotal,   // a total that is not its cards' values, less 10 per ace no longer soft
  Softening,   // a judged hand whose total is not its best total
  DealerRule,  // the dealer stood below 17 or on a soft 17, or drew when it should stand
  Stakes,      // a result or an amount the cards, the wager and the answers do not give
  Balance,     // the balance moved by something other than the round's results
  Screen,      // an anchor or a text off the table, a frame cell overwritten, a face wrong
  Play,        // a refused split or double carried out, a key asked for out of turn
};
inline constexpr int RULE_COUNT = 9;
[[nodiscard]] const char* RuleName(Rule rule);

struct Coverage {
  std::uint64_t invalidWagers = 0, naturals = 0, insurances = 0, dealerNaturals = 0, doubles = 0,
                splits = 0, fiveCardWins = 0, dealerBusts = 0, pushes = 0, reshuffles = 0,
                scannedRounds = 0;
  int longestDealerHand = 0, longestPlayerHand = 0;
};

struct Options {
  std::uint64_t rounds = 0;
  // Every this many rounds, one round is checked cell by cell at every step.
  std::uint64_t scanEvery = 100;
  // Every this many rounds, the deck is cleared in the middle of a round: the negative control.
  std::uint64_t plantEvery = 0;
};

class SoakChecker final : public RoundObserver {
 public:
  SoakChecker(Game& game, test::RandomPlayer& player, const Options& options);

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
    return violations_[static_cast<int>(rule)];
  }
  [[nodiscard]] std::uint64_t Violations() const;
  // The first few violations, described.
  [[nodiscard]] const std::vector<std::string>& Reports() const { return reports_; }
  [[nodiscard]] const Coverage& Covered() const { return cov_; }

 private:
  // A hand as its cards came, with its raw total (aces at 11) kept as they arrive.
  struct HandModel {
    static constexpr int MAX_CARDS = 16;
    std::array<std::int8_t, MAX_CARDS> cards{};
    int count = 0, raw = 0, aces = 0;
    void Add(int card);
    [[nodiscard]] int Best() const;
    [[nodiscard]] int SoftLeft() const;  // aces still counted 11 in the best total
  };

  void After(Step step);
  void CheckMarks();
  void CheckTotals();
  void CheckJudged(int hand);
  void CheckDealerStopped();
  void CheckAnchor();
  void CheckScreenStep(Step step);
  void CheckFrame();
  void CheckFaces();
  void Fail(Rule rule, const std::string& what);
  void ResetRound();

  [[nodiscard]] HandModel& Hand(int h) {
    return h == DEALER_HAND ? dealer_ : h == MAIN_HAND ? main_ : split_;
  }
  [[nodiscard]] bool AnyHandToPlayAgainst() const;
  [[nodiscard]] bool DealerNatural() const { return dealer_.count == 2 && dealer_.Best() == 21; }
  [[nodiscard]] double BetOf(int h) const { return wager_ * (doubled_[h] ? 2.0 : 1.0); }
  [[nodiscard]] int Reach(int row);
  [[nodiscard]] static bool MayChange(int row, int col, bool wagerPrompt, int reach);

  Game& game_;
  test::RandomPlayer& player_;
  Options options_;

  bool started_ = false;
  Step last_ = Step::StartRound;
  std::uint64_t rounds_ = 0;
  std::uint64_t plants_ = 0;
  std::array<std::uint64_t, RULE_COUNT> violations_{};
  std::vector<std::string> reports_;
  Coverage cov_;

  // The balance at the last step boundary, and the results told since.
  double balance_ = 0;
  double told_ = 0;
  // Cards out of the deck after the last round, to see a reshuffle.
  int cardsOut_ = 0;

  // The round in progress.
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
  bool insured_ = false;
  std::array<bool, 4> doubled_{};
  std::uint8_t settledHands_ = 0;  // bit h: hand h has had its result
  std::uint8_t paidHands_ = 0;     // bit h: paid early by five cards in a split round
  std::array<int, SCREEN_ROWS + 1> reach_{};

  // The screen outside the table as it must stay (cells of the table itself unused).
  std::array<Cell, SCREEN_ROWS * SCREEN_COLS> frame_{};
  Console before_;  // the screen before the step, in a scanned round
};

}  // namespace dd::soak
