/*
 * Builds a table in the middle of a round without running the chain of steps, so one step can be
 * tried from a known state. Hands are dealt through the game's own placing and dealing calls, with
 * each card stacked just before it is drawn.
 */
#include "support/step_table.hpp"

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/draw.hpp"
#include "game/startup.hpp"
#include "support/screen.hpp"

namespace dd::test {

StepTable::StepTable() {
  OpenTable(game);
  InitDeck(state);
  state.roundNumber = 1;
  state.wager = 10;
  state.handBet[MAIN_HAND] = state.handBet[SPLIT_HAND] = state.wager;
  round.playerCardCount = 1;
}

StepTable& StepTable::Deal(int hand, const std::vector<int>& cards) {
  state.currentHand = static_cast<std::int16_t>(hand);
  // The main and split hands share one count, so after dealing both it holds that of the hand
  // dealt last.
  std::uint16_t& count = hand == DEALER_HAND ? round.dealerCardCount : round.playerCardCount;
  count = 0;
  for (int card : cards) {
    ++count;
    PlaceCard(game);
    deck.Stack({card});
    DealCard(game);
    // These copies come after DealCard because they take the card it has just left in currentCard.
    if (hand == DEALER_HAND && count == 2) state.holeCard = state.currentCard;
    if (hand == MAIN_HAND && count == 1) state.playerFirstCard = state.currentCard;
    if (hand == MAIN_HAND && count == 2) state.playerSecondCard = state.currentCard;
  }
  return *this;
}

StepTable& StepTable::Stack(std::vector<int> picks) {
  deck.Stack(std::move(picks));
  return *this;
}

std::string StepTable::Text(int row, int col, int n) const {
  return Utf8(game.console.Text(row, col, n));
}

}  // namespace dd::test
