#pragma once
// What a card counts: its value by rank, and the ten value classes the odds are worked over.
namespace dd {

// Ranks as the deck prints them: 1 the ace to 13 the king.
inline constexpr int ACE = 1;
inline constexpr int KING = 13;

// The value of a rank: an ace 11, ten to king 10, else the rank.
[[nodiscard]] constexpr int ValueOfRank(int rank) {
  if (rank == ACE) return 11;
  return rank > 10 ? 10 : rank;
}

// Value classes: 1 the ace, 2 to 9, 10 every ten-value rank. Ranks of one class count alike;
// only equal ranks make a pair.
inline constexpr int CLASSES = 10;
[[nodiscard]] constexpr int ClassOfRank(int rank) {
  return ValueOfRank(rank) == ValueOfRank(ACE) ? 1 : ValueOfRank(rank);
}
[[nodiscard]] constexpr int ValueOfClass(int cls) {
  return ValueOfRank(cls);  // class 1 is the ace, 10 the tens
}

}  // namespace dd
