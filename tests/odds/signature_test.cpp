// The engine's figures pinned: a fresh deck's round, a few decks drawn down and a few prompts, as
// the engine gave them when they were last checked against the oracle and the simulator. A change
// that moves any of them by more than 1e-9 wagers changed what the engine computes, not only how.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "odds/odds.hpp"
#include "rules/actions.hpp"

namespace dd::odds {
namespace {

constexpr double PINNED = 1e-9;

// A deck drawn down: these unseen cards by rank, every other card of the 52 seen in earlier
// rounds.
DeckView DrawnDown(const std::vector<std::pair<int, int>>& unseen) {
  DeckView d;
  for (int r = 1; r <= RANKS; ++r) d.earlierSeen[static_cast<std::size_t>(r)] = 4;
  for (const auto& [rank, n] : unseen) {
    d.unseen[static_cast<std::size_t>(rank)] = static_cast<std::uint8_t>(n);
    d.earlierSeen[static_cast<std::size_t>(rank)] = static_cast<std::uint8_t>(4 - n);
  }
  return d;
}
// 2 to 9 twice each and the four ten ranks four times: 32 cards, tens rich.
std::vector<std::pair<int, int>> TensRich() {
  std::vector<std::pair<int, int>> u;
  for (int r = 2; r <= 9; ++r) u.emplace_back(r, 2);
  for (int r = 10; r <= 13; ++r) u.emplace_back(r, 4);
  return u;
}
// 2 to 9 once each and the ten ranks twice: 16 cards, a reshuffle in reach.
std::vector<std::pair<int, int>> Thin() {
  std::vector<std::pair<int, int>> u;
  for (int r = 2; r <= 9; ++r) u.emplace_back(r, 1);
  for (int r = 10; r <= 13; ++r) u.emplace_back(r, 2);
  return u;
}

// The deck at the prompt: the up card and the player's cards seen, the hole card out.
DeckView AtPrompt(DeckView d, int up, const std::vector<int>& main) {
  --d.unseen[static_cast<std::size_t>(up)];
  for (int r : main) --d.unseen[static_cast<std::size_t>(r)];
  d.faceDownOut += 1;
  d.faceDownThisRound = 1;
  return d;
}
Situation Hand(int up, std::vector<int> main) {
  Situation s;
  s.dealerUp = up;
  s.dealerNaturalRuledOut = true;
  s.main = std::move(main);
  return s;
}

struct Pin {
  const char* what;
  double got, want;
};
void ExpectPinned(const std::vector<Pin>& pins) {
  for (const Pin& p : pins) {
    SCOPED_TRACE(p.what);
    EXPECT_NEAR(p.got, p.want, PINNED);
  }
}

TEST(SignatureTest, TheNextRound) {
  const RoundValue fresh = ValueOfNextRound(FreshDeck());
  const RoundValue tens = ValueOfNextRound(DrawnDown(TensRich()));
  const RoundValue thin = ValueOfNextRound(DrawnDown(Thin()));
  ExpectPinned({
      // +3.40635 % a round on a fresh deck.
      {"fresh best", fresh.best, 0.0340634581656},
      {"fresh player natural", fresh.playerNatural, 0.0482654600302},
      {"fresh dealer natural", fresh.dealerNatural, 0.0482654600302},
      {"tens rich best", tens.best, 0.0335353750936},
      {"thin best", thin.best, 0.0387718973588},
      // No ace left: a natural only after a reshuffle brings the aces back.
      {"thin dealer natural", thin.dealerNatural, 2.09683949481e-09},
  });
}

TEST(SignatureTest, ThePrompts) {
  constexpr std::optional<double> NO;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> unseen;  // empty: a fresh deck
    int up;
    std::vector<int> main;
    std::array<std::optional<double>, ACTION_COUNT> want;  // by action
  };
  const std::vector<Case> cases = {
      {"fresh 16 against 6", {}, 6, {9, 7}, {-0.147125011999, -0.40991653547, -0.81983307094, NO}},
      {"fresh 11 against 10", {}, 10, {5, 6}, {-0.549500182211, 0.16953946201, 0.170737344417, NO}},
      {"fresh soft 18 against 9",
       {},
       9,
       {1, 7},
       {-0.178831862967, -0.0266748848152, -0.2544966443, NO}},
      // The split exact: both hands on one deck.
      {"fresh 8-8 against 6",
       {},
       6,
       {8, 8},
       {-0.14564689377, -0.409376978261, -0.818753956522, 0.31159486359}},
      {"tens rich 16 against 6",
       TensRich(),
       6,
       {9, 7},
       {0.142773497256, -0.550130380475, -1.10026076095, NO}},
      {"thin 6-6 against 5",
       Thin(),
       5,
       {6, 6},
       {-0.995138081606, 0.74950498294, 1.47195744556, 2.76989185903}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeckView deck =
        AtPrompt(c.unseen.empty() ? FreshDeck() : DrawnDown(c.unseen), c.up, c.main);
    const ChoiceValues v = ValuesAtPrompt(deck, Hand(c.up, c.main));
    for (const ActionKey& k : ACTION_KEYS) {
      const PlayerAction a = k.action;
      SCOPED_TRACE(testing::PrintToString(a));
      const std::optional<double>& w = c.want[IndexOf(a)];
      ASSERT_EQ(v[a].has_value(), w.has_value());
      if (w) {
        EXPECT_NEAR(*v[a], *w, PINNED);
      }
    }
  }
}

TEST(SignatureTest, TheInsuranceOfferAndTheDealer) {
  const DeckView ace = AtPrompt(FreshDeck(), 1, {9, 7});
  const InsuranceValues fresh = ValuesAtInsurance(ace, 1, {9, 7});
  DeckView thinAce = DrawnDown(Thin());
  thinAce.unseen[1] = 1;
  thinAce.earlierSeen[1] = 3;
  const InsuranceValues late = ValuesAtInsurance(AtPrompt(thinAce, 1, {2, 3}), 1, {2, 3});
  const DealerTotals six = DealerOutcomes(AtPrompt(FreshDeck(), 6, {10, 6}), 6, true);
  ExpectPinned({
      {"fresh insurance take", fresh.take, -0.687466968943},
      {"fresh insurance decline", fresh.decline, -0.67726288731},
      // Eight tens among the 14 unseen: insurance pays.
      {"late insurance take", late.take, -0.322827840756},
      {"late insurance decline", late.decline, -0.679970697899},
      {"dealer 6 bust", six.bust, 0.427842554685},
      {"dealer 6 on 17", six.total[0], 0.118503405441},
      {"dealer 6 on 21", six.total[4], 0.107306680536},
  });
}

}  // namespace
}  // namespace dd::odds
