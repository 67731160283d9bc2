/*
 * Turns a deck view and a situation into an engine context and state, walks them and hands back
 * the values. Each Engine query runs inside Run, which makes a stop an empty result, and records
 * its table size as its last step. An exact split at a prompt goes to SpreadMeans, whose pieces
 * come back through WorkPiece, possibly on several engines sharing one plan. The free functions at
 * the end borrow an engine from a pool for one call and keep the size it reported per thread.
 */
#include "odds/odds.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "odds/context.hpp"
#include "odds/deal.hpp"
#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds {

using namespace detail;

int DeckView::InDeck() const {
  // Unseen cards are in the deck unless face down; seen ones are out (earlier or this round).
  int unseenCount = 0;
  for (int r = 1; r <= RANKS; ++r) unseenCount += unseen[static_cast<std::size_t>(r)];
  // With 49 cards unseen and one of them the dealer's hole card, 48 can be drawn.
  return unseenCount - faceDownOut;
}

DeckView FreshDeck() {
  DeckView d;
  // 52 / 13 gives four of each rank; index 0 stays zero, as no rank uses it.
  for (int r = 1; r <= RANKS; ++r) d.unseen[static_cast<std::size_t>(r)] = DECK_SIZE / RANKS;
  return d;
}

PlayerAction ChoiceValues::Best() const {
  PlayerAction a = PlayerAction::Stand;
  double best = -1e300;
  for (const ActionKey& k : ACTION_KEYS) {
    const std::optional<double>& v = (*this)[k.action];
    // The strict comparison keeps the earlier of two equal choices. With every choice empty the
    // answer stays Stand.
    if (v.has_value() && *v > best) {
      best = *v;
      a = k.action;
    }
  }
  return a;
}

double ChoiceValues::BestValue() const {
  // The start value is also what comes back when no choice has a value, so it must not be read as
  // a result then.
  double best = -1e300;
  for (const std::optional<double>& v : value) {
    if (v) best = std::max(best, *v);
  }
  return best;
}

namespace {

// The state at a prompt described by a situation.
// A call on the engine's tables; empty where it was stopped.
template <typename F>
auto Run(Tables& tables, F&& call) -> std::optional<decltype(call(tables))> {
  // An engine already stopped answers without touching its tables. Relaxed order is enough, since
  // the flag publishes no other data.
  if (tables.stop->load(std::memory_order_relaxed)) return std::nullopt;
  try {
    return call(tables);
  } catch (const Stopped&) {
    return std::nullopt;
  }
}

// The tuning for prompt and insurance queries asked without one; whole rounds start from a plain
// Tuning, which prices each split hand alone.
Tuning ExactSplit() {
  Tuning exact;
  exact.exactSplit = true;
  return exact;
}

State StateAt(Context& c, const DeckView& deck, const Situation& at) {
  State s;
  // The unseen counts still include the face-down hole card; the tilt says how likely each class
  // is to be it.
  s.x = Classes(deck.unseen);
  s.up = ClassOfRank(at.dealerUp);
  Vec tilt = CheckTilt(s.up, at.dealerNaturalRuledOut);
  const Vec hole = HoleTiltOf(deck);
  // The two tilts multiply class by class, so a class the check ruled out stays at 0 whatever
  // weight the deck view gives it. The state stores only the tilt's number in this context, so it
  // belongs with this context.
  for (int r = 1; r <= CLASSES; ++r) tilt[r] *= hole[r];
  s.tilt = c.Tilt(tilt);
  if (!at.splitDone) {
    s.phase = NO_SPLIT;
    s.hand = HandOfRanks(at.main, 0);
    // Asked on ranks, not classes: a ten and a king share a class but are no pair.
    s.canSplit = at.main.size() == 2 && CanSplit(0, 2, at.main[0], at.main[1]);
    return s;
  }
  if (!at.onSplitHand) {
    s.phase = SPLIT_MAIN;
    // Both cards of a pair have the same rank, so the main hand's first card stands in while the
    // split hand is not listed.
    s.splitCard = ClassOfRank(at.split.empty() ? at.main[0] : at.split[0]);
    s.hand = HandOfRanks(at.main, 0);
    return s;
  }
  s.phase = SPLIT_SECOND;
  Hand m = HandOfRanks(at.main, 0);
  const int bet = at.mainDoubled ? 2 : 1;
  // Paid has to be asked first: a hand won by five cards is not bust and would otherwise pass for
  // a standing one. The stake matters for the other two ends: standing on 20 has Code 23, and 55
  // when doubled (3 + 32 + 20).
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

// Whether the choices at s play an exact split: then in pieces (split.cpp), over the tuning's
// spread or one after another on this engine. In the order of their cards, the pieces share
// more of the tables than the split walked as a whole.
bool SplitAhead(const Context& c, const State& s, const Tuning& tuning) {
  // Once the split hand is being played, the main hand's end is known and no pieces are left to
  // share out, so that phase is walked directly.
  return c.exactSplit && tuning.splitInPieces &&
         (s.phase == SPLIT_MAIN || (s.phase == NO_SPLIT && s.canSplit));
}

}  // namespace

bool Engine::WorkPiece(SplitPlan& plan, std::size_t i) {
  return Run(*tables_,
             [&](Tables& tables) {
               Context* c = nullptr;
               {
                 // Several engines may work on one plan at once, so finding or adding a context is
                 // done under the lock; the pricing below runs outside it.
                 const std::lock_guard lock(plan.mutex);
                 for (auto& [engine, context] : plan.contexts) {
                   if (engine == this) c = context.get();
                 }
                 if (c == nullptr) {
                   // Each engine gets one context per plan and reuses it for its later pieces. The
                   // context sits behind a unique_ptr, so its address holds while other engines
                   // add theirs to the list.
                   plan.contexts.emplace_back(this, std::make_unique<Context>(tables.MakeContext(
                                                        plan.deck, plan.memoise, true)));
                   c = plan.contexts.back().second.get();
                 }
               }
               // No lock is needed here: the spread hands out each index once, so no two calls
               // write the same slot.
               plan.values[i] = PieceValue(*c, plan.pieces[i]);
               return true;
             })
      .has_value();
}

const Spread& Engine::SpreadOf(const Tuning& tuning) {
  if (tuning.spread != nullptr) return *tuning.spread;
  if (!alone_) {
    // Built on first use and kept as a member, because SpreadOf returns a reference to it. It runs
    // the pieces in order on this engine and gives up at the first that was stopped.
    alone_ = [this](std::size_t count, const SplitPiece& piece) {
      for (std::size_t i = 0; i < count; ++i) {
        if (!piece(*this, i)) return false;
      }
      return true;
    };
  }
  return alone_;
}

std::optional<ChoiceValues> Engine::ValuesAtPrompt(const DeckView& deck, const Situation& at,
                                                   const Tuning& tuning) {
  return Run(*tables_, [&](Tables& tables) {
    Context c = tables.MakeContext(deck, tuning.memoise, tuning.exactSplit);
    State s = StateAt(c, deck, at);
    // Clearing the flag also makes SplitAhead false at an unsplit prompt, so the costly pieces are
    // not started.
    if (tuning.leaveOutSplit) s.canSplit = false;
    ChoiceValues out;
    if (SplitAhead(c, s, tuning)) {
      out = SpreadMeans(c, s, deck, SpreadOf(tuning));
    } else if (s.phase == SPLIT_MAIN && !c.exactSplit) {
      // Hand by hand, as the split was priced: the main hand's choices, and the split hand's
      // value alone added to each.
      State alone = s;
      alone.phase = NO_SPLIT;
      // The split hand starts again from its one card: after a pair of eights it is a hand of 8
      // with its second card still to come.
      alone.hand = WithCard(Hand{}, s.splitCard);
      const double second = c.Mean(alone, c.CardTo(alone, false));
      s.phase = NO_SPLIT;
      out = Means(c, s);
      for (std::optional<double>& v : out.value) {
        // The same amount goes onto each allowed choice, so their order does not change: 0.10 and
        // -0.20 with a split hand worth 0.05 become 0.15 and -0.15.
        if (v) *v += second;
      }
    } else {
      out = Means(c, s);
    }
    // A stopped call never gets this far, so the recorded size stays that of the last call that
    // finished.
    tables.Record(c);
    return out;
  });
}

std::optional<ChoiceValues> Engine::ValuesAtPrompt(const DeckView& deck, const Situation& at) {
  return ValuesAtPrompt(deck, at, ExactSplit());
}

std::optional<InsuranceValues> Engine::ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                         const std::vector<int>& hand) {
  return ValuesAtInsurance(deck, dealerUp, hand, ExactSplit());
}

std::optional<InsuranceValues> Engine::ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                         const std::vector<int>& hand,
                                                         const Tuning& tuning) {
  return Run(*tables_, [&](Tables& tables) {
    Context c = tables.MakeContext(deck, tuning.memoise, tuning.exactSplit);
    const int up = ClassOfRank(dealerUp);
    const Comp x = Classes(deck.unseen);
    const Vec hole = HoleTiltOf(deck);
    double w = 0, wn = 0;
    // Sums the hole card's posterior weight, in all and over the classes that make a natural. With
    // an ace up, two small player cards and an otherwise fresh deck, 16 of the 49 unseen cards are
    // tens, so pn is 16/49, about 0.327. No weight at all gives 0 instead of a division by zero.
    for (int r = 1; r <= CLASSES; ++r) {
      w += hole[r] * x[r];
      if (DealerNatural(up, r)) wn += hole[r] * x[r];
    }
    const double pn = w > 0 ? wn / w : 0;
    double prompt = 0;
    // When the natural is certain the prompt is never reached, so its value would be multiplied by
    // 0 and the walk is skipped.
    if (pn < 1 && hand.size() == 2) {
      Situation at;
      at.dealerUp = dealerUp;
      // Play goes on only if the check finds no natural, so the prompt is priced on that
      // condition; pn itself was taken before the check.
      at.dealerNaturalRuledOut = true;
      at.main = hand;
      const State s = StateAt(c, deck, at);
      prompt = (SplitAhead(c, s, tuning) ? SpreadMeans(c, s, deck, SpreadOf(tuning)) : Means(c, s))
                   .BestValue();
    }
    InsuranceValues out;
    // A dealer natural loses the wager, otherwise the prompt's best value counts: with pn = 16/49
    // and a prompt worth 0.10 this is about -0.259. Insurance is settled on the hole card alone
    // and leaves the play as it was, so taking it only adds its own expected result.
    out.decline = -pn + (1 - pn) * prompt;
    out.take = out.decline + pn * InsuranceResult(1, true) + (1 - pn) * InsuranceResult(1, false);
    tables.Record(c);
    return out;
  });
}

std::optional<RoundValue> Engine::ValueOfNextRound(const DeckView& deck, const Tuning& tuning) {
  return Run(*tables_, [&](Tables& tables) {
    Context c = tables.MakeContext(deck, tuning.memoise, tuning.exactSplit, !tuning.exactSplit);
    const RoundValue out = NextRound(tables, c, deck);
    tables.Record(c);
    return out;
  });
}

std::optional<double> Engine::ValueOfNextRoundWith(const DeckView& deck, const Policy& policy,
                                                   bool takeInsurance, const Tuning& tuning) {
  return Run(*tables_, [&](Tables& tables) {
    Context c = tables.MakeContext(deck, true, tuning.exactSplit);
    c.post = nullptr;
    // The context holds just the policy's address; it ends with this lambda, while the caller's
    // policy is still alive. The policy has to be in place before NextRound starts walking.
    c.policy = &policy;
    c.takeInsurance = takeInsurance;
    const RoundValue out = NextRound(tables, c, deck);
    tables.Record(c);
    // With a policy set, this field carries the policy's result, not that of best play.
    return out.best;
  });
}

std::optional<DealerTotals> Engine::DealerOutcomes(const DeckView& deck, int dealerUp,
                                                   bool naturalRuledOut) {
  return Run(*tables_, [&](Tables& tables) {
    Context c = tables.MakeContext(deck, true);
    const int up = ClassOfRank(dealerUp);
    const Comp x = Classes(deck.unseen);
    DealerTotals out;
    // Adds one hole card's share to the outcome, p being its chance. A natural is kept apart from
    // the totals and draws no card, so a two-card 21 is not counted among the 21s.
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
        // Skipping classes without weight keeps the decrement below from taking an absent class
        // under zero, and means w is positive wherever it divides.
        if (t[r] * x[r] <= 0) continue;
        Comp d = x;
        --d[r];
        // With an ace up, a natural ruled out and the other 51 cards unseen, the 16 tens drop out
        // and w is 35, so a nine has the chance 4/35. The card is taken out of d because the
        // dealer cannot draw it again.
        play(t[r] * x[r] / w, 0, d, r);
      }
    } else {
      // The hole card is still to come: drawn like any card, then conditioned on the check.
      double w = 0;
      // The draws are collected first because w is known only after the last of them. Each keeps
      // its own side and deck, as a draw that reshuffles leaves different cards behind.
      std::vector<std::tuple<double, int, Comp, int>> holes;
      c.Draws(0, x, [&](double p, int side, const Comp& d, int r) {
        if (t[r] <= 0) return;
        holes.emplace_back(p, side, d, r);
        w += p;
      });
      for (const auto& [p, side, d, r] : holes) play(p / w, side, d, r);
    }
    tables.Record(c);
    return out;
  });
}

Engine::Engine(std::size_t budgetBytes)
    : budget_(budgetBytes), tables_(std::make_unique<Tables>(budgetBytes, &stop_)) {}

// Defined here and not in the header, where Tables is an incomplete type that unique_ptr could not
// delete.
Engine::~Engine() = default;

void Engine::Stop() {
  stop_.store(true, std::memory_order_relaxed);
}
void Engine::Resume() {
  stop_.store(false, std::memory_order_relaxed);
}
bool Engine::Stopped() const {
  return stop_.load(std::memory_order_relaxed);
}
void Engine::Clear() {
  tables_->shared.reset();
  // Zeroed along with the tables, so that LastTableSize does not go on reporting what was dropped.
  tables_->last = TableSize{};
}
TableSize Engine::LastTableSize() const {
  return tables_->last;
}

// ---- the default engines ----------------------------------------------------------------------

namespace {

// Engines for the functions: a call takes an idle one (or a new one) and gives it back, so that
// calls on several threads at once each have their own, and a thread that calls again mostly
// finds the tables it left.
class DefaultEngines {
 public:
  std::unique_ptr<Engine> Take() {
    const std::lock_guard lock(mutex_);
    if (idle_.empty()) return std::make_unique<Engine>();
    // The engine given back last is taken first. The pool never frees one while the program runs,
    // so it grows to the largest number of calls that were under way at once.
    std::unique_ptr<Engine> e = std::move(idle_.back());
    idle_.pop_back();
    return e;
  }
  void Give(std::unique_ptr<Engine> e) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(e));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Engine>> idle_;
};

DefaultEngines& Defaults() {
  // A function-local static is built on the first call, safely even when several threads arrive
  // together.
  static DefaultEngines engines;
  return engines;
}

// The last call's on this thread, for LastTableSize: a record, not a table.
thread_local TableSize lastSize;

// A call on a default engine, which no one stops.
template <typename F>
auto OnDefault(F&& call) {
  // The destructor gives the engine back even when the call throws.
  struct Lease {
    std::unique_ptr<Engine> engine = Defaults().Take();
    ~Lease() { Defaults().Give(std::move(engine)); }
  } lease;
  auto out = call(*lease.engine);
  // Read while the lease still holds the engine; once it is back in the pool another thread may
  // change its size.
  lastSize = lease.engine->LastTableSize();
  // The dereference relies on nobody stopping the engine, since a stopped one returns an empty
  // optional.
  return *out;
}

}  // namespace

ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at) {
  return OnDefault([&](Engine& e) { return e.ValuesAtPrompt(deck, at); });
}
ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at, const Tuning& tuning) {
  return OnDefault([&](Engine& e) { return e.ValuesAtPrompt(deck, at, tuning); });
}
InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                  const std::vector<int>& hand) {
  return OnDefault([&](Engine& e) { return e.ValuesAtInsurance(deck, dealerUp, hand); });
}
InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp, const std::vector<int>& hand,
                                  const Tuning& tuning) {
  return OnDefault([&](Engine& e) { return e.ValuesAtInsurance(deck, dealerUp, hand, tuning); });
}
RoundValue ValueOfNextRound(const DeckView& deck) {
  return OnDefault([&](Engine& e) { return e.ValueOfNextRound(deck); });
}
RoundValue ValueOfNextRound(const DeckView& deck, const Tuning& tuning) {
  return OnDefault([&](Engine& e) { return e.ValueOfNextRound(deck, tuning); });
}
double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy, bool takeInsurance) {
  return OnDefault([&](Engine& e) { return e.ValueOfNextRoundWith(deck, policy, takeInsurance); });
}
double ValueOfNextRoundWith(const DeckView& deck, const Policy& policy, bool takeInsurance,
                            const Tuning& tuning) {
  return OnDefault(
      [&](Engine& e) { return e.ValueOfNextRoundWith(deck, policy, takeInsurance, tuning); });
}
DealerTotals DealerOutcomes(const DeckView& deck, int dealerUp, bool naturalRuledOut) {
  return OnDefault([&](Engine& e) { return e.DealerOutcomes(deck, dealerUp, naturalRuledOut); });
}
TableSize LastTableSize() {
  // Stays zero until this thread first calls one of the functions above; queries made directly on
  // an Engine do not change it.
  return lastSize;
}

}  // namespace dd::odds
