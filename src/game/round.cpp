// The round loop: a new round, the balance line, the wager prompt and its checks.
#include <cmath>
#include <cstdint>
#include <limits>

#include "deck/deck.hpp"
#include "game/cues.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "game/wager.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"
#include "store/numbers.hpp"

namespace dd {
namespace {

// The typed amount as whole pounds; amounts beyond what 32 bits hold stay beyond the limit.
std::int32_t WagerFromText(const std::string& text) {
  // The clamps come before the cast because converting a double outside the 32-bit range is
  // undefined behaviour. The editor takes up to 17 characters, so 3000000000 can be typed; it
  // comes back as 2147483647, still positive, and a refusal then names the house limit instead of
  // "CHEAPSKATE".
  const double v = std::nearbyint(ReadNumber(text));
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

Step StartRound(Game& game) {
  GameState& s = game.state;
  ++s.roundNumber;
  // Hand slots count from 1, so the loop includes HAND_SLOTS itself.
  for (int h = 1; h <= HAND_SLOTS; ++h) {
    s.softAces[h] = 0;
    s.handTotal[h] = 0;
  }
  // Replacing the whole record keeps the last round's split state, paid hands and action out of
  // this one. The card count has to be set afterwards, or the reset would overwrite it.
  game.round = RoundState{};
  game.round.playerCardCount = 1;
  return Step::PromptWager;
}

Step PromptWager(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  ClearTable(con);
  // A refused wager comes back to this step with its reason still on the notice row; this wipes
  // it.
  con.MoveCursor(NOTICE_ROW, PANEL_COL);
  con.Write(Blanks(26));
  con.MoveCursor(BALANCE_ROW, PANEL_COL);
  con.Write(Blanks(26));

  con.SetColor(GREEN, BLACK);
  con.MoveCursor(BALANCE_ROW, PANEL_COL);
  if (s.Balance == 0) {
    con.Write("YOU'RE EVEN           ");  // 11 blanks after it
  } else if (s.Balance > 0) {
    con.Write(FormatMoney(AHEAD_PATTERN, s.Balance));
  } else {
    // The pattern gets the size of the loss without its sign: a balance of -50 is passed as 50.
    con.Write(FormatMoney(LOST_PATTERN, -s.Balance));
  }

  ToneHigh(game);
  con.MoveCursor(WAGER_ROW, 55);
  con.Write("WAGER \x9C                  ");  // the pound sign, then 18 blanks
  game.Tell([&](RoundObserver& o) { o.Asked(game, Prompt::Wager); });
  // ESC throws ExitRequest out of this call, so the wager of the round before is still in place
  // when the player leaves here.
  const std::string wagerText = ReadWager(game);

  s.currentHand = DEALER_HAND;
  s.wager = WagerFromText(wagerText);
  if (WagerAccepted(s.wager, s.houseLimit)) return Step::OpeningDeal;

  con.MoveCursor(NOTICE_ROW, 55);
  std::string reason;
  if (s.wager > 0) {
    reason = FormatMoney(HOUSE_LIMIT_PATTERN, s.houseLimit);
  } else if (s.wager == 0) {
    reason = "BE SERIOUS";
  } else {
    reason = "CHEAPSKATE";
  }
  con.Write(reason);
  game.Told(reason);
  // Holds the reason on screen, since the next PromptWager wipes it at once.
  game.keyboard.Pause();
  ClearDeckMarks(s);
  game.Tell([&](RoundObserver& o) { o.CardsReturned(game); });
  return Step::PromptWager;  // the same round: roundNumber is not advanced
}

Step RunStep(Step step, Game& game) {
  switch (step) {  // no default: -Wswitch names a step left out
    case Step::StartRound:
      return StartRound(game);
    case Step::PromptWager:
      return PromptWager(game);
    case Step::OpeningDeal:
      return OpeningDeal(game);
    case Step::DealPlayerCard:
      return DealPlayerCard(game);
    case Step::DealSplitCard:
      return DealSplitCard(game);
    case Step::CheckPlayerNatural:
      return CheckPlayerNatural(game);
    case Step::OfferInsurance:
      return OfferInsurance(game);
    case Step::DealerNaturalCheck:
      return DealerNaturalCheck(game);
    case Step::RevealAndPay:
      return RevealAndPay(game);
    case Step::CheckPlayerHand:
      return CheckPlayerHand(game);
    case Step::PromptAction:
      return PromptAction(game);
    case Step::SplitPair:
      return SplitPair(game);
    case Step::StartSplitHand:
      return StartSplitHand(game);
    case Step::EndPlayerHand:
      return EndPlayerHand(game);
    case Step::DealerTurn:
      return DealerTurn(game);
    case Step::SettleHand:
      return SettleHand(game);
    case Step::SettleWin:
      return SettleWin(game);
    case Step::SettleLoss:
      return SettleLoss(game);
    case Step::SettlePush:
      return SettlePush(game);
    case Step::FinishSettlement:
      return FinishSettlement(game);
  }
  // Reached only by a value that is no enumerator, as every case above returns.
  return Step::StartRound;
}

// proceed also sees the first StartRound, and a step it turns down is not run. Hotkeys are checked
// after each step, so an F1 pressed during one that never waits takes effect before the next
// begins.
void RunChain(Game& game, const std::function<bool(Step)>& proceed) {
  for (Step step = Step::StartRound; proceed(step);) {
    step = RunStep(step, game);
    game.keyboard.CheckHotkeys();
  }
}

// The condition is always true, so only an exception ends the loop; RunGame catches ExitRequest
// and runs the exit sequence.
void PlayRounds(Game& game) {
  for (;;) RunChain(game, [](Step) { return true; });
}

}  // namespace dd
