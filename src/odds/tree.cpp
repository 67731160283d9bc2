#include <algorithm>
#include <cstddef>
#include <optional>

#include "odds/context.hpp"
#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

// Every hand played: the dealer's turn and the settlement.
double Context::Settle(const State& s, const Ended* hands, int count) {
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
      e += dd.total[static_cast<std::size_t>(t)] * Showdown(hands[i].total, DEALER_STANDS_FROM + t);
    u += hands[i].bet * e;
  }
  return u;
}

// The current hand is over: the next hand, or the dealer.
double Context::HandOver(const State& s, Ended e) {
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
      n.hand = WithCard(n.hand, s.splitCard);
      if (plan != nullptr) return plan->At(*this, n, false);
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
double Context::CardTo(const State& s, bool doubled) {
  double u = 0;
  PlayerDraws(s, [&](double factor, int side, const Comp& x2, int tilt2, int c) {
    State n = s;
    n.side = side;
    n.x = x2;
    n.tilt = tilt2;
    n.hand = WithCard(s.hand, c);
    n.canSplit = false;
    u += factor * Resolve(n, doubled);
  });
  return u;
}

double Context::Resolve(State& n, bool doubled) {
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

ChoiceValues Context::AllChoices(const State& s, bool onlyOne, PlayerAction one) {
  ChoiceValues c;
  const auto want = [&](PlayerAction a) { return !onlyOne || a == one; };
  if (want(PlayerAction::Stand)) {
    c[PlayerAction::Stand] = HandOver(s, Ended{Ended::Standing, s.hand.total, 1});
  }
  if (want(PlayerAction::Hit)) c[PlayerAction::Hit] = CardTo(s, false);
  if (CanDouble(s.hand.cards) && want(PlayerAction::Double)) {
    c[PlayerAction::Double] = CardTo(s, true);
  }
  if (s.canSplit && s.phase == NO_SPLIT && want(PlayerAction::Split)) {
    State n = s;
    n.phase = SPLIT_MAIN;
    n.canSplit = false;
    n.splitCard = SplitClass(s);
    n.hand = WithCard(Hand{}, n.splitCard);
    if (exactSplit) {
      c[PlayerAction::Split] = CardTo(n, false);
    } else {
      // Each hand alone on the deck less the pair, its values added: see the header.
      n.phase = NO_SPLIT;
      c[PlayerAction::Split] = 2 * CardTo(n, false);
    }
  }
  return c;
}

PolicyView Context::ViewOf(const State& s) const {
  PolicyView pv;
  pv.total = s.hand.total;
  pv.softAces = s.hand.softAces;
  pv.cards = s.hand.cards;
  pv.dealerUp = ValueOfClass(s.up);
  pv.canDouble = CanDouble(s.hand.cards);
  pv.canSplit = s.canSplit && s.phase == NO_SPLIT;
  pv.pairValue = pv.canSplit ? ValueOfClass(SplitClass(s)) : 0;
  pv.onSplitHand = s.phase == SPLIT_SECOND;
  return pv;
}

FlatMap<Key, double, KeyHash>& Context::TableFor(const State& s) {
  if (s.side == 0 || s.tilt < CHECK_TILTS) return player;
  if (s.tilt != tiltedOf) {
    tilted.Clear();
    tiltedDealer.Clear();
    tiltedOf = s.tilt;
  }
  return tilted;
}

// The value of the prompt, the choice made on the player's knowledge (best, or the policy's).
double Context::Prompt(const State& s) {
  Poll();
  if (plan != nullptr && s.phase == SPLIT_MAIN) {
    if (s.side == 1 && post != nullptr && s.tilt < CHECK_TILTS) return plan->At(*this, s, true);
    // Gathering, each main hand's prompt is walked once, its value meaning nothing.
    if (plan->gathering) {
      if (plan->WalkedBefore(s)) return 0;
      AllChoices(s, false, PlayerAction::Stand);
      return 0;
    }
  }
  if (s.side == 1 && post != nullptr && s.tilt < CHECK_TILTS) return post->Prompt(s);
  if (s.side == 1 && post != nullptr && policy == nullptr && s.phase == NO_SPLIT && !s.canSplit) {
    // A single hand after a reshuffle that tilted the hole card: from the shared
    // certificates (see Certified).
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    return Dot(t, post->Certified(s, t, nullptr));
  }
  const Key key = StateKey(s);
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
    u = *AllChoices(s, true, a)[a];
  } else if (s.phase == NO_SPLIT) {
    u = BestOfHand(s);
  } else {
    u = AllChoices(s, false, PlayerAction::Stand).BestValue();
  }
  if (keep) table.Put(key, u);
  return u;
}

// At most what a hit (or a double) can be worth: a card that busts loses the stake, any other
// wins at most the best this hand can still win. The same draws as PlayerDraws, the weight
// after each card worked out without naming its tilt.
double Context::UpperBound(const State& s, bool doubled) {
  const double bet = doubled ? 2 : 1;
  // A doubled hand stands on its card: it wins at most a showdown; a hit may go on to five.
  const double top =
      bet * (doubled ? Showdown(BLACKJACK, BLACKJACK + 1) : std::max(FiveCardWin(1), 1.0));
  const auto result = [&](int c) {
    Hand h = WithCard(s.hand, c);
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
double Context::BestOfHand(const State& s) {
  double best = HandOver(s, Ended{Ended::Standing, s.hand.total, 1});
  if (UpperBound(s, false) > best) best = std::max(best, CardTo(s, false));
  if (CanDouble(s.hand.cards) && UpperBound(s, true) > best) best = std::max(best, CardTo(s, true));
  if (s.canSplit) {
    best = std::max(best, *AllChoices(s, true, PlayerAction::Split)[PlayerAction::Split]);
  }
  return best;
}

// Every choice's value at s, over the hole card's posterior w (by default the state's own).
ChoiceValues Means(Context& c, const State& s) {
  ChoiceValues out = c.AllChoices(s, false, PlayerAction::Stand);
  for (std::optional<double>& v : out.value) {
    if (v) *v = c.Mean(s, *v);
  }
  return out;
}

// One opening deal, its cards drawn: the player's two ranks, the up card's class, the unseen
// cards by class after them (the hole among them) and the hole card's tilt before the check.

}  // namespace dd::odds::detail
