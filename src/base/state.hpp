#pragma once
// The two records every step of the game works on.
#include <array>
#include <cstdint>

namespace dd {

inline constexpr std::int16_t DEALER_HAND = 1;  // top card row
inline constexpr std::int16_t SPLIT_HAND = 2;   // bottom card row, played second
inline constexpr std::int16_t MAIN_HAND = 3;    // middle card row, played first

inline constexpr int DECK_SIZE = 52;
inline constexpr int HAND_SLOTS = 5;

struct GameState {
  double Balance = 0.0;  // pounds, may hold halves; negative when behind
  std::int32_t wager = 0;
  std::int32_t houseLimit = 0;
  std::uint16_t soundOn = 0;
  std::uint16_t savedForeground = 7;
  std::uint16_t savedBackground = 0;
  // 32-bit so that card marks never wrap back to 0 (0 means "in the deck"),
  // however many rounds a long run plays.
  std::uint32_t roundNumber = 0;
  std::uint16_t missCount = 0;

  // Deck tables, slot 0 unused so that card numbers index them directly.
  std::array<std::int32_t, DECK_SIZE + 1> cardRank{};
  std::array<std::uint32_t, DECK_SIZE + 1> cardRoundMark{};

  // Per-hand tables, slot 0 unused; slots 1-3 are the three hands, 4-5 carry none.
  std::array<std::int32_t, HAND_SLOTS + 1> handTotal{};
  std::array<std::uint16_t, HAND_SLOTS + 1> softAces{};
  std::array<std::int32_t, HAND_SLOTS + 1> handBet{};

  std::int16_t currentHand = DEALER_HAND;
  std::int16_t currentCard = 0;
  std::int16_t cardValue = 0;
  std::int16_t holeCard = 0;
  std::int16_t playerFirstCard = 0;
  std::int16_t playerSecondCard = 0;
  std::int16_t cardRow = 0;
  std::int16_t cardCol = 0;
  std::int16_t remarkIndex = 0;

  // Not part of the play: whether LoadBalance has filled Balance, so that an exit
  // before it never writes a balance that was never loaded.
  bool balanceLoaded = false;
};

// The player's decision at the action prompt, with the values RoundState stores.
enum class PlayerAction : std::uint16_t { Stand = 0, Hit = 1, Double = 2, Split = 3 };

struct RoundState {
  std::uint16_t dealerCardCount = 0;
  PlayerAction playerAction = PlayerAction::Stand;
  std::uint16_t splitState = 0;  // 0 none, 1 main hand after a split, 2 split hand
  std::uint16_t playerCardCount = 0;
  std::uint16_t insurancePending = 0;
  std::uint16_t hideNextCard = 0;
  // Bit h set: hand h of a split round was already paid by a five-card win, so the
  // settlement passes it by.
  std::uint16_t paidHands = 0;
};

[[nodiscard]] constexpr std::uint16_t HandBit(int hand) {
  return static_cast<std::uint16_t>(1u << hand);
}

}  // namespace dd
