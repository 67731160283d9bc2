// The player's turn: judging each hand after its cards, the action prompt, the split.
#include <optional>
#include <string>

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/cues.hpp"
#include "game/draw.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "rules/actions.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

// A refused double or split: the warning for a pause, wiped, and the prompt again.
Step Refuse(Game& game, std::string_view warning, int wipe) {
  Console& con = game.console;
  con.SetColor(LIGHT_RED, BLACK);
  WriteAt(con, MESSAGE_ROW, 22, warning);
  game.Told(warning);
  game.keyboard.Pause();
  WriteAt(con, MESSAGE_ROW, 22, Blanks(wipe));
  con.SetColor(GREEN, BLACK);
  return Step::PromptAction;
}

}  // namespace

Step CheckPlayerHand(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  const int hand = s.currentHand;
  HandValue value = HandAt(s, hand, r.playerCardCount);
  const AfterCard after = Judge(value, r.playerAction == PlayerAction::Double);
  KeepHand(s, hand, value);
  switch (after) {
    case AfterCard::Bust:
      WriteAt(game.console, MESSAGE_ROW, 16, "*** YOU BUST ***");
      game.Told("*** YOU BUST ***");
      game.keyboard.Pause();
      return Step::EndPlayerHand;
    case AfterCard::Stands:
      return Step::EndPlayerHand;
    case AfterCard::FiveCards: {
      WriteAt(game.console, MESSAGE_ROW, 12, "*** YOU WIN WITH 5 CARDS ***");
      game.Told("*** YOU WIN WITH 5 CARDS ***");
      game.keyboard.Pause();
      if (r.splitState == 0) return Step::RevealAndPay;
      // In a split round the win pays this hand alone, and the round goes on.
      const double amount = FiveCardWin(s.wager);
      s.Balance += amount;
      r.paidHands |= HandBit(hand);
      game.Tell([&](RoundObserver& o) { o.Settled(game, hand, Outcome::FiveCards, amount); });
      return Step::EndPlayerHand;
    }
    case AfterCard::Prompt:
      return Step::PromptAction;
  }
  return Step::PromptAction;
}

Step PromptAction(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  Console& con = game.console;
  std::optional<PlayerAction> answer;
  for (;;) {
    con.MoveCursor(s.cardRow + 2, s.cardCol + 8);
    ToneHigh(game);
    con.SetColor(YELLOW + BLINK, BLACK);
    con.Write("\x11\xC4\xC4 PLAY ");
    con.SetColor(GREEN, BLACK);
    game.Tell([&](RoundObserver& o) { o.Asked(game, Prompt::Action); });
    const std::string key = game.keyboard.ReadKey();
    r.playerAction = PlayerAction::Stand;
    answer = ActionOfKey(key[0]);
    if (answer) break;
    Beep(game);
  }
  r.playerAction = *answer;
  // All nine cells of the prompt: an eighth-cell wipe left a blinking blank beside the cards,
  // which some terminals show as a block until the table is cleared.
  WriteAt(con, s.cardRow + 2, s.cardCol + 8, Blanks(9));

  const auto taken = [&](PlayerAction action) {
    game.Tell([&](RoundObserver& o) { o.ActionTaken(game, s.currentHand, action); });
  };
  switch (r.playerAction) {
    case PlayerAction::Hit:
      taken(PlayerAction::Hit);
      return Step::DealPlayerCard;
    case PlayerAction::Double:
      if (!CanDouble(r.playerCardCount)) return Refuse(game, "TOO LATE TO DOUBLE", 22);
      s.handBet[s.currentHand] *= 2;
      taken(PlayerAction::Double);
      return Step::DealPlayerCard;
    case PlayerAction::Split:
      if (!SplitAllowedNow(r.splitState, r.playerCardCount)) {
        return Refuse(game, "NO SPLITS NOW     ", 15);
      }
      if (!IsPair(s.cardRank[s.playerFirstCard], s.cardRank[s.playerSecondCard])) {
        return Refuse(game, "THAT'S NO PAIR", 24);
      }
      taken(PlayerAction::Split);
      return Step::SplitPair;
    case PlayerAction::Stand:
      taken(PlayerAction::Stand);
      return Step::EndPlayerHand;
  }
  return Step::EndPlayerHand;
}

Step SplitPair(Game& game) {
  GameState& s = game.state;
  RoundState& r = game.round;
  r.splitState = 1;
  r.playerAction = PlayerAction::Stand;
  for (int hand : {MAIN_HAND, SPLIT_HAND}) {
    s.handTotal[hand] = 0;
    s.softAces[hand] = 0;
  }
  // The pair's second card becomes the first card of the bottom row.
  s.currentHand = SPLIT_HAND;
  s.cardRow = 19;
  s.cardCol = 2;
  s.currentCard = s.playerSecondCard;
  DrawCardFace(game);
  ScoreCard(s);
  r.playerCardCount = 2;
  s.handTotal[SPLIT_HAND] = s.cardValue;

  s.currentHand = MAIN_HAND;
  s.handBet[MAIN_HAND] = s.wager;
  s.currentCard = s.playerFirstCard;
  ScoreCard(s);
  r.playerCardCount = 2;
  s.handTotal[MAIN_HAND] = s.cardValue;
  game.Tell([&](RoundObserver& o) { o.PairSplit(game); });
  // The main hand's new second card covers the face of the card that moved down.
  return Step::DealSplitCard;
}

Step EndPlayerHand(Game& game) {
  GameState& s = game.state;
  ShowHandTotal(game);
  s.remarkIndex = static_cast<std::int16_t>(s.handTotal[s.currentHand] % 5);
  return game.round.splitState == 1 ? Step::StartSplitHand : Step::DealerTurn;
}

Step StartSplitHand(Game& game) {
  RoundState& r = game.round;
  game.state.currentHand = SPLIT_HAND;
  r.splitState = 2;
  r.playerCardCount = 2;
  r.playerAction = PlayerAction::Stand;  // a double on the main hand must not make this hand stand
  return Step::DealSplitCard;
}

void ShowHandTotal(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  WriteAt(con, s.cardRow, s.cardCol + 7, "TOTAL");
  WriteAt(con, s.cardRow + 3, s.cardCol + 7,
          " " + std::to_string(s.handTotal[s.currentHand]) + " ");
}

}  // namespace dd
