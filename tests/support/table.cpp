/*
 * Turns game steps into printable names and reads a card number back from the characters on a
 * console. The two functions share no state, and neither changes the game or the screen.
 */
#include "support/table.hpp"

#include <string>

namespace dd::test {

const char* StepName(Step step) {
  switch (step) {
    case Step::StartRound:
      return "StartRound";
    case Step::PromptWager:
      return "PromptWager";
    case Step::OpeningDeal:
      return "OpeningDeal";
    case Step::DealPlayerCard:
      return "DealPlayerCard";
    case Step::DealSplitCard:
      return "DealSplitCard";
    case Step::CheckPlayerNatural:
      return "CheckPlayerNatural";
    case Step::OfferInsurance:
      return "OfferInsurance";
    case Step::DealerNaturalCheck:
      return "DealerNaturalCheck";
    case Step::RevealAndPay:
      return "RevealAndPay";
    case Step::CheckPlayerHand:
      return "CheckPlayerHand";
    case Step::PromptAction:
      return "PromptAction";
    case Step::SplitPair:
      return "SplitPair";
    case Step::StartSplitHand:
      return "StartSplitHand";
    case Step::EndPlayerHand:
      return "EndPlayerHand";
    case Step::DealerTurn:
      return "DealerTurn";
    case Step::SettleHand:
      return "SettleHand";
    case Step::SettleWin:
      return "SettleWin";
    case Step::SettleLoss:
      return "SettleLoss";
    case Step::SettlePush:
      return "SettlePush";
    case Step::FinishSettlement:
      return "FinishSettlement";
  }
  // The switch has no default, so a compiler can warn about an unnamed step; a value outside the
  // cases ends here.
  return "?";
}

int CardShownAt(const Console& c, int row, int col) {
  const std::string top = c.Text(row - 1, col + 2, 5);
  int rank = 0;
  // Ten is the one rank two characters wide, so it is tested before the last character alone.
  if (top.substr(3) == "10") {
    rank = 10;
  } else if (const char l = top[4]; l == 'A') {
    rank = 1;
  } else if (l >= '2' && l <= '9') {
    rank = l - '0';
  } else if (l == 'J' || l == 'Q' || l == 'K') {
    rank = l == 'J' ? 11 : l == 'Q' ? 12 : 13;
  }
  // The first pip found decides the suit. With rank still 0 the scan is skipped, as no card number
  // could be formed.
  for (int r = row - 1; r <= row + 5 && rank; ++r) {
    for (int x = col + 2; x <= col + 6; ++x) {
      switch (c.At(r, x).ch) {
        case 0x06:
          return rank;
        case 0x04:
          // Each suit spans 13 numbers: a queen with this pip gives 13 + 12 = 25, which RankOf
          // turns back into 12.
          return 13 + rank;
        case 0x03:
          return 26 + rank;
        case 0x05:
          return 39 + rank;
        default:
          break;
      }
    }
  }
  // Also reached when a rank was read but no pip lies in the scanned cells.
  return 0;
}

}  // namespace dd::test
