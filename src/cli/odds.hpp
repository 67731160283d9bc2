#pragma once
// --odds: the coach's exact values for a deck and a prompt given on the command line, as a
// table or as one JSON object.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "coach/odds.hpp"

namespace dd {

// What --odds asks of the engine: the exact one, or another in the tests.
struct OddsEngine {
  std::function<coach::ChoiceValues(const coach::DeckView&, const coach::Situation&)> atPrompt;
  std::function<coach::InsuranceValues(const coach::DeckView&, int, const std::vector<int>&)>
      atInsurance;
  std::function<coach::RoundValue(const coach::DeckView&)> nextRound;
  // The round under the basic strategy; none leaves it out.
  std::function<double(const coach::DeckView&)> nextRoundBasic;
  std::function<coach::DealerTotals(const coach::DeckView&, int, bool)> dealer;
};
// The coach's engine. A split is priced hand by hand unless exactSplit (seconds a pair prompt,
// too slow for the thousands of deals of the round's table).
[[nodiscard]] OddsEngine ExactEngine(bool exactSplit = false);

// The deck view of the options: the unseen cards, the rest seen in earlier rounds, the hole
// card among the unseen when a prompt is given.
[[nodiscard]] coach::DeckView DeckOfOptions(const Options& o);

// The round to come, by the dealer's up card: ace, 2 to 9, and ten for the four ten ranks.
struct UpCardRow {
  int upValue = 0;        // 2 to 10, 11 for an ace
  double chance = 0;      // of this up card
  double dealerBust = 0;  // the dealer's bust chance, played out
  double best = 0;        // the round's value under best play, given this up card
};
struct RoundOdds {
  int unseen = 0;
  std::vector<UpCardRow> rows;  // ace first, then 2 to 10
  coach::RoundValue round;
  std::optional<double> basic;
  // Late in a deck the figures that price a split hand by hand may be off by more than 0.001
  // of the wager: the round's best (within roundBound), the rows' (within rowBound).
  bool roundApproximate = false;
  bool rowsApproximate = false;
  double roundBound = 0, rowBound = 0;
};
[[nodiscard]] RoundOdds RoundOddsOf(const coach::DeckView& deck, const OddsEngine& engine);

// The action prompt with the hand and up card given, after the dealer's check.
struct PromptOdds {
  int unseen = 0;
  int up = 0;
  std::vector<int> hand;
  int total = 0;
  bool soft = false;
  coach::ChoiceValues choices;
  std::optional<coach::InsuranceValues> insurance;  // an ace up and two cards: the offer before
};
[[nodiscard]] PromptOdds PromptOddsOf(const Options& o, const OddsEngine& engine);

[[nodiscard]] std::string FormatOdds(const RoundOdds& odds, bool json);
[[nodiscard]] std::string FormatOdds(const PromptOdds& odds, bool json);

}  // namespace dd
