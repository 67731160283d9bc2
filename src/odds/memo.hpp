#pragma once
// The memo of the engine's subtrees: an open-addressing table, and the keys it is asked with. A
// key packs its fields at declared widths, the compiler checking that they fit; a key is never
// the empty Key{} (a free slot), since every one packs a non-empty set of cards or a marker bit.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "odds/classes.hpp"
#include "odds/state.hpp"

namespace dd::odds::detail {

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

struct KeyHash {
  std::size_t operator()(const Key& k) const { return U64Hash{}(k.a ^ U64Hash{}(k.b)); }
};

// The keys, field by field from the top bit down; each width holds its field's largest value.
// A set of cards X or d: COMP_BITS (see classes.hpp). side: 1 bit. An up card or a split card
// (a class): 4 bits. A hand's total before the dealer's loop judges it (at most 10 + 11 + 11
// less what it softened): 8 bits; soft aces: 3 bits. At a prompt the total is at most 21 (5
// bits), soft aces at most 3 (2 bits), cards at most 5 (4 bits). A tilt's number takes what
// is left of its word.
inline constexpr int SIDE_BITS = 1;
inline constexpr int CLASS_FIELD_BITS = 4;
inline constexpr int DEALER_TOTAL_BITS = 8;
inline constexpr int DEALER_SOFT_BITS = 3;
inline constexpr int PHASE_BITS = 2;
inline constexpr int PROMPT_TOTAL_BITS = 5;
inline constexpr int PROMPT_SOFT_BITS = 2;
inline constexpr int PROMPT_CARDS_BITS = 4;
inline constexpr int ENDED_BITS = 7;
// The marker of a key of the dealer's totals at a state (DealerAtKey, PerHoleKey): a bit no
// up card reaches, so that no such key is the empty one.
inline constexpr int DEALER_MARK_BIT = 30;
static_assert(CLASSES < (1 << CLASS_FIELD_BITS));
static_assert(BLACKJACK + 10 < (1 << DEALER_TOTAL_BITS));
static_assert(4 < (1 << DEALER_SOFT_BITS));
static_assert(SPLIT_SECOND < (1 << PHASE_BITS));
static_assert(BLACKJACK < (1 << PROMPT_TOTAL_BITS));
static_assert(FIVE_CARDS < (1 << PROMPT_CARDS_BITS));
static_assert(MOST_ENDED_CODE < (1 << ENDED_BITS));
static_assert(COMP_BITS + DEALER_TOTAL_BITS + DEALER_SOFT_BITS + SIDE_BITS <= 64);
static_assert(COMP_BITS + SIDE_BITS <= 64);
static_assert(COMP_BITS + CLASS_FIELD_BITS <= 64);

// The dealer's hand of total/soft drawing from d (Context::Dealer).
inline std::uint64_t DealerKey(const Comp& d, int side, int total, int soft) {
  return (Pack(d) << (SIDE_BITS + DEALER_TOTAL_BITS + DEALER_SOFT_BITS)) |
         (static_cast<std::uint64_t>(side) << (DEALER_TOTAL_BITS + DEALER_SOFT_BITS)) |
         (static_cast<std::uint64_t>(total) << DEALER_SOFT_BITS) | static_cast<std::uint64_t>(soft);
}
// The dealer's totals at X for every hole card, by tilt and up card (Context::DealerAt).
inline Key DealerAtKey(const Comp& x, int side, int tilt, int up) {
  Key key;
  key.a = (Pack(x) << SIDE_BITS) | static_cast<std::uint64_t>(side);
  key.b = (static_cast<std::uint64_t>(tilt) << CLASS_FIELD_BITS) | static_cast<std::uint64_t>(up) |
          1u << DEALER_MARK_BIT;
  return key;
}
// The same for each hole card, after a reshuffle (Context::PerHoleAt).
inline Key PerHoleKey(const Comp& x, int up) {
  Key key;
  key.a = (Pack(x) << SIDE_BITS) | 1u;
  key.b = static_cast<std::uint64_t>(up) | 1u << DEALER_MARK_BIT;
  return key;
}
// The same under one tilt of a reshuffle in the round (Context::DealerAt).
inline std::uint64_t TiltedDealerKey(const Comp& x, int up) {
  return (Pack(x) << CLASS_FIELD_BITS) | static_cast<std::uint64_t>(up);
}
// A state at the prompt (Context::Prompt, Context::Certified).
inline Key StateKey(const State& s) {
  static_assert(CLASS_FIELD_BITS + PHASE_BITS + PROMPT_TOTAL_BITS + PROMPT_SOFT_BITS +
                    PROMPT_CARDS_BITS + 1 + CLASS_FIELD_BITS + ENDED_BITS <
                64 - 16);  // the tilt's number keeps 16 bits and more
  Key k;
  k.a = (Pack(s.x) << SIDE_BITS) | static_cast<std::uint64_t>(s.side);
  std::uint64_t b = static_cast<std::uint64_t>(s.tilt);
  b = (b << CLASS_FIELD_BITS) | static_cast<std::uint64_t>(s.up);
  b = (b << PHASE_BITS) | s.phase;
  b = (b << PROMPT_TOTAL_BITS) | static_cast<std::uint64_t>(s.hand.total);
  b = (b << PROMPT_SOFT_BITS) | static_cast<std::uint64_t>(s.hand.softAces);
  b = (b << PROMPT_CARDS_BITS) | static_cast<std::uint64_t>(s.hand.cards);
  b = (b << 1) | static_cast<std::uint64_t>(s.canSplit);
  b = (b << CLASS_FIELD_BITS) | static_cast<std::uint64_t>(s.splitCard);
  b = (b << ENDED_BITS) | static_cast<std::uint64_t>(s.phase == SPLIT_SECOND ? s.main.Code() : 0);
  k.b = b;
  return k;
}
// An opening deal: X, the side, the tilt, the up card, the player's two classes (a <= b) and
// whether the two ranks are a pair (AfterDeal).
inline Key DealKey(const Comp& x, int side, int tilt, int up, int a, int b, bool pair) {
  Key key;
  key.a = (Pack(x) << SIDE_BITS) | static_cast<std::uint64_t>(side);
  key.b = (static_cast<std::uint64_t>(tilt) << 16) | static_cast<std::uint64_t>(up << 12) |
          static_cast<std::uint64_t>(a << 8) | static_cast<std::uint64_t>(b << 4) |
          static_cast<std::uint64_t>(pair);
  return key;
}

}  // namespace dd::odds::detail
