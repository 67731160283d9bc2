#pragma once
// The oracle: the exact value of a choice found by playing out every deal on the game's own
// steps. Each draw is a chance node (every card in the deck, and the reshuffle with the chance
// that MISS_LIMIT picks in a row miss); each answer the game asks for is the player's choice,
// made once for every deal that looks the same to the player (the hole card, and any earlier
// hole card never turned up, are not known). Nothing here prices a rule: the steps of the game
// settle every deal, and the oracle only adds up what the balance moved.
//
// Meant for small decks: most cards already out in earlier rounds, a few left. A reshuffle
// brings the earlier cards back, so a deal that reshuffles plays on from a near-full deck; the
// oracle follows it there too, exactly, unless a branch below `prune` is dropped (the dropped
// chance is reported, so a comparison knows its bound).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/actions.hpp"

namespace dd::oracle {

// Counts by rank, 1 (ace) to 13 (king); index 0 unused.
using Ranks = std::array<int, 14>;

// The deck as the player knows it at the wager prompt. Every card is either unseen or was seen
// in an earlier round since the cards last came back.
struct Deck {
  Ranks unseen{};    // in the deck, or out face down; the rest of each rank was seen earlier
  int faceDown = 0;  // of the unseen, out face down: earlier hole cards never turned up
};

// The round so far, as the player has seen it: the cards in the order they came, the answers
// the player gave (insurance declined, when it was offered).
struct Situation {
  int dealerUp = 0;
  std::vector<int> main;   // the main hand's cards, in order
  std::vector<int> split;  // the split hand's cards, in order; its first is the pair's second
  bool splitDone = false;
  bool onSplitHand = false;  // the prompt is for the split hand
  bool mainDoubled = false;  // the main hand's last card came by a double
};

// The prompt after the opening deal and any hits: the up card and the main hand.
inline Situation Hand(int dealerUp, std::vector<int> main) {
  Situation s;
  s.dealerUp = dealerUp;
  s.main = std::move(main);
  return s;
}
// The split hand's prompt, the main hand played (doubled or not).
inline Situation SplitHand(int dealerUp, std::vector<int> main, std::vector<int> split,
                           bool mainDoubled = false) {
  Situation s = Hand(dealerUp, std::move(main));
  s.split = std::move(split);
  s.splitDone = s.onSplitHand = true;
  s.mainDoubled = mainDoubled;
  return s;
}

// Every answer key of the action prompt, in the order of ACTION_KEYS ("0HDS").
inline std::string AllActionKeys() {
  std::string keys;
  for (const ActionKey& k : ACTION_KEYS) keys += k.key;
  return keys;
}

struct Options {
  // A chance branch whose whole chance is below this is dropped; 0 keeps every branch.
  double prune = 0;
  // The answers AtPrompt values, as the prompt's keys ('0' stand, 'H', 'D', 'S'); the others
  // are left empty. Each costs a search of its own.
  std::string choices = AllActionKeys();
  // For checking the oracle itself: every later choice made knowing the hole card, as a
  // player who peeked would. Never less than the honest value.
  bool peek = false;
};

// Values in units of the wager.
struct ChoiceValues {
  std::array<std::optional<double>, ACTION_COUNT> value;  // by the player's action
  std::optional<double>& operator[](PlayerAction action) { return value[IndexOf(action)]; }
  const std::optional<double>& operator[](PlayerAction action) const {
    return value[IndexOf(action)];
  }
};
struct InsuranceValues {
  double take = 0, decline = 0;
};
struct RoundValue {
  double best = 0;
  double playerNatural = 0;  // the player's two cards are a natural
  double dealerNatural = 0;  // the dealer's two cards are a natural (whatever the player holds)
};
struct DealerTotals {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
  double natural = 0;
};

// What a query cost and how much chance it dropped.
struct Cost {
  std::uint64_t replays = 0;  // runs of the steps from a saved point
  double dropped = 0;         // chance of the branches left out by Options::prune
};

class Oracle {
 public:
  explicit Oracle(Options options = {}) : options_(options) {}

  // At the action prompt the situation ends at: the rest of the round (all hands), best play
  // after each choice. Empty where the game refuses the choice (or Options::choices leaves it
  // out).
  ChoiceValues AtPrompt(const Deck& deck, const Situation& at);
  // At the insurance offer after the dealer's ace and the player's two cards.
  InsuranceValues AtInsurance(const Deck& deck, int dealerUp, const std::vector<int>& hand);
  // The next round, from the wager prompt, under best play.
  RoundValue NextRound(const Deck& deck);
  // The dealer's final hand when the player stands at once on these two cards (no natural):
  // natural is the dealer's check finding one; with naturalRuledOut the deals where it does
  // are left out and the rest scaled to 1.
  DealerTotals DealerOutcomes(const Deck& deck, int dealerUp, const std::vector<int>& hand,
                              bool naturalRuledOut);
  // The chance of every way the rest of the round can end from the action prompt the situation
  // ends at, when the player answers every prompt after it with actionKey (insurance declined):
  // adds to 1 less what pruning dropped.
  double TotalChance(const Deck& deck, const Situation& at, char actionKey);

  [[nodiscard]] const Cost& cost() const { return cost_; }

 private:
  Options options_;
  Cost cost_;
  struct Impl;
  friend struct Impl;
};

// The wager every oracle round is played with, in pounds.
inline constexpr int ORACLE_WAGER = 2;

}  // namespace dd::oracle
