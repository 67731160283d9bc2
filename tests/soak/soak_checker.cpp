/*
 * Shadows a running game: it rebuilds each round from the cards, actions and results it is told
 * of, and compares that model with the game's own state, balance and screen. Begin takes the first
 * picture and balance. Before is then called ahead of each step and first judges the step just
 * finished through After, while CardDealt, PairSplit, ActionTaken and Settled feed the model in
 * between. RoundEnded makes the whole-round checks and clears the model for the next round. A
 * broken rule is counted and reported through Fail, and the run goes on.
 */
#include "soak/soak_checker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>

#include "deck/deck.hpp"
#include "support/table.hpp"

namespace dd::soak {
namespace {

// Enough to show what went wrong; the counts carry the rest.
constexpr std::size_t MAX_REPORTS = 12;

// One bit for each hand, for the masks settledHands_ and paidHands_; it fits a byte as long as
// hand is below 8.
constexpr std::uint8_t Bit(int hand) {
  return static_cast<std::uint8_t>(1u << hand);
}

// Cards run in suits of thirteen, so 1 and 14 both give rank 1, and 13 and 26 both give 13. Ranks
// 12 and 13 stay different here even though a pair is judged by this number.
int RankOf(int card) {
  return (card - 1) % 13 + 1;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Win:
      return "win";
    case Outcome::Loss:
      return "loss";
    case Outcome::Push:
      return "push";
    case Outcome::Natural:
      return "natural";
    case Outcome::FiveCards:
      return "five cards";
    case Outcome::InsuranceWon:
      return "insurance won";
    case Outcome::InsuranceLost:
      return "insurance lost";
  }
  return "?";
}

// The dealer's rule: draw below 17 and on a soft 17.
bool DealerMustDraw(int best, int softLeft) {
  // An ace and a six make 17 with one soft ace, so the dealer draws; a ten and a seven make 17
  // with none, so it stands.
  return best < 17 || (best == 17 && softLeft > 0);
}

}  // namespace

const char* RuleName(Rule rule) {
  switch (rule) {
    case Rule::CardTwice:
      return "card twice on the table";
    case Rule::DeckMarks:
      return "deck marks disagree with the table";
    case Rule::HandTotal:
      return "hand total not its cards' values";
    case Rule::Softening:
      return "judged total not the best total";
    case Rule::DealerRule:
      return "dealer's rule";
    case Rule::Stakes:
      return "result or amount not from the cards and stakes";
    case Rule::Balance:
      return "balance moved outside the results";
    case Rule::Screen:
      return "drawn off the table";
    case Rule::Play:
      return "refused play carried out";
  }
  return "?";
}

// Aces go into raw at 11, which is why Best and SoftLeft take off 10 for each one they lower.
// There is no bounds check here: CardDealt makes sure there is room first.
void SoakChecker::HandModel::Add(int card) {
  cards[static_cast<std::size_t>(count++)] = static_cast<std::int8_t>(card);
  raw += test::Value(card);
  aces += test::IsAce(card);
}

// Lowers aces from 11 to 1 one at a time, and only while the hand is over 21. Two aces and a nine
// are 31 raw and come to 21; a result above 21 means a bust with no ace left to lower.
int SoakChecker::HandModel::Best() const {
  int total = raw;
  for (int a = aces; total > 21 && a > 0; --a) total -= 10;
  return total;
}

// Counts the aces still worth 11 once Best has its total. An ace and a six leave 1; with a ten
// added, 27 drops to 17 and leaves 0.
int SoakChecker::HandModel::SoftLeft() const {
  int total = raw, a = aces;
  for (; total > 21 && a > 0; --a) total -= 10;
  return a;
}

SoakChecker::SoakChecker(Game& game, test::RandomPlayer& player, const Options& options)
    : game_(game), player_(player), options_(options) {}

// Takes the baseline for the later comparisons, so it has to run before the first step. Rows and
// columns count from 1, the stored picture from 0 row by row: row 2, column 1 lands at index
// SCREEN_COLS.
void SoakChecker::Begin() {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      frame_[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)] =
          game_.console.At(row, col);
    }
  }
  balance_ = game_.state.Balance;
}

std::uint64_t SoakChecker::Violations() const {
  std::uint64_t n = 0;
  for (std::uint64_t v : violations_) n += v;
  return n;
}

void SoakChecker::Fail(Rule rule, const std::string& what) {
  // One count per rule and round: a fault that lasts the rest of a round counts once.
  const std::uint32_t bit = 1u << static_cast<int>(rule);
  if (failedRules_ & bit) return;
  failedRules_ |= bit;
  ++violations_[static_cast<std::size_t>(rule)];
  if (reports_.size() < MAX_REPORTS) {
    // last_ is still the step being judged, because Before moves it on only after its own checks
    // are done.
    std::ostringstream out;
    out << "round " << game_.state.roundNumber << ", step " << test::StepName(last_) << ": "
        << RuleName(rule) << ": " << what;
    reports_.push_back(out.str());
  }
}

// Returns false to stop the run once the wanted number of rounds is complete. After comes first,
// so the final step of the last round is judged too.
bool SoakChecker::Before(Step step) {
  if (started_) After(last_);
  started_ = true;
  const GameState& s = game_.state;
  switch (step) {
    case Step::StartRound:
      if (rounds_ == options_.rounds) return false;
      // rounds_ counts finished rounds, so with scanEvery at 10 the 1st, 11th and 21st rounds are
      // scanned; 0 turns scanning off.
      scanning_ = options_.scanEvery != 0 && rounds_ % options_.scanEvery == 0;
      // Cleared here and not in ResetRound: the step that ends a round is judged after the hands
      // are emptied, and still needs to know how far their cards reached.
      reach_ = {};
      break;
    case Step::OpeningDeal:
      // The wager was taken: the round's stake is fixed from here.
      inRound_ = true;
      wager_ = s.wager;
      balanceAtStart_ = s.Balance;
      if (wager_ <= 0 || wager_ > s.houseLimit) {
        Fail(Rule::Stakes, "a wager of " + std::to_string(wager_) + " was taken");
      }
      break;
    case Step::EndPlayerHand:
      CheckJudged(s.currentHand);
      break;
    case Step::CheckPlayerHand:
      // planted_ keeps this to one plant a round, however often the step recurs. CheckMarks should
      // then find cards on the table without their mark, which shows that the checker notices such
      // a fault.
      if (options_.plantEvery != 0 && !planted_ && rounds_ % options_.plantEvery == 0) {
        // A reshuffle that forgets the cards on the table, after the player's first two cards.
        ClearDeckMarks(game_.state);
        planted_ = true;
        ++plants_;
      }
      break;
    default:
      break;
  }
  player_.asking = test::AskedAt(step);
  if (scanning_) before_ = game_.console;
  last_ = step;
  return true;
}

// The balance may move only by the amounts Settled was told since the last step: from 100, a told
// loss of 7 must leave 93. Both figures are then brought up to date for the next step.
void SoakChecker::After(Step step) {
  const GameState& s = game_.state;
  if (s.Balance != balance_ + told_) {
    std::ostringstream out;
    out << "moved by " << s.Balance - balance_ << " with results of " << told_ << " told";
    Fail(Rule::Balance, out.str());
  }
  balance_ = s.Balance;
  told_ = 0;
  if (player_.waitedOutOfTurn) {
    Fail(Rule::Play, "a key was asked for outside the three questions");
    player_.waitedOutOfTurn = false;
  }
  if (step == Step::PromptWager && !(s.wager > 0 && s.wager <= s.houseLimit)) {
    ++cov_.invalidWagers;
    cardsOut_ = 0;  // a refused wager puts every card back
  }
  if (inRound_) {
    CheckMarks();
    CheckTotals();
  }
  if (step == Step::DealerTurn) CheckDealerStopped();
  CheckAnchor();
  if (scanning_) CheckScreenStep(step);
}

// Bit k stands for card k. Each pass takes the lowest set bit and m &= m - 1 removes it, so a mask
// of 10100 in binary visits cards 2 and 4.
void SoakChecker::CheckMarks() {
  const GameState& s = game_.state;
  for (std::uint64_t m = onTable_; m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    if (s.cardRoundMark[static_cast<std::size_t>(k)] != s.roundNumber) {
      Fail(Rule::DeckMarks, "card " + std::to_string(k) + " is on the table and in the deck");
    }
  }
}

// Accepts a total whose aces are not yet lowered, provided it matches its soft count. An ace, a
// six and a ten may be held as 27 with one soft ace or 17 with none, but not as 17 with one.
void SoakChecker::CheckTotals() {
  const GameState& s = game_.state;
  for (int h : {DEALER_HAND, MAIN_HAND, SPLIT_HAND}) {
    const HandModel& m = Hand(h);
    const int soft = s.softAces[static_cast<std::size_t>(h)];
    const int total = s.handTotal[static_cast<std::size_t>(h)];
    if (soft > m.aces || total != m.raw - 10 * (m.aces - soft)) {
      std::ostringstream out;
      out << "hand " << h << " of " << m.count << " cards (raw " << m.raw << ", " << m.aces
          << " aces) holds " << total << " with " << soft << " soft";
      Fail(Rule::HandTotal, out.str());
    }
  }
}

// Stricter than CheckTotals: once a hand is judged its aces must already be lowered, so only the
// best total passes.
void SoakChecker::CheckJudged(int hand) {
  const int total = game_.state.handTotal[static_cast<std::size_t>(hand)];
  const int best = Hand(hand).Best();
  if (total != best) {
    Fail(Rule::Softening, "hand " + std::to_string(hand) + " judged at " + std::to_string(total) +
                              ", best " + std::to_string(best));
  }
}

// A hand that is bust, or already paid for five cards in a split round, gives the dealer no reason
// to draw.
bool SoakChecker::AnyHandToPlayAgainst() const {
  bool any = !(paidHands_ & Bit(MAIN_HAND)) && main_.Best() <= 21;
  if (isSplit_) any = any || (!(paidHands_ & Bit(SPLIT_HAND)) && split_.Best() <= 21);
  return any;
}

// Called after the dealer's turn. With nothing left to beat, the dealer must still hold just its
// two opening cards; otherwise it must have drawn until its rule lets it stand.
void SoakChecker::CheckDealerStopped() {
  cov_.longestDealerHand = std::max(cov_.longestDealerHand, dealer_.count);
  if (!AnyHandToPlayAgainst()) {
    if (dealer_.count != 2) Fail(Rule::DealerRule, "the dealer drew against bust hands");
    return;
  }
  const int best = dealer_.Best(), soft = dealer_.SoftLeft();
  if (DealerMustDraw(best, soft)) {
    Fail(Rule::DealerRule,
         std::string("the dealer stood on ") + (soft ? "soft " : "") + std::to_string(best));
  }
  CheckJudged(DEALER_HAND);
  if (best > 21) ++cov_.dealerBusts;
}

void SoakChecker::CheckAnchor() {
  const GameState& s = game_.state;
  if (s.cardRow == 0) return;
  // The texts beside a card reach 20 columns past its anchor ("*I BUST*" at +13).
  const bool rowOk = s.cardRow == 3 || s.cardRow == 11 || s.cardRow == 19;
  if (!rowOk || s.cardCol < 2 || s.cardCol + 20 > SCREEN_COLS) {
    Fail(Rule::Screen,
         "card anchor at " + std::to_string(s.cardRow) + "," + std::to_string(s.cardCol));
  }
}

// Column 53 and the right panel change only where a card, or a text beside one, reaches.
int SoakChecker::Reach(int row) {
  // Finds which hand's band the row belongs to; rows between the bands have none and reach 0.
  int cards = 0;
  if (row >= 2 && row <= 8) cards = dealer_.count;
  if (row >= 10 && row <= 16) cards = std::max(cards, main_.count);
  if (row >= 18 && row <= 24) cards = std::max(cards, split_.count);
  int& reach = reach_[static_cast<std::size_t>(row)];
  // The last card's anchor plus 20 columns for the text beside it: seven cards give 38 + 20 = 58.
  // The widest reach of the round is kept, because a split shrinks the main hand from two cards to
  // one while its old drawing was wider.
  reach = std::max(reach, cards == 0 ? 0 : 6 * cards - 4 + 20);
  return reach;
}

// The border never changes, and columns 3 to 52 inside it are free. From column 53 on, a cell may
// change if it is a panel line at the wager prompt or within reach: with a reach of 58 on row 12,
// column 58 passes and 59 does not.
bool SoakChecker::MayChange(int row, int col, bool wagerPrompt, int reach) {
  bool allowed = row > 1 && row < SCREEN_ROWS && col > 1 && col < SCREEN_COLS;
  if (col == 2) allowed = allowed && row == 9;  // the side labels stay
  if (col >= 53 && allowed) {
    const bool panelLines = wagerPrompt && row >= 21 && row <= 23 && col >= 54;
    allowed = panelLines || (row != 9 && row != 17 && col <= reach);
  }
  return allowed;
}

// Compares the screen with the copy Before took ahead of this step. Unchanged rows are skipped
// whole, and the first bad cell ends the search, since a rule counts once a round anyway.
void SoakChecker::CheckScreenStep(Step step) {
  const Console& now = game_.console;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    if (std::memcmp(&now.At(row, 1), &before_.At(row, 1), SCREEN_COLS * sizeof(Cell)) == 0) {
      continue;
    }
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      if (now.At(row, col) == before_.At(row, col)) continue;
      if (!MayChange(row, col, step == Step::PromptWager, Reach(row))) {
        Fail(Rule::Screen,
             "cell " + std::to_string(row) + "," + std::to_string(col) + " overwritten");
        return;
      }
    }
  }
}

void SoakChecker::CheckFrame() {
  // Outside the table (rows 2-24, columns 3-52) only the panel lines and what a card reaches
  // may change; what may, becomes the picture for the next round.
  static_assert(sizeof(Cell) == 2, "cells compare as bytes");
  const Console& now = game_.console;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const bool edge = row == 1 || row == SCREEN_ROWS;
    // Top and bottom rows are compared whole, and their second span, 53 to 0, is empty and
    // skipped. Other rows are compared in columns 1 to 2 and from 53 on.
    const int parts[2][2] = {{1, edge ? SCREEN_COLS : 2}, {53, edge ? 0 : SCREEN_COLS}};
    for (const auto& [from, to] : parts) {
      if (to < from) continue;
      Cell* was = &frame_[static_cast<std::size_t>((row - 1) * SCREEN_COLS + from - 1)];
      const Cell* is = &now.At(row, from);
      const auto n = static_cast<std::size_t>(to - from + 1);
      if (std::memcmp(was, is, n * sizeof(Cell)) == 0) continue;
      const int reach = Reach(row);
      for (int col = from; col <= to; ++col, ++was, ++is) {
        if (*is == *was) continue;
        // The picture spans a whole round, wager prompt included, so the panel lines are always
        // allowed here.
        if (!MayChange(row, col, true, reach)) {
          Fail(Rule::Screen,
               "frame cell " + std::to_string(row) + "," + std::to_string(col) + " overwritten");
        }
        *was = *is;  // allowed, or said once
      }
    }
  }
}

// Reads each card back from the screen at its place: rows 3, 11 and 19 for the three hands,
// columns 2, 8, 14 and so on. It needs the hands as dealt, so it runs before ResetRound.
void SoakChecker::CheckFaces() {
  const Console& con = game_.console;
  for (int h : {DEALER_HAND, MAIN_HAND, SPLIT_HAND}) {
    const HandModel& m = Hand(h);
    const int row = h == DEALER_HAND ? 3 : h == MAIN_HAND ? 11 : 19;
    for (int i = 0; i < m.count; ++i) {
      const int col = 6 * (i + 1) - 4;
      const int card = m.cards[static_cast<std::size_t>(i)];
      if (const int shown = test::CardShownAt(con, row, col); shown != card) {
        std::ostringstream out;
        out << "card " << card << " of hand " << h << " shows as " << shown << " at " << row << ","
            << col;
        Fail(Rule::Screen, out.str());
      }
    }
  }
}

void SoakChecker::CardDealt(const Game& game, int hand, int card) {
  const GameState& s = game.state;
  // Leaves before a bad number can be used as a shift or an index below.
  if (card < 1 || card > DECK_SIZE ||
      (hand != DEALER_HAND && hand != MAIN_HAND && hand != SPLIT_HAND)) {
    Fail(Rule::DeckMarks,
         "card " + std::to_string(card) + " dealt to hand " + std::to_string(hand));
    return;
  }
  const std::uint64_t bit = std::uint64_t{1} << card;
  if (onTable_ & bit) Fail(Rule::CardTwice, "card " + std::to_string(card) + " dealt again");
  if (s.cardRoundMark[static_cast<std::size_t>(card)] != s.roundNumber) {
    Fail(Rule::DeckMarks, "card " + std::to_string(card) + " dealt but not marked out");
  }
  // From the third card on, the dealer's rule is tested on the hand as it stood before this card,
  // so the card is added only at the end.
  if (hand == DEALER_HAND && dealer_.count >= 2) {
    if (last_ != Step::DealerTurn) Fail(Rule::DealerRule, "a dealer's draw outside its turn");
    const int best = dealer_.Best(), soft = dealer_.SoftLeft();
    if (!DealerMustDraw(best, soft)) {
      Fail(Rule::DealerRule,
           std::string("the dealer drew on ") + (soft ? "soft " : "") + std::to_string(best));
    }
    if (!AnyHandToPlayAgainst()) Fail(Rule::DealerRule, "the dealer drew against bust hands");
  }
  onTable_ |= bit;
  HandModel& m = Hand(hand);
  if (m.count == HandModel::MAX_CARDS) {
    Fail(Rule::DealerRule, "hand " + std::to_string(hand) + " past 16 cards");
    return;
  }
  m.Add(card);
}

// A split that breaks the rules leaves the cards where they are, but isSplit_ is set regardless,
// so RoundEnded expects both hands to be settled.
void SoakChecker::PairSplit(const Game&) {
  if (isSplit_ || main_.count != 2) {
    Fail(Rule::Play, "a split of " + std::to_string(main_.count) + " cards");
  } else {
    HandModel first, second;
    first.Add(main_.cards[0]);
    second.Add(main_.cards[1]);
    main_ = first;
    split_ = second;
  }
  isSplit_ = true;
  ++cov_.splits;
}

void SoakChecker::ActionTaken(const Game&, int hand, PlayerAction action) {
  if (hand != MAIN_HAND && hand != SPLIT_HAND) {
    Fail(Rule::Play, "an action for hand " + std::to_string(hand));
    return;
  }
  if (action == PlayerAction::Double) {
    if (Hand(hand).count != 2) {
      Fail(Rule::Play, "a double with " + std::to_string(Hand(hand).count) + " cards");
    }
    doubled_[static_cast<std::size_t>(hand)] = true;
    ++cov_.doubles;
  } else if (action == PlayerAction::Split) {
    // Needs the action to be told before PairSplit, which sets isSplit_ and leaves one card in the
    // main hand; a proper split would otherwise fail here.
    if (isSplit_ || main_.count != 2 || RankOf(main_.cards[0]) != RankOf(main_.cards[1])) {
      Fail(Rule::Play, "a split of no pair");
    }
  }
}

void SoakChecker::Settled(const Game& game, int hand, Outcome outcome, double amount) {
  const GameState& s = game.state;
  // Summed before any check, so a result for a wrong hand still counts in the balance comparisons
  // of After and RoundEnded.
  told_ += amount;
  results_ += amount;
  if (hand != MAIN_HAND && hand != SPLIT_HAND) {
    Fail(Rule::Stakes, "a result for hand " + std::to_string(hand));
    return;
  }
  // As a double, halves are exact: a wager of 7 makes a natural worth 10.5 and lost insurance
  // -3.5, so amounts can be compared with != below.
  const double w = wager_;
  const HandModel& cards = Hand(hand);
  bool follows = true;  // the cards give this outcome
  double expected = 0;
  bool handResult = true;
  switch (outcome) {
    case Outcome::Natural:
      follows = hand == MAIN_HAND && !isSplit_ && cards.count == 2 && cards.Best() == 21;
      expected = 1.5 * w;
      ++cov_.naturals;
      break;
    // Pays twice the wager for five or more cards under 21; exactly 21 does not qualify.
    case Outcome::FiveCards:
      follows = cards.count >= 5 && cards.Best() < 21 && (isSplit_ || hand == MAIN_HAND);
      expected = 2.0 * w;
      if (isSplit_) paidHands_ |= Bit(hand);
      ++cov_.fiveCardWins;
      break;
    case Outcome::InsuranceWon:
    case Outcome::InsuranceLost: {
      const bool won = outcome == Outcome::InsuranceWon;
      // Insurance is settled at most once a round, against the dealer's first two cards with an
      // ace first, and must be won exactly when they are a natural. It is a side bet, so it does
      // not mark the main hand as settled.
      follows = !insured_ && hand == MAIN_HAND && dealer_.count == 2 &&
                test::IsAce(dealer_.cards[0]) && won == DealerNatural();
      expected = won ? w : -w / 2;
      insured_ = true;
      handResult = false;
      ++cov_.insurances;
      break;
    }
    case Outcome::Win:
    case Outcome::Loss:
    case Outcome::Push: {
      CheckJudged(hand);
      CheckJudged(DEALER_HAND);
      const int p = cards.Best(), d = dealer_.Best();
      Outcome due = Outcome::Push;
      // The order matters: a player's bust loses even if the dealer busts too, so 24 against 25 is
      // a loss. A dealer's natural also beats a player's 21 here.
      if (p > 21 || DealerNatural() || (d <= 21 && p < d)) {
        due = Outcome::Loss;
      } else if (d > 21 || p > d) {
        due = Outcome::Win;
      }
      follows = outcome == due;
      expected = due == Outcome::Win ? BetOf(hand) : due == Outcome::Loss ? -BetOf(hand) : 0.0;
      // A push moves no money, so the game's stored bet is compared only for a win or a loss.
      if (due != Outcome::Push && s.handBet[static_cast<std::size_t>(hand)] != BetOf(hand)) {
        Fail(Rule::Stakes, "hand " + std::to_string(hand) + " bet " +
                               std::to_string(s.handBet[static_cast<std::size_t>(hand)]));
      }
      if (outcome == Outcome::Push) ++cov_.pushes;
      if (outcome == Outcome::Loss && DealerNatural()) ++cov_.dealerNaturals;
      break;
    }
  }
  if (handResult) {
    if (settledHands_ & Bit(hand)) {
      Fail(Rule::Stakes, "hand " + std::to_string(hand) + " settled twice");
    }
    settledHands_ |= Bit(hand);
  }
  if (!follows || amount != expected) {
    std::ostringstream out;
    out << OutcomeName(outcome) << " of " << amount << " for hand " << hand << " (" << cards.count
        << " cards, best " << cards.Best() << "; dealer " << dealer_.count << " cards, best "
        << dealer_.Best() << "; wager " << wager_ << "): due " << expected;
    Fail(Rule::Stakes, out.str());
  }
}

// Runs while the model still holds the round. The results told must add up to the whole change in
// balance since the opening deal, and each hand in play must have been settled.
void SoakChecker::RoundEnded(const Game& game) {
  const GameState& s = game.state;
  if (s.Balance - balanceAtStart_ != results_) {
    std::ostringstream out;
    out << "the round moved it by " << s.Balance - balanceAtStart_ << ", its results by "
        << results_;
    Fail(Rule::Balance, out.str());
  }
  if (s.wager != wager_) Fail(Rule::Stakes, "the wager changed during the round");
  const std::uint8_t due = Bit(MAIN_HAND) | (isSplit_ ? Bit(SPLIT_HAND) : 0);
  if (settledHands_ != due) {
    Fail(Rule::Stakes,
         "hands settled " + std::to_string(settledHands_) + ", due " + std::to_string(due));
  }
  // Once a round, the whole deck: exactly the cards dealt are marked with the round.
  int table = 0, out = 0;
  for (int k = 1; k <= DECK_SIZE; ++k) {
    const std::uint32_t mark = s.cardRoundMark[static_cast<std::size_t>(k)];
    // table counts the marks of this round, out counts the marks of earlier rounds as well.
    table += mark == s.roundNumber;
    out += mark != 0;
  }
  const int dealt = std::popcount(onTable_);
  if (table != dealt) {
    Fail(Rule::DeckMarks, std::to_string(table) + " cards marked with the round, " +
                              std::to_string(dealt) + " dealt");
  }
  // Without a reshuffle the cards out only grow: 20 before and 6 dealt make 26. Fewer than that
  // means marks were cleared during the round.
  if (out < cardsOut_ + dealt) ++cov_.reshuffles;
  cardsOut_ = out;

  CheckFrame();
  if (scanning_) {
    CheckFaces();
    ++cov_.scannedRounds;
  }
  cov_.longestPlayerHand = std::max({cov_.longestPlayerHand, main_.count, split_.count});
  ++rounds_;
  // The callback comes last, with the finished round counted and the model already empty.
  ResetRound();
  if (onRoundEnded) onRoundEnded(rounds_);
}

// told_ and balance_ are left alone on purpose: the step that ended the round is still to be
// judged by After, which needs both to check its balance.
void SoakChecker::ResetRound() {
  inRound_ = false;
  planted_ = false;
  failedRules_ = 0;
  wager_ = 0;
  results_ = 0;
  onTable_ = 0;
  dealer_ = main_ = split_ = HandModel{};
  isSplit_ = false;
  insured_ = false;
  doubled_ = {};
  settledHands_ = 0;
  paidHands_ = 0;
}

}  // namespace dd::soak
