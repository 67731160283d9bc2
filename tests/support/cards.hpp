#pragma once
// Card numbers by suit and rank, for stacking a deck: spades 1-13, diamonds 14-26,
// hearts 27-39, clubs 40-52; ranks 1 (ace) to 13 (king).

namespace dd::test {

constexpr int A = 1, J = 11, Q = 12, K = 13;
constexpr int S(int rank) {
  return rank;
}
constexpr int D(int rank) {
  return 13 + rank;
}
constexpr int H(int rank) {
  return 26 + rank;
}
constexpr int C(int rank) {
  return 39 + rank;
}

}  // namespace dd::test
