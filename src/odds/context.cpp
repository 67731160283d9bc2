#include "odds/context.hpp"

#include <cassert>
#include <cstddef>

#include "odds/hole.hpp"

namespace dd::odds::detail {

int Context::Tilt(const Vec& t, double* scale) {
  double top = 0;
  for (int r = 1; r <= CLASSES; ++r) top = std::max(top, t[r]);
  Vec n{};
  for (int r = 1; r <= CLASSES; ++r) n[r] = top > 0 ? t[r] / top : 0;
  if (scale != nullptr) *scale = top;
  std::vector<double> key(n.begin() + 1, n.end());
  const auto [it, fresh] = tiltIds.emplace(key, static_cast<int>(tilts.size()));
  if (fresh) tilts.push_back(n);
  return it->second;
}

[[nodiscard]] std::size_t Context::Bytes() const {
  // The tilts: each in the list, and in the map's node with its key (about 64 bytes more).
  const std::size_t tiltBytes = tilts.size() * (sizeof(Vec) + CLASSES * sizeof(double) + 64);
  return dealer.Bytes() + player.Bytes() + deals.Bytes() + dealerAt.Bytes() + perHole.Bytes() +
         tilted.Bytes() + tiltedDealer.Bytes() + certificates.Bytes() +
         checks.capacity() * sizeof(Vec) + tiltBytes;
}

thread_local TableSize lastSize;

void Record(const Context& c) {
  lastSize.entries = c.dealer.size() + c.player.size() + c.deals.size() + c.dealerAt.size();
  lastSize.bytes = c.Bytes();
  if (c.post != nullptr) {
    lastSize.entries += c.post->dealer.size() + c.post->player.size() + c.post->deals.size() +
                        c.post->dealerAt.size();
    lastSize.bytes += c.post->Bytes();
  }
}

Context Bare(bool memoise, bool exactSplit) {
  Context c;
  c.exactSplit = exactSplit;
  c.memoise = memoise;
  // The check's tilts first, in the same order everywhere: a state keeps its tilt's number
  // from one context to the shared one.
  for (int up = 1; up <= CLASSES; ++up) {
    for (bool ruledOut : {false, true}) c.Tilt(CheckTilt(up, ruledOut));
  }
  assert(static_cast<int>(c.tilts.size()) == CHECK_TILTS);
  // Room enough for a fresh deck's round in one query; a split priced exactly on a drawn-down
  // deck would take hundreds of MB, and works some of it out twice instead.
  constexpr std::size_t MB = 1u << 20;
  c.player.limit = 16 * MB;
  c.dealer.limit = 24 * MB;
  c.deals.limit = 2 * MB;
  c.dealerAt.limit = 4 * MB;
  c.tilted.limit = 4 * MB;
  c.tiltedDealer.limit = 2 * MB;
  c.perHole.limit = 24 * MB;
  // The certificates of the shared context (see Certified), with their differences.
  c.certificates.limit = 8 * MB;
  c.checksLimit = 6 * MB / sizeof(Vec);
  return c;
}

// The shared tables after a reshuffle grow with every query; past this size they start again.
constexpr std::size_t SHARED_BYTES = 44u << 20;

// The shared context: its dealer's hands after a reshuffle are each one pass over a short list,
// quicker to work out again than the room of the other tables.
Context SharedBare() {
  Context c = Bare(true, false);
  c.dealer.limit = 8u << 20;
  return c;
}
Context& Shared() {
  thread_local Context shared = SharedBare();
  if (shared.Bytes() > SHARED_BYTES) shared = SharedBare();
  return shared;
}

Context MakeContext(const DeckView& deck, bool memoise, bool exactSplit, bool share) {
  Context c = Bare(memoise, exactSplit);
  c.earlier = Classes(deck.earlierSeen);
  c.earlierDown = deck.faceDownOut - deck.faceDownThisRound;
  // Best play with the tables on shares the rounds after a reshuffle. A policy's would not be
  // the same, nor a whole round's with the exact split (its pairs split otherwise); a prompt's
  // exact split shares them, as it splits only at the prompt itself.
  if (memoise && share) c.post = &Shared();
  return c;
}


}  // namespace dd::odds::detail

namespace dd::odds {

TableSize LastTableSize() {
  return detail::lastSize;
}

}  // namespace dd::odds
