// Thousands of seeded rounds with random answers, checked against the rules between every two
// steps of the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "support/fakes.hpp"
#include "support/random_player.hpp"
#include "support/scenario.hpp"
#include "support/table.hpp"

namespace dd {
namespace {

using test::Asking;
using test::Best;
using test::CardShownAt;
using test::IsAce;
using test::RandomPlayer;
using test::SilentSpeaker;
using test::StepName;
using test::Value;

struct Coverage {
  int rounds = 0, invalidWagers = 0, naturals = 0, insurances = 0, dealerNaturals = 0, doubles = 0,
      splits = 0, fiveCardWins = 0, fiveCardWinsInSplits = 0, dealerBusts = 0,
      mainBustSplitStands = 0, reshuffles = 0, pushes = 0;
};

// Everything the checker knows of the round in progress, from the steps it saw run.
class Checker {
 public:
  Checker(Game& game, RandomPlayer& player, Coverage& coverage)
      : game_(game), player_(player), cov_(coverage) {}

  // Called before each step: judges what the last step did, then gets ready for this one.
  bool Before(Step step) {
    if (started_) After(last_);
    if (started_ && last_ == Step::PromptAction) CheckDispatch(step);
    if (step == Step::EndPlayerHand) CheckHandEnds();
    if (step == Step::RevealAndPay) {
      EXPECT_TRUE(Natural() || (!isSplit_ && main_.size() >= 5 && Best(main_) < 21)) << Where();
    }
    if (::testing::Test::HasFailure()) return false;
    started_ = true;
    if (step == Step::StartRound) {
      if (inRound_) EndOfRound();
      if (cov_.rounds == roundsWanted) return false;
    }
    const GameState& s = game_.state;
    last_ = step;
    handBefore_ = s.currentHand;
    balanceBefore_ = s.Balance;
    marksBefore_ = s.cardRoundMark;
    screenBefore_ = game_.console;
    player_.asking = step == Step::PromptWager      ? Asking::Wager
                     : step == Step::OfferInsurance ? Asking::Insurance
                     : step == Step::PromptAction   ? Asking::Action
                                                    : Asking::Nothing;
    if (step == Step::PromptAction) CheckPrompted();
    return true;
  }

  int roundsWanted = 0;

 private:
  std::vector<int>& Hand(int h) {
    return h == DEALER_HAND ? dealer_ : h == MAIN_HAND ? main_ : split_;
  }

  std::string Where() const {
    std::ostringstream out;
    out << "round " << game_.state.roundNumber << " after " << StepName(last_);
    return out.str();
  }

  // The cards marked with this round during the last step, and the marks' moves.
  std::vector<int> NewCards() {
    const GameState& s = game_.state;
    const std::uint32_t round = s.roundNumber;
    std::vector<int> drawn;
    for (int k = 1; k <= DECK_SIZE; ++k) {
      const std::uint32_t before = marksBefore_[k], now = s.cardRoundMark[k];
      if (before == now) continue;
      EXPECT_NE(before, round) << Where() << ": card " << k << " left the table";
      if (now == round) {
        drawn.push_back(k);
      } else {
        EXPECT_EQ(now, 0u) << Where() << ": card " << k << " marked with another round";
      }
    }
    return drawn;
  }

  void After(Step step) {
    GameState& s = game_.state;
    const RoundState& r = game_.round;
    const Console& con = game_.console;
    const std::vector<int> drawn = NewCards();
    // Cards go back only all together: by a reshuffle while a card is drawn (all but this
    // round's), or after an invalid wager (all of them). Otherwise the deck is drawn down.
    bool returned = false, allBack = true;
    for (int k = 1; k <= DECK_SIZE; ++k) {
      if (marksBefore_[k] != 0 && s.cardRoundMark[k] == 0) returned = true;
      if (s.cardRoundMark[k] != 0 && s.cardRoundMark[k] != s.roundNumber) allBack = false;
    }
    if (returned) {
      EXPECT_TRUE(allBack) << Where() << ": some cards of earlier rounds stayed out";
      if (step == Step::PromptWager) {
        EXPECT_FALSE(s.wager > 0 && s.wager <= s.houseLimit) << Where();
      } else {
        EXPECT_FALSE(drawn.empty()) << Where() << ": cards returned without a draw";
        ++cov_.reshuffles;
      }
    }

    switch (step) {
      case Step::PromptWager:
        if (s.wager > 0 && s.wager <= s.houseLimit) {
          inRound_ = true;
          wager_ = s.wager;
          balanceAtStart_ = s.Balance;
        } else {
          ++cov_.invalidWagers;
          for (int k = 1; k <= DECK_SIZE; ++k) EXPECT_EQ(s.cardRoundMark[k], 0u) << Where();
        }
        break;
      case Step::OpeningDeal: {
        ASSERT_EQ(drawn.size(), 3u) << Where();
        const int up = drawn[0] + drawn[1] + drawn[2] - s.holeCard - s.playerFirstCard;
        dealer_ = {up, s.holeCard};
        main_ = {s.playerFirstCard};
        EXPECT_EQ(CardShownAt(con, 3, 2), up) << Where();
        EXPECT_EQ(CardShownAt(con, 11, 2), s.playerFirstCard) << Where();
        for (int row = 2; row <= 8; ++row) EXPECT_EQ(con.Text(row, 10, 5), "\xCE\xCE\xCE\xCE\xCE");
        break;
      }
      case Step::DealPlayerCard:
      case Step::DealSplitCard: {
        ASSERT_EQ(drawn.size(), 1u) << Where();
        EXPECT_EQ(drawn[0], s.currentCard) << Where();
        std::vector<int>& hand = Hand(handBefore_);
        hand.push_back(drawn[0]);
        EXPECT_EQ(s.cardRow, handBefore_ == MAIN_HAND ? 11 : 19) << Where();
        EXPECT_EQ(s.cardCol, 6 * static_cast<int>(hand.size()) - 4) << Where();
        EXPECT_EQ(CardShownAt(con, s.cardRow, s.cardCol), drawn[0]) << Where();
        if (player_.lastKey == "D" || player_.lastKey == "d") {
          if (step == Step::DealPlayerCard) {
            EXPECT_EQ(hand.size(), 3u) << Where() << ": a double after the second card";
            doubled_[handBefore_] = true;
            ++cov_.doubles;
          }
        }
        break;
      }
      case Step::SplitPair:
        EXPECT_TRUE(drawn.empty()) << Where();
        ASSERT_EQ(main_.size(), 2u) << Where();
        EXPECT_EQ(s.cardRank[main_[0]], s.cardRank[main_[1]]) << Where() << ": no pair";
        split_ = {main_[1]};
        main_ = {main_[0]};
        isSplit_ = true;
        ++cov_.splits;
        EXPECT_EQ(CardShownAt(con, 19, 2), split_[0]) << Where();
        break;
      case Step::DealerTurn:
        DealerPlayed(drawn);
        break;
      case Step::CheckPlayerHand:
        if (s.Balance != balanceBefore_) paidInSplit_[handBefore_] = true;
        break;
      default:
        EXPECT_TRUE(drawn.empty()) << Where() << ": a card drawn";
        break;
    }

    // Hand totals are the cards' values, less 10 for each ace no longer soft.
    for (int h : {DEALER_HAND, MAIN_HAND, SPLIT_HAND}) {
      if (!inRound_ || (h == SPLIT_HAND && !isSplit_)) continue;
      const std::vector<int>& cards = Hand(h);
      int raw = 0, aces = 0;
      for (int c : cards) {
        raw += Value(c);
        aces += IsAce(c);
      }
      EXPECT_LE(s.softAces[h], aces) << Where() << " hand " << h;
      EXPECT_EQ(s.handTotal[h], raw - 10 * (aces - s.softAces[h])) << Where() << " hand " << h;
    }
    // Every card on the table was drawn once.
    int marked = 0;
    for (int k = 1; k <= DECK_SIZE; ++k) marked += s.cardRoundMark[k] == s.roundNumber;
    const std::size_t dealt =
        inRound_ && step != Step::PromptWager ? dealer_.size() + main_.size() + split_.size() : 0;
    EXPECT_EQ(static_cast<std::size_t>(marked), dealt) << Where();
    if (inRound_ && step != Step::PromptWager && step != Step::OpeningDeal && !dealer_.empty()) {
      EXPECT_EQ(r.dealerCardCount, dealer_.size()) << Where();
    }

    CheckBalanceStep(step);
    CheckScreen(step);
  }

  void DealerPlayed(const std::vector<int>& drawn) {
    const GameState& s = game_.state;
    const RoundState& r = game_.round;
    const Console& con = game_.console;
    EXPECT_EQ(CardShownAt(con, 3, 8), s.holeCard) << Where() << ": the hole card is up";
    // The dealer plays unless every hand still to settle is bust.
    bool anyToPlayAgainst = false;
    for (int h : {MAIN_HAND, SPLIT_HAND}) {
      if (h == SPLIT_HAND && !isSplit_) continue;
      if (!paidInSplit_[h] && Best(Hand(h)) <= 21) anyToPlayAgainst = true;
    }
    if (isSplit_ && Best(main_) > 21 && Best(split_) <= 21) ++cov_.mainBustSplitStands;
    if (!anyToPlayAgainst) {
      EXPECT_TRUE(drawn.empty()) << Where() << ": the dealer drew against bust hands";
      EXPECT_NE(con.Text(5, 15, 5), "TOTAL") << Where();
      return;
    }
    // The draws, in order, as they stand on the table.
    for (int n = 3; n <= r.dealerCardCount; ++n) dealer_.push_back(CardShownAt(con, 3, 6 * n - 4));
    std::vector<int> sortedDrawn = drawn, sortedShown(dealer_.begin() + 2, dealer_.end());
    std::sort(sortedDrawn.begin(), sortedDrawn.end());
    std::sort(sortedShown.begin(), sortedShown.end());
    EXPECT_EQ(sortedShown, sortedDrawn) << Where();

    // The dealer's rule: draw below 17 and on a soft 17, soften over 21, else stand.
    int total = Value(dealer_[0]) + Value(dealer_[1]);
    int soft = IsAce(dealer_[0]) + IsAce(dealer_[1]);
    if (soft == 2) total = 12, soft = 1;
    std::size_t next = 2;
    for (;;) {
      if (total < 17 || (total == 17 && soft > 0)) {
        ASSERT_LT(next, dealer_.size()) << Where() << ": the dealer stood on " << total;
        total += Value(dealer_[next]);
        soft += IsAce(dealer_[next]);
        ++next;
      } else if (total > 21 && soft > 0) {
        total -= 10;
        --soft;
      } else {
        break;
      }
    }
    EXPECT_EQ(next, dealer_.size()) << Where() << ": the dealer drew on " << total;
    EXPECT_EQ(s.handTotal[DEALER_HAND], total) << Where();
    EXPECT_EQ(s.softAces[DEALER_HAND], soft) << Where();
    const int col = 6 * static_cast<int>(dealer_.size()) - 4;
    EXPECT_EQ(con.Text(5, col + 7, 5), "TOTAL") << Where();
    const std::string shown = " " + std::to_string(total) + " ";
    EXPECT_EQ(con.Text(7, col + 7, static_cast<int>(shown.size())), shown) << Where();
    if (total > 21) {
      ++cov_.dealerBusts;
      EXPECT_EQ(con.Text(6, col + 13, 8), "*I BUST*") << Where();
    }
  }

  void CheckPrompted() {
    const GameState& s = game_.state;
    const RoundState& r = game_.round;
    const int h = s.currentHand;
    EXPECT_LE(s.handTotal[h], 21) << Where() << ": a bust hand prompted";
    EXPECT_EQ(r.playerCardCount, Hand(h).size()) << Where();
    EXPECT_FALSE(doubled_[h]) << Where() << ": a doubled hand prompted";
    EXPECT_FALSE(Hand(h).size() >= 5 && s.handTotal[h] < 21) << Where() << ": five cards prompted";
  }

  // The answer at the prompt decides the next step.
  void CheckDispatch(Step next) {
    const GameState& s = game_.state;
    const RoundState& r = game_.round;
    const std::string& key = player_.lastKey;
    const std::size_t cards = Hand(s.currentHand).size();
    Step expected = Step::EndPlayerHand;
    if (key == "H" || key == "h") {
      expected = Step::DealPlayerCard;
    } else if (key == "D" || key == "d") {
      expected = cards == 2 ? Step::DealPlayerCard : Step::PromptAction;
    } else if (key == "S" || key == "s") {
      const bool pair = !isSplit_ && cards == 2 && s.cardRank[main_[0]] == s.cardRank[main_[1]];
      expected = pair ? Step::SplitPair : Step::PromptAction;
    } else {
      EXPECT_TRUE(key == "\r" || key == "0") << Where() << ": the prompt took " << key;
    }
    EXPECT_STREQ(StepName(next), StepName(expected)) << Where() << " key " << key;
    EXPECT_LE(static_cast<int>(r.playerAction), 3) << Where();
  }

  // A hand ends by a stand, a bust, its doubled card, or a five-card win in a split round.
  void CheckHandEnds() {
    const int h = game_.state.currentHand;
    const std::vector<int>& hand = Hand(h);
    const bool stood = last_ == Step::PromptAction;
    const bool bust = Best(hand) > 21;
    const bool doubledCard = doubled_[h] && hand.size() == 3;
    const bool paid = paidInSplit_[h];
    EXPECT_TRUE(stood || bust || doubledCard || paid) << Where() << ": hand " << h << " ended";
    EXPECT_FALSE(stood && doubled_[h]) << Where();
  }

  double BetOf(int h) const { return wager_ * (doubled_[h] ? 2.0 : 1.0); }

  bool Natural() const { return openingTotal_ == 21; }

  void CheckBalanceStep(Step step) {
    GameState& s = game_.state;
    const double change = s.Balance - balanceBefore_;
    const double w = wager_;
    switch (step) {
      case Step::OpeningDeal:
        break;
      case Step::DealPlayerCard:
        if (main_.size() == 2 && !isSplit_) openingTotal_ = Value(main_[0]) + Value(main_[1]);
        break;
      case Step::OfferInsurance:
        if (player_.lastKey == "Y" || player_.lastKey == "y") {
          insuranceTaken_ = true;
          ++cov_.insurances;
          EXPECT_DOUBLE_EQ(change, DealerNatural() ? w : -w / 2) << Where();
        } else {
          EXPECT_EQ(change, 0.0) << Where();
        }
        break;
      case Step::RevealAndPay:
        EXPECT_DOUBLE_EQ(change, Natural() ? 1.5 * w : 2.0 * w) << Where();
        break;
      case Step::SettleWin:
        EXPECT_DOUBLE_EQ(change, BetOf(handBefore_)) << Where();
        EXPECT_EQ(s.handBet[handBefore_], BetOf(handBefore_)) << Where();
        break;
      case Step::SettleLoss:
        EXPECT_DOUBLE_EQ(change, -BetOf(handBefore_)) << Where();
        EXPECT_EQ(s.handBet[handBefore_], BetOf(handBefore_)) << Where();
        break;
      case Step::CheckPlayerHand:
        if (change != 0) {
          // Only a five-card win inside a split round pays here; the round goes on.
          EXPECT_DOUBLE_EQ(change, 2.0 * w) << Where();
          EXPECT_TRUE(isSplit_ && Hand(handBefore_).size() >= 5) << Where();
        }
        break;
      default:
        EXPECT_EQ(change, 0.0) << Where() << ": the balance moved";
        break;
    }
  }

  bool DealerNatural() const {
    return dealer_.size() >= 2 && Value(dealer_[0]) + Value(dealer_[1]) == 21;
  }

  // What the round must have paid, from its cards and answers alone.
  void EndOfRound() {
    const double w = wager_;
    double expected = 0;
    if (Natural()) {
      expected = 1.5 * w;
      ++cov_.naturals;
    } else {
      if (insuranceTaken_) expected += DealerNatural() ? w : -w / 2;
      if (DealerNatural()) {
        expected -= w;
        ++cov_.dealerNaturals;
      } else if (!isSplit_ && main_.size() >= 5 && Best(main_) < 21) {
        expected += 2 * w;
        ++cov_.fiveCardWins;
      } else {
        const int d = Best(dealer_);
        for (int h : {MAIN_HAND, SPLIT_HAND}) {
          if (h == SPLIT_HAND && !isSplit_) continue;
          const std::vector<int>& hand = Hand(h);
          const int p = Best(hand);
          if (hand.size() >= 5 && p < 21) {
            expected += 2 * w;
            ++cov_.fiveCardWinsInSplits;
          } else if (p > 21) {
            expected -= BetOf(h);
          } else if (d > 21 || p > d) {
            expected += BetOf(h);
          } else if (p < d) {
            expected -= BetOf(h);
          } else {
            ++cov_.pushes;
          }
        }
      }
    }
    EXPECT_DOUBLE_EQ(game_.state.Balance - balanceAtStart_, expected)
        << "round " << game_.state.roundNumber << " wager " << wager_;
    ++cov_.rounds;
    inRound_ = false;
    isSplit_ = false;
    insuranceTaken_ = false;
    openingTotal_ = 0;
    doubled_ = {};
    paidInSplit_ = {};
    dealer_.clear();
    main_.clear();
    split_.clear();
    reach_ = {};
  }

  // Column 53 and the right panel change only where a card, or a text beside one, reaches.
  int Reach(int row) {
    std::size_t cards = 0;
    if (row >= 2 && row <= 8) cards = dealer_.size();
    if (row >= 10 && row <= 16) cards = std::max(cards, main_.size());
    if (row >= 18 && row <= 24) cards = std::max(cards, split_.size());
    reach_[row] = std::max(reach_[row], cards == 0 ? 0 : 6 * static_cast<int>(cards) - 4 + 20);
    return reach_[row];
  }

  void CheckScreen(Step step) {
    const Console& now = game_.console;
    const GameState& s = game_.state;
    if (s.cardRow != 0) {
      EXPECT_TRUE(s.cardRow == 3 || s.cardRow == 11 || s.cardRow == 19) << Where();
      EXPECT_GE(s.cardCol, 2) << Where();
      EXPECT_LE(s.cardCol + 20, SCREEN_COLS) << Where() << ": a text would leave the screen";
    }
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        if (now.At(row, col) == screenBefore_.At(row, col)) continue;
        bool allowed = row > 1 && row < SCREEN_ROWS && col > 1 && col < SCREEN_COLS;
        if (col == 2) allowed = allowed && row == 9;  // the side labels stay
        if (col >= 53 && allowed) {
          const bool panelLines = step == Step::PromptWager && row >= 21 && row <= 23 && col >= 54;
          allowed = panelLines || (row != 9 && row != 17 && col <= Reach(row));
        }
        EXPECT_TRUE(allowed) << Where() << ": cell " << row << "," << col << " overwritten";
        if (!allowed) return;
      }
    }
  }

  Game& game_;
  RandomPlayer& player_;
  Coverage& cov_;
  bool started_ = false;
  Step last_ = Step::StartRound;
  std::int16_t handBefore_ = 0;
  double balanceBefore_ = 0;
  std::array<std::uint32_t, DECK_SIZE + 1> marksBefore_{};
  Console screenBefore_;

  bool inRound_ = false;
  std::int32_t wager_ = 0;
  double balanceAtStart_ = 0;
  std::vector<int> dealer_, main_, split_;
  bool isSplit_ = false;
  bool insuranceTaken_ = false;
  int openingTotal_ = 0;
  std::array<bool, 4> doubled_{};
  std::array<bool, 4> paidInSplit_{};
  std::array<int, SCREEN_ROWS + 1> reach_{};
};

TEST(Sweep, SeededRoundsWithRandomKeysKeepEveryRuleBetweenEveryTwoSteps) {
  Coverage total;
  for (std::uint64_t seed : {11u, 2024u, 77777u}) {
    test::TempDir dir;
    test::VirtualClock clock;
    RandomPlayer player(seed);
    sim::HeadlessTerminal terminal(clock, player);
    SilentSpeaker speaker;
    test::StackedDeck cards({}, seed * 7919 + 1);
    Game game{Services{terminal, clock, speaker, cards}};
    player.table = &game.state;
    game.balancePath = dir.File("VELMOR.DAT");
    Coverage coverage;
    Checker checker(game, player, coverage);
    checker.roundsWanted = 4000;
    StartUp(game);
    RunChain(game, [&](Step step) { return checker.Before(step); });
    ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed;
    EXPECT_FALSE(player.waitedOutOfTurn) << "a key was asked for outside the three questions";
    EXPECT_EQ(coverage.rounds, 4000) << "seed " << seed;
    for (int Coverage::*field :
         {&Coverage::invalidWagers, &Coverage::naturals, &Coverage::insurances,
          &Coverage::dealerNaturals, &Coverage::doubles, &Coverage::splits, &Coverage::fiveCardWins,
          &Coverage::fiveCardWinsInSplits, &Coverage::dealerBusts, &Coverage::mainBustSplitStands,
          &Coverage::reshuffles, &Coverage::pushes}) {
      total.*field += coverage.*field;
    }
  }
  // The sweep reached every kind of round it is meant to check.
  EXPECT_GT(total.invalidWagers, 0);
  EXPECT_GT(total.naturals, 0);
  EXPECT_GT(total.insurances, 0);
  EXPECT_GT(total.dealerNaturals, 0);
  EXPECT_GT(total.doubles, 0);
  EXPECT_GT(total.splits, 0);
  EXPECT_GT(total.fiveCardWins, 0);
  EXPECT_GT(total.fiveCardWinsInSplits, 0);
  EXPECT_GT(total.dealerBusts, 0);
  EXPECT_GT(total.mainBustSplitStands, 0);
  EXPECT_GT(total.reshuffles, 0);
  EXPECT_GT(total.pushes, 0);
}

}  // namespace
}  // namespace dd
