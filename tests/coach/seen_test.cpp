// What the coach knows: the record of the cards the player has seen, from the game's events
// alone, against the truth of the deck's marks where the player knows everything, and the same
// record on decks that differ only in cards the player has not seen.
#include "coach/seen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "deck/deck.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "rules/rules.hpp"
#include "sim/simulate.hpp"
#include "support/cards.hpp"
#include "support/scenario.hpp"

namespace dd {
namespace {

using coach::DeckView;
using coach::RankCounts;
using coach::SeenCards;
using coach::Situation;
using namespace test;  // card numbers: A, K, S(rank), H(rank), ...

constexpr const char* RANK_NAMES[] = {"",  "A", "2", "3", "4", "5", "6",
                                      "7", "8", "9", "T", "J", "Q", "K"};

std::string Counts(const RankCounts& counts) {
  std::string out;
  for (int r = 1; r <= coach::RANKS; ++r) {
    const int n = counts[static_cast<std::size_t>(r)];
    if (n == 0) continue;
    if (!out.empty()) out += ' ';
    out += RANK_NAMES[r];
    out += ':';
    out += std::to_string(n);
  }
  return out.empty() ? "-" : out;
}

std::string Text(const DeckView& d) {
  return "unseen " + Counts(d.unseen) + " | face down " + std::to_string(d.faceDownOut) +
         " (this round " + std::to_string(d.faceDownThisRound) + ") | earlier " +
         Counts(d.earlierSeen) + " | in deck " + std::to_string(d.InDeck());
}

std::string Ranks(const std::vector<int>& ranks) {
  std::string out;
  for (int r : ranks) out += RANK_NAMES[r];
  return out.empty() ? "-" : out;
}

std::string Text(const Situation& s) {
  std::string out = "up " + std::string(RANK_NAMES[s.dealerUp]) + " main " + Ranks(s.main);
  if (s.splitDone) out += " split " + Ranks(s.split);
  if (s.onSplitHand) out += " on-split";
  if (s.dealerNaturalRuledOut) out += " no-natural";
  if (s.mainDoubled) out += " main-doubled";
  if (s.mainPaid) out += " main-paid";
  return out;
}

// A full deck less the given ranks, as the unseen counts.
RankCounts Less(const std::vector<int>& ranks) {
  RankCounts c = coach::FreshDeck().unseen;
  for (int r : ranks) --c[static_cast<std::size_t>(r)];
  return c;
}
RankCounts Of(const std::vector<int>& ranks) {
  RankCounts c{};
  for (int r : ranks) ++c[static_cast<std::size_t>(r)];
  return c;
}
DeckView View(const std::vector<int>& seenOut, int faceDown, int thisRound,
              const std::vector<int>& earlier) {
  DeckView d;
  d.unseen = Less(seenOut);
  d.faceDownOut = faceDown;
  d.faceDownThisRound = thisRound;
  d.earlierSeen = Of(earlier);
  return d;
}

// ---------------------------------------------------------------------------------------------
// Event sequences, told as the game tells them, and what the player then knows.

using Event = std::function<void(SeenCards&, const Game&)>;
Event Deal(int hand, int card) {
  return [=](SeenCards& s, const Game& g) { s.CardDealt(g, hand, card); };
}
// The opening deal: up card, hole card, the player's two.
std::vector<Event> Opening(int up, int hole, int first, int second) {
  return {Deal(DEALER_HAND, up), Deal(DEALER_HAND, hole), Deal(MAIN_HAND, first),
          Deal(MAIN_HAND, second)};
}
Event Shown(int card) {
  return [=](SeenCards& s, const Game& g) { s.HoleCardShown(g, card); };
}
Event Action(int hand, PlayerAction a) {
  return [=](SeenCards& s, const Game& g) { s.ActionTaken(g, hand, a); };
}
const Event NO_NATURAL = [](SeenCards& s, const Game& g) { s.NoDealerNatural(g); };
const Event SPLIT = [](SeenCards& s, const Game& g) { s.PairSplit(g); };
const Event END = [](SeenCards& s, const Game& g) { s.RoundEnded(g); };
const Event RESHUFFLE = [](SeenCards& s, const Game& g) { s.Reshuffled(g); };
const Event RETURNED = [](SeenCards& s, const Game& g) { s.CardsReturned(g); };
const Event MAIN_FIVE = [](SeenCards& s, const Game& g) {
  s.Settled(g, MAIN_HAND, Outcome::FiveCards, 20);
};

std::vector<Event> Then(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Told {
  Scenario scenario;  // only for its game's card ranks: nothing is played
  SeenCards seen;
  explicit Told(const std::vector<Event>& events) {
    InitDeck(scenario.game.state);
    for (const Event& e : events) e(seen, scenario.game);
  }
};

// Round one: 5 up, 9 in the hole, the player 10 and 6 stands, the dealer shows the 9 and
// draws a 3.
const std::vector<Event> ROUND_ONE =
    Then(Opening(S(5), D(9), S(10), H(6)), {NO_NATURAL, Action(MAIN_HAND, PlayerAction::Stand),
                                            Shown(D(9)), Deal(DEALER_HAND, C(3)), END});

TEST(SeenCards, KnowsWhatTheEventsShowed) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    DeckView expected;
  };
  const Case cases[] = {
      {"nothing dealt: a full deck", {}, coach::FreshDeck()},
      {"the opening deal: the hole card is out and unknown", Opening(S(5), D(9), S(10), H(6)),
       View({5, 10, 6}, 1, 1, {})},
      {"the round over: its cards are earlier cards, the hole card's face among them", ROUND_ONE,
       View({5, 9, 10, 6, 3}, 0, 0, {5, 9, 10, 6, 3})},
      {"the next deal: earlier cards and this round's apart",
       Then(ROUND_ONE, Opening(S(2), H(7), C(K), D(A))),
       View({5, 9, 10, 6, 3, 2, 13, 1}, 1, 1, {5, 9, 10, 6, 3})},
      {"a reshuffle in the deal brings the earlier cards back, this round's stay out",
       Then(ROUND_ONE, {Deal(DEALER_HAND, S(2)), Deal(DEALER_HAND, H(7)), RESHUFFLE,
                        Deal(MAIN_HAND, S(5)), Deal(MAIN_HAND, D(9))}),
       View({2, 5, 9}, 1, 1, {})},
      {"a refused wager returns every card", Then(ROUND_ONE, {RETURNED}), coach::FreshDeck()},
      {"a hole card never turned up stays out, unknown, until a reshuffle",
       Then(Opening(S(5), D(9), S(10), H(6)), {END, Deal(DEALER_HAND, S(2))}),
       View({5, 10, 6, 2}, 1, 0, {5, 10, 6})},
      {"... and the reshuffle brings it back",
       Then(Opening(S(5), D(9), S(10), H(6)),
            {END, Deal(DEALER_HAND, S(2)), Deal(DEALER_HAND, H(3)), RESHUFFLE}),
       View({2}, 1, 1, {})},
      {"a split round: both hands' cards seen",
       Then(Opening(S(9), D(4), S(8), H(8)),
            {SPLIT, Deal(MAIN_HAND, C(3)), Deal(SPLIT_HAND, D(J))}),
       View({9, 8, 8, 3, 11}, 1, 1, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Told told(c.events);
    EXPECT_EQ(Text(told.seen.Deck()), Text(c.expected));
  }
}

// A reshuffle once the hole card is dealt: the hole card came from the deck before it, so each
// rank keeps the weight it had there, its count before over its count after. Nothing changes
// for a reshuffle before the hole card, and the next hole card starts afresh.
TEST(SeenCards, AHoleCardDealtBeforeAReshuffleKeepsTheDeckItCameFrom) {
  // Round one showed 5 9 T 6 3; round two: 2 up, the hole card, K and A.
  const std::vector<Event> two = Then(ROUND_ONE, Opening(S(2), H(7), C(K), D(A)));
  const Told after(Then(two, {RESHUFFLE}));
  const auto& tilt = after.seen.Deck().holeTilt;
  EXPECT_DOUBLE_EQ(tilt[5], 3.0 / 4);   // three of four fives unseen before, four after
  EXPECT_DOUBLE_EQ(tilt[10], 3.0 / 4);  // the same for the tens
  EXPECT_DOUBLE_EQ(tilt[2], 1);         // the 2 is this round's up card: three before and after
  EXPECT_DOUBLE_EQ(tilt[4], 1);         // no four seen
  // Later draws leave it as it is; the next round's hole card has none.
  const Told later(Then(two, {RESHUFFLE, Deal(MAIN_HAND, C(5))}));
  EXPECT_DOUBLE_EQ(later.seen.Deck().holeTilt[5], 3.0 / 4);
  const Told next(
      Then(two, {RESHUFFLE, Shown(H(7)), END, Deal(DEALER_HAND, S(4)), Deal(DEALER_HAND, D(8))}));
  EXPECT_DOUBLE_EQ(next.seen.Deck().holeTilt[5], 1);
  // A reshuffle before the hole card is dealt tilts nothing.
  const Told early(Then(ROUND_ONE, {Deal(DEALER_HAND, S(2)), RESHUFFLE, Deal(DEALER_HAND, H(7))}));
  for (int r = 1; r <= coach::RANKS; ++r) {
    EXPECT_DOUBLE_EQ(early.seen.Deck().holeTilt[static_cast<std::size_t>(r)], 1) << r;
  }
}

TEST(SeenCards, KnowsTheRoundAsThePlayerSeesIt) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::string expected;
  };
  const std::vector<Event> pair = Then(Opening(S(9), D(4), S(8), H(8)), {NO_NATURAL, SPLIT});
  const Case cases[] = {
      {"the opening deal", Opening(S(5), D(9), S(10), H(6)), "up 5 main T6"},
      {"the dealer's silent check", Then(Opening(S(K), D(9), S(10), H(6)), {NO_NATURAL}),
       "up K main T6 no-natural"},
      {"hits follow the hand", Then(Opening(S(5), D(9), S(2), H(3)), {Deal(MAIN_HAND, C(4))}),
       "up 5 main 234"},
      {"the split: the pair's second card starts the split hand", pair,
       "up 9 main 8 split 8 no-natural"},
      {"the main hand's second card", Then(pair, {Deal(MAIN_HAND, C(3))}),
       "up 9 main 83 split 8 no-natural"},
      {"the split hand's turn",
       Then(pair, {Deal(MAIN_HAND, C(3)), Action(MAIN_HAND, PlayerAction::Double),
                   Deal(MAIN_HAND, C(J)), Deal(SPLIT_HAND, D(2))}),
       "up 9 main 83J split 82 on-split no-natural main-doubled"},
      {"the main hand paid by five cards",
       Then(pair, {Deal(MAIN_HAND, C(2)), Deal(MAIN_HAND, D(3)), Deal(MAIN_HAND, H(2)),
                   Deal(MAIN_HAND, C(A)), MAIN_FIVE, Deal(SPLIT_HAND, D(5))}),
       "up 9 main 8232A split 85 on-split no-natural main-paid"},
      {"a new round starts afresh", Then(ROUND_ONE, Opening(S(2), H(7), C(K), D(A))),
       "up 2 main KA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Told told(c.events);
    EXPECT_EQ(Text(told.seen.At()), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Against the truth: the game's own rounds, with the deck's marks read by the test alone.

class TruthCheck final : public RoundObserver {
 public:
  // At every event the cards in the deck are those the record counts: by rank, the unseen less
  // the hole card while it is face down. Once a round ends the player knows every card out.
  void Check(const Game& game, bool roundOver) {
    ++checks;
    const GameState& s = game.state;
    const DeckView& d = seen.Deck();
    std::array<int, coach::RANKS + 1> inDeck{}, out{};
    for (int k = 1; k <= DECK_SIZE; ++k) {
      ++(s.cardRoundMark[static_cast<std::size_t>(k)] == 0
             ? inDeck
             : out)[static_cast<std::size_t>(s.cardRank[static_cast<std::size_t>(k)])];
    }
    int total = 0;
    for (int r = 1; r <= coach::RANKS; ++r) {
      const auto i = static_cast<std::size_t>(r);
      const int hole =
          d.faceDownThisRound != 0 && s.cardRank[static_cast<std::size_t>(holeCard_)] == r;
      ASSERT_EQ(d.unseen[i] - hole, inDeck[i]) << "rank " << r << " after event " << checks;
      if (roundOver) {
        ASSERT_EQ(d.earlierSeen[i], out[i]) << "rank " << r;
      }
      total += inDeck[i];
    }
    ASSERT_EQ(d.InDeck(), total);
    if (roundOver) {
      ASSERT_EQ(d.faceDownOut, 0);
    }
  }

  void CardDealt(const Game& g, int hand, int card) override {
    if (hand == DEALER_HAND && ++dealerCards_ == 2) holeCard_ = card;
    seen.CardDealt(g, hand, card);
    Check(g, false);
  }
  void PairSplit(const Game& g) override { seen.PairSplit(g); }
  void ActionTaken(const Game& g, int hand, PlayerAction a) override {
    seen.ActionTaken(g, hand, a);
  }
  void Settled(const Game& g, int hand, Outcome o, double amount) override {
    seen.Settled(g, hand, o, amount);
  }
  void RoundEnded(const Game& g) override {
    dealerCards_ = 0;
    seen.RoundEnded(g);
    Check(g, true);
  }
  void HoleCardShown(const Game& g, int card) override {
    seen.HoleCardShown(g, card);
    Check(g, false);
  }
  void NoDealerNatural(const Game& g) override { seen.NoDealerNatural(g); }
  void Reshuffled(const Game& g) override {
    ++reshuffles;
    seen.Reshuffled(g);
    Check(g, false);
  }
  void CardsReturned(const Game& g) override { seen.CardsReturned(g); }

  SeenCards seen;
  int checks = 0, reshuffles = 0;

 private:
  int dealerCards_ = 0, holeCard_ = 0;
};

TEST(SeenCards, CountsTheDeckAsItIsThroughThousandsOfRounds) {
  for (const sim::Strategy strategy : {sim::Strategy::Basic, sim::Strategy::Dealer}) {
    SCOPED_TRACE(std::string(sim::StrategyName(strategy)));
    sim::Config config;
    config.strategy = strategy;
    TruthCheck check;
    const sim::Counts counts = sim::PlayRounds(config, 11, 3000, &check);
    EXPECT_EQ(counts.rounds, 3000u);
    EXPECT_GT(check.reshuffles, 100) << "the rounds should draw the deck down many times";
    if (strategy == sim::Strategy::Basic) {
      EXPECT_GT(counts.splits, 0u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The information rule: decks that differ only in cards the player has not seen give the same
// record at every prompt.

struct AtPrompt {
  std::vector<std::string> views;  // the record at each insurance and action prompt
  // What the test alone reads, to tell the two games apart: each round's hole card and the
  // dealer's final total.
  std::vector<int> dealt;
  bool reshuffled = false;
};

AtPrompt Prompts(const std::vector<int>& cards, std::initializer_list<std::string_view> keys) {
  Scenario s;
  SeenCards seen;
  s.game.observers.push_back(&seen);
  s.Dealing(cards).Keys(keys);
  AtPrompt result;
  try {
    StartUp(s.game);
    RunChain(s.game, [&](Step step) {
      if (step == Step::PromptAction || step == Step::OfferInsurance) {
        result.views.push_back(Text(seen.Deck()) + " || " + Text(seen.At()));
      }
      if (step == Step::StartRound && s.game.state.roundNumber > 0) {
        const GameState& st = s.game.state;
        result.dealt.push_back(st.cardRank[static_cast<std::size_t>(st.holeCard)]);
        result.dealt.push_back(st.handTotal[DEALER_HAND]);
      }
      return true;
    });
  } catch (const ScriptExhausted&) {
  }
  EXPECT_TRUE(s.terminal.ScriptDone());
  result.reshuffled = s.Saw(9, 18, "*I RESHUFFLED*");
  return result;
}

// Fifty picks of a card that is out: the next draw reshuffles.
std::vector<int> Misses(int cardOut) {
  return std::vector<int>(MISS_LIMIT, cardOut);
}
std::vector<int> Cards(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SeenCards, DecksThatDifferOnlyInUnseenCardsLookTheSameAtEveryPrompt) {
  // Round one of the longer cases: 5 up, 9 in the hole, the player's 10 and 6 stand, the dealer
  // draws a 3.
  const std::vector<int> roundOne = {S(5), D(9), S(10), H(6), C(3)};
  struct Case {
    const char* name;
    std::vector<int> one, other;
    std::initializer_list<std::string_view> keys;
    std::string lastView;  // the record at the last prompt
  };
  const Case cases[] = {
      {"the hole card, through two prompts",
       {S(5), D(7), S(10), H(6), C(2)},
       {S(5), D(9), S(10), H(6), C(2)},
       {"10\r", "h", "\r"},
       "unseen A:4 2:3 3:4 4:4 5:3 6:3 7:4 8:4 9:4 T:3 J:4 Q:4 K:4 | face down 1 (this round 1) | "
       "earlier - | in deck 47 || up 5 main T62 no-natural"},
      {"the hole card under an ace, at the insurance offer and after",
       {S(A), D(9), S(10), H(6)},
       {S(A), D(4), S(10), H(6)},
       {"10\r", "n", "\r"},
       "unseen A:3 2:4 3:4 4:4 5:4 6:3 7:4 8:4 9:4 T:3 J:4 Q:4 K:4 | face down 1 (this round 1) | "
       "earlier - | in deck 48 || up A main T6 no-natural"},
      {"the hole card under a king that has no natural",
       {S(K), D(5), S(10), H(6)},
       {S(K), D(8), S(10), H(6)},
       {"10\r", "\r"},
       "unseen A:4 2:4 3:4 4:4 5:4 6:3 7:4 8:4 9:4 T:3 J:4 Q:4 K:3 | face down 1 (this round 1) | "
       "earlier - | in deck 48 || up K main T6 no-natural"},
      {"the cards still in the deck",
       {S(5), D(9), S(10), H(6), C(2), C(3)},
       {S(5), D(9), S(10), H(6), C(4), H(K)},
       {"10\r", "\r"},
       "unseen A:4 2:4 3:4 4:4 5:3 6:3 7:4 8:4 9:4 T:3 J:4 Q:4 K:4 | face down 1 (this round 1) | "
       "earlier - | in deck 48 || up 5 main T6 no-natural"},
      {"the hole card through a reshuffle in the deal",
       Cards({roundOne, {S(2), H(7)}, Misses(S(2)), {S(5), D(9)}}),
       Cards({roundOne, {S(2), H(8)}, Misses(S(2)), {S(5), D(9)}}),
       {"10\r", "\r", "10\r", "\r"},
       "unseen A:4 2:3 3:4 4:4 5:3 6:4 7:4 8:4 9:3 T:4 J:4 Q:4 K:4 | face down 1 (this round 1) | "
       "earlier - | in deck 48 || up 2 main 59 no-natural"},
      {"the hole card after a refused wager",
       Cards({roundOne, {S(2), H(7), C(K), D(5)}}),
       Cards({roundOne, {S(2), H(8), C(K), D(5)}}),
       {"10\r", "\r", "0\r", "10\r", "\r"},
       "unseen A:4 2:3 3:4 4:4 5:3 6:4 7:4 8:4 9:4 T:4 J:4 Q:4 K:3 | face down 1 (this round 1) | "
       "earlier - | in deck 48 || up 2 main K5 no-natural"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AtPrompt one = Prompts(c.one, c.keys);
    const AtPrompt other = Prompts(c.other, c.keys);
    ASSERT_FALSE(one.views.empty());
    EXPECT_EQ(one.views, other.views);
    EXPECT_EQ(one.views.back(), c.lastView);
    EXPECT_NE(one.dealt, other.dealt) << "the decks should play out differently";
    EXPECT_EQ(one.reshuffled, std::string(c.name).find("reshuffle") != std::string::npos);
  }
}

}  // namespace
}  // namespace dd
