#pragma once
// What the player has seen of the deck and of the round, built from what the game tells its
// observer and nothing else: the cards shown face up, the hole card once it is turned, the
// dealer's silent check for a natural, the reshuffle message and the cards all coming back
// after a refused wager. It never looks at the deck's marks or the random source, so what it
// knows is what a player at the table could know.
#include "coach/odds.hpp"
#include "game/observer.hpp"

namespace dd::coach {

class SeenCards final : public RoundObserver {
 public:
  // A fresh deck, as the game starts with.
  SeenCards() = default;

  // The deck as the player knows it now, less the round's cards the situation lists.
  [[nodiscard]] const DeckView& Deck() const { return deck_; }
  // The round as the player sees it now; meaningful at a prompt.
  [[nodiscard]] const Situation& At() const { return at_; }
  // The current hand's cards: the split hand once play is on it, else the main hand.
  [[nodiscard]] const std::vector<int>& CurrentHand() const {
    return at_.onSplitHand ? at_.split : at_.main;
  }

  // Every card back and none seen, as after a refused wager.
  void Forget();

  void CardDealt(const Game& game, int hand, int card) override;
  void PairSplit(const Game& game) override;
  void ActionTaken(const Game& game, int hand, PlayerAction action) override;
  void Settled(const Game& game, int hand, Outcome outcome, double amount) override;
  void RoundEnded(const Game& game) override;
  void HoleCardShown(const Game& game, int card) override;
  void NoDealerNatural(const Game& game) override;
  void Reshuffled(const Game& game) override;
  void CardsReturned(const Game& game) override;

 private:
  // A card of the round shown face up: no longer unseen, and on the table till the round ends.
  void Shown(int rank);

  DeckView deck_ = FreshDeck();
  Situation at_;
  // The round's cards shown face up so far, dealer's included; they join the earlier rounds'
  // when it ends.
  RankCounts roundSeen_{};
  // Earlier rounds' hole cards never turned up: out of the deck, unseen, back on a reshuffle.
  int earlierFaceDown_ = 0;
  int dealerCards_ = 0;  // dealt to the dealer this round; HOLE_CARD counts which is face down
  bool inRound_ = false;
};

}  // namespace dd::coach
