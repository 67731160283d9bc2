#pragma once
// The exact odds of this table: what each choice is worth, in units of the wager, on the cards
// the player has seen of this deck. Every rule comes from rules/; the draw model is the
// game's own (deck/deck.hpp, game/draw.cpp): the next card is uniform over the cards the player
// has not seen, and a draw reshuffles (the earlier rounds' cards come back, the current round's
// stay out) with the chance that MISS_LIMIT picks in a row miss, given how many cards are in the
// deck. Nothing here reads the deck's marks or the random source.
//
// Every value is the expectation over the whole tree of draws, by composition (ten value
// classes once the first two player cards are dealt, ranks for those two so that pairs are
// priced right), with the player's choices made on what the player knows: the hole card is never
// seen before the dealer's turn, so a choice is the best on the posterior of the hole card,
// conditioned on the dealer's check. Every draw reshuffles with its chance, the hole card and
// the round's cards staying out. After a reshuffle that comes once the hole card is dealt (in
// the player's turn, or on a player card of the deal) the hole card keeps the posterior of
// the deck it was dealt from, the check applied; the draws after it come from the reshuffled
// deck less the hole card, for each hole card its own; the choices there are made on that
// posterior.
//
// Where it is not exact:
// - A reshuffle whose chance is below 1e-12 (a draw with 23 cards or more in the deck) is not
//   followed; the values move by less than 2e-10 of a unit for it (8e-12 at most a draw).
// - The split inside a whole round's value (the next round, a policy's): each of the two hands
//   is priced alone, on the deck less the pair, its choices made on its own cards, and the two
//   values are added. Where no reshuffle can come in the round that is the exact value of
//   playing each hand on its own cards (every order of the same cards is as likely), so it falls
//   short of the best split only by what the other hand's cards would tell: a fresh deck's next
//   round is worth 0.034064 against 0.034074 with every split priced exactly, which takes
//   minutes. For a policy it is its exact value (a policy never looks at the other hand; it is
//   told onSplitHand false for both). Late in a deck it is further off, most with a reshuffle in
//   reach: a whole round by up to 0.015 of a unit on 7 cards in the deck (the bounds by cards in
//   the deck are odds/approx.hpp's), a single pair as much as 0.48. At a prompt (ValuesAtPrompt,
//   ValuesAtInsurance) the split is therefore exact: both hands on one deck, the split hand played
//   knowing the main hand's cards; that takes 0.03 s on a full deck to seconds on a drawn-down one
//   with a reshuffle in reach, against a few milliseconds for every other choice
//   (Tuning::leaveOutSplit gives those first), and spreads over several engines (Tuning::spread).
// - A query asked after a reshuffle that came in this round, once the hole card was dealt:
//   the hole card's posterior is the deck view's holeTilt (the deck it was dealt from, by
//   rank) at the query, with the four ten ranks as one class after it. Within a query's own
//   tree a reshuffle is followed exactly (above).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/state.hpp"
#include "rules/actions.hpp"

namespace dd::odds {

// Ranks 1 (ace) to 13 (king), as the deck holds them; index 0 unused. Ten to king all count
// ten, but only equal ranks make a pair.
inline constexpr int RANKS = 13;
using RankCounts = std::array<std::uint8_t, RANKS + 1>;

// What the player knows of the deck between two draws.
struct DeckView {
  // Cards the player has not seen, by rank: those in the deck and those out face down.
  RankCounts unseen{};
  // Of the unseen, how many are out of the deck face down: the current round's hole card
  // once dealt, and hole cards of earlier rounds that were never turned up. They cannot be
  // drawn; which ranks they are is unknown (uniform over the unseen, conditioned as below).
  int faceDownOut = 0;
  // Of those face down, how many are the current round's (0 or 1: its hole card); the rest
  // are earlier rounds' and come back on a reshuffle, as do the cards below.
  int faceDownThisRound = 0;
  // Cards seen in earlier rounds since all cards last came back, by rank: out of the deck,
  // back in it on a reshuffle.
  RankCounts earlierSeen{};
  // The current round's hole card by rank, while it is face down: it is rank r with a chance
  // in proportion to holeTilt[r] * unseen[r] (before the dealer's check). 1 for every rank but
  // after a reshuffle that came once the hole card was dealt: it was dealt from the deck before,
  // so each rank keeps the weight it had then, its count before over its count after. Later
  // draws leave the tilt as it is.
  std::array<double, RANKS + 1> holeTilt{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The cards in the deck: 52 less every card out. Follows from the above.
  [[nodiscard]] int InDeck() const;
};

// A fresh deck: every card unseen, none out.
[[nodiscard]] DeckView FreshDeck();

// The round as the player sees it at a prompt. Cards are ranks; the deck view does not hold
// the cards listed here (nor the up card): they are this round's cards on the table, and stay
// out on a reshuffle. At a prompt the deck view has faceDownThisRound == 1 (the hole card).
struct Situation {
  int dealerUp = 0;                    // the dealer's up card
  bool dealerNaturalRuledOut = false;  // the dealer's check said nothing (no natural in the hole)
  std::vector<int> main;               // the main hand, in the order dealt
  std::vector<int> split;              // the split hand, once the pair is split (its first card)
  bool splitDone = false;              // the pair was split this round
  bool onSplitHand = false;            // the prompt is for the split hand (the main hand is played)
  bool mainDoubled = false;            // the main hand doubled (it stands on its card)
  bool mainPaid = false;               // the main hand already won by five cards (split round)
};

// Every choice's value at the action prompt for the current hand: the expected result of the
// rest of the round, all its hands counted (the split hand still to be played, played best),
// in units of the wager, with best play after the choice. Empty where the choice is not allowed
// (a double after two cards, a split of no pair or a second split). "The rest of the round" is
// all that is still to be paid or taken: a bust main hand's stake counts (it is taken at the
// settlement), a five-card win or insurance already paid does not.
struct ChoiceValues {
  // By the player's action, in the order of ACTION_KEYS (a loop over the choices walks it).
  std::array<std::optional<double>, ACTION_COUNT> value;
  [[nodiscard]] std::optional<double>& operator[](PlayerAction action) {
    return value[IndexOf(action)];
  }
  [[nodiscard]] const std::optional<double>& operator[](PlayerAction action) const {
    return value[IndexOf(action)];
  }
  // The best allowed choice (the first of equals in the order of ACTION_KEYS), and its value.
  [[nodiscard]] PlayerAction Best() const;
  [[nodiscard]] double BestValue() const;
};
[[nodiscard]] ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at);

// At the insurance offer (an ace up, the player's two cards no natural): the rest of the round's
// expected result, insurance included, taking it and declining it, best play after. The deck
// view holds the hole card (faceDownThisRound == 1); hand holds the player's two ranks.
struct InsuranceValues {
  double take = 0, decline = 0;
};
[[nodiscard]] InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                const std::vector<int>& hand);

// At the wager prompt: the next round's expected result under best play (insurance too), and
// the chances of a player natural and of a dealer natural (the dealer's first two cards, whether
// or not the round gets to the dealer's check) in it.
struct RoundValue {
  double best = 0;
  double playerNatural = 0;
  double dealerNatural = 0;
};
[[nodiscard]] RoundValue ValueOfNextRound(const DeckView& deck);

// The dealer's final total for an up card, as the dealer plays it out against a hand left to
// settle: chances of 17, 18, 19, 20, 21, a bust, and a natural, summing to 1. The hole card is
// the unseen one of the deck view when faceDownThisRound is 1, else it is drawn first.
struct DealerTotals {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
  double natural = 0;
};
[[nodiscard]] DealerTotals DealerOutcomes(const DeckView& deck, int dealerUp, bool naturalRuledOut);

// A fixed way of playing, for pricing it against best play: the hand as the player sees it at
// the action prompt (the same things the simulator's strategies look at), and the choice.
struct PolicyView {
  int total = 0;     // aces counted 11 while soft; at most 21 at a prompt
  int softAces = 0;  // aces still counted 11
  int cards = 0;     // cards in this hand
  int dealerUp = 0;  // the dealer's up card as a value: 2 to 10, 11 for an ace
  bool canDouble = false;
  bool canSplit = false;     // a pair, in a round not yet split
  int pairValue = 0;         // the pair's card value when canSplit (2 to 11)
  bool onSplitHand = false;  // the second hand of a split round
};
// A choice the rules refuse at that prompt (the game would ask again) counts as a stand.
using Policy = std::function<PlayerAction(const PolicyView&)>;
// The next round's expected result when the player follows the policy and takes insurance or
// not as told (at every offer).
[[nodiscard]] double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy,
                                          bool takeInsurance = false);

// For measuring: the same queries with the tables off (every subtree computed afresh), or with
// the exact split, and the size of the tables the last query used (its own and those of the
// rounds after a reshuffle, which every query on an engine shares and keeps, up to about 44 MB
// before they start again).
class Engine;
// Work spread over engines: a Spread calls piece(engine, i) once for each i below count, in any
// order, on engines and threads of its own choosing (one call at a time on an engine), and
// returns true once every call has returned true, or false once one returned false (its engine
// was stopped) and no other can take its piece.
using SplitPiece = std::function<bool(Engine&, std::size_t)>;
using Spread = std::function<bool(std::size_t count, const SplitPiece& piece)>;

struct Tuning {
  bool memoise = true;
  // Every split priced exactly (both hands on one deck, the split hand played knowing the main
  // hand's cards) instead of each hand alone (see the top of this file). ValuesAtPrompt and
  // ValuesAtInsurance without a tuning price their split so; a whole round so takes minutes.
  bool exactSplit = false;
  // The prompt's choices without the split (it is left empty): the other choices at once, while
  // the exact split is still being worked out.
  bool leaveOutSplit = false;
  // The exact split in pieces spread over engines (see Engine::ValuesAtPrompt): the same values
  // to 1e-12, on several threads at once.
  const Spread* spread = nullptr;
  // The exact split in pieces (see Engine::ValuesAtPrompt); false walks it whole, as the check
  // of the pieces does.
  bool splitInPieces = true;
};
[[nodiscard]] ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at,
                                          const Tuning& tuning);
[[nodiscard]] InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                const std::vector<int>& hand, const Tuning& tuning);
[[nodiscard]] RoundValue ValueOfNextRound(const DeckView& deck, const Tuning& tuning);
[[nodiscard]] double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy,
                                          bool takeInsurance, const Tuning& tuning);
struct TableSize {
  std::size_t entries = 0;
  std::size_t bytes = 0;
};
// The size of the tables of the last query on this thread through the functions above.
[[nodiscard]] TableSize LastTableSize();

namespace detail {
struct Tables;
struct SplitPlan;
}  // namespace detail

// The engine: the queries above on tables of its own, kept from one query to the next (the
// rounds after a reshuffle, the dealer's hands, the 52-card round) and freed with it. The
// functions above are a default engine's (one of a pool, so that threads do not wait on each
// other). One query at a time; Stop may come from any thread.
class Engine {
 public:
  // The room of the tables at most: a query's own, and those kept between queries (44 MB).
  static constexpr std::size_t DEFAULT_BUDGET_BYTES = std::size_t{134} << 20;
  explicit Engine(std::size_t budgetBytes = DEFAULT_BUDGET_BYTES);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // As the functions above; empty where the engine was told to stop before or during the call.
  // With a tuning's spread, an exact split at a prompt or at the insurance offer is worked out in
  // pieces, each the split hand's play after one way the main hand ends (the main hand's cards,
  // its stake, a reshuffle or not), independent of one another: the spread works them out on
  // other engines (or this one), then the main hand's choices are made on their values.
  [[nodiscard]] std::optional<ChoiceValues> ValuesAtPrompt(const DeckView& deck,
                                                           const Situation& at);
  [[nodiscard]] std::optional<ChoiceValues> ValuesAtPrompt(const DeckView& deck,
                                                           const Situation& at,
                                                           const Tuning& tuning);
  [[nodiscard]] std::optional<InsuranceValues> ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                                 const std::vector<int>& hand);
  [[nodiscard]] std::optional<InsuranceValues> ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                                 const std::vector<int>& hand,
                                                                 const Tuning& tuning);
  [[nodiscard]] std::optional<RoundValue> ValueOfNextRound(const DeckView& deck,
                                                           const Tuning& tuning = Tuning{});
  [[nodiscard]] std::optional<double> ValueOfNextRoundWith(const DeckView& deck,
                                                           const Policy& policy,
                                                           bool takeInsurance = false,
                                                           const Tuning& tuning = Tuning{});
  [[nodiscard]] std::optional<DealerTotals> DealerOutcomes(const DeckView& deck, int dealerUp,
                                                           bool naturalRuledOut);

  // From any thread: the call under way returns empty at its next prompt, and so does every
  // call after it until Resume. What the tables hold stays sound.
  void Stop();
  void Resume();
  [[nodiscard]] bool Stopped() const;
  // Between calls: the tables that grow with the queries dropped (those of the rounds after a
  // reshuffle); the dealer's hand lists and the 52-card round, fixed by the rules, stay.
  void Clear();
  // The tables the last call used: its own, and those kept.
  [[nodiscard]] TableSize LastTableSize() const;
  [[nodiscard]] std::size_t BudgetBytes() const { return budget_; }
  // One piece of an exact split on this engine, for the spread (see above); false where the
  // engine was told to stop.
  bool WorkPiece(detail::SplitPlan& plan, std::size_t i);

 private:
  // The spread of a tuning, or the pieces one after another here.
  const Spread& SpreadOf(const Tuning& tuning);
  Spread alone_;
  std::size_t budget_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<detail::Tables> tables_;
};

}  // namespace dd::odds
