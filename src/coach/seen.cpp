#include "coach/seen.hpp"

#include "game/game.hpp"
#include "rules/opening.hpp"

namespace dd::coach {
namespace {

int RankOf(const Game& game, int card) {
  // The ranks of the card numbers are the deck's printed faces, not its marks.
  return game.state.cardRank[static_cast<std::size_t>(card)];
}

}  // namespace

void SeenCards::Forget() {
  deck_ = FreshDeck();
  at_ = Situation{};
  roundSeen_ = RankCounts{};
  earlierFaceDown_ = 0;
  dealerCards_ = 0;
  inRound_ = false;
}

void SeenCards::Shown(int rank) {
  --deck_.unseen[static_cast<std::size_t>(rank)];
  ++roundSeen_[static_cast<std::size_t>(rank)];
}

void SeenCards::CardDealt(const Game& game, int hand, int card) {
  if (!inRound_) {
    inRound_ = true;
    at_ = Situation{};
    dealerCards_ = 0;
  }
  if (hand == DEALER_HAND && ++dealerCards_ == HOLE_CARD) {
    // The hole card, dealt face down: out of the deck, its face unknown.
    ++deck_.faceDownOut;
    deck_.faceDownThisRound = 1;
    deck_.holeTilt = DeckView{}.holeTilt;
    return;
  }
  const int rank = RankOf(game, card);
  Shown(rank);
  if (hand == DEALER_HAND) {
    if (dealerCards_ == DEALER_UP_CARD) at_.dealerUp = rank;
  } else if (hand == SPLIT_HAND) {
    at_.split.push_back(rank);
    at_.onSplitHand = true;
  } else {
    at_.main.push_back(rank);
  }
}

void SeenCards::PairSplit(const Game& /*game*/) {
  if (at_.main.size() < 2) return;
  at_.split.assign(1, at_.main.back());
  at_.main.pop_back();
  at_.splitDone = true;
}

void SeenCards::ActionTaken(const Game& /*game*/, int hand, PlayerAction action) {
  if (action == PlayerAction::Double && hand == MAIN_HAND) at_.mainDoubled = true;
}

void SeenCards::Settled(const Game& /*game*/, int hand, Outcome outcome, double /*amount*/) {
  if (outcome == Outcome::FiveCards && hand == MAIN_HAND && at_.splitDone) at_.mainPaid = true;
}

void SeenCards::RoundEnded(const Game& /*game*/) {
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    deck_.earlierSeen[i] = static_cast<std::uint8_t>(deck_.earlierSeen[i] + roundSeen_[i]);
  }
  roundSeen_ = RankCounts{};
  // A hole card the round never turned up stays out, unseen, until the cards come back.
  earlierFaceDown_ += deck_.faceDownThisRound;
  deck_.faceDownThisRound = 0;
  deck_.holeTilt = DeckView{}.holeTilt;
  at_ = Situation{};
  dealerCards_ = 0;
  inRound_ = false;
}

void SeenCards::HoleCardShown(const Game& game, int card) {
  if (deck_.faceDownThisRound == 0) return;
  deck_.faceDownThisRound = 0;
  deck_.holeTilt = DeckView{}.holeTilt;
  --deck_.faceDownOut;
  Shown(RankOf(game, card));
}

void SeenCards::NoDealerNatural(const Game& /*game*/) {
  at_.dealerNaturalRuledOut = true;
}

void SeenCards::Reshuffled(const Game& /*game*/) {
  // The earlier rounds' cards, seen or not, are back in the deck and unseen again. A hole card
  // already dealt came from the deck before: its ranks keep the chances they had then.
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    const int before = deck_.unseen[i];
    deck_.unseen[i] = static_cast<std::uint8_t>(deck_.unseen[i] + deck_.earlierSeen[i]);
    if (deck_.faceDownThisRound != 0 && deck_.unseen[i] > 0) {
      deck_.holeTilt[i] *= static_cast<double>(before) / deck_.unseen[i];
    }
  }
  deck_.earlierSeen = RankCounts{};
  deck_.faceDownOut -= earlierFaceDown_;
  earlierFaceDown_ = 0;
}

void SeenCards::CardsReturned(const Game& /*game*/) {
  Forget();
}

}  // namespace dd::coach
