// The opening deal, naturals and insurance, and the card that follows every player card.
#include <string>

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/cues.hpp"
#include "game/draw.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "rules/hand.hpp"
#include "rules/opening.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

// Reads the tables as dealt and writes nothing back, so OfferInsurance can settle the side bet
// before DealerNaturalCheck judges the same hand.
bool DealerHasNatural(const GameState& s) {
  return IsNatural(s.handTotal[DEALER_HAND], s.softAces[DEALER_HAND]);
}

}  // namespace

// Stakes both hands and deals every opening card but the last, which is left to DealPlayerCard.
// That step chooses no hand: it deals into the currentHand the loop leaves behind.
Step OpeningDeal(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  s.handBet[SPLIT_HAND] = s.wager;
  s.handBet[MAIN_HAND] = s.wager;
  game.roundOpen = true;

  // The deal's last card, the player's second, goes through the step every player card takes.
  static_assert(OPENING_DEAL.back().hand == MAIN_HAND && OPENING_DEAL.back().number == 2);
  for (std::size_t i = 0; i + 1 < OPENING_DEAL.size(); ++i) {
    const OpeningCard& card = OPENING_DEAL[i];
    s.currentHand = card.hand;
    if (card.hand == DEALER_HAND) {
      // Assigned, not incremented, so the last round's count cannot carry over. PlaceCard turns it
      // into a column: card 1 goes to 6 * 1 - 4 = 2, card 2 to 8.
      r.dealerCardCount = static_cast<std::uint16_t>(card.number);
    } else {
      r.playerCardCount = static_cast<std::uint16_t>(card.number);
    }
    // Must be set before DealCard, which reads it and clears it after one card.
    r.hideNextCard = card.faceDown ? 1 : 0;
    PlaceCard(game);
    DealCard(game);
    if (card.faceDown) {
      s.holeCard = s.currentCard;
    } else if (card.hand == DEALER_HAND) {
      r.insurancePending = OffersInsurance(s.cardRank[s.currentCard]) ? 1 : 0;
    } else {
      s.playerFirstCard = s.currentCard;
    }
  }

  DrawHoleCardBack(game);
  return Step::DealPlayerCard;
}

// The count goes up first because PlaceCard derives the column from it; DealSplitCard on its own
// leaves the count as its caller set it.
Step DealPlayerCard(Game& game) {
  ++game.round.playerCardCount;
  return DealSplitCard(game);
}

Step DealSplitCard(Game& game) {
  GameState& s = game.state;
  PlaceCard(game);
  DealCard(game);
  if (game.round.splitState > 0) return Step::DealerNaturalCheck;
  s.playerSecondCard = s.currentCard;
  // Only a two-card hand can be a natural, so from the third card on the player's check and the
  // insurance offer are skipped.
  return game.round.playerCardCount > 2 ? Step::DealerNaturalCheck : Step::CheckPlayerNatural;
}

Step CheckPlayerNatural(Game& game) {
  GameState& s = game.state;
  const int hand = s.currentHand;
  HandValue value = HandAt(s, hand, game.round.playerCardCount);
  const bool natural = OpeningNatural(value);
  // Kept before the branch, since judging can change the hand: two aces dealt as 22 become 12.
  KeepHand(s, hand, value);
  if (!natural) return Step::OfferInsurance;
  Console& con = game.console;
  WriteAt(con, s.cardRow + 2, s.cardCol + 8, "*BLACKJACK*");
  game.Told("*BLACKJACK*");
  WriteAt(con, MESSAGE_ROW, 10, "I DEALT WRONG AGAIN!");
  game.Told("I DEALT WRONG AGAIN!");
  game.keyboard.Pause();
  return Step::RevealAndPay;
}

// Row 3, column 8 is where PlaceCard puts the dealer's second card. The total is left alone,
// because DealCard already counted the card when it was dealt face down.
void RevealHoleCard(Game& game) {
  GameState& s = game.state;
  s.cardRow = 3;
  s.cardCol = 8;
  s.currentCard = s.holeCard;
  DrawCardFace(game);
  game.Tell([&](RoundObserver& o) { o.HoleCardShown(game, s.holeCard); });
}

Step RevealAndPay(Game& game) {
  GameState& s = game.state;
  RevealHoleCard(game);
  // Both wins come through here and the card count tells them apart: on a wager of 20, two cards
  // bring 30 and five bring 40.
  const bool natural = game.round.playerCardCount < FIVE_CARDS;
  // A natural pays 3 to 2, as the title panel promises; five cards pay twice the wager.
  const double amount = natural ? NaturalWin(s.wager) : FiveCardWin(s.wager);
  s.Balance += amount;
  game.Tell([&](RoundObserver& o) {
    o.Settled(game, s.currentHand, natural ? Outcome::Natural : Outcome::FiveCards, amount);
    o.RoundEnded(game);
  });
  game.roundOpen = false;
  return Step::StartRound;
}

Step OfferInsurance(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  if (game.round.insurancePending == 0) return Step::DealerNaturalCheck;
  ToneHigh(game);
  con.SetColor(LIGHT_RED, BLACK);
  WriteAt(con, MESSAGE_ROW, 12, "INSURANCE.......    ");
  con.SetColor(LIGHT_RED + BLINK, BLACK);
  con.Write("?????");
  con.SetColor(GREEN, BLACK);
  game.Tell([&](RoundObserver& o) { o.Asked(game, Prompt::Insurance); });
  const std::string key = game.keyboard.ReadKey();
  WriteAt(con, MESSAGE_ROW, 3, Blanks(50));
  // Any other key declines, and so does an empty string, whose key[0] is the null character.
  const bool taken = key[0] == 'Y' || key[0] == 'y';
  game.Tell([&](RoundObserver& o) { o.InsuranceAnswered(game, taken); });
  if (!taken) return Step::DealerNaturalCheck;

  const double stake = s.wager * INSURANCE_STAKE;
  const bool won = DealerHasNatural(s);
  const double amount = InsuranceResult(s.wager, won);
  s.Balance += amount;
  const std::string result =
      FormatMoney(won ? INSURANCE_WON_PATTERN : INSURANCE_LOST_PATTERN, stake);
  WriteAt(con, MESSAGE_ROW, 8, result);
  game.Told(result);
  game.Tell([&](RoundObserver& o) {
    o.Settled(game, MAIN_HAND, won ? Outcome::InsuranceWon : Outcome::InsuranceLost, amount);
  });
  return Step::DealerNaturalCheck;  // the result stays through its pause
}

// Runs after later player cards too, not just the opening ones. The pause comes before the
// blanking so that an insurance result can be read first.
Step DealerNaturalCheck(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  game.keyboard.Pause();
  WriteAt(con, MESSAGE_ROW, 8, Blanks(45));
  const auto noNatural = [&] {
    game.Tell([&](RoundObserver& o) { o.NoDealerNatural(game); });
    return Step::CheckPlayerHand;
  };
  HandValue dealer = HandAt(s, DEALER_HAND, game.round.dealerCardCount);
  const bool natural = OpeningNatural(dealer);
  KeepHand(s, DEALER_HAND, dealer);  // ace up and ace in the hole: 12, no natural
  if (!natural) return noNatural();
  WriteAt(con, MESSAGE_ROW, 22, "**I HAVE BLACKJACK**");
  game.Told("**I HAVE BLACKJACK**");
  game.keyboard.Pause();
  RevealHoleCard(game);
  // Settle takes the stake of currentHand, so it must name the player's hand here.
  s.currentHand = MAIN_HAND;
  // The remark follows the index the last finished hand left, from an earlier round.
  return Step::SettleLoss;
}

}  // namespace dd
