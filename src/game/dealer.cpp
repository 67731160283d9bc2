// The dealer's turn and the settlement of each hand, with the dealer's remarks.
#include <array>
#include <string>
#include <string_view>

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/draw.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

// Indexed by remarkIndex, 0 to 4.
constexpr std::array<std::string_view, 5> WinRemarks = {
    "THE CARDS HAVE TURNED AGAINST ME", "I COULD LOSE MY JOB THIS WAY",
    "CHEAT, THOSE ARE THOSE X-RAY GLASSES", "YOU'RE LUCKY AGAIN", "DON'T LOOK AT ME LIKE THAT"};
constexpr std::array<std::string_view, 5> LossRemarks = {
    "I USUALLY CRUNCH YOUR NUMBERS", "MAYBE YOU NEED A SLOWER CPU", "YOU CAN'T BEAT ME",
    "SOMEONE HAS TO WIN", "THANKS!"};

std::string_view Remark(const std::array<std::string_view, 5>& remarks, int index) {
  // Chosen by ranges, so an index out of 0-4 still picks an end row.
  if (index > 3) return remarks[4];
  if (index < 1) return remarks[0];
  return remarks[static_cast<std::size_t>(index)];
}

Step SettleCurrentOrPass(Game& game) {
  if (game.round.paidHands & HandBit(game.state.currentHand)) return Step::FinishSettlement;
  return Step::SettleHand;
}

Step Settle(Game& game, int sign, const std::array<std::string_view, 5>& remarks) {
  GameState& s = game.state;
  Console& con = game.console;
  const double amount = sign * static_cast<double>(s.handBet[s.currentHand]);
  s.Balance += amount;
  game.Tell([&](RoundObserver& o) {
    o.Settled(game, s.currentHand, sign > 0 ? Outcome::Win : Outcome::Loss, amount);
  });
  WriteAt(con, MESSAGE_ROW, 2, Blanks(50));
  WriteAt(con, MESSAGE_ROW, 12, Remark(remarks, s.remarkIndex));
  game.Told(Remark(remarks, s.remarkIndex));
  game.keyboard.Pause();
  WriteAt(con, MESSAGE_ROW, 2, Blanks(50));
  return Step::FinishSettlement;
}

}  // namespace

Step DealerTurn(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  s.currentHand = MAIN_HAND;
  RevealHoleCard(game);

  // The dealer plays unless every hand it could play against is bust: a bust main hand in a
  // split round still leaves the split hand to be played against the dealer's finished hand.
  if (!DealerPlays(s, r)) return SettleCurrentOrPass(game);

  for (bool playing = true; playing;) {
    s.currentHand = DEALER_HAND;
    HandValue dealer = HandAt(s, DEALER_HAND, r.dealerCardCount);
    switch (NextDealerMove(dealer)) {
      case DealerMove::Draw:
        ++r.dealerCardCount;
        PlaceCard(game);
        DealCard(game);
        break;
      case DealerMove::SoftenAce:
        SoftenAce(dealer);
        KeepHand(s, DEALER_HAND, dealer);
        break;
      case DealerMove::Bust:
        WriteAt(game.console, 6, s.cardCol + 13, "*I BUST*");
        game.Told("*I BUST*");
        game.keyboard.Pause();
        playing = false;
        break;
      case DealerMove::Stand:
        playing = false;
        break;
    }
  }
  s.currentHand = MAIN_HAND;
  ShowDealerTotal(game);
  return SettleCurrentOrPass(game);
}

void ShowDealerTotal(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  WriteAt(con, 5, s.cardCol + 7, "TOTAL");
  WriteAt(con, 7, s.cardCol + 7, " " + std::to_string(s.handTotal[DEALER_HAND]) + " ");
}

Step SettleHand(Game& game) {
  const GameState& s = game.state;
  const int result = Showdown(s.handTotal[s.currentHand], s.handTotal[DEALER_HAND]);
  if (result < 0) return Step::SettleLoss;
  return result == 0 ? Step::SettlePush : Step::SettleWin;
}

Step SettleWin(Game& game) {
  return Settle(game, +1, WinRemarks);
}

Step SettleLoss(Game& game) {
  return Settle(game, -1, LossRemarks);
}

Step SettlePush(Game& game) {
  game.Tell([&](RoundObserver& o) { o.Settled(game, game.state.currentHand, Outcome::Push, 0); });
  WriteAt(game.console, MESSAGE_ROW, 24, "WE PUSH");
  game.Told("WE PUSH");
  game.keyboard.Pause();
  return Step::FinishSettlement;  // the text stays until the row is next cleared
}

Step FinishSettlement(Game& game) {
  RoundState& r = game.round;
  if (r.splitState > 0) {
    game.state.currentHand = SPLIT_HAND;
    r.splitState = 0;  // the second pass; the dealer does not draw again
    return SettleCurrentOrPass(game);
  }
  game.Tell([&](RoundObserver& o) { o.RoundEnded(game); });
  game.roundOpen = false;
  return Step::StartRound;
}

}  // namespace dd
