#include "coach/oracle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "base/ports.hpp"
#include "base/state.hpp"
#include "deck/deck.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "rules/actions.hpp"
#include "rules/rules.hpp"
#include "sim/headless.hpp"

namespace dd::oracle {
namespace {

// One draw's outcome: the card the draw takes, after MISS_LIMIT misses (a reshuffle) or not.
struct Token {
  bool reshuffle = false;
  int card = 0;
};

// The records at the start of a step, and the step.
struct Snapshot {
  GameState state;
  RoundState round;
  Step next = Step::StartRound;
};

// Thrown by the fakes when the steps want a draw or a key the world does not hold yet.
struct NeedDraw {};
struct NeedKey {};

// A random source that makes each draw take the card its token names, through the game's own
// picking: the pick lands on that card's number; a reshuffle token first picks a card that is
// out MISS_LIMIT times.
class TokenRandom final : public Random {
 public:
  explicit TokenRandom(const std::vector<Token>& tokens) : tokens_(tokens) {}
  void Watch(const GameState& state) { state_ = &state; }
  double Next() override {
    if (next_ >= tokens_.size()) throw NeedDraw{};
    const Token& t = tokens_[next_];
    if (t.reshuffle && misses_ < MISS_LIMIT) {
      ++misses_;
      return PickOf(AnyCardOut());
    }
    if (state_->cardRoundMark[static_cast<std::size_t>(t.card)] != 0) {
      throw std::logic_error("oracle: a token names a card that is not in the deck");
    }
    ++next_;
    misses_ = 0;
    return PickOf(t.card);
  }
  [[nodiscard]] std::size_t Used() const { return next_; }

 private:
  static double PickOf(int card) { return (card + 0.5) / (DECK_SIZE + 1); }
  [[nodiscard]] int AnyCardOut() const {
    for (int k = 1; k <= DECK_SIZE; ++k) {
      if (state_->cardRoundMark[static_cast<std::size_t>(k)] != 0) return k;
    }
    throw std::logic_error("oracle: a reshuffle token with every card in the deck");
  }
  const GameState* state_ = nullptr;
  const std::vector<Token>& tokens_;
  std::size_t next_ = 0;
  int misses_ = 0;
};

class TokenKeys final : public sim::KeySource {
 public:
  explicit TokenKeys(const std::string& keys) : keys_(keys) {}
  void Answer(KeySink& sink) override {
    if (next_ >= keys_.size()) throw NeedKey{};
    sink.Key(std::string(1, keys_[next_++]));
  }
  [[nodiscard]] std::size_t Used() const { return next_; }

 private:
  const std::string& keys_;
  std::size_t next_ = 0;
};

// A rank group of the cards in the deck at a draw: how many, and one of their numbers.
struct Group {
  int rank = 0;
  int count = 0;
  int card = 0;
};
std::vector<Group> GroupsInDeck(const GameState& s) {
  std::vector<Group> groups;
  for (int k = 1; k <= DECK_SIZE; ++k) {
    if (s.cardRoundMark[static_cast<std::size_t>(k)] != 0) continue;
    const int rank = s.cardRank[static_cast<std::size_t>(k)];
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.rank == rank; });
    if (it == groups.end()) {
      groups.push_back({rank, 1, k});
    } else {
      ++it->count;
    }
  }
  return groups;
}
int CountOf(const std::vector<Group>& groups) {
  int n = 0;
  for (const Group& g : groups) n += g.count;
  return n;
}

// The chance that a draw reshuffles: every counting pick (PickCard over its 53 equal cells,
// less the ones thrown back) misses MISS_LIMIT times in a row.
double ReshuffleChance(const GameState& s) {
  int counting = 0, misses = 0;
  for (int cell = 0; cell <= DECK_SIZE; ++cell) {
    const int pick = PickCard((cell + 0.5) / (DECK_SIZE + 1));
    if (!IsCardNumber(pick)) continue;
    ++counting;
    if (s.cardRoundMark[static_cast<std::size_t>(pick)] != 0) ++misses;
  }
  return std::pow(static_cast<double>(misses) / counting, MISS_LIMIT);
}

enum class Kind { End, Draw, Key, Refused, Stop };

struct Event {
  Kind kind = Kind::End;
  double balance = 0;            // End: the balance the round ended with
  int dealerTotal = 0;           // End: the dealer's total
  Step step = Step::StartRound;  // Key: the step asking
  int hand = 0;                  // Key: the hand the prompt is for
  // Draw: the cards in the deck, those after a reshuffle (none when it would bring nothing
  // back), its chance, and whether the card will lie face down.
  std::vector<Group> deck, afterReshuffle;
  double reshuffle = 0;
  bool hidden = false;
};

// One deal as far as it has gone: the step it stands at, and the draws and keys still to be
// given to the steps from there.
struct World {
  double weight = 0;
  Snapshot snap;
  std::vector<Token> draws;
  std::string keys;
  bool dealerNatural = false;  // the dealer's check found a natural
};

// After the player's turn the steps ask nothing more: each deal can be played out alone.
bool NoChoiceLeft(Step s) {
  switch (s) {
    case Step::RevealAndPay:
    case Step::DealerTurn:
    case Step::SettleHand:
    case Step::SettleWin:
    case Step::SettleLoss:
    case Step::SettlePush:
    case Step::FinishSettlement:
      return true;
    default:
      return false;
  }
}

void Put(std::string& key, long long v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The deal's key for the memo: the same for deals that differ only in which card of a rank
// lies where (suits play no part).
std::string KeyOf(const World& w) {
  const GameState& s = w.snap.state;
  const RoundState& r = w.snap.round;
  std::string key;
  std::array<std::array<int, 3>, 14> marks{};
  for (int k = 1; k <= DECK_SIZE; ++k) {
    const auto mark = s.cardRoundMark[static_cast<std::size_t>(k)];
    const int rank = s.cardRank[static_cast<std::size_t>(k)];
    ++marks[static_cast<std::size_t>(rank)][mark == 0 ? 0 : mark == s.roundNumber ? 1 : 2];
  }
  for (const auto& m : marks) {
    for (int n : m) key.push_back(static_cast<char>(n));
  }
  const auto rankOf = [&](int card) {
    return card == 0 ? 0 : s.cardRank[static_cast<std::size_t>(card)];
  };
  for (int card : {s.holeCard, s.playerFirstCard, s.playerSecondCard, s.currentCard}) {
    key.push_back(static_cast<char>(rankOf(card)));
  }
  for (int h = 1; h <= 3; ++h) {
    Put(key, s.handTotal[static_cast<std::size_t>(h)]);
    Put(key, s.softAces[static_cast<std::size_t>(h)]);
    Put(key, s.handBet[static_cast<std::size_t>(h)]);
  }
  for (long long v :
       {static_cast<long long>(s.currentHand), static_cast<long long>(s.cardValue),
        static_cast<long long>(s.missCount), static_cast<long long>(s.wager),
        static_cast<long long>(r.dealerCardCount), static_cast<long long>(r.playerAction),
        static_cast<long long>(r.splitState), static_cast<long long>(r.playerCardCount),
        static_cast<long long>(r.insurancePending), static_cast<long long>(r.hideNextCard),
        static_cast<long long>(r.paidHands), static_cast<long long>(w.snap.next)}) {
    Put(key, v);
  }
  for (const Token& t : w.draws) {
    key.push_back(t.reshuffle ? 'R' : 'T');
    key.push_back(static_cast<char>(rankOf(t.card)));
  }
  key += '|';
  key += w.keys;
  return key;
}

// The other cards of a group, for a child world: the card the token takes.
World Child(const World& w, double weight, Token token) {
  World c = w;
  c.weight = weight;
  c.draws.push_back(token);
  return c;
}

}  // namespace

struct Oracle::Impl {
  Oracle& self;
  std::optional<Step> stopBefore;  // Advance stops at the start of this step
  struct Memo {
    double value = 0, dropped = 0;
  };
  std::unordered_map<std::string, Memo> memo;

  struct Result {
    double value = 0;    // sum over the worlds of weight x (final balance - balance now)
    double dropped = 0;  // the chance pruned away
  };

  // Runs the steps of the world from its saved point until the round ends or the steps want
  // something the world does not hold. Leaves the world at the last step boundary passed, with
  // the draws and keys not yet built into it.
  Event Advance(World& w) {
    ++self.cost_.replays;
    const std::vector<Token> draws = w.draws;
    const std::string keys = w.keys;
    sim::VirtualClock clock;
    sim::NullSpeaker speaker;
    TokenKeys keySource(keys);
    TokenRandom random(draws);
    sim::HeadlessTerminal terminal(clock, keySource);
    Game game{Services{terminal, clock, speaker, random}};
    game.state = w.snap.state;
    game.round = w.snap.round;
    random.Watch(game.state);
    std::size_t drawsBuilt = 0, keysBuilt = 0;
    const auto keepRest = [&] {
      w.draws.assign(draws.begin() + static_cast<std::ptrdiff_t>(drawsBuilt), draws.end());
      w.keys = keys.substr(keysBuilt);
    };
    Step step = w.snap.next;
    bool first = true;
    for (;;) {
      if (!first && stopBefore && step == *stopBefore) {
        keepRest();
        Event ev;
        ev.kind = Kind::Stop;
        return ev;
      }
      first = false;
      Step next = Step::StartRound;
      try {
        next = RunStep(step, game);
      } catch (const NeedDraw&) {
        keepRest();
        Event ev;
        ev.kind = Kind::Draw;
        ev.deck = GroupsInDeck(game.state);
        GameState after = game.state;
        ReturnEarlierCards(after);
        const int inDeck = CountOf(ev.deck);
        if (CountOf(GroupsInDeck(after)) != inDeck) {
          ev.afterReshuffle = GroupsInDeck(after);
          ev.reshuffle = ReshuffleChance(game.state);
        }
        ev.hidden = game.round.hideNextCard != 0;
        return ev;
      } catch (const NeedKey&) {
        keepRest();
        Event ev;
        ev.kind = Kind::Key;
        ev.step = step;
        ev.hand = game.state.currentHand;
        return ev;
      }
      if (step == Step::DealerNaturalCheck && next == Step::SettleLoss) w.dealerNatural = true;
      if (step == Step::PromptAction && next == Step::PromptAction) {
        Event ev;
        ev.kind = Kind::Refused;
        return ev;
      }
      if (next == Step::StartRound && step != Step::StartRound) {
        Event ev;
        ev.kind = Kind::End;
        ev.balance = game.state.Balance;
        ev.dealerTotal = game.state.handTotal[DEALER_HAND];
        return ev;
      }
      w.snap.state = game.state;
      w.snap.round = game.round;
      w.snap.next = next;
      drawsBuilt = random.Used();
      keysBuilt = keySource.Used();
      step = next;
    }
  }

  // The children of a draw: each rank in the deck, and each after a reshuffle; `rank` keeps
  // only those that show that rank without a reshuffle (0: any card, face down).
  template <typename Add>
  void Children(const World& w, const Event& ev, std::optional<int> only, double& dropped,
                Add&& add) {
    const int inDeck = CountOf(ev.deck);
    const int after = CountOf(ev.afterReshuffle);
    const double stay = 1 - ev.reshuffle;
    const auto offer = [&](double weight, const Group& g, bool reshuffled) {
      if (only && (reshuffled || (*only != 0 && g.rank != *only))) return;
      if (weight < self.options_.prune) {
        dropped += weight;
        return;
      }
      add(Child(w, weight, Token{reshuffled, g.card}), reshuffled, ev.hidden ? 0 : g.rank);
    };
    for (const Group& g : ev.deck) offer(w.weight * stay * g.count / inDeck, g, false);
    if (after > 0 && ev.reshuffle > 0) {
      for (const Group& g : ev.afterReshuffle) {
        offer(w.weight * ev.reshuffle * g.count / after, g, true);
      }
    }
  }

  static std::string ChoicesAt(Step step) {
    if (step == Step::OfferInsurance) return "YN";
    if (step == Step::PromptAction) return AllActionKeys();
    throw std::logic_error("oracle: the steps ask for a key at an unexpected step");
  }

  // The worlds are one information set: the player has seen the same in all of them. Best
  // play from here; empty when the key just given was refused.
  std::optional<Result> Solve(std::vector<World> worlds) {
    double total = 0;
    for (const World& w : worlds) total += w.weight;
    if (worlds.empty() || total <= 0) return Result{};
    if (worlds.size() > 1 && std::all_of(worlds.begin(), worlds.end(), [](const World& w) {
          return NoChoiceLeft(w.snap.next);
        })) {
      Result sum;
      for (World& w : worlds) {
        const auto one = Solve({w});
        if (!one) return std::nullopt;
        sum.value += one->value;
        sum.dropped += one->dropped;
      }
      return sum;
    }
    std::vector<std::string> parts;
    for (const World& w : worlds) {
      char weight[32];
      std::snprintf(weight, sizeof weight, "%.12e", w.weight / total);
      parts.push_back(KeyOf(w) + weight);
    }
    std::sort(parts.begin(), parts.end());
    std::string key;
    for (const std::string& p : parts) key += p + '#';
    if (const auto it = memo.find(key); it != memo.end()) {
      return Result{it->second.value * total, it->second.dropped * total};
    }

    Result r;
    // Draw groups by what the player sees; key groups by the prompt.
    std::map<std::pair<int, int>, std::vector<World>> drawn;
    std::map<std::pair<int, int>, std::vector<World>> asked;
    for (World& w : worlds) {
      const double before = w.snap.state.Balance;
      const Event ev = Advance(w);
      if (ev.kind == Kind::Refused) return std::nullopt;
      if (ev.kind == Kind::End) {
        r.value += w.weight * (ev.balance - before);
        continue;
      }
      r.value += w.weight * (w.snap.state.Balance - before);
      if (ev.kind == Kind::Draw) {
        Children(w, ev, std::nullopt, r.dropped, [&](World c, bool reshuffled, int shown) {
          drawn[{reshuffled ? 1 : 0, shown}].push_back(std::move(c));
        });
      } else if (ev.kind == Kind::Key) {
        // A peeking player's prompts differ by the hole card's rank as well.
        const int peeked =
            self.options_.peek && w.snap.state.holeCard != 0
                ? w.snap.state.cardRank[static_cast<std::size_t>(w.snap.state.holeCard)]
                : 0;
        asked[{static_cast<int>(ev.step) * 16 + peeked, ev.hand}].push_back(std::move(w));
      } else {
        throw std::logic_error("oracle: a stop while solving");
      }
    }
    for (auto& [seen, group] : drawn) {
      const auto sub = Solve(std::move(group));
      if (!sub) throw std::logic_error("oracle: a refusal after a draw");
      r.value += sub->value;
      r.dropped += sub->dropped;
    }
    for (auto& [prompt, group] : asked) {
      std::optional<Result> best;
      for (char choice : ChoicesAt(static_cast<Step>(prompt.first / 16))) {
        std::vector<World> chosen = group;
        for (World& w : chosen) w.keys += choice;
        const auto sub = Solve(std::move(chosen));
        if (sub && (!best || sub->value > best->value)) best = sub;
      }
      if (!best) throw std::logic_error("oracle: every choice refused");
      r.value += best->value;
      r.dropped += best->dropped;
    }
    memo[key] = Memo{r.value / total, r.dropped / total};
    return r;
  }

  // One deal played by a fixed answer to each prompt, every chance branch followed (the first
  // draws only as `plan` says: a rank, without a reshuffle; 0 for any card). Calls
  // visit(world, event) at each end.
  template <typename Visit>
  void Walk(World w, const std::vector<int>& plan, std::size_t planned, char insuranceKey,
            char actionKey, Visit& visit) {
    const Event ev = Advance(w);
    switch (ev.kind) {
      case Kind::End:
      case Kind::Stop:
        visit(w, ev);
        return;
      case Kind::Refused:
        throw std::logic_error("oracle: a fixed answer was refused");
      case Kind::Key:
        w.keys += ev.step == Step::OfferInsurance ? insuranceKey : actionKey;
        Walk(std::move(w), plan, planned, insuranceKey, actionKey, visit);
        return;
      case Kind::Draw: {
        std::optional<int> only;
        if (planned < plan.size()) only = plan[planned];
        std::vector<World> children;
        Children(w, ev, only, self.cost_.dropped,
                 [&](World c, bool, int) { children.push_back(std::move(c)); });
        for (World& c : children) {
          Walk(std::move(c), plan, planned + 1, insuranceKey, actionKey, visit);
        }
        return;
      }
    }
  }

  // The deals before the round: which unseen cards lie face down, each with its chance.
  std::vector<World> Start(const Deck& deck) {
    int unseen = 0;
    for (int rank = 1; rank <= 13; ++rank) {
      if (deck.unseen[static_cast<std::size_t>(rank)] < 0 ||
          deck.unseen[static_cast<std::size_t>(rank)] > 4) {
        throw std::invalid_argument("oracle: a rank with more than four cards");
      }
      unseen += deck.unseen[static_cast<std::size_t>(rank)];
    }
    if (deck.faceDown < 0 || deck.faceDown > unseen) {
      throw std::invalid_argument("oracle: more cards face down than unseen");
    }
    std::vector<World> worlds;
    Ranks down{};
    // Every way to choose which ranks the face-down cards are, weighted by how many sets of
    // cards give it, out of all sets.
    const auto choose = [](int n, int k) {
      double c = 1;
      for (int i = 0; i < k; ++i) c = c * (n - i) / (i + 1);
      return c;
    };
    const double sets = choose(unseen, deck.faceDown);
    const auto build = [&](auto&& self_, int rank, int left, double ways) -> void {
      if (rank > 13) {
        if (left != 0) return;
        World w;
        w.weight = ways / sets;
        GameState& s = w.snap.state;
        InitDeck(s);
        s.roundNumber = 1;
        s.houseLimit = HOUSE_LIMIT;
        for (int r = 1; r <= 13; ++r) {
          const int seen = 4 - deck.unseen[static_cast<std::size_t>(r)];
          int marked = 0;
          for (int k = 1; k <= DECK_SIZE; ++k) {
            if (s.cardRank[static_cast<std::size_t>(k)] != r) continue;
            if (marked < seen + down[static_cast<std::size_t>(r)]) {
              s.cardRoundMark[static_cast<std::size_t>(k)] = 1;  // out since an earlier round
              ++marked;
            }
          }
        }
        w.snap.next = Step::StartRound;
        w.keys = std::to_string(ORACLE_WAGER) + "\r";
        worlds.push_back(std::move(w));
        return;
      }
      const int have = deck.unseen[static_cast<std::size_t>(rank)];
      for (int m = 0; m <= std::min(have, left); ++m) {
        down[static_cast<std::size_t>(rank)] = m;
        self_(self_, rank + 1, left - m, ways * choose(have, m));
      }
      down[static_cast<std::size_t>(rank)] = 0;
    };
    build(build, 1, deck.faceDown, 1.0);
    return worlds;
  }

  // The draws a situation was dealt with (0: the hole card), in the order the game deals them,
  // and the keys the player pressed at the prompts before it ('?': stand if asked).
  struct Plan {
    std::vector<int> draws;
    std::vector<char> actions;  // before each draw after the opening four, or '?'
  };

  // Follows the situation's history from the start of the round: the deals that look like it
  // to the player, standing at the prompt of `target` (PromptAction or OfferInsurance).
  std::vector<World> Follow(const Deck& deck, const Situation& at, Step target) {
    // The expected events, in order: a card shown (rank), the hole card (0), a key.
    struct Item {
      bool draw;
      int rank;
      char key;
    };
    std::vector<Item> items;
    const auto card = [&](int rank) { items.push_back({true, rank, 0}); };
    const auto key = [&](char k) { items.push_back({false, 0, k}); };
    if (at.main.empty()) throw std::invalid_argument("oracle: a situation with no main hand");
    card(at.dealerUp);
    card(0);
    card(at.main[0]);
    if (at.splitDone) {
      if (at.split.empty()) throw std::invalid_argument("oracle: a split with no split hand");
      card(at.split[0]);
      key('S');
    }
    for (std::size_t i = 1; i < at.main.size(); ++i) {
      if (i >= 2) key(at.mainDoubled && i + 1 == at.main.size() ? 'D' : 'H');
      card(at.main[i]);
    }
    if (at.onSplitHand) {
      key('?');
      for (std::size_t i = 1; i < at.split.size(); ++i) {
        if (i >= 2) key('H');
        card(at.split[i]);
      }
    }
    std::size_t next = 0;
    std::vector<World> worlds = Start(deck);
    for (;;) {
      std::vector<World> going;
      std::vector<Event> events;
      for (World& w : worlds) {
        Event ev = Advance(w);
        if (ev.kind == Kind::End) continue;  // the round ended where the situation goes on
        if (ev.kind == Kind::Refused) {
          throw std::invalid_argument("oracle: the situation takes a refused choice");
        }
        going.push_back(std::move(w));
        events.push_back(std::move(ev));
      }
      if (going.empty()) throw std::invalid_argument("oracle: no deal reaches the situation");
      const Event& ev = events.front();
      for (const Event& e : events) {
        if (e.kind != ev.kind || e.step != ev.step) {
          throw std::logic_error("oracle: deals that look alike ask different things");
        }
      }
      while (next < items.size() && !items[next].draw && items[next].key == '?' &&
             ev.kind == Kind::Draw) {
        ++next;  // the main hand ended without a prompt
      }
      worlds.clear();
      if (ev.kind == Kind::Draw) {
        if (next >= items.size() || !items[next].draw) {
          throw std::invalid_argument("oracle: the game deals where the situation does not");
        }
        const int rank = items[next++].rank;
        for (std::size_t i = 0; i < going.size(); ++i) {
          Children(going[i], events[i], rank, self.cost_.dropped,
                   [&](World c, bool, int) { worlds.push_back(std::move(c)); });
        }
        continue;
      }
      // A prompt.
      if (next >= items.size() && ev.step == target) return going;
      char answer = 0;
      if (ev.step == Step::OfferInsurance) {
        answer = 'N';
      } else if (next < items.size() && !items[next].draw) {
        answer = items[next++].key;
        if (answer == '?') answer = '0';
      } else {
        throw std::invalid_argument("oracle: the game prompts where the situation deals");
      }
      for (World& w : going) {
        w.keys += answer;
        worlds.push_back(std::move(w));
      }
    }
  }

  // The value of each answer at the prompt the worlds stand at, per unit of their chance.
  std::vector<std::optional<double>> Choices(const std::vector<World>& worlds,
                                             const std::string& answers) {
    double total = 0;
    for (const World& w : worlds) total += w.weight;
    std::vector<std::optional<double>> values;
    for (char answer : answers) {
      std::vector<World> chosen = worlds;
      for (World& w : chosen) w.keys += answer;
      const auto r = Solve(std::move(chosen));
      if (!r) {
        values.push_back(std::nullopt);
        continue;
      }
      self.cost_.dropped += r->dropped / total;
      values.push_back(r->value / total / ORACLE_WAGER);
    }
    return values;
  }
};

ChoiceValues Oracle::AtPrompt(const Deck& deck, const Situation& at) {
  Impl impl{*this, std::nullopt, {}};
  const auto worlds = impl.Follow(deck, at, Step::PromptAction);
  std::string asked;
  for (const ActionKey& k : ACTION_KEYS) {
    if (options_.choices.find(k.key) != std::string::npos) asked += k.key;
  }
  const auto v = impl.Choices(worlds, asked);
  ChoiceValues out;
  for (std::size_t i = 0; i < asked.size(); ++i) out[*ActionOfKey(asked[i])] = v[i];
  return out;
}

InsuranceValues Oracle::AtInsurance(const Deck& deck, int dealerUp, const std::vector<int>& hand) {
  Impl impl{*this, std::nullopt, {}};
  Situation at;
  at.dealerUp = dealerUp;
  at.main = hand;
  const auto worlds = impl.Follow(deck, at, Step::OfferInsurance);
  const auto v = impl.Choices(worlds, "YN");
  return InsuranceValues{*v[0], *v[1]};
}

RoundValue Oracle::NextRound(const Deck& deck) {
  RoundValue out;
  {
    Impl impl{*this, std::nullopt, {}};
    std::vector<World> worlds = impl.Start(deck);
    const auto r = impl.Solve(worlds);
    out.best = r->value / ORACLE_WAGER;
    cost_.dropped += r->dropped;
  }
  // The naturals: the deal played up to the player's check, then both checks run on it.
  Impl impl{*this, Step::CheckPlayerNatural, {}};
  const auto visit = [&](const World& w, const Event& ev) {
    if (ev.kind != Kind::Stop) throw std::logic_error("oracle: a deal ended before its checks");
    const auto check = [&](Step step) {
      sim::VirtualClock clock;
      sim::NullSpeaker speaker;
      const std::string none;
      TokenKeys keys(none);
      const std::vector<Token> draws;
      TokenRandom random(draws);
      sim::HeadlessTerminal terminal(clock, keys);
      Game game{Services{terminal, clock, speaker, random}};
      game.state = w.snap.state;
      game.round = w.snap.round;
      random.Watch(game.state);
      return RunStep(step, game);
    };
    if (check(Step::CheckPlayerNatural) == Step::RevealAndPay) out.playerNatural += w.weight;
    if (check(Step::DealerNaturalCheck) == Step::SettleLoss) out.dealerNatural += w.weight;
  };
  for (World& w : impl.Start(deck)) impl.Walk(std::move(w), {}, 0, 'N', '0', visit);
  return out;
}

DealerTotals Oracle::DealerOutcomes(const Deck& deck, int dealerUp, const std::vector<int>& hand,
                                    bool naturalRuledOut) {
  if (hand.size() != 2) throw std::invalid_argument("oracle: the player's two cards");
  Impl impl{*this, std::nullopt, {}};
  DealerTotals out;
  double total = 0;
  const auto visit = [&](const World& w, const Event& ev) {
    if (w.dealerNatural) {
      if (!naturalRuledOut) {
        out.natural += w.weight;
        total += w.weight;
      }
      return;
    }
    total += w.weight;
    if (ev.dealerTotal > BLACKJACK) {
      out.bust += w.weight;
    } else if (ev.dealerTotal >= DEALER_STANDS_FROM) {
      out.total[static_cast<std::size_t>(ev.dealerTotal - DEALER_STANDS_FROM)] += w.weight;
    } else {
      throw std::logic_error("oracle: the dealer stopped below 17");
    }
  };
  const std::vector<int> plan = {dealerUp, 0, hand[0], hand[1]};
  for (World& w : impl.Start(deck)) impl.Walk(std::move(w), plan, 0, 'N', '0', visit);
  if (total <= 0) throw std::invalid_argument("oracle: no deal gives this opening");
  for (double& t : out.total) t /= total;
  out.bust /= total;
  out.natural /= total;
  return out;
}

double Oracle::TotalChance(const Deck& deck, const Situation& at, char actionKey) {
  Impl impl{*this, std::nullopt, {}};
  double reached = 0, ended = 0;
  const auto visit = [&](const World& w, const Event&) { ended += w.weight; };
  for (World& w : impl.Follow(deck, at, Step::PromptAction)) {
    reached += w.weight;
    impl.Walk(std::move(w), {}, 0, 'N', actionKey, visit);
  }
  return ended / reached;
}

}  // namespace dd::oracle
