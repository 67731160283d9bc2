#include "sim/strategy.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "rules/rules.hpp"

namespace dd::sim {
namespace {

// The basic strategy for this table: one deck, the dealer hits a soft 17 and has looked for a
// natural before the player decides, double on any two cards and after the split, one split,
// five cards under 21 win twice the wager at once, never insurance. Each cell is the action
// with the best expected result for that total against that up card, averaged over the two-card
// hands that make the total, with the draws coming from the deck less the player's cards and
// the up card. The five-card win is what sets these tables apart from the usual one: it is worth
// hitting for, so the low doubles and some splits give way to a hit, and three- and four-card
// hands hit on where a plain table would stand.

// S stand, H hit, D double (hit where a double is not allowed), Ds double (stand where it is
// not), P split, - no split.
enum class Move : unsigned char { S, H, D, Ds, P, No };

inline constexpr std::size_t UP_CARDS = 10;  // 2, 3, ..., 10, ace
using Row = std::array<Move, UP_CARDS>;

constexpr Move Token(std::string_view t) {
  if (t == "S") return Move::S;
  if (t == "H") return Move::H;
  if (t == "D") return Move::D;
  if (t == "Ds") return Move::Ds;
  if (t == "P") return Move::P;
  if (t == "-") return Move::No;
  throw "unknown move";  // not a constant expression: a typo fails the build
}

// A row of the table as written: ten cells separated by blanks.
constexpr Row R(std::string_view cells) {
  Row row{};
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < cells.size()) {
    if (cells[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cells.size() && cells[j] != ' ') ++j;
    if (n == UP_CARDS) throw "too many cells";
    row[n++] = Token(cells.substr(i, j - i));
    i = j;
  }
  if (n != UP_CARDS) throw "too few cells";
  return row;
}

// Two cards, no pair to split (or a pair not split). Hard totals 4 to 21.
constexpr int HARD_FIRST = 4;
constexpr std::array<Row, 18> HARD = {
    //  dealer: 2  3  4  5  6  7  8  9  T  A
    R("         H  H  H  H  H  H  H  H  H  H"),  //  4
    R("         H  H  H  H  H  H  H  H  H  H"),  //  5
    R("         H  H  H  H  H  H  H  H  H  H"),  //  6
    R("         H  H  H  H  H  H  H  H  H  H"),  //  7
    R("         H  H  H  H  H  H  H  H  H  H"),  //  8
    R("         H  D  D  D  D  H  H  H  H  H"),  //  9
    R("         D  D  D  D  D  D  D  H  H  H"),  // 10
    R("         D  D  D  D  D  D  D  D  H  D"),  // 11
    R("         H  H  S  S  S  H  H  H  H  H"),  // 12
    R("         S  S  S  S  S  H  H  H  H  H"),  // 13
    R("         S  S  S  S  S  H  H  H  H  H"),  // 14
    R("         S  S  S  S  S  H  H  H  H  H"),  // 15
    R("         S  S  S  S  S  H  H  H  H  H"),  // 16
    R("         S  S  S  S  S  S  S  S  S  S"),  // 17
    R("         S  S  S  S  S  S  S  S  S  S"),  // 18
    R("         S  S  S  S  S  S  S  S  S  S"),  // 19
    R("         S  S  S  S  S  S  S  S  S  S"),  // 20
    R("         S  S  S  S  S  S  S  S  S  S"),  // 21
};

// Two cards with an ace counted 11: soft 12 (two aces in a split hand) to soft 21.
constexpr int SOFT_FIRST = 12;
constexpr std::array<Row, 10> SOFT = {
    //  dealer: 2  3  4  5  6  7  8  9  T  A
    R("         H  H  H  H  H  H  H  H  H  H"),  // A,A
    R("         H  H  H  H  H  H  H  H  H  H"),  // A,2
    R("         H  H  H  H  H  H  H  H  H  H"),  // A,3
    R("         H  H  H  H  H  H  H  H  H  H"),  // A,4
    R("         H  H  H  H  D  H  H  H  H  H"),  // A,5
    R("         H  H  D  D  D  H  H  H  H  H"),  // A,6
    R("         S  Ds Ds Ds Ds S  S  H  H  H"),  // A,7
    R("         S  S  S  S  Ds S  S  S  S  S"),  // A,8
    R("         S  S  S  S  S  S  S  S  S  S"),  // A,9
    R("         S  S  S  S  S  S  S  S  S  S"),  // A,10 (after a split)
};

// A pair, before any split: split or play the two cards as above. By card value 2 to 11.
constexpr std::array<Row, 10> PAIRS = {
    //  dealer: 2  3  4  5  6  7  8  9  T  A
    R("         -  -  -  P  P  -  -  -  -  -"),  // 2,2
    R("         -  P  P  P  P  P  -  -  -  -"),  // 3,3
    R("         -  -  P  P  P  -  -  -  -  -"),  // 4,4
    R("         -  -  -  -  -  -  -  -  -  -"),  // 5,5
    R("         P  P  P  P  P  P  -  -  -  -"),  // 6,6
    R("         P  P  P  P  P  P  P  -  -  -"),  // 7,7
    R("         P  P  P  P  P  P  P  P  P  P"),  // 8,8
    R("         P  P  P  P  P  -  P  P  -  P"),  // 9,9
    R("         -  -  -  -  -  -  -  -  -  -"),  // tens
    R("         P  P  P  P  P  P  P  P  P  P"),  // A,A
};

// Three and four cards: the lowest total that stands. A four-card hand hits every soft total,
// 21 too: any card but a ten then wins with five.
using StandFrom = std::array<int, UP_CARDS>;
//                                   2   3   4   5   6   7   8   9   T   A
constexpr StandFrom THREE_HARD = {{14, 14, 13, 13, 13, 17, 17, 17, 17, 17}};
constexpr StandFrom THREE_SOFT = {{20, 20, 20, 20, 20, 20, 20, 20, 20, 20}};
constexpr StandFrom FOUR_HARD = {{17, 17, 17, 17, 17, 17, 18, 18, 18, 18}};
constexpr StandFrom FOUR_SOFT = {{22, 22, 22, 22, 22, 22, 22, 22, 22, 22}};

// Column of the up card's value: 2 -> 0, ..., 10 -> 8, ace (11) -> 9.
constexpr std::size_t Column(int upValue) {
  return static_cast<std::size_t>(upValue - 2);
}

PlayerAction Basic(const HandView& h) {
  const std::size_t col = Column(h.dealerUp);
  const bool soft = h.softAces > 0;
  if (h.canSplit && PAIRS[static_cast<std::size_t>(h.pairValue - 2)][col] == Move::P) {
    return PlayerAction::Split;
  }
  // Five cards or more are prompted only at 21: a soft one hits, since any card but a ten keeps
  // it under 21 and wins.
  if (h.cards >= FIVE_CARDS) return soft ? PlayerAction::Hit : PlayerAction::Stand;
  if (h.cards >= 3) {
    const StandFrom& t =
        h.cards == 3 ? (soft ? THREE_SOFT : THREE_HARD) : (soft ? FOUR_SOFT : FOUR_HARD);
    return h.total >= t[col] ? PlayerAction::Stand : PlayerAction::Hit;
  }
  // Totals beyond a table's rows cannot be prompted with two cards; the nearest row serves.
  const auto row = [](int total, int first, std::size_t rows) {
    return static_cast<std::size_t>(std::clamp(total - first, 0, static_cast<int>(rows) - 1));
  };
  const Move m = soft ? SOFT[row(h.total, SOFT_FIRST, SOFT.size())][col]
                      : HARD[row(h.total, HARD_FIRST, HARD.size())][col];
  switch (m) {
    case Move::D:
      return h.canDouble ? PlayerAction::Double : PlayerAction::Hit;
    case Move::Ds:
      return h.canDouble ? PlayerAction::Double : PlayerAction::Stand;
    case Move::H:
      return PlayerAction::Hit;
    case Move::S:
    case Move::P:
    case Move::No:
      break;
  }
  return PlayerAction::Stand;
}

}  // namespace

PlayerAction Decide(Strategy strategy, const HandView& hand) {
  switch (strategy) {
    case Strategy::Basic:
    case Strategy::Coach:
      return Basic(hand);
    case Strategy::Stand:
      return PlayerAction::Stand;
    case Strategy::Dealer:
      // The house's own rule: below 17, and on a soft 17.
      return DealerDraws(hand.total, hand.softAces) ? PlayerAction::Hit : PlayerAction::Stand;
  }
  return PlayerAction::Stand;
}

std::optional<Strategy> StrategyFromName(std::string_view name) {
  if (name == "basic") return Strategy::Basic;
  if (name == "stand") return Strategy::Stand;
  if (name == "dealer") return Strategy::Dealer;
  if (name == "coach") return Strategy::Coach;
  return std::nullopt;
}

std::string_view StrategyName(Strategy strategy) {
  switch (strategy) {
    case Strategy::Basic:
      return "basic";
    case Strategy::Stand:
      return "stand";
    case Strategy::Dealer:
      return "dealer";
    case Strategy::Coach:
      return "coach";
  }
  return "?";
}

}  // namespace dd::sim
