// The opening deal, naturals and insurance, and the card that follows every player card.
#include <string>

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/cues.hpp"
#include "game/draw.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

bool DealerHasNatural(const GameState& s) {
  return IsNatural(s.handTotal[DEALER_HAND], s.softAces[DEALER_HAND]);
}

}  // namespace

Step OpeningDeal(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  s.handBet[SPLIT_HAND] = s.wager;
  s.handBet[MAIN_HAND] = s.wager;

  r.dealerCardCount = 1;  // currentHand is DEALER_HAND from the wager prompt
  PlaceCard(game);
  DealCard(game);
  if (s.softAces[DEALER_HAND] != 0) r.insurancePending = 1;

  r.hideNextCard = 1;
  r.dealerCardCount = 2;
  PlaceCard(game);
  DealCard(game);
  s.holeCard = s.currentCard;

  s.currentHand = MAIN_HAND;
  r.playerCardCount = 1;
  PlaceCard(game);
  DealCard(game);
  s.playerFirstCard = s.currentCard;

  DrawHoleCardBack(game);
  return Step::DealPlayerCard;
}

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
  return game.round.playerCardCount > 2 ? Step::DealerNaturalCheck : Step::CheckPlayerNatural;
}

Step CheckPlayerNatural(Game& game) {
  GameState& s = game.state;
  const int hand = s.currentHand;
  if (s.handTotal[hand] < BLACKJACK) return Step::OfferInsurance;
  if (s.softAces[hand] >= 2) {
    // A pair of aces counts 12, with one ace still soft.
    --s.softAces[hand];
    s.handTotal[hand] -= SOFT_ACE_DROP;
    return Step::OfferInsurance;
  }
  Console& con = game.console;
  WriteAt(con, s.cardRow + 2, s.cardCol + 8, "*BLACKJACK*");
  WriteAt(con, MESSAGE_ROW, 10, "I DEALT WRONG AGAIN!");
  game.keyboard.Pause();
  return Step::RevealAndPay;
}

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
  const bool natural = game.round.playerCardCount < FIVE_CARDS;
  // A natural pays 3 to 2, as the title panel promises; five cards pay twice the wager.
  const double amount = natural ? NaturalWin(s.wager) : FiveCardWin(s.wager);
  s.Balance += amount;
  game.Tell([&](RoundObserver& o) {
    o.Settled(game, s.currentHand, natural ? Outcome::Natural : Outcome::FiveCards, amount);
    o.RoundEnded(game);
  });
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
  const bool taken = key[0] == 'Y' || key[0] == 'y';
  game.Tell([&](RoundObserver& o) { o.InsuranceAnswered(game, taken); });
  if (!taken) return Step::DealerNaturalCheck;

  const double stake = s.wager * INSURANCE_STAKE;
  const bool won = DealerHasNatural(s);
  const double amount = InsuranceResult(s.wager, won);
  s.Balance += amount;
  WriteAt(con, MESSAGE_ROW, 8,
          FormatMoney(won ? INSURANCE_WON_PATTERN : INSURANCE_LOST_PATTERN, stake));
  game.Tell([&](RoundObserver& o) {
    o.Settled(game, MAIN_HAND, won ? Outcome::InsuranceWon : Outcome::InsuranceLost, amount);
  });
  return Step::DealerNaturalCheck;  // the result stays through its pause
}

Step DealerNaturalCheck(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  game.keyboard.Pause();
  WriteAt(con, MESSAGE_ROW, 8, Blanks(45));
  const auto noNatural = [&] {
    game.Tell([&](RoundObserver& o) { o.NoDealerNatural(game); });
    return Step::CheckPlayerHand;
  };
  if (s.handTotal[DEALER_HAND] < BLACKJACK) return noNatural();
  if (s.softAces[DEALER_HAND] >= 2) {
    // Ace up and ace in the hole: 12, no natural.
    --s.softAces[DEALER_HAND];
    s.handTotal[DEALER_HAND] -= SOFT_ACE_DROP;
    return noNatural();
  }
  WriteAt(con, MESSAGE_ROW, 22, "**I HAVE BLACKJACK**");
  game.keyboard.Pause();
  RevealHoleCard(game);
  s.currentHand = MAIN_HAND;
  // The remark follows the index the last finished hand left, from an earlier round.
  return Step::SettleLoss;
}

}  // namespace dd
