#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

#include "odds/context.hpp"

namespace dd::odds::detail {

double SplitPlan::At(Context& c, const State& s, bool prompt) {
  const Key key = StateKey(s);
  if (gathering) {
    if (index.Find(key) == nullptr) {
      index.Put(key, static_cast<std::uint32_t>(pieces.size()));
      pieces.push_back(Piece{s, c.tilts[static_cast<std::size_t>(s.tilt)], prompt});
    }
    return 0;
  }
  return values[*index.Find(key)];
}

bool SplitPlan::WalkedBefore(const State& s) {
  const Key key = StateKey(s);
  if (walked.Find(key) != nullptr) return true;
  walked.Put(key, 1);
  return false;
}

double PieceValue(Context& c, const Piece& piece) {
  State s = piece.s;
  // The tilt is kept scaled (its largest weight 1): its number here, the same weights.
  s.tilt = c.Tilt(piece.tilt);
  return piece.prompt ? c.Prompt(s) : c.CardTo(s, false);
}

ChoiceValues SpreadMeans(Context& c, const State& s, const DeckView& deck, const Spread& spread) {
  SplitPlan plan;
  plan.deck = deck;
  plan.memoise = c.memoise;
  // The walk of the main hand's play, every piece met noted; the other choices are worked out
  // on the way (and kept for the second walk).
  c.plan = &plan;
  (void)Means(c, s);
  plan.gathering = false;
  // Pieces on nearly the same cards meet the same dealer's hands and split hands: in the order
  // of their cards, so that a run of pieces on one engine shares its tables (see Spread).
  std::vector<std::size_t> order(plan.pieces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto rank = [&](const Piece& p) { return std::make_pair(-p.s.side, ~Pack(p.s.x)); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rank(plan.pieces[a]) < rank(plan.pieces[b]);
  });
  std::vector<Piece> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(plan.pieces[i]);
  plan.pieces = std::move(sorted);
  plan.index.Clear();
  for (std::size_t i = 0; i < plan.pieces.size(); ++i)
    plan.index.Put(StateKey(plan.pieces[i].s), static_cast<std::uint32_t>(i));
  plan.values.assign(plan.pieces.size(), 0);
  const bool done = spread(plan.pieces.size(),
                           [&plan](Engine& e, std::size_t i) { return e.WorkPiece(plan, i); });
  if (!done) {
    c.plan = nullptr;
    throw Stopped{};
  }
  ChoiceValues out = Means(c, s);
  c.plan = nullptr;
  return out;
}

}  // namespace dd::odds::detail
