/*
 * Keeps its own record of a running game and compares the two at each step. Before is called ahead
 * of a step: it runs After on the step that has just ended, checks what must hold on entry to the
 * new one, and takes the snapshots that the next After compares with. In between, the game's
 * callbacks (CardDealt, PairSplit, ActionTaken, Settled, RoundEnded) build model hands and sums,
 * so a result is worked out from the cards told, not from the game's own totals. Begin must run
 * before the first step, since it takes the starting balance and screen. Complaints go through
 * Fail, which counts them by rule.
 */
#include "support/rule_checker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <sstream>

#include "deck/deck.hpp"
#include "rules/actions.hpp"
#include "rules/hand.hpp"
#include "rules/opening.hpp"
#include "rules/rules.hpp"

namespace dd::test {
namespace {

// Enough to show what went wrong; the counts carry the rest.
constexpr std::size_t MAX_REPORTS = 12;

// Builds the per-hand masks settledHands_ and paidHands_: hand 1 gives 2, hand 2 gives 4.
constexpr std::uint8_t Bit(int hand) {
  return static_cast<std::uint8_t>(1u << hand);
}

// Card n uses bit n, so bit 0 stays clear and counting trailing zeros gives the card number back.
// Card 52 needs the 64-bit one: shifting a 32-bit value that far is undefined.
constexpr std::uint64_t CardBit(int card) {
  return std::uint64_t{1} << card;
}

// Where each hand's cards stand: the row of their anchors, and the column of the n-th.
constexpr int RowOf(int hand) {
  // A hand number that is neither the dealer's nor the main one gets the split hand's row.
  return hand == DEALER_HAND ? 3 : hand == MAIN_HAND ? 11 : 19;
}
// Cards stand 6 columns apart, counted from 1: the first at column 2, the second at 8, the third
// at 14.
constexpr int ColOf(int n) {
  return 6 * n - 4;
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
  // Reached only by a value outside the named outcomes; the switch has no default.
  return "?";
}

// The key as the prompt reads it: RETURN as '0', a key with no character as none.
char KeyRead(const std::string& key) {
  // The text of an extended key starts with a NUL character, so key[0] yields '\0' for it just as
  // the empty text does.
  if (key == "\r") return '0';
  return key.empty() ? '\0' : key[0];
}

// Any other key declines, and so does an empty text, which is what lastKey holds when no key was
// given in the step.
bool TakesInsurance(const std::string& key) {
  return key == "Y" || key == "y";
}

}  // namespace

const char* RuleName(Rule rule) {
  switch (rule) {
    case Rule::CardTwice:
      return "card twice on the table";
    case Rule::DeckMarks:
      return "deck marks disagree with the table";
    case Rule::Draws:
      return "cards dealt where the step deals none or others";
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
      return "answer not played as the rules say";
  }
  return "?";
}

// Pairs each counter with a printable label so that a caller can go through them in a loop. The
// longest-hand figures are left out: they are maxima, not counts of something that happened.
std::vector<std::pair<const char*, std::uint64_t>> Kinds(const Coverage& c) {
  return {
      {"refused wagers", c.invalidWagers},
      {"naturals", c.naturals},
      {"insurances", c.insurances},
      {"dealer naturals", c.dealerNaturals},
      {"doubles", c.doubles},
      {"splits", c.splits},
      {"five-card wins", c.fiveCardWins},
      {"five-card wins in split rounds", c.fiveCardWinsInSplits},
      {"dealer busts", c.dealerBusts},
      {"split rounds with the main hand bust and the split hand standing", c.mainBustSplitStands},
      {"pushes", c.pushes},
      {"reshuffles", c.reshuffles},
      {"rounds scanned cell by cell", c.scannedRounds}};
}

// Does no bounds check of its own: CardDealt tests for a full hand first, and PairSplit adds to an
// empty one. Card numbers up to 52 fit the int8_t.
void RuleChecker::HandModel::Add(int card) {
  cards[static_cast<std::size_t>(count++)] = static_cast<std::int8_t>(card);
  total.Add(card);
}

RuleChecker::RuleChecker(Game& game, RandomPlayer& player, const CheckOptions& options)
    : game_(game), player_(player), options_(options) {}

// Takes the baselines of the whole run: frame_ for CheckFrame and balance_ for the first After.
// Cells are stored row by row from index 0, so row 2, column 1 lands at index SCREEN_COLS.
void RuleChecker::Begin() {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      frame_[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)] =
          game_.console.At(row, col);
    }
  }
  balance_ = game_.state.Balance;
}

// Sums over the rules. Since Fail counts a rule once a round, one fault that breaks three rules in
// a round adds 3.
std::uint64_t RuleChecker::Violations() const {
  std::uint64_t n = 0;
  for (std::uint64_t v : violations_) n += v;
  return n;
}

void RuleChecker::Fail(Rule rule, const std::string& what) {
  // One count per rule and round: a fault that lasts the rest of a round counts once.
  const std::uint32_t bit = 1u << static_cast<int>(rule);
  // failedRules_ is cleared by ResetRound, so the same rule can count again in the next round.
  if (failedRules_ & bit) return;
  failedRules_ |= bit;
  ++violations_[static_cast<std::size_t>(rule)];
  if (reports_.size() < MAX_REPORTS) {
    std::ostringstream out;
    // The step named is last_, which Before sets only at its end. A complaint from After therefore
    // names the step just finished, and so does one from Before's entry checks, although they
    // concern the step about to run.
    out << "round " << game_.state.roundNumber << ", step " << StepName(last_) << ": "
        << RuleName(rule) << ": " << what;
    reports_.push_back(out.str());
  }
}

// Returns false when the wanted number of rounds is done and the run should stop. The order
// matters: the finished step is judged first, while its told cards, told actions and last key are
// still there; only then are they cleared for the new step.
bool RuleChecker::Before(Step step) {
  if (started_) {
    After(last_);
    // Needs the key and the told actions of the prompt, both of which are wiped further down.
    if (last_ == Step::PromptAction) CheckDispatch(step);
  }
  // What the observer tells from here on belongs to this step.
  dealtMask_ = 0;
  dealtTo_ = {};
  actionsTold_ = 0;
  started_ = true;
  const GameState& s = game_.state;
  switch (step) {
    case Step::StartRound:
      // The old round is cleared here and not in RoundEnded, because After still reads the round's
      // hands and flags for the step in which the round ended.
      if (rounds_ != 0) ResetRound();
      // After has already run for the last step at this point, so stopping here leaves nothing of
      // the final round unchecked.
      if (rounds_ == options_.rounds) return false;
      // With scanEvery at 10, the rounds counted 0, 10 and 20 are scanned; 0 turns scanning off
      // and also keeps the remainder from dividing by zero.
      scanning_ = options_.scanEvery != 0 && rounds_ % options_.scanEvery == 0;
      break;
    case Step::OpeningDeal:
      if (s.wager <= 0 || s.wager > s.houseLimit) {
        Fail(Rule::Stakes, "a wager of " + std::to_string(s.wager) + " was taken");
      }
      break;
    case Step::RevealAndPay:
      // This step pays for an opening natural or for five cards in an unsplit round. Five-card
      // wins after a split are paid in CheckPlayerHand instead, hence the test on isSplit_.
      if (!openingNatural_ && !(!isSplit_ && IsFiveCardWin(main_.count, main_.total.Best()))) {
        Fail(Rule::Stakes, "the round paid at once with neither a natural nor five cards");
      }
      break;
    case Step::PromptAction:
      CheckPrompted();
      break;
    case Step::EndPlayerHand:
      CheckHandEnds();
      CheckJudged(s.currentHand);
      break;
    case Step::CheckPlayerHand:
      // The planted fault goes in before the snapshots below are taken, so it is part of them. An
      // overwritten frame cell is thus no change to CheckScreenStep; it is CheckFrame, comparing
      // with frame_, that finds it.
      if (options_.plantEvery != 0 && !planted_ && rounds_ % options_.plantEvery == 0) Plant();
      break;
    default:
      break;
  }
  // The player picks its keys by the question set here. Clearing lastKey ensures that After and
  // CheckDispatch see a key given in this step and not one left from an earlier question.
  player_.asking = AskedAt(step);
  player_.lastKey.clear();
  // A step may move currentHand on, so the hand it started with is kept; After judges draws and
  // payments against that one.
  handBefore_ = s.currentHand;
  if (options_.deckEveryStep) marksBefore_ = s.cardRoundMark;
  if (scanning_) before_ = game_.console;
  last_ = step;
  return true;
}

// Breaks the game's state on purpose so that a run can show that the checks notice. Each fault has
// a check that it trips: cleared marks CheckMarks, the balance After, the total CheckTotals, and
// the top row CheckFrame. planted_ limits it to one a round until ResetRound.
void RuleChecker::Plant() {
  GameState& s = game_.state;
  switch (options_.fault) {
    case Fault::DeckCleared:
      ClearDeckMarks(s);
      break;
    case Fault::BalanceNudged:
      // No result is told for this 1, so After finds Balance one above balance_ + told_.
      s.Balance += 1;
      break;
    case Fault::TotalRaised:
      ++s.handTotal[static_cast<std::size_t>(s.currentHand)];
      break;
    case Fault::FrameOverwritten:
      game_.console.MoveCursor(1, 40);
      game_.console.Write("X");
      break;
  }
  planted_ = true;
  ++plants_;
}

// Judges a finished step. balance_ holds the balance at the end of the step before and told_ the
// sum of the amounts passed to Settled since, so the two together must give the present balance.
void RuleChecker::After(Step step) {
  const GameState& s = game_.state;
  if (s.Balance != balance_ + told_) {
    std::ostringstream out;
    out << "moved by " << s.Balance - balance_ << " with results of " << told_ << " told";
    Fail(Rule::Balance, out.str());
  }
  // Must come before balance_ is updated, since it takes the step's change as the difference from
  // balance_.
  CheckStepPays(step);
  balance_ = s.Balance;
  told_ = 0;
  if (player_.waitedOutOfTurn) {
    Fail(Rule::Play, "a key was asked for outside the three questions");
    player_.waitedOutOfTurn = false;
  }
  if (step == Step::PromptWager) {
    // A wager above zero and within the house limit starts the round; anything else counts as
    // refused. inRound_ turns on the mark and total checks below, and balanceAtStart_ is what the
    // round's results are measured from.
    if (s.wager > 0 && s.wager <= s.houseLimit) {
      inRound_ = true;
      wager_ = s.wager;
      balanceAtStart_ = s.Balance;
    } else {
      ++cov_.invalidWagers;
      cardsOut_ = 0;  // a refused wager puts every card back
      for (int k = 1; k <= DECK_SIZE; ++k) {
        if (s.cardRoundMark[static_cast<std::size_t>(k)] != 0) {
          Fail(Rule::DeckMarks, "card " + std::to_string(k) + " still out after a refused wager");
          break;
        }
      }
    }
  }
  if (step == Step::OfferInsurance) {
    // Compares the answer typed with what the game told: insuranceTold_ is set by Settled, whether
    // the insurance was won or lost. Taken without a result, or a result without being taken, both
    // fail.
    insuranceTaken_ = TakesInsurance(player_.lastKey);
    if (insuranceTaken_ != insuranceTold_) {
      Fail(Rule::Play, std::string("insurance ") + (insuranceTaken_ ? "taken" : "declined") +
                           " but " + (insuranceTold_ ? "settled" : "not settled"));
    }
  }
  if (inRound_) {
    CheckMarks();
    CheckTotals();
    const RoundState& r = game_.round;
    if (step != Step::PromptWager && r.dealerCardCount != dealer_.count) {
      Fail(Rule::Draws, "the dealer counts " + std::to_string(r.dealerCardCount) + " cards of " +
                            std::to_string(dealer_.count));
    }
  }
  // Every draw ends on a card taken, which starts the misses again: none are left counted.
  if (s.missCount != 0) {
    Fail(Rule::DeckMarks, std::to_string(s.missCount) + " misses left counted after a step");
  }
  CheckDraws(step);
  if (options_.deckEveryStep) CheckDeckStep(step);
  if (step == Step::DealerTurn) CheckDealerStopped();
  CheckAnchor();
  // before_ is copied only in scanned rounds, so the step-by-step screen checks have nothing
  // current to compare with in others.
  if (scanning_) {
    CheckScreenStep(step);
    CheckShown(step);
  }
}

// What each step may pay: only the settling steps move the balance, each by its rule's amount.
void RuleChecker::CheckStepPays(Step step) {
  // Works out the amount due from the model and the player's answers, without using the amounts
  // told. After checks the told ones separately, so a wrong payment that is told just as wrongly
  // is still found here. Amounts are compared for equality, with no tolerance.
  const GameState& s = game_.state;
  const double change = s.Balance - balance_;
  double due = 0;
  switch (step) {
    case Step::OfferInsurance:
      due = TakesInsurance(player_.lastKey) ? InsuranceResult(wager_, DealerNatural()) : 0.0;
      break;
    case Step::RevealAndPay:
      due = openingNatural_ ? NaturalWin(wager_) : FiveCardWin(wager_);
      break;
    case Step::SettleWin:
    case Step::SettleLoss: {
      // Uses the hand that was current on entry, as currentHand may already point to the next one.
      // A loss is the same bet with its sign turned: a bet of 20 is due as -20.
      const double bet = BetOf(handBefore_);
      due = step == Step::SettleWin ? bet : -bet;
      if (s.handBet[static_cast<std::size_t>(handBefore_)] != bet) {
        Fail(Rule::Stakes, "hand " + std::to_string(handBefore_) + " settled at a bet of " +
                               std::to_string(s.handBet[static_cast<std::size_t>(handBefore_)]));
      }
      break;
    }
    case Step::CheckPlayerHand:
      // Only a five-card win inside a split round pays here; the round goes on.
      if (change != 0) {
        // due is set only when something was paid, so a five-card win that went unpaid passes
        // here; CheckRoundResult finds it at the end of the round.
        due = FiveCardWin(wager_);
        const HandModel& h = Hand(handBefore_);
        if (!isSplit_ || !IsFiveCardWin(h.count, h.total.Best())) {
          Fail(Rule::Stakes, "a hand paid while it was judged");
        }
      }
      break;
    default:
      break;
  }
  if (change != due) {
    std::ostringstream out;
    out << "the balance moved by " << change << ", due " << due;
    Fail(Rule::Stakes, out.str());
  }
}

// The cards each step deals: three in the opening, one per player card, the dealer's draws in
// its turn, and none anywhere else.
void RuleChecker::CheckDraws(Step step) {
  // Counts come from CardDealt, which has filled dealtTo_ since Before cleared it.
  const GameState& s = game_.state;
  const int dealt = dealtTo_[DEALER_HAND] + dealtTo_[MAIN_HAND] + dealtTo_[SPLIT_HAND];
  switch (step) {
    case Step::OpeningDeal:
      // Two and one making exactly three also rules out a card to the split hand.
      if (dealtTo_[DEALER_HAND] != 2 || dealtTo_[MAIN_HAND] != 1 || dealt != 3) {
        Fail(Rule::Draws, std::to_string(dealtTo_[DEALER_HAND]) + " cards to the dealer, " +
                              std::to_string(dealtTo_[MAIN_HAND]) + " to the player");
      } else if (s.holeCard != dealer_.cards[1] || s.playerFirstCard != main_.cards[0]) {
        Fail(Rule::Draws, "hole card " + std::to_string(s.holeCard) + " and first card " +
                              std::to_string(s.playerFirstCard) + " are not the ones dealt");
      }
      return;
    case Step::DealPlayerCard:
    case Step::DealSplitCard: {
      // The newest card is at count - 1. For the third card of the main hand, the anchor must be
      // row 11, column 14.
      const HandModel& h = Hand(handBefore_);
      const int toHand = dealtTo_[static_cast<std::size_t>(handBefore_)];
      if (dealt != 1 || toHand != 1) {
        Fail(Rule::Draws, std::to_string(dealt) + " cards dealt, " + std::to_string(toHand) +
                              " to hand " + std::to_string(handBefore_));
      } else if (s.currentCard != h.cards[static_cast<std::size_t>(h.count - 1)]) {
        Fail(Rule::Draws,
             "card " + std::to_string(s.currentCard) + " is current, not the one dealt");
      } else if (s.cardRow != RowOf(handBefore_) || s.cardCol != ColOf(h.count)) {
        Fail(Rule::Draws, "card " + std::to_string(h.count) + " of hand " +
                              std::to_string(handBefore_) + " placed at " +
                              std::to_string(s.cardRow) + "," + std::to_string(s.cardCol));
      }
      return;
    }
    case Step::DealerTurn:
      // Says only whose cards they are. Whether each draw was allowed is judged in CardDealt, and
      // whether the dealer stopped in time in CheckDealerStopped.
      if (dealt != dealtTo_[DEALER_HAND]) Fail(Rule::Draws, "a player's card in the dealer's turn");
      return;
    default:
      if (dealt != 0) Fail(Rule::Draws, std::to_string(dealt) + " cards dealt");
      return;
  }
}

// The whole deck against the step: marks move only for the cards dealt in it, and cards come
// back only all together, by a reshuffle within a draw (all but this round's) or after a refused
// wager (all of them).
void RuleChecker::CheckDeckStep(Step step) {
  // A mark of 0 means the card is in the deck, the present round number that it is on the table,
  // and any other number that it went out in an earlier round. In round 7, a card marked 5 may
  // become 0 by a reshuffle or 7 by being dealt, but not 6.
  const GameState& s = game_.state;
  const std::uint32_t round = s.roundNumber;
  std::uint64_t marked = 0;
  bool returned = false, allBack = true;
  int onTableNow = 0;
  for (int k = 1; k <= DECK_SIZE; ++k) {
    const std::uint32_t before = marksBefore_[static_cast<std::size_t>(k)];
    const std::uint32_t now = s.cardRoundMark[static_cast<std::size_t>(k)];
    onTableNow += now == round;
    // A single card still carrying an older round's mark shows that a return was not complete.
    if (now != 0 && now != round) allBack = false;
    if (before == now) continue;
    if (before == round) Fail(Rule::DeckMarks, "card " + std::to_string(k) + " left the table");
    // A card that is reshuffled and dealt again within one step goes straight from an old mark to
    // this round's, so it counts as dealt and not as returned.
    if (now == round) {
      marked |= CardBit(k);
    } else if (now != 0) {
      Fail(Rule::DeckMarks, "card " + std::to_string(k) + " marked with another round");
    }
    if (before != 0 && now == 0) returned = true;
  }
  // Cards may come back in two ways: at the wager prompt when the wager was refused, or in a step
  // that also dealt at least one card.
  if (returned) {
    if (!allBack) Fail(Rule::DeckMarks, "some cards of earlier rounds stayed out");
    if (step == Step::PromptWager) {
      if (s.wager > 0 && s.wager <= s.houseLimit) {
        Fail(Rule::DeckMarks, "cards returned at a wager that was taken");
      }
    } else if (marked == 0) {
      Fail(Rule::DeckMarks, "cards returned without a draw");
    }
  }
  // One side is read from the deck's marks, the other from the cards told by CardDealt, so a card
  // marked but not told fails as well as the reverse.
  if (marked != dealtMask_) Fail(Rule::Draws, "the cards marked out are not the ones dealt");
  // At the wager prompt nothing has been dealt yet, even though a taken wager has already set
  // inRound_, so the table must be empty.
  const int onTable =
      inRound_ && step != Step::PromptWager ? dealer_.count + main_.count + split_.count : 0;
  if (onTableNow != onTable) {
    Fail(Rule::DeckMarks, std::to_string(onTableNow) + " cards marked with the round, " +
                              std::to_string(onTable) + " on the table");
  }
}

void RuleChecker::CheckMarks() {
  const GameState& s = game_.state;
  // Visits the cards on the table from the lowest number up: m & (m - 1) clears the lowest set
  // bit, so cards 3 and 20 take two turns. It finds table cards without a mark; marks without a
  // table card are left to CheckDeckStep and RoundEnded.
  for (std::uint64_t m = onTable_; m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    if (s.cardRoundMark[static_cast<std::size_t>(k)] != s.roundNumber) {
      Fail(Rule::DeckMarks, "card " + std::to_string(k) + " is on the table and in the deck");
    }
  }
}

// A total is its cards' values less 10 for each ace no longer soft.
void RuleChecker::CheckTotals() {
  // Accepts any consistent count of soft aces. Two aces and a 9 are 31 raw, so 21 with one soft
  // ace and 31 with two both pass; that the best one was chosen is asked by CheckJudged.
  const GameState& s = game_.state;
  for (int h : {DEALER_HAND, MAIN_HAND, SPLIT_HAND}) {
    const CardCount& c = Hand(h).total;
    const int soft = s.softAces[static_cast<std::size_t>(h)];
    const int total = s.handTotal[static_cast<std::size_t>(h)];
    if (soft > c.aces || total != c.raw - SOFT_ACE_DROP * (c.aces - soft)) {
      std::ostringstream out;
      out << "hand " << h << " of " << Hand(h).count << " cards (raw " << c.raw << ", " << c.aces
          << " aces) holds " << total << " with " << soft << " soft";
      Fail(Rule::HandTotal, out.str());
    }
  }
}

// Stricter than CheckTotals: when a hand is judged, its total must be the best its cards allow, so
// aces have to be lowered by then.
void RuleChecker::CheckJudged(int hand) {
  const int total = game_.state.handTotal[static_cast<std::size_t>(hand)];
  const int best = Hand(hand).total.Best();
  if (total != best) {
    Fail(Rule::Softening, "hand " + std::to_string(hand) + " judged at " + std::to_string(total) +
                              ", best " + std::to_string(best));
  }
}

// A hand is prompted only while it can still play: not bust, not doubled, no five-card win.
void RuleChecker::CheckPrompted() {
  // The conditions are tried in order and the first that holds is reported, so a bust hand is
  // named as bust even if its card count is wrong too.
  const GameState& s = game_.state;
  const int h = s.currentHand;
  const HandModel& hand = Hand(h);
  const int total = s.handTotal[static_cast<std::size_t>(h)];
  const char* fault = IsBust(total)                               ? "a bust hand prompted"
                      : game_.round.playerCardCount != hand.count ? "the prompt counts other cards"
                      : doubled_[static_cast<std::size_t>(h)]     ? "a doubled hand prompted"
                      : IsFiveCardWin(hand.count, total)          ? "a five-card win prompted"
                                                                  : nullptr;
  if (fault) Fail(Rule::Play, std::string(fault) + " (hand " + std::to_string(h) + ")");
}

// The answer at the prompt decides the next step, as the action's rule says.
void RuleChecker::CheckDispatch(Step next) {
  // Runs from Before with the step about to start as next, while the hand still has the cards it
  // had at the prompt.
  const GameState& s = game_.state;
  const std::string& key = player_.lastKey;
  const std::optional<PlayerAction> action = ActionOfKey(KeyRead(key));
  if (!action) {
    Fail(Rule::Play, "the prompt took a key that is no action");
    return;
  }
  const HandModel& hand = Hand(s.currentHand);
  // Standing keeps this default; the other actions replace it. A double or split that the rules do
  // not allow leads back to the prompt.
  Step due = Step::EndPlayerHand;
  bool carriedOut = true;
  switch (*action) {
    case PlayerAction::Hit:
      due = Step::DealPlayerCard;
      break;
    case PlayerAction::Double:
      carriedOut = CanDouble(hand.count);
      due = carriedOut ? Step::DealPlayerCard : Step::PromptAction;
      break;
    case PlayerAction::Split:
      // The count is tested first so that the second card's rank is read only when there is a
      // second card.
      carriedOut = hand.count == 2 && CanSplit(isSplit_ ? 1 : 0, hand.count, RankOf(hand.cards[0]),
                                               RankOf(hand.cards[1]));
      due = carriedOut ? Step::SplitPair : Step::PromptAction;
      break;
    case PlayerAction::Stand:
      break;
  }
  if (next != due) {
    Fail(Rule::Play, std::string("the answer ") + std::string(KeyOfAction(*action).name) +
                         " led to " + StepName(next) + ", not " + StepName(due));
  }
  // An action carried out must be told exactly once and be the one answered; a refused one must
  // not be told at all.
  if (carriedOut ? actionsTold_ != 1 || actionTold_ != *action : actionsTold_ != 0) {
    Fail(Rule::Play, std::string("the action told is not the answer ") +
                         std::string(KeyOfAction(*action).name) + " as played");
  }
  if (static_cast<int>(game_.round.playerAction) > static_cast<int>(PlayerAction::Split)) {
    Fail(Rule::Play, "an action out of range recorded");
  }
}

// A hand ends by a stand, a bust, its doubled card, or a five-card win in a split round.
void RuleChecker::CheckHandEnds() {
  // Called before last_ is updated, so last_ being the prompt means that the hand ended by the
  // player's answer.
  const int h = game_.state.currentHand;
  const HandModel& hand = Hand(h);
  const bool stood = last_ == Step::PromptAction;
  const bool bust = IsBust(hand.total.Best());
  const bool doubled = doubled_[static_cast<std::size_t>(h)];
  // The doubled card is the third: two cards at the time of the double and one after it.
  const bool doubledCard = doubled && hand.count == 3;
  const bool paid = (paidHands_ & Bit(h)) != 0;
  // At least one reason must hold, and a doubled hand may not end from the prompt, since it gets
  // no further question.
  if (!(stood || bust || doubledCard || paid) || (stood && doubled)) {
    Fail(Rule::Play, "hand " + std::to_string(h) + " ended with " + std::to_string(hand.count) +
                         " cards" + (doubled ? ", doubled" : "") +
                         (stood ? ", at the prompt" : ""));
  }
}

// The round's hands in the game's own records, for the rule of whether the dealer plays.
bool RuleChecker::DealerPlaysNow() const {
  // Fills fresh records with the model's best totals, split state and paid hands and asks the
  // game's own rule about them. The answer thus does not depend on totals that the running game
  // may have wrong.
  GameState s;
  RoundState r;
  s.handTotal[MAIN_HAND] = main_.total.Best();
  s.handTotal[SPLIT_HAND] = split_.total.Best();
  r.splitState = isSplit_ ? 1 : 0;
  r.paidHands = paidHands_;
  return DealerPlays(s, r);
}

bool RuleChecker::DealerNatural() const {
  // With fewer than two cards there is no natural yet. Later draws do not matter, as only the
  // first two cards are looked at.
  if (dealer_.count < 2) return false;
  return IsNaturalPair(RankOf(dealer_.cards[0]), RankOf(dealer_.cards[1]));
}

void RuleChecker::CheckDealerStopped() {
  cov_.longestDealerHand = std::max(cov_.longestDealerHand, dealer_.count);
  // Counted ahead of the early return, so that the case is recorded whether or not the dealer goes
  // on to play.
  if (isSplit_ && IsBust(main_.total.Best()) && !IsBust(split_.total.Best())) {
    ++cov_.mainBustSplitStands;
  }
  if (!DealerPlaysNow()) {
    // A dealer that need not play must still hold just its opening cards.
    if (dealer_.count != OpeningCardsOf(DEALER_HAND)) {
      Fail(Rule::DealerRule, "the dealer drew against bust hands");
    }
    return;
  }
  const int best = dealer_.total.Best(), soft = dealer_.total.SoftLeft();
  // If the rule would still draw on the final hand, the dealer stopped too early. Drawing too far
  // is caught card by card in CardDealt.
  if (DealerDraws(best, soft)) {
    Fail(Rule::DealerRule,
         std::string("the dealer stood on ") + (soft ? "soft " : "") + std::to_string(best));
  }
  CheckJudged(DEALER_HAND);
  // CheckJudged compares totals alone; this asks that the count of soft aces agree with the model
  // as well.
  if (game_.state.softAces[DEALER_HAND] != soft) {
    Fail(Rule::Softening, "the dealer ended with " +
                              std::to_string(game_.state.softAces[DEALER_HAND]) + " soft aces");
  }
  if (IsBust(best)) ++cov_.dealerBusts;
}

void RuleChecker::CheckAnchor() {
  const GameState& s = game_.state;
  // Row 0 is taken as no card placed, so there is no anchor to judge.
  if (s.cardRow == 0) return;
  // The texts beside a card reach 20 columns past its anchor ("*I BUST*" at +13).
  const bool rowOk = s.cardRow == 3 || s.cardRow == 11 || s.cardRow == 19;
  if (!rowOk || s.cardCol < 2 || s.cardCol + 20 > SCREEN_COLS) {
    Fail(Rule::Screen,
         "card anchor at " + std::to_string(s.cardRow) + "," + std::to_string(s.cardCol));
  }
}

// Column 53 and the right panel change only where a card, or a text beside one, reaches.
int RuleChecker::Reach(int row) {
  // Gives the last column that cards in this row, with their texts, may have touched. Six cards
  // end at column 32 + 20 = 52, still inside the table; the seventh reaches 38 + 20 = 58 and so
  // enters the panel. Rows outside the three card bands give 0.
  int cards = 0;
  if (row >= 2 && row <= 8) cards = dealer_.count;
  if (row >= 10 && row <= 16) cards = std::max(cards, main_.count);
  if (row >= 18 && row <= 24) cards = std::max(cards, split_.count);
  int& reach = reach_[static_cast<std::size_t>(row)];
  // Keeps the widest reach of the round. A split takes the main hand from two cards back to one,
  // but what was drawn beside the second was allowed when it was drawn.
  reach = std::max(reach, cards == 0 ? 0 : ColOf(cards) + 20);
  return reach;
}

bool RuleChecker::MayChange(int row, int col, bool wagerPrompt, int reach) {
  // The outer border may not change at all. Columns 3 to 52 inside it are free, and the two tests
  // below narrow the rest.
  bool allowed = row > 1 && row < SCREEN_ROWS && col > 1 && col < SCREEN_COLS;
  if (col == 2) allowed = allowed && row == 9;  // the side labels stay
  if (col >= 53 && allowed) {
    // The wager prompt writes on rows 21 to 23 of the panel, from column 54; column 53 stays under
    // the card rule there too.
    const bool panelLines = wagerPrompt && row >= 21 && row <= 23 && col >= 54;
    allowed = panelLines || (row != 9 && row != 17 && col <= reach);
  }
  return allowed;
}

void RuleChecker::CheckScreenStep(Step step) {
  const Console& now = game_.console;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    // Comparing a whole row as bytes first means that only rows with a difference are walked cell
    // by cell.
    if (std::memcmp(&now.At(row, 1), &before_.At(row, 1), SCREEN_COLS * sizeof(Cell)) == 0) {
      continue;
    }
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      if (now.At(row, col) == before_.At(row, col)) continue;
      if (!MayChange(row, col, step == Step::PromptWager, Reach(row))) {
        Fail(Rule::Screen,
             "cell " + std::to_string(row) + "," + std::to_string(col) + " overwritten");
        // One bad cell is enough, as Fail counts the rule once a round anyway.
        return;
      }
    }
  }
}

// What a step shows of the cards it dealt and the totals it judged.
void RuleChecker::CheckShown(Step step) {
  // Collects its complaints in one text and calls Fail once at the end, because a second call in
  // the same round would be dropped.
  const GameState& s = game_.state;
  const Console& con = game_.console;
  std::ostringstream out;
  switch (step) {
    case Step::OpeningDeal:
      if (dealer_.count < 2 || main_.count < 1) break;
      if (CardShownAt(con, RowOf(DEALER_HAND), ColOf(1)) != dealer_.cards[0]) {
        out << "the dealer's up card is not shown";
      } else if (CardShownAt(con, RowOf(MAIN_HAND), ColOf(1)) != main_.cards[0]) {
        out << "the player's first card is not shown";
      }
      // The hole card is anchored at column 8, and its back must fill columns 10 to 14 on all
      // seven rows of the card.
      for (int row = 2; row <= 8; ++row) {
        if (con.Text(row, 10, 5) != "\xCE\xCE\xCE\xCE\xCE") out << "no back on the hole card";
      }
      break;
    case Step::DealPlayerCard:
    case Step::DealSplitCard: {
      const HandModel& h = Hand(handBefore_);
      if (h.count == 0) break;
      const int card = h.cards[static_cast<std::size_t>(h.count - 1)];
      // Looks where the game says the card is; CheckDraws has already compared that place with the
      // hand's row and column.
      if (CardShownAt(con, s.cardRow, s.cardCol) != card) out << "card " << card << " not shown";
      break;
    }
    case Step::SplitPair:
      if (isSplit_ && CardShownAt(con, RowOf(SPLIT_HAND), ColOf(1)) != split_.cards[0]) {
        out << "the split hand's card is not shown";
      }
      break;
    case Step::DealerTurn: {
      if (dealer_.count < 2) break;
      if (CardShownAt(con, RowOf(DEALER_HAND), ColOf(2)) != dealer_.cards[1]) {
        out << "the hole card is not turned up";
      }
      if (!DealerPlaysNow()) {
        // The total stands 7 columns right of the last card's anchor. A dealer that did not play
        // has two cards, so it would be at 8 + 7 = 15.
        if (con.Text(5, 15, 5) == "TOTAL") out << "a dealer's total shown where it did not play";
        break;
      }
      for (int n = 3; n <= dealer_.count; ++n) {
        const int card = dealer_.cards[static_cast<std::size_t>(n - 1)];
        if (CardShownAt(con, RowOf(DEALER_HAND), ColOf(n)) != card) {
          out << "the dealer's card " << n << " is not shown";
        }
      }
      const int col = ColOf(dealer_.count);
      const int best = dealer_.total.Best();
      const std::string total = " " + std::to_string(best) + " ";
      // With four cards the last anchor is column 20, so the word is looked for at row 5, column
      // 27, and the number, with a space on each side, two rows below.
      if (con.Text(5, col + 7, 5) != "TOTAL" ||
          con.Text(7, col + 7, static_cast<int>(total.size())) != total) {
        out << "the dealer's total " << best << " is not shown beside its last card";
      }
      // These 8 characters fill columns +13 to +20 from the anchor, which is where the reach of 20
      // used in Reach ends.
      if (IsBust(best) && con.Text(6, col + 13, 8) != "*I BUST*") out << "the bust is not said";
      break;
    }
    default:
      break;
  }
  if (!out.str().empty()) Fail(Rule::Screen, out.str());
}

void RuleChecker::CheckFrame() {
  // Outside the table (rows 2-24, columns 3-52) only the panel lines and what a card reaches
  // may change; what may, becomes the picture for the next round.
  static_assert(sizeof(Cell) == 2, "cells compare as bytes");
  const Console& now = game_.console;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const bool edge = row == 1 || row == SCREEN_ROWS;
    // An inner row is compared in two parts, columns 1-2 and 53 to the end. On the top and bottom
    // rows the first part is the whole row and the second, from 53 to 0, is skipped as empty.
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
        // Passes true for the wager prompt because the comparison spans a whole round, which
        // includes that prompt.
        if (!MayChange(row, col, true, reach)) {
          Fail(Rule::Screen,
               "frame cell " + std::to_string(row) + "," + std::to_string(col) + " overwritten");
        }
        *was = *is;  // allowed, or said once
      }
    }
  }
}

// Run at the end of a scanned round, when all cards in the model must still show at their places,
// the hole card among them. This finds a card that was drawn properly and later covered by
// something else.
void RuleChecker::CheckFaces() {
  const Console& con = game_.console;
  for (int h : {DEALER_HAND, MAIN_HAND, SPLIT_HAND}) {
    const HandModel& m = Hand(h);
    for (int i = 0; i < m.count; ++i) {
      const int card = m.cards[static_cast<std::size_t>(i)];
      if (const int shown = CardShownAt(con, RowOf(h), ColOf(i + 1)); shown != card) {
        std::ostringstream out;
        out << "card " << card << " of hand " << h << " shows as " << shown << " at " << RowOf(h)
            << "," << ColOf(i + 1);
        Fail(Rule::Screen, out.str());
      }
    }
  }
}

// Adds a told card to the model. The tests on the dealer's draw come before the card is added,
// because the decision to draw was made on the hand without it.
void RuleChecker::CardDealt(const Game& game, int hand, int card) {
  const GameState& s = game.state;
  if (card < 1 || card > DECK_SIZE ||
      (hand != DEALER_HAND && hand != MAIN_HAND && hand != SPLIT_HAND)) {
    Fail(Rule::DeckMarks,
         "card " + std::to_string(card) + " dealt to hand " + std::to_string(hand));
    // Leaves before the number is used as a shift and an index, where a value out of range would
    // be undefined.
    return;
  }
  const std::uint64_t bit = CardBit(card);
  if (onTable_ & bit) Fail(Rule::CardTwice, "card " + std::to_string(card) + " dealt again");
  // The game has to mark a card with the round before it tells of it.
  if (s.cardRoundMark[static_cast<std::size_t>(card)] != s.roundNumber) {
    Fail(Rule::DeckMarks, "card " + std::to_string(card) + " dealt but not marked out");
  }
  // The opening cards are exempt from the drawing rule; it applies from the first card after them.
  if (hand == DEALER_HAND && dealer_.count >= OpeningCardsOf(DEALER_HAND)) {
    if (last_ != Step::DealerTurn) Fail(Rule::DealerRule, "a dealer's draw outside its turn");
    const int best = dealer_.total.Best(), soft = dealer_.total.SoftLeft();
    if (!DealerDraws(best, soft)) {
      Fail(Rule::DealerRule,
           std::string("the dealer drew on ") + (soft ? "soft " : "") + std::to_string(best));
    }
    if (!DealerPlaysNow()) Fail(Rule::DealerRule, "the dealer drew against bust hands");
  }
  onTable_ |= bit;
  dealtMask_ |= bit;
  ++dealtTo_[static_cast<std::size_t>(hand)];
  HandModel& m = Hand(hand);
  // A full hand takes no more cards, which keeps Add inside its array. The card has already been
  // counted in the masks above.
  if (m.count == HandModel::MAX_CARDS) {
    Fail(Rule::DealerRule, "hand " + std::to_string(hand) + " past 16 cards");
    return;
  }
  m.Add(card);
  // Decided once, when an unsplit main hand gets its second card. After a split the main hand
  // reaches two cards again, but isSplit_ is set by then, so an ace with a ten is no natural.
  if (hand == MAIN_HAND && !isSplit_ && m.count == 2) {
    openingNatural_ = IsNaturalPair(RankOf(m.cards[0]), RankOf(m.cards[1]));
  }
}

// The first card stays in the main hand and the second starts the split hand. Both are built
// afresh through Add, so that each total is counted from its single card, with an ace soft again.
void RuleChecker::PairSplit(const Game&) {
  if (isSplit_ || main_.count != 2) {
    Fail(Rule::Play, "a split of " + std::to_string(main_.count) + " cards");
  } else {
    HandModel first, second;
    first.Add(main_.cards[0]);
    second.Add(main_.cards[1]);
    main_ = first;
    split_ = second;
  }
  // Set even after a complaint, so that the model follows the game into the split round.
  isSplit_ = true;
  ++cov_.splits;
}

void RuleChecker::ActionTaken(const Game&, int hand, PlayerAction action) {
  // Counted before the hand is tested, so CheckDispatch also sees an action told for a wrong hand.
  ++actionsTold_;
  actionTold_ = action;
  if (hand != MAIN_HAND && hand != SPLIT_HAND) {
    Fail(Rule::Play, "an action for hand " + std::to_string(hand));
    return;
  }
  const HandModel& h = Hand(hand);
  if (action == PlayerAction::Double) {
    if (!CanDouble(h.count))
      Fail(Rule::Play, "a double with " + std::to_string(h.count) + " cards");
    // Remembered even if the double was not allowed, since CheckPrompted and CheckHandEnds follow
    // what the game did.
    doubled_[static_cast<std::size_t>(hand)] = true;
    ++cov_.doubles;
  } else if (action == PlayerAction::Split) {
    if (h.count != 2 ||
        !CanSplit(isSplit_ ? 1 : 0, h.count, RankOf(h.cards[0]), RankOf(h.cards[1]))) {
      Fail(Rule::Play, "a split of no pair, or a second split");
    }
  }
}

// Judges one result twice over: whether the cards lead to this outcome, and whether the amount is
// the one due for it. told_ is compared with the balance after the step, results_ at the end of
// the round.
void RuleChecker::Settled(const Game& game, int hand, Outcome outcome, double amount) {
  const GameState& s = game.state;
  told_ += amount;
  results_ += amount;
  if (hand != MAIN_HAND && hand != SPLIT_HAND) {
    Fail(Rule::Stakes, "a result for hand " + std::to_string(hand));
    return;
  }
  const HandModel& cards = Hand(hand);
  const int best = cards.total.Best();
  bool follows = true;  // the cards give this outcome
  double expected = 0;
  // Insurance is settled beside the hand, so it turns this off and leaves the hand's own result
  // still to come.
  bool handResult = true;
  switch (outcome) {
    case Outcome::Natural:
      follows = hand == MAIN_HAND && !isSplit_ && openingNatural_ && cards.count == 2;
      expected = NaturalWin(wager_);
      ++cov_.naturals;
      break;
    case Outcome::FiveCards:
      follows = IsFiveCardWin(cards.count, best) && (isSplit_ || hand == MAIN_HAND);
      expected = FiveCardWin(wager_);
      if (isSplit_) {
        // Noted so that CheckHandEnds accepts the end of this hand and DealerPlaysNow knows that
        // it is already paid.
        paidHands_ |= Bit(hand);
        ++cov_.fiveCardWinsInSplits;
      } else {
        ++cov_.fiveCardWins;
      }
      break;
    case Outcome::InsuranceWon:
    case Outcome::InsuranceLost: {
      const bool won = outcome == Outcome::InsuranceWon;
      // At most one insurance result a round, and only while the dealer has two cards.
      // DEALER_UP_CARD counts from 1, the array from 0.
      follows = !insuranceTold_ && hand == MAIN_HAND && dealer_.count == 2 &&
                OffersInsurance(RankOf(dealer_.cards[DEALER_UP_CARD - 1])) &&
                won == DealerNatural();
      expected = InsuranceResult(wager_, won);
      insuranceTold_ = true;
      handResult = false;
      ++cov_.insurances;
      break;
    }
    case Outcome::Win:
    case Outcome::Loss:
    case Outcome::Push: {
      CheckJudged(hand);
      CheckJudged(DEALER_HAND);
      // A dealer's natural beats any hand that gets this far, even one that also totals 21, so the
      // totals are compared only without one.
      const int result = DealerNatural() ? -1 : Showdown(best, dealer_.total.Best());
      const Outcome due = result > 0 ? Outcome::Win : result < 0 ? Outcome::Loss : Outcome::Push;
      follows = outcome == due;
      expected = result * BetOf(hand);
      // Not asked on a push, where the result is 0 and the bet does not enter the payment.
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
    // Tested before the bit is set below; the other order would report each first result as a
    // second one.
    if (settledHands_ & Bit(hand)) {
      Fail(Rule::Stakes, "hand " + std::to_string(hand) + " settled twice");
    }
    settledHands_ |= Bit(hand);
  }
  if (!follows || amount != expected) {
    std::ostringstream out;
    out << OutcomeName(outcome) << " of " << amount << " for hand " << hand << " (" << cards.count
        << " cards, best " << best << "; dealer " << dealer_.count << " cards, best "
        << dealer_.total.Best() << "; wager " << wager_ << "): due " << expected;
    Fail(Rule::Stakes, out.str());
  }
}

// What the round must have paid, from its cards and answers alone.
void RuleChecker::CheckRoundResult() {
  // Works out the round from the cards and answers without looking at what Settled was told, so a
  // result that was left out shows up here. The order of the cases matters: an opening natural is
  // paid before the dealer's hand counts, and a dealer's natural is looked at before the player's
  // totals.
  double due = 0;
  if (openingNatural_) {
    due = NaturalWin(wager_);
  } else {
    // Added on its own because insurance is due with or without a dealer's natural, on top of the
    // hand's result.
    if (insuranceTaken_) due += InsuranceResult(wager_, DealerNatural());
    if (DealerNatural()) {
      due -= wager_;
    } else if (!isSplit_ && IsFiveCardWin(main_.count, main_.total.Best())) {
      due += FiveCardWin(wager_);
    } else {
      const int dealer = dealer_.total.Best();
      for (int h : {MAIN_HAND, SPLIT_HAND}) {
        if (h == SPLIT_HAND && !isSplit_) continue;
        const HandModel& hand = Hand(h);
        const int best = hand.total.Best();
        // A five-card win is due on the wager and skips the showdown; the other hands are compared
        // with the dealer and use their own bet.
        due += IsFiveCardWin(hand.count, best) ? FiveCardWin(wager_)
                                               : Showdown(best, dealer) * BetOf(h);
      }
    }
  }
  const double moved = game_.state.Balance - balanceAtStart_;
  if (moved != due) {
    std::ostringstream out;
    out << "the round moved the balance by " << moved << ", its cards and answers by " << due;
    Fail(Rule::Stakes, out.str());
  }
}

void RuleChecker::RoundEnded(const Game& game) {
  const GameState& s = game.state;
  if (s.Balance - balanceAtStart_ != results_) {
    std::ostringstream out;
    out << "the round moved it by " << s.Balance - balanceAtStart_ << ", its results by "
        << results_;
    Fail(Rule::Balance, out.str());
  }
  CheckRoundResult();
  if (s.wager != wager_) Fail(Rule::Stakes, "the wager changed during the round");
  // The main hand must have a result in each round, and the split hand exactly when there was a
  // split.
  const std::uint8_t due = Bit(MAIN_HAND) | (isSplit_ ? Bit(SPLIT_HAND) : 0);
  if (settledHands_ != due) {
    Fail(Rule::Stakes,
         "hands settled " + std::to_string(settledHands_) + ", due " + std::to_string(due));
  }
  // Once a round, the whole deck: exactly the cards dealt are marked with the round.
  int table = 0, out = 0;
  for (int k = 1; k <= DECK_SIZE; ++k) {
    const std::uint32_t mark = s.cardRoundMark[static_cast<std::size_t>(k)];
    // Adds one for each card of this round, while out counts the cards of earlier rounds too.
    table += mark == s.roundNumber;
    out += mark != 0;
  }
  const int dealt = std::popcount(onTable_);
  if (table != dealt) {
    Fail(Rule::DeckMarks, std::to_string(table) + " cards marked with the round, " +
                              std::to_string(dealt) + " dealt");
  }
  // Without a reshuffle, the cards out grow by those dealt. With 48 out and 7 dealt that would be
  // 55; a reshuffle on the way leaves just the 7 of this round, and 7 < 55 shows it.
  if (out < cardsOut_ + dealt) ++cov_.reshuffles;
  cardsOut_ = out;

  CheckFrame();
  if (scanning_) {
    CheckFaces();
    ++cov_.scannedRounds;
  }
  cov_.longestPlayerHand = std::max({cov_.longestPlayerHand, main_.count, split_.count});
  // Raised after the checks, so the callback gets the number of rounds finished, this one
  // included. The next StartRound compares it with the number wanted.
  ++rounds_;
  if (onRoundEnded) onRoundEnded(rounds_);
}

// Clears what belongs to one round. The balance, the frame, the cards out, the reports and the
// counts are left alone, as they carry over. A field added for a single round has to be reset here
// too, or the next round is judged by old data.
void RuleChecker::ResetRound() {
  inRound_ = false;
  planted_ = false;
  failedRules_ = 0;
  wager_ = 0;
  results_ = 0;
  onTable_ = 0;
  dealer_ = main_ = split_ = HandModel{};
  isSplit_ = false;
  openingNatural_ = false;
  insuranceTaken_ = false;
  insuranceTold_ = false;
  doubled_ = {};
  settledHands_ = 0;
  paidHands_ = 0;
  reach_ = {};
}

}  // namespace dd::test
