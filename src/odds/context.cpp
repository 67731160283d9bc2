#include "odds/context.hpp"

#include <algorithm>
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

namespace {

// The room of every table at the default budget (Engine::DEFAULT_BUDGET_BYTES): enough for a
// fresh deck's round in one query; a split priced exactly on a drawn-down deck would take
// hundreds of MB, and works some of it out twice instead.
constexpr std::size_t MB = 1u << 20;
constexpr std::size_t PLAYER_BYTES = 16 * MB;
constexpr std::size_t DEALER_BYTES = 24 * MB;
constexpr std::size_t DEALS_BYTES = 2 * MB;
constexpr std::size_t DEALER_AT_BYTES = 4 * MB;
constexpr std::size_t TILTED_BYTES = 4 * MB;
constexpr std::size_t TILTED_DEALER_BYTES = 2 * MB;
constexpr std::size_t PER_HOLE_BYTES = 24 * MB;
// The certificates of the shared context (see Certified), with their differences.
constexpr std::size_t CERTIFICATES_BYTES = 8 * MB;
constexpr std::size_t CHECKS_BYTES = 6 * MB;
// The shared context: its dealer's hands after a reshuffle are each one pass over a short list,
// quicker to work out again than the room of the other tables.
constexpr std::size_t SHARED_DEALER_BYTES = 8 * MB;
// The shared tables after a reshuffle grow with every query; past this size they start again.
constexpr std::size_t SHARED_BYTES = 44 * MB;
// A query's tables at most, and the shared ones: the default budget.
constexpr std::size_t QUERY_BYTES = PLAYER_BYTES + DEALER_BYTES + DEALS_BYTES + DEALER_AT_BYTES +
                                    TILTED_BYTES + TILTED_DEALER_BYTES + PER_HOLE_BYTES +
                                    CERTIFICATES_BYTES + CHECKS_BYTES;
static_assert(QUERY_BYTES + SHARED_BYTES == Engine::DEFAULT_BUDGET_BYTES);

}  // namespace

Tables::Tables(std::size_t budgetBytes, const std::atomic<bool>* stopFlag)
    : budget(budgetBytes), stop(stopFlag) {}

std::size_t Tables::Room(std::size_t bytes) const {
  if (budget == Engine::DEFAULT_BUDGET_BYTES) return bytes;
  // In MB steps, so that the product stays within 64 bits for any budget of a machine.
  const std::size_t scaled = bytes / MB * (budget / MB) / (Engine::DEFAULT_BUDGET_BYTES / MB) * MB;
  return std::max<std::size_t>(scaled, MB / 4);
}

void Tables::Record(const Context& c) {
  last.entries = c.dealer.size() + c.player.size() + c.deals.size() + c.dealerAt.size();
  last.bytes = c.Bytes();
  if (c.post != nullptr) {
    last.entries += c.post->dealer.size() + c.post->player.size() + c.post->deals.size() +
                    c.post->dealerAt.size();
    last.bytes += c.post->Bytes();
  }
}

Context Tables::Bare(bool memoise, bool exactSplit) {
  Context c;
  c.exactSplit = exactSplit;
  c.memoise = memoise;
  c.lists = &lists;
  c.stop = stop;
  // The check's tilts first, in the same order everywhere: a state keeps its tilt's number
  // from one context to the shared one.
  for (int up = 1; up <= CLASSES; ++up) {
    for (bool ruledOut : {false, true}) c.Tilt(CheckTilt(up, ruledOut));
  }
  assert(static_cast<int>(c.tilts.size()) == CHECK_TILTS);
  c.player.limit = Room(PLAYER_BYTES);
  c.dealer.limit = Room(DEALER_BYTES);
  c.deals.limit = Room(DEALS_BYTES);
  c.dealerAt.limit = Room(DEALER_AT_BYTES);
  c.tilted.limit = Room(TILTED_BYTES);
  c.tiltedDealer.limit = Room(TILTED_DEALER_BYTES);
  c.perHole.limit = Room(PER_HOLE_BYTES);
  c.certificates.limit = Room(CERTIFICATES_BYTES);
  c.checksLimit = Room(CHECKS_BYTES) / sizeof(Vec);
  return c;
}

Context& Tables::Shared() {
  if (!shared || shared->Bytes() > Room(SHARED_BYTES)) {
    shared = Bare(true, false);
    shared->dealer.limit = Room(SHARED_DEALER_BYTES);
  }
  return *shared;
}

Context Tables::MakeContext(const DeckView& deck, bool memoise, bool exactSplit, bool share) {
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
