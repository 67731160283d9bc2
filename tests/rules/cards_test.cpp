// What each rank counts, and its value class.
#include "rules/cards.hpp"

#include <gtest/gtest.h>

#include <array>

namespace dd {
namespace {

TEST(ValueOfRank, AceElevenTensAndCourtsTenElseTheRank) {
  // Rank:                                   A   2  3  4  5  6  7  8  9  T   J   Q   K
  constexpr std::array<int, 14> VALUE = {0, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10};
  constexpr std::array<int, 14> CLASS = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10};
  for (int rank = ACE; rank <= KING; ++rank) {
    EXPECT_EQ(ValueOfRank(rank), VALUE[static_cast<std::size_t>(rank)]) << rank;
    EXPECT_EQ(ClassOfRank(rank), CLASS[static_cast<std::size_t>(rank)]) << rank;
    EXPECT_EQ(ValueOfClass(ClassOfRank(rank)), ValueOfRank(rank)) << rank;
  }
  EXPECT_EQ(ValueOfClass(1), 11);
  EXPECT_EQ(ValueOfClass(CLASSES), 10);
}

}  // namespace
}  // namespace dd
