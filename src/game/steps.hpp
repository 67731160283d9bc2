#pragma once
// The chain of steps: each does its work and names the step that follows. One loop runs them,
// so the stack never grows however long the game lasts.
#include <cstdint>
#include <functional>

namespace dd {

class Game;

enum class Step : std::uint8_t {
  // between rounds
  StartRound,
  PromptWager,
  // the opening deal
  OpeningDeal,
  DealPlayerCard,
  DealSplitCard,
  CheckPlayerNatural,
  OfferInsurance,
  DealerNaturalCheck,
  RevealAndPay,
  // the player's turn
  CheckPlayerHand,
  PromptAction,
  SplitPair,
  StartSplitHand,
  EndPlayerHand,
  // the dealer's turn and settlement
  DealerTurn,
  SettleHand,
  SettleWin,
  SettleLoss,
  SettlePush,
  FinishSettlement,
};

[[nodiscard]] Step StartRound(Game& game);
[[nodiscard]] Step PromptWager(Game& game);

[[nodiscard]] Step OpeningDeal(Game& game);
[[nodiscard]] Step DealPlayerCard(Game& game);
[[nodiscard]] Step DealSplitCard(Game& game);
[[nodiscard]] Step CheckPlayerNatural(Game& game);
[[nodiscard]] Step OfferInsurance(Game& game);
[[nodiscard]] Step DealerNaturalCheck(Game& game);
[[nodiscard]] Step RevealAndPay(Game& game);
// The hole card's face over its back. A service: returns to its caller.
void RevealHoleCard(Game& game);

[[nodiscard]] Step CheckPlayerHand(Game& game);
[[nodiscard]] Step PromptAction(Game& game);
[[nodiscard]] Step SplitPair(Game& game);
[[nodiscard]] Step StartSplitHand(Game& game);
[[nodiscard]] Step EndPlayerHand(Game& game);
// "TOTAL" and the current hand's total beside its last card. A service.
void ShowHandTotal(Game& game);

[[nodiscard]] Step DealerTurn(Game& game);
[[nodiscard]] Step SettleHand(Game& game);
[[nodiscard]] Step SettleWin(Game& game);
[[nodiscard]] Step SettleLoss(Game& game);
[[nodiscard]] Step SettlePush(Game& game);
[[nodiscard]] Step FinishSettlement(Game& game);
// "TOTAL" and the dealer's total beside the dealer's last card. A service.
void ShowDealerTotal(Game& game);

[[nodiscard]] Step RunStep(Step step, Game& game);

// Runs the chain from StartRound, serving hotkeys between steps. Before each step asks
// proceed(step) and returns when it says no; ExitRequest propagates.
void RunChain(Game& game, const std::function<bool(Step)>& proceed);

// Runs rounds until the exit sequence is asked for.
[[noreturn]] void PlayRounds(Game& game);

}  // namespace dd
