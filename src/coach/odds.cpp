#include "coach/odds.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "deck/deck.hpp"
#include "game/rules.hpp"

namespace dd::coach {
namespace {

// Value classes: 1 the ace, 2 to 9, 10 every ten-value rank. Index 0 unused.
constexpr int CLASSES = 10;
using Comp = std::array<int, CLASSES + 1>;
// One number per hole-card class: the value of a subtree given the hole card is of that class.
using Vec = std::array<double, CLASSES + 1>;

// A reshuffle less likely than this is not followed (see the header).
constexpr double NEGLIGIBLE = 1e-12;

constexpr int ClassOfRank(int rank) {
  return ValueOfRank(rank) == ValueOfRank(1) ? 1 : ValueOfRank(rank);
}
constexpr int ValueOfClass(int cls) {
  return ValueOfRank(cls);  // class 1 is the ace, 10 the tens
}
int Sum(const Comp& c) {
  int n = 0;
  for (int k = 1; k <= CLASSES; ++k) n += c[k];
  return n;
}
Comp Classes(const RankCounts& r) {
  Comp c{};
  for (int k = 1; k <= RANKS; ++k) c[ClassOfRank(k)] += r[k];
  return c;
}
std::uint64_t Pack(const Comp& c) {
  std::uint64_t k = 0;
  for (int cls = 1; cls <= CLASSES; ++cls) k = (k << 5) | static_cast<std::uint64_t>(c[cls]);
  return k;  // 50 bits
}

// The chance that a draw reshuffles with `inDeck` cards in the deck: MISS_LIMIT counting picks
// in a row on cards already out (a pick of 0 is thrown back and does not count).
double ReshuffleChanceOf(int inDeck) {
  if (inDeck <= 0) return 1.0;
  const double p = std::pow(static_cast<double>(DECK_SIZE - inDeck) / DECK_SIZE, MISS_LIMIT);
  return p < NEGLIGIBLE ? 0.0 : p;
}
const std::array<double, DECK_SIZE + 1> RESHUFFLE_CHANCES = [] {
  std::array<double, DECK_SIZE + 1> t{};
  for (int k = 0; k <= DECK_SIZE; ++k) t[static_cast<std::size_t>(k)] = ReshuffleChanceOf(k);
  return t;
}();
double ReshuffleChance(int inDeck) {
  if (inDeck <= 0) return 1.0;
  return RESHUFFLE_CHANCES[static_cast<std::size_t>(std::min(inDeck, DECK_SIZE))];
}

// The dealer's two cards with the up card `up` and the hole card `hole` (classes).
bool DealerNatural(int up, int hole) {
  return IsNatural(ValueOfClass(up) + ValueOfClass(hole), (up == 1) + (hole == 1));
}

struct Dist {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
};

// A hand at the action prompt, or just dealt a card.
struct Hand {
  int total = 0;
  int soft = 0;
  int cards = 0;
};
Hand AddCard(Hand h, int cls) {
  h.total += ValueOfClass(cls);
  if (cls == 1) ++h.soft;
  ++h.cards;
  return h;
}
// What the game's hand check makes of a hand after a card.
enum class Judged { Bust, Stands, FiveCards, Prompt };
Judged Judge(Hand& h, bool doubled) {
  while (SoftensAnAce(h.total, h.soft)) {
    --h.soft;
    h.total -= SOFT_ACE_DROP;
  }
  if (IsBust(h.total)) return Judged::Bust;
  if (doubled) return Judged::Stands;
  if (IsFiveCardWin(h.cards, h.total)) return Judged::FiveCards;
  return Judged::Prompt;
}

// How a hand of a split round ended, for the settlement: bust, paid by five cards, or standing
// on a total with a stake of one or two wagers.
struct Ended {
  enum Kind : std::uint8_t { Bust, Paid, Standing } kind = Bust;
  int total = 0;
  int bet = 1;
  // Distinct for every end that settles differently: a bust of a doubled hand loses two.
  [[nodiscard]] int Code() const {
    if (kind == Bust) return bet - 1;
    if (kind == Paid) return 2;
    return 3 + (bet - 1) * 32 + total;
  }
};

enum Phase : std::uint8_t { NO_SPLIT = 0, SPLIT_MAIN = 1, SPLIT_SECOND = 2 };

// Where the round is at the action prompt. X: the unseen cards by class, the hole card among
// them; tilt: the hole card's posterior is tilt[r] * X[r] (normalised).
struct State {
  int side = 0;  // 0: no reshuffle yet this round; 1: reshuffled (no earlier card out)
  Comp x{};
  int tilt = 0;
  int up = 0;
  Phase phase = NO_SPLIT;
  Hand hand;
  bool canSplit = false;
  int splitCard = 0;  // SPLIT_MAIN: the split hand's first card
  Ended main;         // SPLIT_SECOND: how the main hand ended
};

struct Key {
  std::uint64_t a = 0, b = 0;
  bool operator==(const Key&) const = default;
};

// An open-addressing table: the memo of every subtree. Keys are never removed, and never the
// empty key K{} (which marks a free slot): every key packs a non-empty set of cards or a total.
template <typename K, typename V, typename H>
class FlatMap {
 public:
  V* Find(const K& k) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = H{}(k)&mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == K{}) return nullptr;
      if (s.key == k) return &s.value;
    }
  }
  void Put(const K& k, const V& v) {
    assert(!(k == K{}));
    if ((size_ + 1) * 10 > slots_.size() * 7) {
      // A table that would outgrow its room starts again instead: what it held is worked out
      // anew where it is met again. Nothing points into a table across a Put.
      if (Bytes() * 2 > limit) {
        Clear();
      } else {
        Grow();
      }
    }
    Place(k, v);
  }
  // The most room the table takes, in bytes.
  std::size_t limit = SIZE_MAX;
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t Bytes() const { return slots_.size() * sizeof(Slot); }
  [[nodiscard]] std::size_t Capacity() const { return slots_.size(); }
  // Every key gone; the room stays for what comes next.
  void Clear() {
    if (size_ == 0) return;
    // Room for about as much again: a table that once held a large subtree does not cost its
    // whole size at every clear after.
    std::size_t room = 1024;
    while (room < size_ * 2) room *= 2;
    if (room < slots_.size()) {
      slots_.assign(room, Slot{});
      mask_ = room - 1;
    } else {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    size_ = 0;
  }

 private:
  struct Slot {
    K key{};
    V value{};
  };
  void Place(const K& k, const V& v) {
    for (std::size_t i = H{}(k)&mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == K{}) {
        s = Slot{k, v};
        ++size_;
        return;
      }
      if (s.key == k) return;
    }
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (!(s.key == K{})) Place(s.key, s.value);
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};
struct U64Hash {
  std::size_t operator()(std::uint64_t k) const {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
};

// One opening deal's worth: the round's value from there, and whether it is a natural.
struct DealValue {
  double value = 0;
  double dealerNatural = 0;
  bool playerNatural = false;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return U64Hash{}(k.a ^ U64Hash{}(k.b)); }
};

// The check's tilts (every hole card, or none that makes a natural with the up card) have the
// first numbers in every context's list of tilts (see Bare): below this one, a tilt's number
// is the same in every context.
constexpr int CHECK_TILTS = 3;

// The dealer's play from an up card as a list of final hands: every multiset of cards the dealer
// can end with (the hole card among them), its final total, and for each of its classes how many
// orders of it the dealer plays with that class as the hole card. With d cards of each class
// unseen (n in all), the chance of one order is the falling product of the counts over the
// falling product of n, the same for every order of a multiset; so where no reshuffle can come
// in the dealer's draws, the dealer's totals for every hole card at once are one pass over the
// list instead of a walk of the dealer's tree.
struct DealerHand {
  std::array<std::uint8_t, CLASSES> cls{};    // the classes in the hand
  std::array<std::uint8_t, CLASSES> count{};  // how many of each
  std::array<double, CLASSES> orders{};       // orders with that class as the hole card
  std::uint8_t distinct = 0;
  std::uint8_t size = 0;     // cards, the hole card included
  std::uint8_t outcome = 0;  // 0 to 4: 17 to 21; 5: a bust
};
// The cards of a dealer's hand that still draws after `size - 1` cards (the hole card among
// them, one class in `hole`), its total, and the orders of it the dealer plays.
struct DealerStart {
  std::array<std::uint8_t, CLASSES> cls{};
  std::array<std::uint8_t, CLASSES> count{};
  std::uint8_t distinct = 0;
  std::uint8_t size = 0;
  std::uint8_t hole = 0;
  int total = 0, soft = 0;
  double orders = 0;
};
struct DealerHands {
  std::vector<DealerHand> hands;
  // By the number of cards drawn after the hole card: the hands that still draw.
  std::vector<std::vector<DealerStart>> starts;
  int maxSize = 0;
  std::array<int, CLASSES + 1> maxCount{};
};

// The classes of a packed set of cards (see Pack) into a hand's class and count lists.
template <typename H>
void Unpack(std::uint64_t packed, H& h) {
  for (int c = CLASSES; c >= 1; --c) {
    const int k = static_cast<int>(packed & 31u);
    packed >>= 5;
    if (k == 0) continue;
    h.cls[h.distinct] = static_cast<std::uint8_t>(c);
    h.count[h.distinct] = static_cast<std::uint8_t>(k);
    ++h.distinct;
    h.size = static_cast<std::uint8_t>(h.size + k);
  }
}

DealerHands EnumerateDealer(int up) {
  std::map<std::pair<std::uint64_t, int>, std::array<double, CLASSES + 1>> found;
  std::map<std::tuple<int, std::uint64_t, int, int, int>, double> drawing;
  Comp held{};
  // Mirrors Context::Dealer: the game's loop on the dealer's hand.
  std::function<void(int, int, int)> walk = [&](int total, int soft, int hole) {
    for (;;) {
      if (DealerDraws(total, soft)) {
        drawing[{Sum(held) - 1, Pack(held), total, soft, hole}] += 1;
        break;
      }
      if (SoftensAnAce(total, soft)) {
        --soft;
        total -= SOFT_ACE_DROP;
        continue;
      }
      const int outcome = IsBust(total) ? 5 : total - DEALER_STANDS_FROM;
      found[{Pack(held), outcome}][static_cast<std::size_t>(hole)] += 1;
      return;
    }
    for (int c = 1; c <= CLASSES; ++c) {
      ++held[c];
      walk(total + ValueOfClass(c), soft + (c == 1), hole);
      --held[c];
    }
  };
  for (int hole = 1; hole <= CLASSES; ++hole) {
    ++held[hole];
    walk(ValueOfClass(up) + ValueOfClass(hole), (up == 1) + (hole == 1), hole);
    --held[hole];
  }
  DealerHands out;
  for (const auto& [key, orders] : found) {
    DealerHand h;
    h.outcome = static_cast<std::uint8_t>(key.second);
    Unpack(key.first, h);
    for (std::size_t j = 0; j < h.distinct; ++j) {
      h.orders[j] = orders[h.cls[j]];
      out.maxCount[h.cls[j]] = std::max(out.maxCount[h.cls[j]], static_cast<int>(h.count[j]));
    }
    out.maxSize = std::max(out.maxSize, static_cast<int>(h.size));
    out.hands.push_back(h);
  }
  out.starts.resize(static_cast<std::size_t>(out.maxSize));
  for (const auto& [key, orders] : drawing) {
    const auto& [drawn, packedHeld, total, soft, hole] = key;
    DealerStart d;
    d.hole = static_cast<std::uint8_t>(hole);
    d.total = total;
    d.soft = soft;
    d.orders = orders;
    Unpack(packedHeld, d);
    out.starts[static_cast<std::size_t>(drawn)].push_back(d);
  }
  return out;
}
// The lists are made once and never freed: a coach's worker let go at the end of the run may
// still be reading them while the process's statics are destroyed.
const DealerHands& DealerHandsOf(int up) {
  static const auto* const all = [] {
    auto* t = new std::array<DealerHands, CLASSES + 1>{};
    for (int u = 1; u <= CLASSES; ++u) (*t)[static_cast<std::size_t>(u)] = EnumerateDealer(u);
    return t;
  }();
  return (*all)[static_cast<std::size_t>(up)];
}

// The dealer's hands of an up card packed for the commonest pass: no reshuffle in reach and
// the hole card's tilt the check's alone, each hand's orders already weighted by that tilt.
struct PackedDealer {
  std::vector<std::uint16_t> terms;  // for each class in a hand: class * 32 + its count
  std::vector<std::uint32_t> first;  // hand i's terms are first[i] to first[i + 1]
  std::vector<std::uint8_t> size, outcome;
  std::array<std::vector<double>, CHECK_TILTS> orders;  // by the check's tilt
  std::vector<double> holeOrders;  // for each term: the hand's orders with its class in the hole
};
const PackedDealer& PackedDealerOf(int up);

// For a pass over the dealer's hands at X: the falling products of each class's count,
// ff[c * 32 + k] = X[c] (X[c] - 1) ... (X[c] - k + 1), and the inverse falling products of the
// n cards, inv[k] = 1 / (n (n - 1) ... (n - k + 1)).
struct Falling {
  std::array<double, (CLASSES + 1) * 32> ff{};
  std::array<double, 32> inv{};
  int n = 0;
  // Up to maxCount of each class and maxSize cards in all.
  Falling(const Comp& x, const std::array<int, CLASSES + 1>& maxCount, int maxSize) : n(Sum(x)) {
    for (int c = 1; c <= CLASSES; ++c) {
      double f = 1;
      ff[static_cast<std::size_t>(c * 32)] = 1;
      for (int k = 1; k <= maxCount[c]; ++k) {
        f *= std::max(0, x[c] - (k - 1));
        ff[static_cast<std::size_t>(c * 32 + k)] = f;
      }
    }
    double f = 1;
    for (int k = 1; k <= maxSize && k <= n; ++k) {
      f *= n - (k - 1);
      inv[static_cast<std::size_t>(k)] = 1 / f;
    }
  }
  Falling(const Comp& x, const DealerHands& hands) : Falling(x, hands.maxCount, hands.maxSize) {}
  // The chance of one order of the cards cls/count (size in all), times n.
  template <typename H>
  [[nodiscard]] double Of(const H& h) const {
    double p = inv[h.size] * n;
    for (std::size_t j = 0; j < h.distinct; ++j) p *= ff[h.cls[j] * 32u + h.count[j]];
    return p;
  }
};

// The rest of the dealer's play from a hand that still draws, as a list like DealerHands: every
// multiset of cards the dealer can draw from there to the end, its outcome, and how many orders
// of it the dealer plays. After a reshuffle no draw can reshuffle again, so with d cards of each
// class in the deck (n in all) the dealer's totals from there are one pass over the list (the
// chance of one order is the falling product of the counts over the falling product of n).
struct DealerRest {
  std::vector<std::uint16_t> terms;  // for each class drawn: class * 32 + its count
  std::vector<std::uint32_t> first;  // entry i's terms are first[i] to first[i + 1]
  std::vector<std::uint8_t> size, outcome;
  std::vector<double> orders;
  std::array<int, CLASSES + 1> maxCount{};
  int maxSize = 0;
};
const DealerRest& DealerRestOf(int total, int soft);

struct Context {
  Comp earlier{};       // seen in earlier rounds: back on a reshuffle
  int earlierDown = 0;  // earlier rounds' face-down cards, unseen, out until a reshuffle
  bool memoise = true;
  bool exactSplit = false;
  const Policy* policy = nullptr;
  bool takeInsurance = false;
  std::vector<Vec> tilts;
  std::map<std::vector<double>, int> tiltIds;
  FlatMap<std::uint64_t, Dist, U64Hash> dealer;
  FlatMap<Key, double, KeyHash> player;
  FlatMap<Key, DealValue, KeyHash> deals;
  FlatMap<Key, Dist, KeyHash> dealerAt;  // see DealerAt
  // The tables of the rounds after a reshuffle, shared by every query on this thread: after a
  // reshuffle no earlier card is out, so they are the same whatever the deck view was, as long
  // as the hole card's tilt is the check's alone. A reshuffle after the hole card was dealt
  // tilts it by the deck it came from: those states stay in the query's own tables.
  Context* post = nullptr;

  // A tilt's number, the tilt scaled so that its largest weight is 1; *scale gets the factor.
  int Tilt(const Vec& t, double* scale = nullptr) {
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
  // The hole card's posterior weights (not normalised) at X.
  Vec Weights(const State& s) const {
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    Vec w{};
    for (int r = 1; r <= CLASSES; ++r) w[r] = t[r] * s.x[r];
    return w;
  }
  // Their sum. A state's value is kept as the sum over hole classes of weight times value (not
  // divided by this sum): for a card drawn from X, weight times chance is the card's share of X
  // times the weight after it, so values add up the tree without a vector per hole class, and
  // the best choice at a state is the largest sum (one sum of weights for every choice).
  double W(const State& s) const {
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    double w = 0;
    for (int r = 1; r <= CLASSES; ++r) w += t[r] * s.x[r];
    return w;
  }
  double Mean(const State& s, double u) const {
    const double w = W(s);
    return w > 0 ? u / w : 0;
  }

  // ---- the dealer ------------------------------------------------------------------------
  // The dealer's hand of `total`/`soft` before the game's loop judges it, the cards d (the
  // unseen less the known hole card) to draw from.
  Dist Dealer(int side, const Comp& d, int total, int soft) {
    if (side == 1 && post != nullptr) return post->Dealer(side, d, total, soft);
    for (;;) {
      if (DealerDraws(total, soft)) break;
      if (SoftensAnAce(total, soft)) {
        --soft;
        total -= SOFT_ACE_DROP;
        continue;
      }
      Dist out;
      if (IsBust(total)) {
        out.bust = 1;
      } else {
        out.total[static_cast<std::size_t>(total - DEALER_STANDS_FROM)] = 1;
      }
      return out;
    }
    const std::uint64_t key = (Pack(d) << 12) | (static_cast<std::uint64_t>(side) << 11) |
                              (static_cast<std::uint64_t>(total) << 3) |
                              static_cast<std::uint64_t>(soft);
    if (memoise) {
      if (const Dist* hit = dealer.Find(key)) return *hit;
    }
    Dist out;
    if (side == 1) {
      // No reshuffle comes after one: the rest of the play in one pass.
      out = DealerRestAt(d, total, soft);
    } else {
      // The draw as Draws makes it; after a reshuffle the hand draws on from the deck with the
      // earlier rounds' cards back, which is this same hand after a reshuffle.
      const int n = Sum(d);
      const double p = ReshuffleChance(n - earlierDown);
      if (p < 1 && n > 0) {
        for (int c = 1; c <= CLASSES; ++c) {
          if (d[c] == 0) continue;
          Comp d2 = d;
          --d2[c];
          AddTo(out, (1 - p) * d[c] / n, Dealer(0, d2, total + ValueOfClass(c), soft + (c == 1)));
        }
      }
      if (p > 0) {
        Comp b = d;
        for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
        AddTo(out, p, Dealer(1, b, total, soft));
      }
    }
    if (memoise) dealer.Put(key, out);
    return out;
  }
  // The dealer's totals from a hand that draws (total, soft) on d with no reshuffle to come.
  static Dist DealerRestAt(const Comp& d, int total, int soft) {
    const DealerRest& rest = DealerRestOf(total, soft);
    const Falling falling(d, rest.maxCount, rest.maxSize);
    const auto& ff = falling.ff;
    const auto& inv = falling.inv;
    std::array<double, 6> sum{};
    const std::size_t count = rest.size.size();
    for (std::size_t i = 0; i < count; ++i) {
      double q = inv[rest.size[i]] * rest.orders[i];
      for (std::uint32_t k = rest.first[i]; k < rest.first[i + 1]; ++k) q *= ff[rest.terms[k]];
      sum[rest.outcome[i]] += q;
    }
    Dist out;
    for (std::size_t i = 0; i < 5; ++i) out.total[i] = sum[i];
    out.bust = sum[5];
    return out;
  }

  // The dealer's totals at s for every hole card at once, each weighted by the hole card's
  // weight: the sum over hole classes r of Weights(s)[r] times the dealer's totals with r in
  // the hole. Kept for each X, side, up card and tilt.
  Dist DealerAt(const State& s) {
    if (s.side == 1 && post != nullptr) {
      if (s.tilt < CHECK_TILTS) return post->DealerAt(s);
      // A tilt of a reshuffle in the round: the dealer's totals for each hole card are kept
      // (in the shared tables, the same for every tilt) and weighted here, kept while the
      // tilt lasts (see TableFor).
      (void)TableFor(s);
      const std::uint64_t key = (Pack(s.x) << 4) | static_cast<std::uint64_t>(s.up);
      if (const Dist* hit = tiltedDealer.Find(key)) return *hit;
      const PerHole& each = post->PerHoleAt(s.x, s.up);
      const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
      Dist out;
      for (int r = 1; r <= CLASSES; ++r) {
        if (t[r] <= 0) continue;
        for (std::size_t i = 0; i < 5; ++i) out.total[i] += t[r] * each[r].total[i];
        out.bust += t[r] * each[r].bust;
      }
      tiltedDealer.Put(key, out);
      return out;
    }
    Key key;
    if (memoise) {
      key.a = (Pack(s.x) << 1) | static_cast<std::uint64_t>(s.side);
      key.b =
          (static_cast<std::uint64_t>(s.tilt) << 4) | static_cast<std::uint64_t>(s.up) | 1u << 30;
      if (const Dist* hit = dealerAt.Find(key)) return *hit;
    }
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    Dist out;
    const int quiet = memoise ? QuietDraws(s.side, s.x, s.up) : 0;
    if (quiet >= DealerHandsOf(s.up).maxSize - 1 && s.tilt < CHECK_TILTS) {
      out = DealerPacked(s.x, s.up, s.tilt);
    } else if (quiet > 0) {
      out = DealerTilted(s.x, s.up, quiet, t);
    } else {
      for (int r = 1; r <= CLASSES; ++r) {
        const double w = t[r] * s.x[r];
        if (w <= 0) continue;
        Comp d = s.x;
        --d[r];
        const Dist dd =
            Dealer(s.side, d, ValueOfClass(s.up) + ValueOfClass(r), (s.up == 1) + (r == 1));
        for (std::size_t i = 0; i < 5; ++i) out.total[i] += w * dd.total[i];
        out.bust += w * dd.bust;
      }
    }
    if (memoise) dealerAt.Put(key, out);
    return out;
  }
  // For each hole class r: its count in X times the dealer's totals with r in the hole.
  using PerHole = std::array<Dist, CLASSES + 1>;
  FlatMap<Key, PerHole, KeyHash> perHole;  // after a reshuffle: see DealerAt
  const PerHole& PerHoleAt(const Comp& x, int up) {
    Key key;
    key.a = (Pack(x) << 1) | 1u;
    key.b = static_cast<std::uint64_t>(up) | 1u << 30;
    if (const PerHole* hit = perHole.Find(key)) return *hit;
    perHole.Put(key, DealerByHole(x, up));
    return *perHole.Find(key);
  }
  // How many of the dealer's draws at X no reshuffle can come on: all of them after a
  // reshuffle (no second one comes in a round), else those with enough cards in the deck.
  int QuietDraws(int side, const Comp& x, int up) const {
    const int most = DealerHandsOf(up).maxSize - 1;
    if (side == 1) return most;
    const int inDeck = Sum(x) - 1 - earlierDown;
    int quiet = 0;
    while (quiet < most && ReshuffleChance(inDeck - quiet) == 0) ++quiet;
    return quiet;
  }
  // The dealer's hands at X: the hands the dealer ends within its first `quiet` draws (where
  // no reshuffle can come) by one pass over the dealer's hands (see DealerHands), each told to
  // ended(hand, chance of each of its orders times n), and those still drawing after them from
  // where they are, told to drawing(start, the same for the start, the totals from there).
  template <typename Ended, typename Drawing>
  void DealerHandsAt(const Comp& x, int up, int quiet, Ended&& ended, Drawing&& drawing) {
    const DealerHands& hands = DealerHandsOf(up);
    const Falling falling(x, hands);
    // The hole card's count is in the falling product and the draws after it come from n - 1
    // cards: hence the factor n, which makes the sum over hole classes of weight times totals.
    for (const DealerHand& h : hands.hands) {
      if (h.size - 1 > quiet) continue;
      const double p = falling.Of(h);
      if (p != 0) ended(h, p);
    }
    if (quiet >= hands.maxSize - 1) return;
    for (const DealerStart& st : hands.starts[static_cast<std::size_t>(quiet)]) {
      const double p = falling.Of(st) * st.orders;
      if (p == 0) continue;
      Comp d = x;
      for (std::size_t j = 0; j < st.distinct; ++j) d[st.cls[j]] -= st.count[j];
      drawing(st, p, Dealer(0, d, st.total, st.soft));
    }
  }
  static void AddTo(Dist& d, int outcome, double q) {
    if (outcome == 5) {
      d.bust += q;
    } else {
      d.total[static_cast<std::size_t>(outcome)] += q;
    }
  }
  static void AddTo(Dist& d, double q, const Dist& sub) {
    for (std::size_t i = 0; i < 5; ++i) d.total[i] += q * sub.total[i];
    d.bust += q * sub.bust;
  }
  // For each hole class r, its count in X times the dealer's totals with r in the hole, where
  // no reshuffle can come in the dealer's draws: one pass over the packed hands.
  static PerHole DealerByHole(const Comp& x, int up) {
    const PackedDealer& packed = PackedDealerOf(up);
    const Falling falling(x, DealerHandsOf(up));
    const auto& ff = falling.ff;
    const auto& inv = falling.inv;
    const int n = falling.n;
    std::array<double, (CLASSES + 1) * 6> sum{};  // by hole class and outcome
    const std::size_t count = packed.size.size();
    for (std::size_t i = 0; i < count; ++i) {
      double p = inv[packed.size[i]];
      for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k)
        p *= ff[packed.terms[k]];
      if (p == 0) continue;
      const std::size_t o = packed.outcome[i];
      for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k)
        sum[(packed.terms[k] >> 5) * 6u + o] += p * packed.holeOrders[k];
    }
    PerHole out{};
    for (int r = 1; r <= CLASSES; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * 6u;
      for (std::size_t i = 0; i < 5; ++i) out[r].total[i] = sum[at + i] * n;
      out[r].bust = sum[at + 5] * n;
    }
    return out;
  }
  // The same for a check's tilt with no reshuffle in reach, from the packed hands.
  static Dist DealerPacked(const Comp& x, int up, int tilt) {
    const PackedDealer& packed = PackedDealerOf(up);
    const Falling falling(x, DealerHandsOf(up));
    const auto& ff = falling.ff;
    const auto& inv = falling.inv;
    const int n = falling.n;
    const std::vector<double>& orders = packed.orders[static_cast<std::size_t>(tilt)];
    std::array<double, 6> sum{};
    const std::size_t count = packed.size.size();
    for (std::size_t i = 0; i < count; ++i) {
      double p = inv[packed.size[i]] * orders[i];
      for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k)
        p *= ff[packed.terms[k]];
      sum[packed.outcome[i]] += p;
    }
    Dist out;
    for (std::size_t i = 0; i < 5; ++i) out.total[i] = sum[i] * n;
    out.bust = sum[5] * n;
    return out;
  }
  // The same summed over hole classes, each with its tilt.
  Dist DealerTilted(const Comp& x, int up, int quiet, const Vec& t) {
    Dist out;
    DealerHandsAt(
        x, up, quiet,
        [&](const DealerHand& h, double p) {
          double orders = 0;
          for (int j = 0; j < h.distinct; ++j) {
            orders += t[h.cls[static_cast<std::size_t>(j)]] * h.orders[static_cast<std::size_t>(j)];
          }
          AddTo(out, h.outcome, p * orders);
        },
        [&](const DealerStart& st, double p, const Dist& sub) { AddTo(out, p * t[st.hole], sub); });
    return out;
  }

  // Every card the next draw can give from d (no hidden card of this round among d), with its
  // chance and what is left: f(chance, side after, cards left, class).
  template <typename F>
  void Draws(int side, const Comp& d, F&& f) {
    const int n = Sum(d);
    double p = 0;
    if (side == 0) p = ReshuffleChance(n - earlierDown);
    if (p < 1 && n > 0) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (d[c] == 0) continue;
        Comp d2 = d;
        --d2[c];
        f((1 - p) * d[c] / n, side, d2, c);
      }
    }
    if (p > 0) {
      Comp b = d;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      const int nb = Sum(b);
      for (int c = 1; c <= CLASSES; ++c) {
        if (b[c] == 0) continue;
        Comp b2 = b;
        --b2[c];
        f(p * b[c] / nb, 1, b2, c);
      }
    }
  }

  // A draw with the hole card hidden among X: each card with its factor (the chance of the card
  // times the hole card's weight after it, over its weight before: see W), f(factor, side
  // after, X after, tilt after, class).
  template <typename F>
  void PlayerDraws(const State& s, F&& f) {
    const int n = Sum(s.x);
    double p = 0;
    if (s.side == 0) p = ReshuffleChance(n - 1 - earlierDown);
    if (p < 1 && n > 1) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (s.x[c] == 0) continue;
        Comp x2 = s.x;
        --x2[c];
        f((1 - p) * s.x[c] / (n - 1), s.side, x2, s.tilt, c);
      }
    }
    if (p > 0) {
      Comp b = s.x;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      const int nb = Sum(b);
      // The hole card was dealt from the deck before the reshuffle: its posterior stays
      // tilt[r] * X[r], which over the reshuffled unseen cards B is the tilt tilt[r] X[r] / B[r].
      // The draws after it come from B less the hole card, for each hole card its own.
      const Vec w = Weights(s);
      Vec t2{};
      for (int r = 1; r <= CLASSES; ++r) t2[r] = b[r] > 0 ? w[r] / b[r] : 0;
      double scale = 1;
      const int tilt2 = Tilt(t2, &scale);
      for (int c = 1; c <= CLASSES; ++c) {
        if (b[c] == 0) continue;
        Comp b2 = b;
        --b2[c];
        f(p * b[c] * scale / (nb - 1), 1, b2, tilt2, c);
      }
    }
  }

  // ---- the end of the round ----------------------------------------------------------------
  // Every hand played: the dealer's turn and the settlement.
  double Settle(const State& s, const Ended* hands, int count) {
    double fixed = 0;
    bool open = false;
    for (int i = 0; i < count; ++i) {
      if (hands[i].kind == Ended::Paid) fixed += FiveCardWin(1);
      if (hands[i].kind == Ended::Bust) fixed -= hands[i].bet;
      if (hands[i].kind == Ended::Standing) open = true;
    }
    double u = fixed * W(s);
    if (!open) return u;
    const Dist dd = DealerAt(s);
    for (int i = 0; i < count; ++i) {
      if (hands[i].kind != Ended::Standing) continue;
      double e = dd.bust * Showdown(hands[i].total, BLACKJACK + 1);
      for (int t = 0; t < 5; ++t)
        e += dd.total[static_cast<std::size_t>(t)] *
             Showdown(hands[i].total, DEALER_STANDS_FROM + t);
      u += hands[i].bet * e;
    }
    return u;
  }

  // The current hand is over: the next hand, or the dealer.
  double HandOver(const State& s, Ended e) {
    switch (s.phase) {
      case NO_SPLIT: {
        if (e.kind == Ended::Paid) return FiveCardWin(1) * W(s);  // the round ends at once
        return Settle(s, &e, 1);
      }
      case SPLIT_MAIN: {
        State n = s;
        n.phase = SPLIT_SECOND;
        n.main = e;
        n.hand = Hand{};
        n.hand = AddCard(n.hand, s.splitCard);
        return CardTo(n, false);
      }
      case SPLIT_SECOND: {
        const Ended both[2] = {s.main, e};
        return Settle(s, both, 2);
      }
    }
    return 0;
  }

  // The current hand takes a card (a hit, a double, a split hand's second card).
  double CardTo(const State& s, bool doubled) {
    double u = 0;
    PlayerDraws(s, [&](double factor, int side, const Comp& x2, int tilt2, int c) {
      State n = s;
      n.side = side;
      n.x = x2;
      n.tilt = tilt2;
      n.hand = AddCard(s.hand, c);
      n.canSplit = false;
      u += factor * Resolve(n, doubled);
    });
    return u;
  }
  double Resolve(State& n, bool doubled) {
    const int bet = doubled ? 2 : 1;
    switch (Judge(n.hand, doubled)) {
      case Judged::Bust:
        return HandOver(n, Ended{Ended::Bust, n.hand.total, bet});
      case Judged::Stands:
        return HandOver(n, Ended{Ended::Standing, n.hand.total, bet});
      case Judged::FiveCards:
        return HandOver(n, Ended{Ended::Paid, n.hand.total, bet});
      case Judged::Prompt:
        break;
    }
    return Prompt(n);
  }

  // ---- the action prompt -------------------------------------------------------------------
  struct Choices {
    std::optional<double> stand, hit, dbl, split;
  };
  Choices AllChoices(const State& s, bool onlyOne, PlayerAction one) {
    Choices c;
    const auto want = [&](PlayerAction a) { return !onlyOne || a == one; };
    if (want(PlayerAction::Stand)) c.stand = HandOver(s, Ended{Ended::Standing, s.hand.total, 1});
    if (want(PlayerAction::Hit)) c.hit = CardTo(s, false);
    if (CanDouble(s.hand.cards) && want(PlayerAction::Double)) c.dbl = CardTo(s, true);
    if (s.canSplit && s.phase == NO_SPLIT && want(PlayerAction::Split)) {
      State n = s;
      n.phase = SPLIT_MAIN;
      n.canSplit = false;
      n.splitCard = SplitClass(s);
      n.hand = AddCard(Hand{}, n.splitCard);
      if (exactSplit) {
        c.split = CardTo(n, false);
      } else {
        // Each hand alone on the deck less the pair, its values added: see the header.
        n.phase = NO_SPLIT;
        c.split = 2 * CardTo(n, false);
      }
    }
    return c;
  }

  PolicyView ViewOf(const State& s) const {
    PolicyView pv;
    pv.total = s.hand.total;
    pv.softAces = s.hand.soft;
    pv.cards = s.hand.cards;
    pv.dealerUp = ValueOfClass(s.up);
    pv.canDouble = CanDouble(s.hand.cards);
    pv.canSplit = s.canSplit && s.phase == NO_SPLIT;
    pv.pairValue = pv.canSplit ? ValueOfClass(SplitClass(s)) : 0;
    pv.onSplitHand = s.phase == SPLIT_SECOND;
    return pv;
  }
  static int SplitClass(const State& s) { return s.hand.soft > 0 ? 1 : s.hand.total / 2; }

  Key KeyOf(const State& s) const {
    Key k;
    k.a = (Pack(s.x) << 1) | static_cast<std::uint64_t>(s.side);
    std::uint64_t b = static_cast<std::uint64_t>(s.tilt);
    b = (b << 4) | static_cast<std::uint64_t>(s.up);
    b = (b << 2) | s.phase;
    b = (b << 5) | static_cast<std::uint64_t>(s.hand.total);
    b = (b << 2) | static_cast<std::uint64_t>(s.hand.soft);
    b = (b << 4) | static_cast<std::uint64_t>(s.hand.cards);
    b = (b << 1) | static_cast<std::uint64_t>(s.canSplit);
    b = (b << 4) | static_cast<std::uint64_t>(s.splitCard);
    b = (b << 7) | static_cast<std::uint64_t>(s.phase == SPLIT_SECOND ? s.main.Code() : 0);
    k.b = b;
    return k;
  }

  // After a reshuffle that tilted the hole card, the states of one tilt are all met in one
  // subtree (no second reshuffle comes in a round) and rarely under that tilt again: they are
  // kept while it lasts, in tables started afresh for the next tilt, so that they take the room
  // of one subtree, not of every one.
  FlatMap<Key, double, KeyHash> tilted;
  FlatMap<std::uint64_t, Dist, U64Hash> tiltedDealer;
  int tiltedOf = -1;
  FlatMap<Key, double, KeyHash>& TableFor(const State& s) {
    if (s.side == 0 || s.tilt < CHECK_TILTS) return player;
    if (s.tilt != tiltedOf) {
      tilted.Clear();
      tiltedDealer.Clear();
      tiltedOf = s.tilt;
    }
    return tilted;
  }

  // The value of the prompt, the choice made on the player's knowledge (best, or the policy's).
  double Prompt(const State& s) {
    if (s.side == 1 && post != nullptr && s.tilt < CHECK_TILTS) return post->Prompt(s);
    if (s.side == 1 && post != nullptr && policy == nullptr && s.phase == NO_SPLIT && !s.canSplit) {
      // A single hand after a reshuffle that tilted the hole card: from the shared
      // certificates (see Certified).
      const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
      return Dot(t, post->Certified(s, t, nullptr));
    }
    const Key key = KeyOf(s);
    const bool keep = memoise;
    FlatMap<Key, double, KeyHash>& table = TableFor(s);
    if (keep) {
      if (const double* hit = table.Find(key)) return *hit;
    }
    double u = 0;
    if (policy != nullptr) {
      PlayerAction a = (*policy)(ViewOf(s));
      if (a == PlayerAction::Double && !CanDouble(s.hand.cards)) a = PlayerAction::Stand;
      if (a == PlayerAction::Split && !(s.canSplit && s.phase == NO_SPLIT)) a = PlayerAction::Stand;
      const Choices c = AllChoices(s, true, a);
      const std::optional<double>* pick[] = {&c.stand, &c.hit, &c.dbl, &c.split};
      u = **pick[static_cast<int>(a)];
    } else if (s.phase == NO_SPLIT) {
      u = BestOfHand(s);
    } else {
      const Choices c = AllChoices(s, false, PlayerAction::Stand);
      double best = -1e300;
      for (const std::optional<double>* o : {&c.stand, &c.hit, &c.dbl, &c.split}) {
        if (o->has_value() && **o > best) best = **o;
      }
      u = best;
    }
    if (keep) table.Put(key, u);
    return u;
  }

  // At most what a hit (or a double) can be worth: a card that busts loses the stake, any other
  // wins at most the best this hand can still win. The same draws as PlayerDraws, the weight
  // after each card worked out without naming its tilt.
  double UpperBound(const State& s, bool doubled) {
    const double bet = doubled ? 2 : 1;
    // A doubled hand stands on its card: it wins at most a showdown; a hit may go on to five.
    const double top =
        bet * (doubled ? Showdown(BLACKJACK, BLACKJACK + 1) : std::max(FiveCardWin(1), 1.0));
    const auto result = [&](int c) {
      Hand h = AddCard(s.hand, c);
      return Judge(h, doubled) == Judged::Bust ? -bet : top;
    };
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    const int n = Sum(s.x);
    const double w = W(s);
    double p = 0;
    if (s.side == 0) p = ReshuffleChance(n - 1 - earlierDown);
    double u = 0;
    if (p < 1 && n > 1) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (s.x[c] == 0) continue;
        u += (1 - p) * s.x[c] / (n - 1) * (w - t[c]) * result(c);
      }
    }
    if (p > 0) {
      Comp b = s.x;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      const int nb = Sum(b);
      for (int c = 1; c <= CLASSES; ++c) {
        if (b[c] == 0) continue;
        u += p * b[c] / (nb - 1) * (w - t[c] * s.x[c] / b[c]) * result(c);
      }
    }
    return u;
  }

  // The best choice of a hand that is the round's only one (or priced alone): the same as
  // the best of AllChoices, but a hit or a double that cannot beat what is already found is
  // not worked out.
  double BestOfHand(const State& s) {
    double best = HandOver(s, Ended{Ended::Standing, s.hand.total, 1});
    if (UpperBound(s, false) > best) best = std::max(best, CardTo(s, false));
    if (CanDouble(s.hand.cards) && UpperBound(s, true) > best)
      best = std::max(best, CardTo(s, true));
    if (s.canSplit) best = std::max(best, *AllChoices(s, true, PlayerAction::Split).split);
    return best;
  }

  // ---- a single hand after a reshuffle that tilted the hole card ----------------------------
  // After such a reshuffle the hand is played on (nearly) all the cards, the hole card tilted by
  // the deck it came from: a subtree for every tilt, nearly the same each time. Under a fixed
  // way of playing, the subtree's value is linear in the tilt: sum over hole classes r of
  // tilt[r] times U[r], U[r] the count of r in X times the value with r in the hole. A way of
  // playing that is the best under one tilt is the best under another as long as, at every
  // prompt of the subtree, the choice made is worth at least every other choice (the other
  // choices played on the same way below, which is then the best there too) under it; a choice
  // the upper bound left out must stay below it by its bound. So each prompt keeps the U of
  // the best play under the tilt it was first worked out for, and the differences (choice made
  // less each other, in the same terms) over its whole subtree that can turn negative for some
  // tilt (those with every class at least 0 hold for all); for another tilt, if every one of
  // them is at least 0 its value is the tilt times U, else it is worked out again for that
  // tilt (and kept so). The shared context keeps them: they hold nothing of the deck view.
  struct Certificate {
    Vec u{};
    std::uint32_t first = 0, count = 0;  // its differences in checks
  };
  FlatMap<Key, Certificate, KeyHash> certificates;
  std::vector<Vec> checks;
  std::size_t checksLimit = SIZE_MAX;
  static double Dot(const Vec& t, const Vec& u) {
    double v = 0;
    for (int r = 1; r <= CLASSES; ++r) v += t[r] * u[r];
    return v;
  }
  static Vec Axpy(Vec y, double a, const Vec& x) {
    for (int r = 1; r <= CLASSES; ++r) y[r] += a * x[r];
    return y;
  }
  // A difference that the rounding of its two sides alone could make negative still holds.
  static constexpr double CHECK_SLACK = 1e-13;
  bool Holds(const Certificate& e, const Vec& t) const {
    for (std::uint32_t i = e.first; i < e.first + e.count; ++i) {
      if (Dot(t, checks[i]) < -CHECK_SLACK) return false;
    }
    return true;
  }
  // The U of a prompt s (side 1, one hand, no split to choose) under the best play for the tilt
  // t; its differences are added to *into.
  Vec Certified(const State& s, const Vec& t, std::vector<Vec>* into) {
    State k = s;
    k.tilt = 0;
    const Key key = KeyOf(k);
    if (const Certificate* e = certificates.Find(key)) {
      if (Holds(*e, t)) {
        const Certificate found = *e;
        if (into != nullptr) {
          into->insert(into->end(), checks.begin() + found.first,
                       checks.begin() + found.first + found.count);
        }
        return found.u;
      }
    }
    std::vector<Vec> mine;
    const Vec u = CertifiedBest(s, t, mine);
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    if (into != nullptr) into->insert(into->end(), mine.begin(), mine.end());
    // Room: the table and its differences start again together.
    if (checks.size() + mine.size() > checksLimit ||
        ((certificates.size() + 1) * 10 > certificates.Capacity() * 7 &&
         certificates.Bytes() * 2 > certificates.limit)) {
      certificates.Clear();
      checks.clear();
    }
    Certificate e;
    e.u = u;
    e.first = static_cast<std::uint32_t>(checks.size());
    e.count = static_cast<std::uint32_t>(mine.size());
    if (checks.size() + mine.size() > checks.capacity()) {
      // Grown by doubling, but never past the limit.
      checks.reserve(std::min(std::max(checks.capacity() * 2, checks.size() + mine.size() + 1024),
                              std::max(checksLimit, checks.size() + mine.size())));
    }
    checks.insert(checks.end(), mine.begin(), mine.end());
    if (Certificate* old = certificates.Find(key)) {
      *old = e;
    } else {
      certificates.Put(key, e);
    }
    return u;
  }
  // As BestOfHand, each choice as its U.
  Vec CertifiedBest(const State& s, const Vec& t, std::vector<Vec>& into) {
    // The other choices' U, or for a choice left out its upper bound.
    std::vector<Vec> others;
    Vec best = StandU(s, s.hand.total, 1);
    double bestValue = Dot(t, best);
    for (bool doubled : {false, true}) {
      if (doubled && !CanDouble(s.hand.cards)) continue;
      const Vec bound = UpperBoundU(s, doubled);
      if (Dot(t, bound) > bestValue) {
        const Vec u = CardToU(s, doubled, t, into);
        const double v = Dot(t, u);
        if (v > bestValue) {
          others.push_back(best);
          best = u;
          bestValue = v;
        } else {
          others.push_back(u);
        }
      } else {
        others.push_back(bound);
      }
    }
    for (const Vec& o : others) {
      Vec d{};
      bool needed = false;
      for (int r = 1; r <= CLASSES; ++r) {
        d[r] = best[r] - o[r];
        if (d[r] < 0) needed = true;
      }
      if (needed) into.push_back(d);
    }
    return best;
  }
  // A hand of `total` standing with `bet` wagers at s: the settlement, by hole class.
  Vec StandU(const State& s, int total, int bet) {
    const PerHole& each = PerHoleAt(s.x, s.up);
    std::array<double, 6> pays{};
    for (int k = 0; k < 5; ++k)
      pays[static_cast<std::size_t>(k)] = bet * Showdown(total, DEALER_STANDS_FROM + k);
    pays[5] = bet * Showdown(total, BLACKJACK + 1);
    Vec u{};
    for (int r = 1; r <= CLASSES; ++r) {
      double e = each[r].bust * pays[5];
      for (std::size_t k = 0; k < 5; ++k) e += each[r].total[k] * pays[k];
      u[r] = e;
    }
    return u;
  }
  // CardTo by hole class: no reshuffle comes after the one that tilted the hole card.
  Vec CardToU(const State& s, bool doubled, const Vec& t, std::vector<Vec>& into) {
    const int n = Sum(s.x);
    Vec u{};
    if (n <= 1) return u;
    const int bet = doubled ? 2 : 1;
    for (int c = 1; c <= CLASSES; ++c) {
      if (s.x[c] == 0) continue;
      State n2 = s;
      --n2.x[c];
      n2.hand = AddCard(s.hand, c);
      n2.canSplit = false;
      Vec sub{};
      switch (Judge(n2.hand, doubled)) {
        case Judged::Bust:
          for (int r = 1; r <= CLASSES; ++r) sub[r] = -bet * n2.x[r];
          break;
        case Judged::Stands:
          sub = StandU(n2, n2.hand.total, bet);
          break;
        case Judged::FiveCards:
          for (int r = 1; r <= CLASSES; ++r) sub[r] = FiveCardWin(1) * n2.x[r];
          break;
        case Judged::Prompt:
          sub = Certified(n2, t, &into);
          break;
      }
      u = Axpy(u, static_cast<double>(s.x[c]) / (n - 1), sub);
    }
    return u;
  }
  // UpperBound by hole class.
  Vec UpperBoundU(const State& s, bool doubled) const {
    const double bet = doubled ? 2 : 1;
    // A doubled hand stands on its card: it wins at most a showdown; a hit may go on to five.
    const double top =
        bet * (doubled ? Showdown(BLACKJACK, BLACKJACK + 1) : std::max(FiveCardWin(1), 1.0));
    const int n = Sum(s.x);
    Vec u{};
    if (n <= 1) return u;
    for (int c = 1; c <= CLASSES; ++c) {
      if (s.x[c] == 0) continue;
      Hand h = AddCard(s.hand, c);
      const double result = Judge(h, doubled) == Judged::Bust ? -bet : top;
      const double f = static_cast<double>(s.x[c]) / (n - 1) * result;
      for (int r = 1; r <= CLASSES; ++r) u[r] += f * (s.x[r] - (r == c ? 1 : 0));
    }
    return u;
  }

  [[nodiscard]] std::size_t Bytes() const {
    // The tilts: each in the list, and in the map's node with its key (about 64 bytes more).
    const std::size_t tiltBytes = tilts.size() * (sizeof(Vec) + CLASSES * sizeof(double) + 64);
    return dealer.Bytes() + player.Bytes() + deals.Bytes() + dealerAt.Bytes() + perHole.Bytes() +
           tilted.Bytes() + tiltedDealer.Bytes() + certificates.Bytes() +
           checks.capacity() * sizeof(Vec) + tiltBytes;
  }
};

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

Vec CheckTilt(int up, bool ruledOut);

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

Context MakeContext(const DeckView& deck, bool memoise, bool exactSplit = false,
                    bool share = true) {
  Context c = Bare(memoise, exactSplit);
  c.earlier = Classes(deck.earlierSeen);
  c.earlierDown = deck.faceDownOut - deck.faceDownThisRound;
  // Best play with the tables on shares the rounds after a reshuffle. A policy's would not be
  // the same, nor a whole round's with the exact split (its pairs split otherwise); a prompt's
  // exact split shares them, as it splits only at the prompt itself.
  if (memoise && share) c.post = &Shared();
  return c;
}

// The hole card's prior tilt: 1, or 0 for the classes the dealer's check ruled out.
Vec CheckTilt(int up, bool ruledOut) {
  Vec t{};
  for (int r = 1; r <= CLASSES; ++r) t[r] = ruledOut && DealerNatural(up, r) ? 0.0 : 1.0;
  return t;
}

const PackedDealer& PackedDealerOf(int up) {
  static const auto* const all = [] {  // never freed, as DealerHandsOf's
    // The check's tilts in the order every context numbers them (see Bare).
    std::vector<Vec> checks;
    for (int u = 1; u <= CLASSES; ++u) {
      for (bool ruledOut : {false, true}) {
        const Vec t = CheckTilt(u, ruledOut);
        if (std::find(checks.begin(), checks.end(), t) == checks.end()) checks.push_back(t);
      }
    }
    assert(static_cast<int>(checks.size()) == CHECK_TILTS);
    auto* packed = new std::array<PackedDealer, CLASSES + 1>{};
    for (int u = 1; u <= CLASSES; ++u) {
      PackedDealer& p = (*packed)[static_cast<std::size_t>(u)];
      for (const DealerHand& h : DealerHandsOf(u).hands) {
        p.first.push_back(static_cast<std::uint32_t>(p.terms.size()));
        p.size.push_back(h.size);
        p.outcome.push_back(h.outcome);
        for (std::size_t t = 0; t < checks.size(); ++t) {
          double orders = 0;
          for (int j = 0; j < h.distinct; ++j) {
            orders += checks[t][h.cls[static_cast<std::size_t>(j)]] *
                      h.orders[static_cast<std::size_t>(j)];
          }
          p.orders[t].push_back(orders);
        }
        for (int j = 0; j < h.distinct; ++j) {
          p.terms.push_back(static_cast<std::uint16_t>(h.cls[static_cast<std::size_t>(j)] * 32 +
                                                       h.count[static_cast<std::size_t>(j)]));
          p.holeOrders.push_back(h.orders[static_cast<std::size_t>(j)]);
        }
      }
      p.first.push_back(static_cast<std::uint32_t>(p.terms.size()));
    }
    return packed;
  }();
  return (*all)[static_cast<std::size_t>(up)];
}

const DealerRest& DealerRestOf(int total, int soft) {
  // Drawing hands have a total below 32 and at most a few soft aces: one list for each, made
  // when first asked for.
  constexpr int SOFTS = 4;
  thread_local std::array<std::unique_ptr<DealerRest>, 32 * SOFTS> all{};
  assert(total >= 0 && total < 32 && soft >= 0 && soft < SOFTS);
  std::unique_ptr<DealerRest>& slot = all[static_cast<std::size_t>(total * SOFTS + soft)];
  if (slot) return *slot;
  std::map<std::pair<std::uint64_t, int>, double> found;
  Comp held{};
  // Mirrors Context::Dealer: the game's loop on the dealer's hand, from a hand that draws.
  std::function<void(int, int)> walk = [&](int t, int s) {
    for (;;) {
      if (DealerDraws(t, s)) break;
      if (SoftensAnAce(t, s)) {
        --s;
        t -= SOFT_ACE_DROP;
        continue;
      }
      found[{Pack(held), IsBust(t) ? 5 : t - DEALER_STANDS_FROM}] += 1;
      return;
    }
    for (int c = 1; c <= CLASSES; ++c) {
      ++held[c];
      walk(t + ValueOfClass(c), s + (c == 1));
      --held[c];
    }
  };
  walk(total, soft);
  auto rest = std::make_unique<DealerRest>();
  for (const auto& [key, orders] : found) {
    rest->first.push_back(static_cast<std::uint32_t>(rest->terms.size()));
    rest->outcome.push_back(static_cast<std::uint8_t>(key.second));
    rest->orders.push_back(orders);
    std::uint64_t packed = key.first;
    int size = 0;
    for (int c = CLASSES; c >= 1; --c) {
      const int k = static_cast<int>(packed & 31u);
      packed >>= 5;
      if (k == 0) continue;
      rest->terms.push_back(static_cast<std::uint16_t>(c * 32 + k));
      rest->maxCount[c] = std::max(rest->maxCount[c], k);
      size += k;
    }
    rest->size.push_back(static_cast<std::uint8_t>(size));
    rest->maxSize = std::max(rest->maxSize, size);
  }
  rest->first.push_back(static_cast<std::uint32_t>(rest->terms.size()));
  slot = std::move(rest);
  return *slot;
}

// The first two cards of a hand, judged as the game judges them before the prompt (a pair of
// aces counts 12).
Hand TwoCards(int cls1, int cls2) {
  Hand h = AddCard(AddCard(Hand{}, cls1), cls2);
  Judge(h, false);
  return h;
}

Hand HandOfRanks(const std::vector<int>& ranks, std::size_t from) {
  Hand h;
  for (std::size_t i = from; i < ranks.size(); ++i) {
    h = AddCard(h, ClassOfRank(ranks[i]));
    Judge(h, false);
  }
  return h;
}

}  // namespace

int DeckView::InDeck() const {
  // Unseen cards are in the deck unless face down; seen ones are out (earlier or this round).
  int unseenCount = 0;
  for (int r = 1; r <= RANKS; ++r) unseenCount += unseen[static_cast<std::size_t>(r)];
  return unseenCount - faceDownOut;
}

DeckView FreshDeck() {
  DeckView d;
  for (int r = 1; r <= RANKS; ++r) d.unseen[static_cast<std::size_t>(r)] = DECK_SIZE / RANKS;
  return d;
}

PlayerAction ChoiceValues::Best() const {
  PlayerAction a = PlayerAction::Stand;
  double best = -1e300;
  const std::pair<const std::optional<double>*, PlayerAction> all[] = {
      {&stand, PlayerAction::Stand},
      {&hit, PlayerAction::Hit},
      {&doubleDown, PlayerAction::Double},
      {&split, PlayerAction::Split}};
  for (const auto& [v, action] : all) {
    if (v->has_value() && **v > best) {
      best = **v;
      a = action;
    }
  }
  return a;
}

double ChoiceValues::BestValue() const {
  double best = -1e300;
  for (const std::optional<double>* v : {&stand, &hit, &doubleDown, &split}) {
    if (v->has_value()) best = std::max(best, **v);
  }
  return best;
}

namespace {

// The hole card's tilt by class, from the deck view's by rank: where the ranks of a class
// weigh differently, their mean by count.
Vec HoleTiltOf(const DeckView& deck) {
  Vec weight{}, count{};
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    weight[ClassOfRank(r)] += deck.holeTilt[i] * deck.unseen[i];
    count[ClassOfRank(r)] += deck.unseen[i];
  }
  Vec t{};
  for (int c = 1; c <= CLASSES; ++c) t[c] = count[c] > 0 ? weight[c] / count[c] : 1;
  return t;
}

// The state at a prompt described by a situation.
State StateAt(Context& c, const DeckView& deck, const Situation& at) {
  State s;
  s.x = Classes(deck.unseen);
  s.up = ClassOfRank(at.dealerUp);
  Vec tilt = CheckTilt(s.up, at.dealerNaturalRuledOut);
  const Vec hole = HoleTiltOf(deck);
  for (int r = 1; r <= CLASSES; ++r) tilt[r] *= hole[r];
  s.tilt = c.Tilt(tilt);
  if (!at.splitDone) {
    s.phase = NO_SPLIT;
    s.hand = HandOfRanks(at.main, 0);
    s.canSplit = at.main.size() == 2 && CanSplit(0, 2, at.main[0], at.main[1]);
    return s;
  }
  if (!at.onSplitHand) {
    s.phase = SPLIT_MAIN;
    s.splitCard = ClassOfRank(at.split.empty() ? at.main[0] : at.split[0]);
    s.hand = HandOfRanks(at.main, 0);
    return s;
  }
  s.phase = SPLIT_SECOND;
  Hand m = HandOfRanks(at.main, 0);
  const int bet = at.mainDoubled ? 2 : 1;
  if (at.mainPaid) {
    s.main = Ended{Ended::Paid, m.total, 1};
  } else if (IsBust(m.total)) {
    s.main = Ended{Ended::Bust, m.total, bet};
  } else {
    s.main = Ended{Ended::Standing, m.total, bet};
  }
  s.hand = HandOfRanks(at.split, 0);
  return s;
}

// Every choice's value at s, over the hole card's posterior w (by default the state's own).
ChoiceValues Means(Context& c, const State& s) {
  const Context::Choices ch = c.AllChoices(s, false, PlayerAction::Stand);
  ChoiceValues out;
  if (ch.stand) out.stand = c.Mean(s, *ch.stand);
  if (ch.hit) out.hit = c.Mean(s, *ch.hit);
  if (ch.dbl) out.doubleDown = c.Mean(s, *ch.dbl);
  if (ch.split) out.split = c.Mean(s, *ch.split);
  return out;
}

// One opening deal, its cards drawn: the player's two ranks, the up card's class, the unseen
// cards by class after them (the hole among them) and the hole card's tilt before the check.
// The round's value from there, the insurance and the check counted.
DealValue AfterDealOnce(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1,
                        int r2);
// The same deal by classes (a jack and a queen are a ten and a ten, but no pair) is worked out
// once.
DealValue AfterDeal(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1, int r2) {
  if (side == 1 && c.post != nullptr && c.Tilt(tilt) < CHECK_TILTS) {
    return AfterDeal(*c.post, side, x, tilt, up, r1, r2);
  }
  const int a = std::min(ClassOfRank(r1), ClassOfRank(r2));
  const int b = std::max(ClassOfRank(r1), ClassOfRank(r2));
  Key key;
  key.a = (Pack(x) << 1) | static_cast<std::uint64_t>(side);
  key.b = (static_cast<std::uint64_t>(c.Tilt(tilt)) << 16) | static_cast<std::uint64_t>(up << 12) |
          static_cast<std::uint64_t>(a << 8) | static_cast<std::uint64_t>(b << 4) |
          static_cast<std::uint64_t>(IsPair(r1, r2));
  if (const DealValue* hit = c.deals.Find(key)) return *hit;
  const DealValue v = AfterDealOnce(c, side, x, tilt, up, r1, r2);
  c.deals.Put(key, v);
  return v;
}

DealValue AfterDealOnce(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1,
                        int r2) {
  DealValue out;
  const Hand h = TwoCards(ClassOfRank(r1), ClassOfRank(r2));
  // Naturals: the player's first (a pair of aces is no natural: Judge made it 12).
  double w = 0, wn = 0;
  for (int r = 1; r <= CLASSES; ++r) {
    const double wr = tilt[r] * x[r];
    w += wr;
    if (DealerNatural(up, r)) wn += wr;
  }
  out.dealerNatural = w > 0 ? wn / w : 0;
  {
    Hand raw = AddCard(AddCard(Hand{}, ClassOfRank(r1)), ClassOfRank(r2));
    if (IsNatural(raw.total, raw.soft)) {
      out.playerNatural = true;
      out.value = NaturalWin(1);
      return out;
    }
  }
  const double pn = out.dealerNatural;
  double prompt = 0;
  if (pn < 1) {
    State s;
    s.side = side;
    s.x = x;
    s.up = up;
    // The hole card's posterior after the check (and after what a reshuffle in the deal told
    // of it: it came from the deck before).
    const Vec check = CheckTilt(up, true);
    Vec tilted{};
    for (int r = 1; r <= CLASSES; ++r) tilted[r] = check[r] * tilt[r];
    s.tilt = c.Tilt(tilted);
    s.phase = NO_SPLIT;
    s.hand = h;
    s.canSplit = CanSplit(0, 2, r1, r2);
    if (c.policy != nullptr) {
      prompt = c.Mean(s, c.Prompt(s));
    } else {
      prompt = Means(c, s).BestValue();
    }
  }
  const double decline = pn * -1.0 + (1 - pn) * prompt;
  // Insurance is offered on an ace up (the first dealer card made a soft ace).
  if (up != 1) {
    out.value = decline;
    return out;
  }
  const double take =
      decline + pn * InsuranceResult(1, true) + (1 - pn) * InsuranceResult(1, false);
  if (c.policy != nullptr) {
    out.value = c.takeInsurance ? take : decline;
  } else {
    out.value = std::max(take, decline);
  }
  return out;
}

void Account(RoundValue& out, double p, const DealValue& d) {
  out.best += p * d.value;
  out.dealerNatural += p * d.dealerNatural;
  if (d.playerNatural) out.playerNatural += p;
}
// The up card and the player's two cards drawn from `base` with the hole card unseen among
// them: by symmetry they are the first three of a uniform order of base.
void Exchangeable(Context& c, RoundValue& out, double weight, int side, const RankCounts& base,
                  int fixedUp) {
  const Vec ones = CheckTilt(1, false);
  int n = 0;
  for (int r = 1; r <= RANKS; ++r) n += base[static_cast<std::size_t>(r)];
  RankCounts b = base;
  for (int u = 1; u <= RANKS; ++u) {
    double pu = 1;
    if (fixedUp == 0) {
      if (b[static_cast<std::size_t>(u)] == 0) continue;
      pu = static_cast<double>(b[static_cast<std::size_t>(u)]) / n;
      --b[static_cast<std::size_t>(u)];
    } else if (u != fixedUp) {
      continue;
    }
    const int m = fixedUp == 0 ? n - 1 : n;
    for (int a = 1; a <= RANKS; ++a) {
      if (b[static_cast<std::size_t>(a)] == 0) continue;
      const double pa = static_cast<double>(b[static_cast<std::size_t>(a)]) / m;
      --b[static_cast<std::size_t>(a)];
      for (int bb = 1; bb <= RANKS; ++bb) {
        if (b[static_cast<std::size_t>(bb)] == 0) continue;
        const double pb = static_cast<double>(b[static_cast<std::size_t>(bb)]) / (m - 1);
        --b[static_cast<std::size_t>(bb)];
        Account(out, weight * pu * pa * pb,
                AfterDeal(c, side, Classes(b), ones, ClassOfRank(u), a, bb));
        ++b[static_cast<std::size_t>(bb)];
      }
      ++b[static_cast<std::size_t>(a)];
    }
    if (fixedUp == 0) ++b[static_cast<std::size_t>(u)];
  }
}

// The round from all 52 cards after a reshuffle, for each up card: the same for every deck
// view, so worked out once (on the first query that needs it).
const std::array<RoundValue, RANKS + 1>& FullDeckByUp() {
  static const std::array<RoundValue, RANKS + 1> table = [] {
    std::array<RoundValue, RANKS + 1> t{};
    const DeckView fresh = FreshDeck();
    Context c = MakeContext(fresh, true);
    for (int u = 1; u <= RANKS; ++u) {
      RankCounts base = fresh.unseen;
      --base[static_cast<std::size_t>(u)];
      Exchangeable(c, t[static_cast<std::size_t>(u)], 1, 1, base, u);
    }
    return t;
  }();
  return table;
}
void AddScaled(RoundValue& out, double p, const RoundValue& v) {
  out.best += p * v.best;
  out.playerNatural += p * v.playerNatural;
  out.dealerNatural += p * v.dealerNatural;
}

RoundValue NextRound(Context& c, const DeckView& deck) {
  RoundValue out;
  const RankCounts& u0 = deck.unseen;
  int n0 = 0;
  for (int r = 1; r <= RANKS; ++r) n0 += u0[static_cast<std::size_t>(r)];
  const int k0 = n0 - c.earlierDown;
  const double p0 = ReshuffleChance(k0), p1 = ReshuffleChance(k0 - 1), p2 = ReshuffleChance(k0 - 2),
               p3 = ReshuffleChance(k0 - 3);
  RankCounts full{};
  for (int r = 1; r <= RANKS; ++r) {
    full[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(
        u0[static_cast<std::size_t>(r)] + deck.earlierSeen[static_cast<std::size_t>(r)]);
  }
  const auto account = [&](double p, const DealValue& d) { Account(out, p, d); };
  const auto exchangeable = [&](double weight, int side, const RankCounts& base, int fixedUp) {
    Exchangeable(c, out, weight, side, base, fixedUp);
  };
  // After a reshuffle in the deal every card but the up card is back: with best play on all
  // 52 cards that is the table above. A fresh deck is that table too (nothing to come back).
  const bool all52 =
      full == FreshDeck().unseen && c.policy == nullptr && !c.exactSplit && c.memoise;
  const bool fresh = all52 && u0 == full;
  // No reshuffle in the deal.
  const double none = (1 - p0) * (1 - p1) * (1 - p2) * (1 - p3);
  if (none > 0 && !fresh) exchangeable(none, 0, u0, 0);
  // A reshuffle on the up card (all cards back), or on the hole card (all but the up card).
  const double onUp = fresh ? 1 : p0;
  // The chance of each unseen card as the up card with the reshuffle on the hole card; none
  // where every card is out (the up card's draw reshuffles for sure).
  const double onHole = fresh || n0 == 0 ? 0 : (1 - p0) * p1 / n0;
  for (int u = 1; u <= RANKS; ++u) {
    const double pu = onUp * full[static_cast<std::size_t>(u)] / DECK_SIZE +
                      onHole * u0[static_cast<std::size_t>(u)];
    if (pu <= 0) continue;
    if (all52) {
      AddScaled(out, pu, FullDeckByUp()[static_cast<std::size_t>(u)]);
      continue;
    }
    RankCounts f = full;
    if (f[static_cast<std::size_t>(u)] == 0) continue;
    --f[static_cast<std::size_t>(u)];
    int nf = 0;
    for (int r = 1; r <= RANKS; ++r) nf += full[static_cast<std::size_t>(r)];
    // With the up card fixed its own chance is in pu: by the full deck's count on the up card
    // branch, by the old deck's on the hole card branch.
    exchangeable(
        onUp * full[static_cast<std::size_t>(u)] / nf + onHole * u0[static_cast<std::size_t>(u)], 1,
        f, u);
  }
  if (fresh) return out;
  // A reshuffle on a player card, the hole card already out: it was dealt from the old deck.
  // cardsBefore: the player cards dealt before the reshuffle (0 or 1).
  for (int before = 0; before <= 1; ++before) {
    const double pr = before == 0 ? (1 - p0) * (1 - p1) * p2 : (1 - p0) * (1 - p1) * (1 - p2) * p3;
    if (pr <= 0) continue;
    RankCounts b = u0;
    int n = n0;
    for (int u = 1; u <= RANKS; ++u) {
      if (b[static_cast<std::size_t>(u)] == 0) continue;
      const double pu = static_cast<double>(b[static_cast<std::size_t>(u)]) / n;
      --b[static_cast<std::size_t>(u)];
      for (int a = 1; a <= RANKS; ++a) {
        // a: the player's first card, from the old deck when before == 1.
        double pa = 1;
        if (before == 1) {
          if (b[static_cast<std::size_t>(a)] == 0) continue;
          pa = static_cast<double>(b[static_cast<std::size_t>(a)]) / (n - 1);
          --b[static_cast<std::size_t>(a)];
        } else if (a != 1) {
          break;  // one pass: the first card is drawn after the reshuffle below
        }
        // The old deck the hole card came from (the hole among b), and the deck after: all
        // cards but the round's seen ones.
        RankCounts f = full;
        --f[static_cast<std::size_t>(u)];
        if (before == 1) --f[static_cast<std::size_t>(a)];
        int nf = 0, nb = 0;
        for (int r = 1; r <= RANKS; ++r) {
          nf += f[static_cast<std::size_t>(r)];
          nb += b[static_cast<std::size_t>(r)];
        }
        // Enumerate the hole's rank and the cards after the reshuffle.
        for (int c1 = 1; c1 <= RANKS; ++c1) {
          for (int c2 = 1; c2 <= RANKS; ++c2) {
            if (before == 1 && c1 != 1) break;
            const int first = before == 1 ? a : c1;
            const int second = c2;
            // Joint over the hole rank h: P(h) from b, then the post cards from f - h.
            Vec post{};
            double total = 0;
            for (int h = 1; h <= RANKS; ++h) {
              if (b[static_cast<std::size_t>(h)] == 0) continue;
              RankCounts g = f;
              --g[static_cast<std::size_t>(h)];
              double q = static_cast<double>(b[static_cast<std::size_t>(h)]) / nb;
              int ng = nf - 1;
              if (before == 0) {
                if (g[static_cast<std::size_t>(first)] == 0) continue;
                q *= static_cast<double>(g[static_cast<std::size_t>(first)]) / ng;
                --g[static_cast<std::size_t>(first)];
                --ng;
              }
              if (g[static_cast<std::size_t>(second)] == 0) continue;
              q *= static_cast<double>(g[static_cast<std::size_t>(second)]) / ng;
              post[ClassOfRank(h)] += q;
              total += q;
            }
            if (total <= 0) continue;
            RankCounts x = f;
            if (before == 0) --x[static_cast<std::size_t>(first)];
            --x[static_cast<std::size_t>(second)];
            const Comp xc = Classes(x);
            Vec tilt{};
            for (int r = 1; r <= CLASSES; ++r) tilt[r] = xc[r] > 0 ? post[r] / total / xc[r] : 0;
            account(pr * pu * pa * total, AfterDeal(c, 1, xc, tilt, ClassOfRank(u), first, second));
          }
        }
        if (before == 1) ++b[static_cast<std::size_t>(a)];
      }
      ++b[static_cast<std::size_t>(u)];
    }
  }
  return out;
}

}  // namespace

ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at, const Tuning& tuning) {
  Context c = MakeContext(deck, tuning.memoise, tuning.exactSplit);
  State s = StateAt(c, deck, at);
  if (tuning.leaveOutSplit) s.canSplit = false;
  ChoiceValues out;
  if (s.phase == SPLIT_MAIN && !c.exactSplit) {
    // Hand by hand, as the split was priced: the main hand's choices, and the split hand's
    // value alone added to each.
    State alone = s;
    alone.phase = NO_SPLIT;
    alone.hand = AddCard(Hand{}, s.splitCard);
    const double second = c.Mean(alone, c.CardTo(alone, false));
    s.phase = NO_SPLIT;
    out = Means(c, s);
    for (std::optional<double>* v : {&out.stand, &out.hit, &out.doubleDown, &out.split}) {
      if (v->has_value()) **v += second;
    }
  } else {
    out = Means(c, s);
  }
  Record(c);
  return out;
}

ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at) {
  Tuning exact;
  exact.exactSplit = true;
  return ValuesAtPrompt(deck, at, exact);
}

InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                  const std::vector<int>& hand) {
  Tuning exact;
  exact.exactSplit = true;
  return ValuesAtInsurance(deck, dealerUp, hand, exact);
}

InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp, const std::vector<int>& hand,
                                  const Tuning& tuning) {
  Context c = MakeContext(deck, tuning.memoise, tuning.exactSplit);
  const int up = ClassOfRank(dealerUp);
  const Comp x = Classes(deck.unseen);
  const Vec hole = HoleTiltOf(deck);
  double w = 0, wn = 0;
  for (int r = 1; r <= CLASSES; ++r) {
    w += hole[r] * x[r];
    if (DealerNatural(up, r)) wn += hole[r] * x[r];
  }
  const double pn = w > 0 ? wn / w : 0;
  double prompt = 0;
  if (pn < 1 && hand.size() == 2) {
    Situation at;
    at.dealerUp = dealerUp;
    at.dealerNaturalRuledOut = true;
    at.main = hand;
    prompt = Means(c, StateAt(c, deck, at)).BestValue();
  }
  InsuranceValues out;
  out.decline = -pn + (1 - pn) * prompt;
  out.take = out.decline + pn * InsuranceResult(1, true) + (1 - pn) * InsuranceResult(1, false);
  Record(c);
  return out;
}

RoundValue ValueOfNextRound(const DeckView& deck, const Tuning& tuning) {
  Context c = MakeContext(deck, tuning.memoise, tuning.exactSplit, !tuning.exactSplit);
  const RoundValue out = NextRound(c, deck);
  Record(c);
  return out;
}

RoundValue ValueOfNextRound(const DeckView& deck) {
  return ValueOfNextRound(deck, Tuning{});
}

double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy, bool takeInsurance,
                            const Tuning& tuning) {
  Context c = MakeContext(deck, true, tuning.exactSplit);
  c.post = nullptr;
  c.policy = &policy;
  c.takeInsurance = takeInsurance;
  const RoundValue out = NextRound(c, deck);
  Record(c);
  return out.best;
}

DealerTotals DealerOutcomes(const DeckView& deck, int dealerUp, bool naturalRuledOut) {
  Context c = MakeContext(deck, true);
  const int up = ClassOfRank(dealerUp);
  const Comp x = Classes(deck.unseen);
  DealerTotals out;
  const auto play = [&](double p, int side, const Comp& d, int hole) {
    if (DealerNatural(up, hole)) {
      out.natural += p;
      return;
    }
    const Dist dd =
        c.Dealer(side, d, ValueOfClass(up) + ValueOfClass(hole), (up == 1) + (hole == 1));
    for (std::size_t i = 0; i < out.total.size(); ++i) out.total[i] += p * dd.total[i];
    out.bust += p * dd.bust;
  };
  Vec t = CheckTilt(up, naturalRuledOut);
  if (deck.faceDownThisRound > 0) {
    const Vec hole = HoleTiltOf(deck);
    for (int r = 1; r <= CLASSES; ++r) t[r] *= hole[r];
    double w = 0;
    for (int r = 1; r <= CLASSES; ++r) w += t[r] * x[r];
    for (int r = 1; r <= CLASSES; ++r) {
      if (t[r] * x[r] <= 0) continue;
      Comp d = x;
      --d[r];
      play(t[r] * x[r] / w, 0, d, r);
    }
  } else {
    // The hole card is still to come: drawn like any card, then conditioned on the check.
    double w = 0;
    std::vector<std::tuple<double, int, Comp, int>> holes;
    c.Draws(0, x, [&](double p, int side, const Comp& d, int r) {
      if (t[r] <= 0) return;
      holes.emplace_back(p, side, d, r);
      w += p;
    });
    for (const auto& [p, side, d, r] : holes) play(p / w, side, d, r);
  }
  Record(c);
  return out;
}

double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy, bool takeInsurance) {
  return ValueOfNextRoundWith(deck, policy, takeInsurance, Tuning{});
}

TableSize LastTableSize() {
  return lastSize;
}

}  // namespace dd::coach
