#pragma once
// What a round does, told as it happens: for the hand log, the simulator's counts and the coach's
// record of the cards the player has seen. The game plays the same with or without an observer.
#include <cstdint>
#include <ostream>
#include <string_view>

#include "base/state.hpp"

namespace dd {

class Game;

enum class Outcome : std::uint8_t {
  Win,
  Loss,
  Push,
  Natural,
  FiveCards,
  InsuranceWon,
  InsuranceLost
};

// The questions the game puts to the player.
enum class Prompt : std::uint8_t { Wager, Insurance, Action };

// So that a failing test prints these by name, not their bytes.
inline void PrintTo(Outcome outcome, std::ostream* out) {
  constexpr const char* NAMES[] = {"Win",       "Loss",         "Push",         "Natural",
                                   "FiveCards", "InsuranceWon", "InsuranceLost"};
  *out << NAMES[static_cast<int>(outcome)];
}
inline void PrintTo(Prompt prompt, std::ostream* out) {
  constexpr const char* NAMES[] = {"Wager", "Insurance", "Action"};
  *out << NAMES[static_cast<int>(prompt)];
}

class RoundObserver {
 public:
  virtual ~RoundObserver() = default;
  // The game is about to wait for the answer to a question (asked again after a refusal).
  virtual void Asked(const Game& /*game*/, Prompt /*prompt*/) {}
  // The player's answer to the insurance offer.
  virtual void InsuranceAnswered(const Game& /*game*/, bool /*taken*/) {}
  // A card drawn into a hand (the hole card too, face down).
  virtual void CardDealt(const Game& /*game*/, int /*hand*/, int /*card*/) {}
  // The pair was split: the second card now starts the split hand.
  virtual void PairSplit(const Game& /*game*/) {}
  // An action the game carried out (refused doubles and splits are not told).
  virtual void ActionTaken(const Game& /*game*/, int /*hand*/, PlayerAction /*action*/) {}
  // A result for a hand (insurance results are told for the main hand), and what it moved.
  virtual void Settled(const Game& /*game*/, int /*hand*/, Outcome /*outcome*/, double /*amount*/) {
  }
  // The round is over; Balance holds its result.
  virtual void RoundEnded(const Game& /*game*/) {}
  // The player left the game before the round was settled (ESC at a prompt, F1): told by the
  // exit sequence, the last event of the run. Balance keeps what was settled so far (an
  // insurance, a split hand's five cards); the rest of the round moves nothing.
  virtual void RoundLeft(const Game& /*game*/) {}
  // The hole card turned face up: `card` is the one told face down by CardDealt.
  virtual void HoleCardShown(const Game& /*game*/, int /*card*/) {}
  // The dealer looked for a natural and said nothing: the hole card makes none with the up card.
  virtual void NoDealerNatural(const Game& /*game*/) {}
  // "*I RESHUFFLED*": every card is back in the deck but those of the round in progress. Told
  // before the card the draw goes on to.
  virtual void Reshuffled(const Game& /*game*/) {}
  // Every card is back in the deck, the current round's too: a wager the house refused.
  virtual void CardsReturned(const Game& /*game*/) {}
  // A message the table writes, in code page 437 as the table writes it (trailing blanks and
  // all), when it writes it: a remark, a warning, a refused wager's reason, a farewell line.
  virtual void MessageShown(const Game& /*game*/, std::string_view /*text*/) {}
  // The amount typed at the wager prompt grew by a character or lost its last one (BACKSPACE):
  // `typed` is what stands typed now. Keys the prompt refuses are not told.
  virtual void WagerTyped(const Game& /*game*/, std::string_view /*typed*/, bool /*erased*/) {}
  // F10 turned the sound off or on: state.soundOn holds the new setting.
  virtual void SoundSwitched(const Game& /*game*/) {}
  // The exit sequence is over: the balance was saved (saved true) or there was none to save.
  virtual void GameEnded(const Game& /*game*/, bool /*saved*/) {}
};

}  // namespace dd
