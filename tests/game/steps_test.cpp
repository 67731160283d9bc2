// Single steps on prepared hands: what each one judges, and the step it names next.
#include "game/steps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cards.hpp"
#include "support/step_table.hpp"
#include "support/table.hpp"

namespace dd {
namespace {

using namespace test;  // card numbers: A, K, S(rank), H(rank), ...

// Both bust checks have to come before the totals are compared. A player's 25 is above a dealer's
// 24 yet loses, and a player's 12 is below a dealer's 25 yet wins. When neither is bust the plain
// totals decide, so 7+7+7 and 10+5+6 push at 21, and a soft 18 (11+7) is worth no more than a hard
// one.
TEST(SettleHand, TheHigherTotalWinsAndABustHandLosesEvenToABustDealer) {
  struct Case {
    const char* name;
    std::vector<int> player, dealer;
    Step next;
  };
  const Case cases[] = {
      {"a bust hand against a bust dealer",
       {S(K), S(6), S(9)},
       {H(K), H(6), H(8)},
       Step::SettleLoss},
      {"a standing hand against a bust dealer", {S(K), S(2)}, {H(K), H(6), H(9)}, Step::SettleWin},
      {"three cards of 21 against the dealer's three",
       {S(7), D(7), H(7)},
       {C(K), C(5), C(6)},
       Step::SettlePush},
      {"a soft 18 against a hard 18", {S(A), S(7)}, {H(K), H(8)}, Step::SettlePush},
      {"one short of the dealer", {S(K), S(8)}, {H(K), H(9)}, Step::SettleLoss},
      {"one above the dealer", {S(K), S(Q)}, {H(K), H(9)}, Step::SettleWin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepTable t;
    t.Deal(DEALER_HAND, c.dealer);
    t.Deal(MAIN_HAND, c.player);
    // The step takes no hand as an argument, so the hand to judge is set in the state before it
    // runs.
    t.state.currentHand = MAIN_HAND;
    const double before = t.state.Balance;
    EXPECT_EQ(t.Run(Step::SettleHand), c.next);
    EXPECT_EQ(t.state.Balance, before) << "deciding pays nothing";
  }
}

// The order of judging matters: aces are softened first, then a bust ends the hand, and five cards
// count as a win after that. 2+3+4+5+10 is 24, so its five cards win nothing, while 2+3+2+3+4 is
// 14 and wins.
TEST(CheckPlayerHand, JudgesTheHandAfterItsCardBustFiveCardsOrAPrompt) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::uint16_t splitState;
    PlayerAction action;  // the one that dealt the card
    Step next;
    // Two aces and a king start as 11+11+10 = 32; taking 10 off for each ace gives 22, then 12.
    // Softening a single ace would leave the hand bust.
    int total;            // as judged
    std::string message;  // at row 9 from column 12, empty for none
    // Only the split round pays here. Without a split the same five cards lead to RevealAndPay
    // with the balance still unchanged.
    double paid;          // at once, in this step
  };
  const Case cases[] = {
      {"two soft aces and a king soften both in one judging",
       {S(A), H(A), S(K)},
       0,
       PlayerAction::Hit,
       Step::PromptAction,
       12,
       "",
       0},
      {"a doubled hand that busts is bust first",
       {S(K), S(6), S(9)},
       0,
       PlayerAction::Double,
       Step::EndPlayerHand,
       25,
       "    *** YOU BUST ***",
       0},
      {"five cards over 21 are bust, no five-card win",
       {S(2), S(3), S(4), S(5), S(K)},
       0,
       PlayerAction::Hit,
       Step::EndPlayerHand,
       24,
       "    *** YOU BUST ***",
       0},
      {"five cards under 21 win the round at once",
       {S(2), S(3), D(2), D(3), S(4)},
       0,
       PlayerAction::Hit,
       Step::RevealAndPay,
       14,
       "*** YOU WIN WITH 5 CARDS ***",
       0},
      {"five cards under 21 in a split round pay this hand alone",
       {S(2), S(3), D(2), D(3), S(4)},
       1,
       PlayerAction::Hit,
       Step::EndPlayerHand,
       14,
       "*** YOU WIN WITH 5 CARDS ***",
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepTable t;
    t.Deal(MAIN_HAND, c.cards);
    t.round.splitState = c.splitState;
    t.round.playerAction = c.action;
    const double before = t.state.Balance;
    EXPECT_EQ(t.Run(Step::CheckPlayerHand), c.next);
    EXPECT_EQ(t.state.handTotal[MAIN_HAND], c.total);
    // With an empty message row 9 is not read at all. Otherwise the leading spaces are compared
    // too, so the column where the text starts is checked with it.
    if (!c.message.empty()) {
      EXPECT_EQ(t.Text(9, 12, static_cast<int>(c.message.size())), c.message);
    }
    EXPECT_EQ(t.state.Balance - before, c.paid);
    // The mark and the payment must go together: a hand marked but not paid would lose its win,
    // and one paid but not marked could be paid again.
    EXPECT_EQ((t.round.paidHands & HandBit(MAIN_HAND)) != 0, c.paid != 0)
        << "a hand paid early is passed by at the settlement";
  }
}

// The dealer needs a third card when some hand is neither paid nor bust. A paid main hand leads to
// FinishSettlement even while the split hand still waits for its result, as in the first case.
TEST(DealerTurn, DrawsOnlyAgainstAHandLeftToSettleAndSettlesTheFirstHandNotPaid) {
  // A split round against the dealer's 16; the split hand holds these cards, and the main hand
  // holds a king and a queen unless its five cards were paid.
  struct Case {
    const char* name;
    bool mainPaid;
    std::vector<int> split;
    Step next;
    // 2 means the dealer kept the king and six, 3 that one card was drawn.
    int dealerCards;
  };
  const Case cases[] = {
      {"main paid, split standing: the dealer draws, the main hand is passed by",
       true,
       {D(K), D(8)},
       Step::FinishSettlement,
       3},
      {"main paid, split bust: no draw, the main hand is passed by",
       true,
       {D(K), D(8), D(9)},
       Step::FinishSettlement,
       2},
      {"main standing, split bust: the dealer draws for the main hand",
       false,
       {D(K), D(8), D(9)},
       Step::SettleHand,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepTable t;
    t.Deal(DEALER_HAND, {S(K), S(6)});
    t.Deal(SPLIT_HAND, c.split);
    if (c.mainPaid) {
      t.Deal(MAIN_HAND, {H(2), H(3), C(2), C(3), H(4)});
      // CheckPlayerHand does not run here, so the mark it leaves on a paid hand is set by hand.
      t.round.paidHands = HandBit(MAIN_HAND);
    } else {
      t.Deal(MAIN_HAND, {H(K), H(Q)});
    }
    t.round.splitState = 2;
    // One card is enough: 16 + 5 = 21 ends the drawing.
    t.Stack({C(5)});
    EXPECT_EQ(t.Run(Step::DealerTurn), c.next);
    EXPECT_EQ(t.round.dealerCardCount, c.dealerCards);
    EXPECT_EQ(t.state.handTotal[DEALER_HAND], c.dealerCards == 3 ? 21 : 16);
    EXPECT_EQ(t.state.currentHand, MAIN_HAND) << "the settlement starts with the main hand";
  }
}

}  // namespace
}  // namespace dd
