#include "cli/odds.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "base/text.hpp"
#include "coach/crew.hpp"
#include "odds/approx.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"
#include "sim/strategy.hpp"

namespace dd {
namespace {

using coach::DeckView;
using coach::RANKS;

constexpr int MAX_OF_A_RANK = DECK_SIZE / RANKS;

int Unseen(const DeckView& d) {
  return std::accumulate(d.unseen.begin(), d.unseen.end(), 0);
}

// The chance that a draw from `inDeck` cards reshuffles first: MISS_LIMIT counted picks in a
// row land on cards that are out (each with chance (52 - inDeck) / 52; the misses start again
// at every card taken).
double ReshuffleChance(int inDeck) {
  return std::pow(static_cast<double>(DECK_SIZE - inDeck) / DECK_SIZE, MISS_LIMIT);
}

// The deck after "*I RESHUFFLED*": the earlier rounds' cards back, seen or not.
DeckView Reshuffled(DeckView d) {
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    d.unseen[i] = static_cast<std::uint8_t>(d.unseen[i] + d.earlierSeen[i]);
  }
  d.earlierSeen = coach::RankCounts{};
  d.faceDownOut = d.faceDownThisRound;
  return d;
}

// Reshuffles below this chance are not followed (a draw from 23 cards or more): the deals after
// them would move no figure printed, to the ninth decimal, by as much as one.
constexpr double NEGLIGIBLE = 1e-12;

// The deck as the next draw finds it: as it is, or reshuffled first, with their chances.
template <typename F>
void BeforeADraw(const DeckView& d, double p, F&& then) {
  const double r = ReshuffleChance(d.InDeck());
  if (r < 1.0) then(d, p * (1.0 - r));
  if (r > NEGLIGIBLE) then(Reshuffled(d), p * r);
}

// A card drawn: each unseen rank with its share (the next card is uniform over the unseen).
template <typename F>
void EachRank(const DeckView& d, double p, F&& then) {
  const int total = Unseen(d);
  for (int r = 1; r <= RANKS; ++r) {
    const int n = d.unseen[static_cast<std::size_t>(r)];
    if (n == 0) continue;
    DeckView after = d;
    --after.unseen[static_cast<std::size_t>(r)];
    then(after, r, p * n / total);
  }
}

bool TwoCardNatural(int a, int b) {
  return IsNatural(ValueOfRank(a) + ValueOfRank(b), (a == 1) + (b == 1));
}

// The round's value once the up card and the player's two cards are out, the hole card face
// down: a player natural is paid at once; with an ace up the insurance offer, taken or not as
// it is worth; else the dealer's check, and best play on what it said.
double ValueAfterDeal(const DeckView& d, int up, int first, int second, const OddsEngine& e) {
  if (TwoCardNatural(first, second)) return NATURAL_PAYS;
  const std::vector<int> hand = {first, second};
  if (ValueOfRank(up) == ValueOfRank(1)) {
    const coach::InsuranceValues v = e.atInsurance(d, up, hand);
    return std::max(v.take, v.decline);
  }
  double natural = 0;
  EachRank(d, 1.0, [&](const DeckView&, int hole, double p) {
    if (TwoCardNatural(up, hole)) natural += p;
  });
  double value = natural * -1.0;  // a dealer natural takes the main stake
  if (natural < 1.0) {
    coach::Situation at;
    at.dealerUp = up;
    at.dealerNaturalRuledOut = true;
    at.main = hand;
    value += (1.0 - natural) * e.atPrompt(d, at).BestValue();
  }
  return value;
}

// One deal reached: the up card and the player's two cards out, the hole card face down.
struct Deal {
  DeckView deck;
  int up = 0, first = 0, second = 0;
};

// A key that tells deals apart: the same cards in the other order are the same deal to price.
std::string KeyOf(const Deal& d) {
  std::string key;
  for (int r = 1; r <= RANKS; ++r) {
    key += static_cast<char>(d.deck.unseen[static_cast<std::size_t>(r)]);
    key += static_cast<char>(d.deck.earlierSeen[static_cast<std::size_t>(r)]);
  }
  key += static_cast<char>(d.deck.faceDownOut);
  key += static_cast<char>(d.up);
  key += static_cast<char>(std::min(d.first, d.second));
  key += static_cast<char>(std::max(d.first, d.second));
  return key;
}

struct UpRank {
  double chance = 0, bust = 0;  // the bust chance weighted by the up card's
  std::map<std::string, std::pair<Deal, double>> deals;  // each deal and its chance
};

// One up rank through the deal, with the reshuffles its draws may make: its chance, the
// dealer's bust chance weighted by it, and the deals it leads to. A reshuffle after the hole
// card leaves a deck view that holds it among all the unseen cards, as the coach's record does:
// the deal's value is then the prompts' on that view, not the round walk's, which knows the
// deck the hole card came from (a difference in the third decimal on a deck of six cards).
UpRank ThroughTheDeal(const DeckView& atWager, int up, const OddsEngine& e) {
  UpRank out;
  BeforeADraw(atWager, 1.0, [&](const DeckView& d0, double p0) {
    const int total = Unseen(d0);
    const int n = d0.unseen[static_cast<std::size_t>(up)];
    if (n == 0) return;
    DeckView d1 = d0;
    --d1.unseen[static_cast<std::size_t>(up)];
    const double pUp = p0 * n / total;
    out.chance += pUp;
    out.bust += pUp * e.dealer(d1, up, false).bust;
    BeforeADraw(d1, pUp, [&](const DeckView& d2, double p2) {
      DeckView hole = d2;
      ++hole.faceDownOut;
      hole.faceDownThisRound = 1;
      BeforeADraw(hole, p2, [&](const DeckView& d3, double p3) {
        EachRank(d3, p3, [&](const DeckView& d4, int first, double p4) {
          BeforeADraw(d4, p4, [&](const DeckView& d5, double p5) {
            EachRank(d5, p5, [&](const DeckView& d6, int second, double p6) {
              const Deal deal{d6, up, first, second};
              auto [at, fresh] = out.deals.try_emplace(KeyOf(deal), deal, 0.0);
              at->second.second += p6;
            });
          });
        });
      });
    });
  });
  return out;
}

// Each deal priced once, on as many threads as the machine has: a pair's split is the
// costly part, and the deals are many.
std::vector<double> PriceAll(const std::vector<const Deal*>& deals, const OddsEngine& e) {
  std::vector<double> values(deals.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < deals.size();) {
      const Deal& d = *deals[i];
      values[i] = ValueAfterDeal(d.deck, d.up, d.first, d.second, e);
    }
  };
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return values;
}

const char* Bool(bool b) {
  return b ? "true" : "false";
}

std::string UpText(int value) {
  return value == ValueOfRank(1) ? "A" : std::to_string(value);
}

std::string Optional(const std::optional<double>& v, const char* format, const char* none) {
  if (!v) return none;
  char buf[64];
  std::snprintf(buf, sizeof buf, format, *v);
  return buf;
}

// A value in wagers as the text shows it, in % of the wager: the four decimals of a wager are
// two of a per cent (0.0341 is "+3.41 %"), signed; in a column, as wide as a natural's +150.00.
std::string OfTheWager(double wagers, int width = 7) {
  std::string text;
  AppendFormat(text, "%+*.2f %%", width, 100.0 * wagers);
  return text;
}

// The same, one column wider, marked ≈ in the space before it where it may be off.
std::string MarkedOfTheWager(double wagers, bool approximate) {
  std::string text = " " + OfTheWager(wagers);
  if (approximate) text.replace(text.find_first_not_of(' ') - 1, 1, "\u2248");
  return text;
}

std::string HandText(const std::vector<int>& hand, const char* quote) {
  std::string out;
  for (std::size_t i = 0; i < hand.size(); ++i) {
    if (i > 0) out += ',';
    out += quote + std::string(RankText(hand[i])) + quote;
  }
  return out;
}

}  // namespace

OddsEngine ExactEngine(bool exactSplit) {
  OddsEngine e;
  if (exactSplit) {
    // A prompt's exact split on every core (the round's table below prices its deals on them).
    struct Crewed {
      coach::Engine engine;
      coach::EngineCrew crew{coach::EngineCrew::HelpersForThisMachine()};
      coach::Spread spread = crew.For(engine);
      [[nodiscard]] coach::Tuning Exact() const {
        coach::Tuning tuning;
        tuning.exactSplit = true;
        tuning.spread = &spread;
        return tuning;
      }
    };
    const auto crewed = std::make_shared<Crewed>();
    e.atPrompt = [crewed](const DeckView& d, const coach::Situation& at) {
      return *crewed->engine.ValuesAtPrompt(d, at, crewed->Exact());
    };
    e.atInsurance = [crewed](const DeckView& d, int up, const std::vector<int>& hand) {
      return *crewed->engine.ValuesAtInsurance(d, up, hand, crewed->Exact());
    };
  } else {
    e.atPrompt = [](const DeckView& d, const coach::Situation& at) {
      return coach::ValuesAtPrompt(d, at, coach::Tuning{});
    };
    e.atInsurance = [](const DeckView& d, int up, const std::vector<int>& hand) {
      return coach::ValuesAtInsurance(d, up, hand, coach::Tuning{});
    };
  }
  e.nextRound = [](const DeckView& d) { return coach::ValueOfNextRound(d); };
  e.dealer = [](const DeckView& d, int up, bool ruledOut) {
    return coach::DealerOutcomes(d, up, ruledOut);
  };
  e.nextRoundBasic = [](const DeckView& d) {
    // The simulator's basic strategy, which never takes insurance.
    const coach::Policy basic = [](const coach::PolicyView& v) {
      return sim::Decide(sim::Strategy::Basic, v);
    };
    return coach::ValueOfNextRoundWith(d, basic, false);
  };
  return e;
}

DeckView DeckOfOptions(const Options& o) {
  DeckView d;
  d.unseen = o.unseen;
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    int onTable = o.up == r;
    for (int c : o.hand) onTable += c == r;
    d.earlierSeen[i] = static_cast<std::uint8_t>(MAX_OF_A_RANK - d.unseen[i] - onTable);
  }
  if (o.up != 0) {
    d.faceDownOut = 1;  // the hole card, one of the unseen
    d.faceDownThisRound = 1;
  }
  return d;
}

RoundOdds RoundOddsOf(const DeckView& deck, const OddsEngine& e) {
  RoundOdds out;
  out.unseen = Unseen(deck);
  std::vector<UpRank> ranks;
  for (int up = 1; up <= RANKS; ++up) ranks.push_back(ThroughTheDeal(deck, up, e));
  std::vector<const Deal*> deals;
  for (const UpRank& r : ranks) {
    for (const auto& [key, deal] : r.deals) deals.push_back(&deal.first);
  }
  const std::vector<double> values = PriceAll(deals, e);
  // Ace first, then 2 to 10 by value.
  for (int value : {11, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    double chance = 0, bust = 0, sum = 0;
    std::size_t i = 0;
    for (int up = 1; up <= RANKS; ++up) {
      const UpRank& r = ranks[static_cast<std::size_t>(up - 1)];
      if (ValueOfRank(up) != value) {
        i += r.deals.size();
        continue;
      }
      chance += r.chance;
      bust += r.bust;
      for (const auto& [key, deal] : r.deals) sum += deal.second * values[i++];
    }
    UpCardRow row;
    row.upValue = value;
    row.chance = chance;
    if (chance > 0) {
      row.dealerBust = bust / chance;
      row.best = sum / chance;
    }
    out.rows.push_back(row);
  }
  out.round = e.nextRound(deck);
  if (e.nextRoundBasic) out.basic = e.nextRoundBasic(deck);
  out.roundBound = odds::NextRoundErrorBound(deck);
  out.rowBound = odds::UpCardRowErrorBound(deck.InDeck());
  out.roundApproximate = odds::NextRoundMayBeOff(deck);
  out.rowsApproximate = odds::UpCardRowsMayBeOff(deck);
  return out;
}

PromptOdds PromptOddsOf(const Options& o, const OddsEngine& e) {
  PromptOdds out;
  const DeckView deck = DeckOfOptions(o);
  out.unseen = Unseen(deck);
  out.up = o.up;
  out.hand = o.hand;
  HandValue hand = HandOfRanks(o.hand);
  SoftenWhileBust(hand);
  out.total = hand.total;
  out.soft = hand.softAces > 0;
  coach::Situation at;
  at.dealerUp = o.up;
  at.dealerNaturalRuledOut = true;  // the action prompt follows the dealer's check
  at.main = o.hand;
  out.choices = e.atPrompt(deck, at);
  if (ValueOfRank(o.up) == ValueOfRank(1) && o.hand.size() == 2) {
    out.insurance = e.atInsurance(deck, o.up, o.hand);
  }
  return out;
}

std::string FormatOdds(const RoundOdds& r, bool json) {
  std::string out;
  if (json) {
    AppendFormat(out, "{\"unseen\":%d,\"up_cards\":[", r.unseen);
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      const UpCardRow& row = r.rows[i];
      // An up card the deck cannot deal has no bust chance or value: null.
      const auto given = [&](double v) {
        return Optional(row.chance > 0 ? std::optional(v) : std::nullopt, "%.9f", "null");
      };
      AppendFormat(out,
                   "%s{\"up\":\"%s\",\"chance\":%.9f,\"dealer_bust\":%s,\"best\":%s,"
                   "\"approximate\":%s}",
                   i ? "," : "", UpText(row.upValue).c_str(), row.chance,
                   given(row.dealerBust).c_str(), given(row.best).c_str(),
                   Bool(row.chance > 0 && r.rowsApproximate));
    }
    AppendFormat(out,
                 "],\"best\":%.9f,\"approximate\":%s,\"basic\":%s,\"player_natural\":%.9f,"
                 "\"dealer_natural\":%.9f}\n",
                 r.round.best, Bool(r.roundApproximate), Optional(r.basic, "%.9f", "null").c_str(),
                 r.round.playerNatural, r.round.dealerNatural);
    return out;
  }
  AppendFormat(out,
               "dealerduel odds: %d %s unseen%s; values in %% of the wager, + for the player\n",
               r.unseen, Noun(static_cast<std::uint64_t>(r.unseen), "card", "cards"),
               r.unseen == DECK_SIZE ? " (a full deck)" : "");
  if (r.unseen == 0) {
    out +=
        "every card is out and seen: the first draw brings them all back, a fresh deck's round\n";
  }
  out += "up card    chance  dealer busts  best play\n";
  for (const UpCardRow& row : r.rows) {
    if (row.chance == 0) {
      AppendFormat(out, "%7s  %6.2f %%           -%11s\n", UpText(row.upValue).c_str(), 0.0, "-");
      continue;
    }
    AppendFormat(out, "%7s  %6.2f %%      %6.2f %% %s\n", UpText(row.upValue).c_str(),
                 100.0 * row.chance, 100.0 * row.dealerBust,
                 MarkedOfTheWager(row.best, r.rowsApproximate).c_str());
  }
  AppendFormat(out, "round, best play     %s   player natural %.2f %%, dealer natural %.2f %%\n",
               MarkedOfTheWager(r.round.best, r.roundApproximate).c_str(),
               100.0 * r.round.playerNatural, 100.0 * r.round.dealerNatural);
  if (r.basic) AppendFormat(out, "round, basic strategy %s\n", OfTheWager(*r.basic).c_str());
  if (r.roundApproximate || r.rowsApproximate) {
    AppendFormat(out,
                 "\u2248: late in the deck, the splits priced hand by hand; within %.2f %% of the "
                 "wager (the round), %.2f %% (a row)\n",
                 100.0 * r.roundBound, 100.0 * r.rowBound);
  }
  return out;
}

std::string FormatOdds(const PromptOdds& p, bool json) {
  const coach::ChoiceValues& c = p.choices;
  const std::string_view best = KeyOfAction(c.Best()).name;
  std::string out;
  if (json) {
    AppendFormat(out, "{\"unseen\":%d,\"up\":\"%s\",\"hand\":[%s],\"total\":%d,\"soft\":%s,",
                 p.unseen, std::string(RankText(p.up)).c_str(), HandText(p.hand, "\"").c_str(),
                 p.total, p.soft ? "true" : "false");
    out += "\"choices\":{";
    for (const ActionKey& k : ACTION_KEYS) {
      AppendFormat(out, "%s\"%s\":%s", IndexOf(k.action) > 0 ? "," : "",
                   std::string(k.name).c_str(), Optional(c[k.action], "%.9f", "null").c_str());
    }
    out += "},";
    AppendFormat(out, "\"best\":\"%s\"", std::string(best).c_str());
    if (p.insurance) {
      AppendFormat(out, ",\"insurance\":{\"take\":%.9f,\"decline\":%.9f}", p.insurance->take,
                   p.insurance->decline);
    }
    out += "}\n";
    return out;
  }
  AppendFormat(
      out, "dealerduel odds: up %s, hand %s (%s%d), %d %s unseen; values in %% of the wager\n",
      std::string(RankText(p.up)).c_str(), HandText(p.hand, "").c_str(), p.soft ? "soft " : "",
      p.total, p.unseen, Noun(static_cast<std::uint64_t>(p.unseen), "card", "cards"));
  for (const ActionKey& k : ACTION_KEYS) {
    const std::optional<double>& v = c[k.action];
    AppendFormat(out, "%-8s %s%s\n", std::string(k.name).c_str(),
                 v ? OfTheWager(*v).c_str() : "not allowed",
                 v && c.Best() == k.action ? "  best" : "");
  }
  if (p.insurance) {
    AppendFormat(out, "at the insurance offer: take %s, decline %s\n",
                 OfTheWager(p.insurance->take, 0).c_str(),
                 OfTheWager(p.insurance->decline, 0).c_str());
  }
  return out;
}

}  // namespace dd
