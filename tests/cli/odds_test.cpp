// --odds: the cards and prompts the command line takes, the round's table by up card through
// the deal with its reshuffles, and the two formats, on an engine the test gives.
#include "cli/odds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "coach/odds.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd {
namespace {

using coach::DeckView;
using coach::RankCounts;

// Follows an --odds request from text to output: card lists become counts by rank, the command
// line becomes Options, DeckOfOptions turns those into a deck view, RoundOddsOf or PromptOddsOf
// asks an OddsEngine for values, and FormatOdds writes text or JSON. RankCounts is indexed by
// rank, 1 for the ace up to 13 for the king, so slot 0 stays empty. The table and prompt tests
// mostly use the stub engine from Known, whose round figures are chosen so that expected results
// can be written as plain fractions. The format tests fill in the result structs by hand and need
// no engine. The last test runs the real engine and checks the table against the engine's own
// value of the round.
RankCounts Counts(std::initializer_list<std::pair<int, int>> rankAndCount) {
  RankCounts c{};
  // This assigns and does not add, so a rank listed twice would keep its last count; ranks left
  // out stay 0 from the braces above.
  for (auto [rank, n] : rankAndCount)
    c[static_cast<std::size_t>(rank)] = static_cast<std::uint8_t>(n);
  return c;
}

// Letters are read in either case, and both T and 10 give rank 10. A count after ':' applies to
// each rank of its range, so 5-9:2 is ten cards. Entries for the same rank add up: 7,7:2,7 is 1 +
// 2 + 1 = 4 sevens. A range may start and end on the same rank.
TEST(OddsCards, TheWrittenFormsCountByRank) {
  struct Case {
    std::string_view text;
    RankCounts expected;
  };
  const Case cases[] = {
      {"A,A,5,T,K", Counts({{1, 2}, {5, 1}, {10, 1}, {13, 1}})},
      {"a,10,j,q", Counts({{1, 1}, {10, 1}, {11, 1}, {12, 1}})},
      {"5-9:2", Counts({{5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}})},
      {"T-K:4,A:4", Counts({{1, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}})},
      {"A-K:4", coach::FreshDeck().unseen},
      {"7,7:2,7", Counts({{7, 4}})},
      {"2-2:3", Counts({{2, 3}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const ParsedCards p = ParseCards(c.text);
    // The error is compared first so that a refused list shows its message beside the count
    // mismatch.
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.counts, c.expected);
  }
}

// Without --deck the unseen cards are a full deck less the up card and the hand. With --deck they
// are just what the list says: in the A-K:2 case the hand 2,3,4 and the ten up leave all the
// counts at 2. An up card of 0 with an empty hand stands for the whole round's table instead of
// one prompt. The options may come in any order and in both the spaced and the '=' form.
TEST(Options, TheOddsOptions) {
  struct Case {
    std::vector<std::string_view> args;
    RankCounts unseen;
    int up;
    std::vector<int> hand;
    bool json;
  };
  // A 6 up against 8,8 takes one six and two eights out of the full deck: 4 - 1 = 3 sixes and 4 -
  // 2 = 2 eights are left.
  RankCounts fullLess688 = coach::FreshDeck().unseen;
  fullLess688[6] = 3;
  fullLess688[8] = 2;
  const Case cases[] = {
      {{"--odds"}, coach::FreshDeck().unseen, 0, {}, false},
      {{"--odds", "--json"}, coach::FreshDeck().unseen, 0, {}, true},
      {{"--odds", "--deck", "A,5-9:2"},
       Counts({{1, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}),
       0,
       {},
       false},
      {{"--odds", "--up", "6", "--hand=8,8"}, fullLess688, 6, {8, 8}, false},
      {{"--up=10", "--hand", "2,3,4", "--odds", "--deck", "A-K:2"},
       Counts({{1, 2},
               {2, 2},
               {3, 2},
               {4, 2},
               {5, 2},
               {6, 2},
               {7, 2},
               {8, 2},
               {9, 2},
               {10, 2},
               {11, 2},
               {12, 2},
               {13, 2}}),
       10,
       {2, 3, 4},
       false},
      {{"--odds", "--up", "a", "--hand", "A,A", "--json"},
       [] {
         // The ace up and the two in the hand leave 4 - 3 = 1 ace unseen.
         RankCounts c = coach::FreshDeck().unseen;
         c[1] = 1;
         return c;
       }(),
       1,
       {1, 1},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args.back()));
    const ParsedOptions p = ParseOptions(c.args);
    // An assertion, not an expectation, because the next line dereferences the options.
    ASSERT_TRUE(p.options) << p.error;
    const Options& o = *p.options;
    EXPECT_EQ(o.mode, Mode::Odds);
    EXPECT_EQ(o.unseen, c.unseen);
    EXPECT_EQ(o.up, c.up);
    EXPECT_EQ(o.hand, c.hand);
    EXPECT_EQ(o.json, c.json);
  }
}

TEST(Options, EachOddsMistakeIsOneLineThatNamesIt) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  const std::string cards = "invalid value '";
  const Case cases[] = {
      {{"--odds", "--deck", "", "--up", "5", "--hand", "8,8"},
       "--deck holds no card: the hole card is one of the cards unseen"},
      {{"--odds", "--deck", "A,,5"},
       "invalid value 'A,,5' for --deck: '' is no rank (A, 2 to 9, T, J, Q, K) or range"},
      {{"--odds", "--deck", "1,2"},
       "invalid value '1,2' for --deck: '1' is no rank (A, 2 to 9, T, J, Q, K) or range"},
      {{"--odds", "--deck", "9-5"},
       "invalid value '9-5' for --deck: '9-5': a range goes up, A to K"},
      {{"--odds", "--deck", "5:0"},
       "invalid value '5:0' for --deck: '5:0': a count after ':' is 1 to 4"},
      {{"--odds", "--deck", "5:5"},
       "invalid value '5:5' for --deck: '5:5': a count after ':' is 1 to 4"},
      {{"--odds", "--deck", "5:3,5:2"},
       "invalid value '5:3,5:2' for --deck: more than 4 of rank 5"},
      {{"--odds", "--up", "1", "--hand", "8,8"},
       "invalid value '1' for --up: a rank: A, 2 to 9, T (or 10), J, Q or K"},
      {{"--odds", "--up", "6", "--hand", "8"}, "invalid value '8' for --hand: at least two cards"},
      {{"--odds", "--up", "6", "--hand", "8-9"},
       "invalid value '8-9' for --hand: the hand's cards one by one, e.g. 8,8 or A,7"},
      {{"--odds", "--up", "6", "--hand", "A,K"},
       "invalid value 'A,K' for --hand: no prompt for that hand: a natural, paid at once"},
      {{"--odds", "--up", "6", "--hand", "T,8,5"},
       "invalid value 'T,8,5' for --hand: no prompt for that hand: bust"},
      {{"--odds", "--up", "6", "--hand", "2,3,2,4,A"},
       "invalid value '2,3,2,4,A' for --hand: no prompt for that hand: five cards under 21, paid "
       "at once"},
      {{"--odds", "--up", "6"}, "--up and --hand go together"},
      {{"--odds", "--hand", "8,8"}, "--up and --hand go together"},
      {{"--odds", "--up", "8", "--hand", "8,8", "--deck", "8:3"},
       "the deck and the table hold more than 4 of rank 8"},
      {{"--odds", "--up", "8", "--hand", "8,9", "--deck", "8:2,9:4"},
       "the deck and the table hold more than 4 of rank 9"},
      {{"--odds", "--up", "A", "--hand", "A,A,A,A"},
       "the deck and the table hold more than 4 of rank A"},
      {{"--deck", "A"}, "--deck goes with --odds"},
      {{"--up", "5", "--hand", "8,8"}, "--up goes with --odds"},
      {{"--odds", "--simulate", "5"}, "--simulate and --odds go apart"},
      {{"--odds", "--threads", "2"}, "--threads goes with --simulate"},
      {{"--odds", "--seed", "2"}, "--odds takes no --log or --seed: it deals none"},
      {{"--odds", "--log", "x"}, "--odds takes no --log or --seed: it deals none"},
      {{"--odds=1"}, "option '--odds' takes no value"},
      {{"--odds", "--deck"}, "option '--deck' needs a value"},
      {{"--json"}, "--json goes with --simulate, --odds or --stats"},
      {{"--simulate", "5", "--deck", "A"}, "--deck goes with --odds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedOptions p = ParseOptions(c.args);
    EXPECT_FALSE(p.options) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

// --up K --deck A:4 priced a prompt that cannot come: every hole card left is a dealer natural,
// the round ends at the dealer's check, and the values came out 0 with "best stand".
TEST(Options, AnOddsPromptBehindACertainDealerNaturalIsRefused) {
  const std::string tens =
      "no prompt on that deck: with A up and only tens (T, J, Q, K) unseen, "
      "the hole card makes the dealer a natural and the round ends at the "
      "dealer's check";
  const auto aces = [](std::string_view up) {
    return "no prompt on that deck: with " + std::string(up) +
           " up and only aces unseen, the hole card makes the dealer a natural and the round ends "
           "at the dealer's check";
  };
  struct Case {
    std::vector<std::string_view> args;
    std::string error;  // empty: the prompt can come
  };
  const Case cases[] = {
      {{"--odds", "--deck", "A:4", "--up", "K", "--hand", "K,K"}, aces("K")},
      {{"--odds", "--deck", "A", "--up", "T", "--hand", "9,7", "--json"}, aces("T")},
      {{"--odds", "--deck", "A:3", "--up", "Q", "--hand", "A,5"}, aces("Q")},
      {{"--odds", "--deck", "T-K:4", "--up", "A", "--hand", "8,8"}, tens},
      {{"--odds", "--deck", "J", "--up", "A", "--hand", "2,3,4"}, tens},
      // One card left that makes no natural is enough: the hole card is that one.
      {{"--odds", "--deck", "A:4,5", "--up", "K", "--hand", "K,K"}, ""},
      {{"--odds", "--deck", "A,T-K:4", "--up", "A", "--hand", "8,8"}, ""},  // A and A: 12
      {{"--odds", "--deck", "A:2", "--up", "9", "--hand", "8,8"}, ""},
      {{"--odds", "--deck", "T-K:4", "--up", "6", "--hand", "8,8"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.empty() ? std::string(c.args[2]) : c.error);
    const ParsedOptions p = ParseOptions(c.args);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.options.has_value(), c.error.empty());
  }
}

// A,K,5 was priced as a hand at the prompt: after a natural, or five cards under 21, the round
// is paid and over, and no card follows them.
TEST(Options, AnOddsHandThatGoesOnPastAPaidRoundIsRefused) {
  struct Case {
    std::string_view hand;
    std::string error;  // empty: the hand can be at the prompt
  };
  const Case cases[] = {
      {"A,K,5", "no prompt for that hand: its first 2 cards were a natural, paid at once"},
      {"Q,A,2,3", "no prompt for that hand: its first 2 cards were a natural, paid at once"},
      {"2,2,2,3,3,9",
       "no prompt for that hand: its first 5 cards were five cards under 21, paid at once"},
      {"A,2,2,2,2,2", "more than 4 of rank 2"},
      {"A,A,9", ""},        // two aces are 12, no natural
      {"A,5,K", ""},        // soft 16, hit to hard 16
      {"2,2,2,4,A,K", ""},  // 21 on five cards is no win: the sixth card is hit at a prompt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hand));
    const ParsedOptions p = ParseOptions({"--odds", "--up", "6", "--hand", c.hand});
    EXPECT_EQ(p.error, c.error.empty()
                           ? ""
                           : "invalid value '" + std::string(c.hand) + "' for --hand: " + c.error);
    EXPECT_EQ(p.options.has_value(), c.error.empty());
  }
}

// An engine of known values: every prompt worth `prompt` at best, the insurance offer
// `insurance` at best, and the dealer bust by the up card's value in percent.
OddsEngine Known(double prompt, double insurance) {
  OddsEngine e;
  e.atPrompt = [=](const DeckView&, const coach::Situation& at) {
    coach::ChoiceValues v;
    v[PlayerAction::Stand] = prompt;
    v[PlayerAction::Hit] = prompt - 1;
    EXPECT_TRUE(at.dealerNaturalRuledOut);
    EXPECT_EQ(at.main.size(), 2u);
    return v;
  };
  e.atInsurance = [=](const DeckView& d, int up, const std::vector<int>& hand) {
    EXPECT_EQ(up, 1);
    EXPECT_EQ(hand.size(), 2u);
    EXPECT_EQ(d.faceDownThisRound, 1);
    return coach::InsuranceValues{insurance - 1, insurance};
  };
  e.nextRound = [](const DeckView&) { return coach::RoundValue{0.25, 0.04, 0.05}; };
  e.dealer = [](const DeckView& d, int up, bool ruledOut) {
    EXPECT_FALSE(ruledOut);
    EXPECT_EQ(d.faceDownOut, 0);
    coach::DealerTotals t;
    t.bust = ValueOfRank(up) / 100.0;
    return t;
  };
  return e;
}

// With every prompt worth 0, a full deck less the up card: the player's natural pays 3 to 2,
// and a ten up takes the stake when the hole card is an ace and the player has no natural.
const double TEN_NATURAL = 2.0 * 4 / 51 * 15 / 50;  // the player's, under a ten
// The hole card is one of 4 aces in 51. The bracket takes away the deals where the player has a
// natural, from the 3 aces and 15 tens then left in 50 cards; the factor 2 counts both orders.
const double HOLE_ACE = 4.0 / 51 * (1 - 2.0 * 3 / 50 * 15 / 49);
// About 1.5 * 0.0471 - 0.0756 = -0.0050. The natural's share is not cut for a dealer's natural, so
// it is paid whatever the hole card is; the other deals reach a prompt worth 0 and add nothing.
const double TEN_UP = 1.5 * TEN_NATURAL - HOLE_ACE;

TEST(OddsTable, ThroughTheDealOnAFullDeck) {
  // An ace up is worth what the insurance offer is.
  const RoundOdds r = RoundOddsOf(coach::FreshDeck(), Known(0, -0.5));
  // Ten rows and not thirteen: the ten, jack, queen and king share one, which is why its chance
  // below is 16 in 52.
  ASSERT_EQ(r.rows.size(), 10u);
  EXPECT_EQ(r.unseen, 52);
  // With an ace up, 3 aces and 16 tens remain among 51 cards, so the player's natural has a chance
  // of about 0.0376. Under a low card all 4 aces remain and it is about 0.0502.
  const double aceNatural = 2.0 * 3 / 51 * 16 / 50;
  const double lowNatural = 2.0 * 4 / 51 * 16 / 50;
  struct Row {
    int up;
    double chance, bust, best;
  };
  // Under an ace a natural pays 1.5 and every other deal is worth the declined insurance, -0.5,
  // for about -0.4247. A 2, 6 or 9 cannot give the dealer a natural, so the player's own natural
  // is all that counts: about +0.0753. The tens differ because an ace in the hole loses the stake.
  const Row rows[] = {
      {11, 4.0 / 52, 0.11, 1.5 * aceNatural - 0.5 * (1 - aceNatural)},
      {2, 4.0 / 52, 0.02, 1.5 * lowNatural},
      {6, 4.0 / 52, 0.06, 1.5 * lowNatural},
      {9, 4.0 / 52, 0.09, 1.5 * lowNatural},
      {10, 16.0 / 52, 0.10, TEN_UP},
  };
  double chances = 0;
  // Adds up all the rows, including those not compared one by one below, so a wrong chance in any
  // of them would still show.
  for (const UpCardRow& row : r.rows) chances += row.chance;
  EXPECT_NEAR(chances, 1.0, 1e-12);
  for (const Row& want : rows) {
    SCOPED_TRACE(want.up);
    const auto row = std::find_if(r.rows.begin(), r.rows.end(),
                                  [&](const UpCardRow& u) { return u.upValue == want.up; });
    // Stops before the iterator is dereferenced if the row is not there.
    ASSERT_NE(row, r.rows.end());
    EXPECT_NEAR(row->chance, want.chance, 1e-12);
    EXPECT_NEAR(row->dealerBust, want.bust, 1e-12);
    EXPECT_NEAR(row->best, want.best, 1e-12);
  }
  EXPECT_EQ(r.rows.front().upValue, 11) << "the ace comes first";
  // The round's value comes from the engine's nextRound and is not summed from the rows.
  EXPECT_DOUBLE_EQ(r.round.best, 0.25);
  EXPECT_FALSE(r.basic) << "the engine given has no basic strategy";
}

TEST(OddsTable, AShortDeckReshufflesInTheDeal) {
  // One king left, every other card seen in earlier rounds: the up card's draw reshuffles
  // with the chance that 50 picks in a row land on the 51 cards out.
  DeckView d;
  // One card unseen and 51 seen earlier make up the full 52; the three kings go in the second
  // group because the fourth is the one left.
  d.unseen = Counts({{13, 1}});
  d.earlierSeen = coach::FreshDeck().unseen;
  d.earlierSeen[13] = 3;
  // A pick misses when it lands on one of the 51 cards out of 52 that are gone, and a full run of
  // misses brings the reshuffle. That is about 0.379.
  const double reshuffles = std::pow(51.0 / 52, MISS_LIMIT);
  const RoundOdds r = RoundOddsOf(d, Known(0, 0));
  EXPECT_EQ(r.unseen, 1);
  double chances = 0;
  for (const UpCardRow& row : r.rows) chances += row.chance;
  EXPECT_NEAR(chances, 1.0, 1e-12);
  // The lone card is a king, so an ace can come up just through the reshuffle: about 0.379 * 4 /
  // 52 = 0.029.
  EXPECT_NEAR(r.rows.front().chance, reshuffles * 4 / 52, 1e-12) << "an ace only after it";
  // The last row is the tens. The king comes straight from the deck with about 0.621, and after a
  // reshuffle 16 of the 52 cards are tens, about 0.738 in all.
  EXPECT_NEAR(r.rows.back().chance, (1 - reshuffles) + reshuffles * 16 / 52, 1e-12);
  // Under the lone king the hole card's draw reshuffles (no card is left in the deck): the
  // rest of the deal is from a full deck less the up card, as after a reshuffle at once.
  EXPECT_NEAR(r.rows.back().best, TEN_UP, 1e-12);
}

TEST(OddsFormat, TheRoundTableAndItsJson) {
  RoundOdds r;
  r.unseen = 52;
  r.rows = {{11, 4.0 / 52, 0.1156, -0.3597}, {2, 4.0 / 52, 0.3536, 0.0903}, {3, 0, 0, 0}};
  r.round = {0.0123, 0.0483, 0.0475};
  r.basic = 0.0101;
  const std::string text = FormatOdds(r, false);
  EXPECT_EQ(text,
            "dealerduel odds: 52 cards unseen (a full deck); values in % of the wager, + for "
            "the player\n"
            "up card    chance  dealer busts  best play\n"
            "      A    7.69 %       11.56 %   -35.97 %\n"
            "      2    7.69 %       35.36 %    +9.03 %\n"
            "      3    0.00 %           -          -\n"
            "round, best play        +1.23 %   player natural 4.83 %, dealer natural 4.75 %\n"
            "round, basic strategy   +1.01 %\n");
  // One card is one card.
  r.unseen = 1;
  EXPECT_NE(FormatOdds(r, false).find("dealerduel odds: 1 card unseen; "), std::string::npos);
  r.unseen = 52;
  r.basic.reset();
  EXPECT_EQ(FormatOdds(r, false).find("basic"), std::string::npos);
  EXPECT_EQ(FormatOdds(r, true),
            "{\"unseen\":52,\"up_cards\":[{\"up\":\"A\",\"chance\":0.076923077,\"dealer_bust\":"
            "0.115600000,\"best\":-0.359700000,\"approximate\":false},{\"up\":\"2\",\"chance\":"
            "0.076923077,"
            "\"dealer_bust\":0.353600000,\"best\":0.090300000,\"approximate\":false},{\"up\":"
            "\"3\",\"chance\":0.000000000,\"dealer_bust\":null,\"best\":null,\"approximate\":"
            "false}],\"best\":0.012300000,\"approximate\":false,\"basic\":null,"
            "\"player_natural\":0.048300000,\"dealer_natural\":0.047500000}\n");
}

TEST(OddsFormat, ThePromptWithChoicesNotAllowed) {
  PromptOdds p;
  p.unseen = 49;
  p.up = 1;
  p.hand = {1, 6};
  p.total = 17;
  p.soft = true;
  p.choices[PlayerAction::Stand] = -0.2;
  p.choices[PlayerAction::Hit] = 0.05;
  p.choices[PlayerAction::Double] = -0.1;
  p.insurance = coach::InsuranceValues{-0.3, -0.25};
  EXPECT_EQ(FormatOdds(p, false),
            "dealerduel odds: up A, hand A,6 (soft 17), 49 cards unseen; values in % of the "
            "wager\n"
            "stand     -20.00 %\n"
            "hit        +5.00 %  best\n"
            "double    -10.00 %\n"
            "split    not allowed\n"
            "at the insurance offer: take -30.00 %, decline -25.00 %\n");
  EXPECT_EQ(FormatOdds(p, true),
            "{\"unseen\":49,\"up\":\"A\",\"hand\":[\"A\",\"6\"],\"total\":17,\"soft\":true,"
            "\"choices\":{\"stand\":-0.200000000,\"hit\":0.050000000,\"double\":-0.100000000,"
            "\"split\":null},\"best\":\"hit\",\"insurance\":{\"take\":-0.300000000,\"decline\":"
            "-0.250000000}}\n");
}

TEST(OddsPrompt, TheDeckViewHoldsTheHoleCardAmongTheUnseen) {
  const ParsedOptions p = ParseOptions({"--odds", "--up", "A", "--hand", "8,8", "--deck", "2-9:2"});
  ASSERT_TRUE(p.options) << p.error;
  const DeckView d = DeckOfOptions(*p.options);
  EXPECT_EQ(d.faceDownOut, 1);
  EXPECT_EQ(d.faceDownThisRound, 1);
  EXPECT_EQ(d.InDeck(), 15);
  EXPECT_EQ(d.earlierSeen[1], 3) << "the other aces, the up card apart";
  EXPECT_EQ(d.earlierSeen[8], 0) << "two 8s unseen, two in the hand";
  EXPECT_EQ(d.earlierSeen[13], 4);
  bool asked = false;
  OddsEngine e = Known(0.5, 0);
  e.atPrompt = [&](const DeckView& view, const coach::Situation& at) {
    asked = true;
    EXPECT_EQ(view.unseen, d.unseen);
    EXPECT_EQ(at.dealerUp, 1);
    EXPECT_EQ(at.main, (std::vector<int>{8, 8}));
    EXPECT_TRUE(at.dealerNaturalRuledOut);
    coach::ChoiceValues v;
    v[PlayerAction::Stand] = 0.5;
    return v;
  };
  const PromptOdds odds = PromptOddsOf(*p.options, e);
  EXPECT_TRUE(asked);
  EXPECT_EQ(odds.total, 16);
  ASSERT_TRUE(odds.insurance);
  EXPECT_DOUBLE_EQ(odds.insurance->decline, 0);
}

}  // namespace
}  // namespace dd

namespace dd {
namespace {

TEST(OddsTable, ItsRowsAddUpToTheEnginesRound) {
  // The rows come from the prompt and insurance values deal by deal; the round's value from the
  // engine's own walk of the round. On decks where the deal cannot reshuffle they agree.
  for (const std::string_view cards : {"A-K:4", "A:4,5-9:4", "T-K:4,A:4,9:3"}) {
    SCOPED_TRACE(std::string(cards));
    const ParsedCards parsed = ParseCards(cards);
    ASSERT_EQ(parsed.error, "");
    Options o;
    o.unseen = parsed.counts;
    const RoundOdds r = RoundOddsOf(DeckOfOptions(o), ExactEngine());
    double sum = 0, chances = 0;
    for (const UpCardRow& row : r.rows) {
      // Weighting each row's best play by the chance of its up card gives the value of the whole
      // round, which is compared with the engine's figure after the loop.
      sum += row.chance * row.best;
      chances += row.chance;
      // Such a row has no dealer's outcomes to check, and its 0 would fail the bounds below. It
      // has already added nothing to either sum.
      if (row.chance == 0) continue;  // no such card in the deck
      EXPECT_GT(row.dealerBust, 0.0) << row.upValue;
      EXPECT_LT(row.dealerBust, 1.0) << row.upValue;
    }
    EXPECT_NEAR(chances, 1.0, 1e-12);
    EXPECT_NEAR(sum, r.round.best, 1e-8);
    // The exact engine does supply a basic strategy value, unlike the stub; it must be there
    // before it is dereferenced.
    ASSERT_TRUE(r.basic);
    // The small margin allows for rounding on a deck where the two ways of playing come out equal.
    EXPECT_LE(*r.basic, r.round.best + 1e-12) << "no strategy beats best play";
  }
}

// Eight cards left: a reshuffle is in reach in the round, where the splits priced hand by hand
// can be off by a few hundredths of the wager. The figures said nothing of it.
TEST(OddsTable, LateInADeckTheHandByHandFiguresAreMarkedApproximate) {
  const ParsedOptions p = ParseOptions({"--odds", "--deck", "2,5,7,9,T,K,A,3"});
  ASSERT_TRUE(p.options) << p.error;
  const RoundOdds late = RoundOddsOf(DeckOfOptions(*p.options), Known(0, 0));
  const std::string text = FormatOdds(late, false);
  const auto count = [](const std::string& in, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  };
  // Each of the 10 rows, the round's line, and the line that says what the mark means.
  EXPECT_EQ(count(text, "\u2248"), 12u) << "every row, each up card still in reach:\n" << text;
  EXPECT_NE(text.find("round, best play      \u2248+25.00 %   player natural"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\u2248: "), std::string::npos) << "a line says what the mark means";
  const std::string json = FormatOdds(late, true);
  EXPECT_NE(json.find("\"best\":0.250000000,\"approximate\":true,"), std::string::npos) << json;
  EXPECT_EQ(count(json, "\"approximate\":true"), 11u) << json;

  const RoundOdds full = RoundOddsOf(coach::FreshDeck(), Known(0, 0));
  EXPECT_EQ(FormatOdds(full, false).find("\u2248"), std::string::npos);
  EXPECT_EQ(FormatOdds(full, true).find("\"approximate\":true"), std::string::npos);
}

// Every card out and seen, as the game leaves the deck at its end: --deck "" was refused ("no
// cards"), though the round to come is a fresh deck's, its first draw reshuffling.
TEST(OddsTable, AnEmptyDeckIsAFreshDecksRound) {
  const ParsedOptions p = ParseOptions({"--odds", "--deck", ""});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->unseen, RankCounts{});
  const DeckView empty = DeckOfOptions(*p.options);
  EXPECT_EQ(empty.earlierSeen, coach::FreshDeck().unseen);
  EXPECT_EQ(empty.InDeck(), 0);

  const RoundOdds r = RoundOddsOf(empty, Known(0, -0.5));
  const RoundOdds fresh = RoundOddsOf(coach::FreshDeck(), Known(0, -0.5));
  EXPECT_EQ(r.unseen, 0);
  ASSERT_EQ(r.rows.size(), fresh.rows.size());
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    SCOPED_TRACE(r.rows[i].upValue);
    EXPECT_NEAR(r.rows[i].chance, fresh.rows[i].chance, 1e-12);
    EXPECT_NEAR(r.rows[i].best, fresh.rows[i].best, 1e-12);
  }
  const std::string text = FormatOdds(r, false);
  EXPECT_EQ(text.substr(0, text.find("up card")),
            "dealerduel odds: 0 cards unseen; values in % of the wager, + for the player\n"
            "every card is out and seen: the first draw brings them all back, a fresh deck's "
            "round\n");
  EXPECT_EQ(text.find("\u2248"), std::string::npos) << "a fresh deck's round is not marked";
  // The engine's round too: the first draw reshuffles for sure.
  EXPECT_NEAR(coach::ValueOfNextRound(empty).best, coach::ValueOfNextRound(coach::FreshDeck()).best,
              1e-12);
}

}  // namespace
}  // namespace dd
