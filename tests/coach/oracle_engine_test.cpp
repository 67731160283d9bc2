// The coach against the oracle: every case of the oracle's table, every figure, to 1e-9 of a
// wager (or to what the oracle's pruning may have moved, where it drops branches).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "coach/odds.hpp"
#include "coach/oracle.hpp"
#include "coach/oracle_cases.hpp"
#include "rules/actions.hpp"

namespace dd {
namespace {

using oracle::Case;
using oracle::Query;

// The deck view as the player has it at the point the case asks about: the cards of the
// round on the table are seen, the hole card (once dealt) is out face down.
coach::DeckView ViewOf(const Case& c) {
  coach::DeckView v;
  for (int rank = 1; rank <= 13; ++rank) {
    const auto r = static_cast<std::size_t>(rank);
    v.unseen[r] = static_cast<std::uint8_t>(c.deck.unseen[r]);
    v.earlierSeen[r] = static_cast<std::uint8_t>(4 - c.deck.unseen[r]);
  }
  v.faceDownOut = c.deck.faceDown;
  if (c.query == Query::NextRound) return v;
  const auto seen = [&](int rank) { --v.unseen[static_cast<std::size_t>(rank)]; };
  seen(c.at.dealerUp);
  for (int rank : c.at.main) seen(rank);
  for (int rank : c.at.split) seen(rank);
  v.faceDownOut += 1;
  v.faceDownThisRound = 1;
  return v;
}

coach::Situation SituationOf(const Case& c) {
  coach::Situation s;
  s.dealerUp = c.at.dealerUp;
  s.dealerNaturalRuledOut = true;  // the check comes before every action prompt
  s.main = c.at.main;
  s.split = c.at.split;
  s.splitDone = c.at.splitDone;
  s.onSplitHand = c.at.onSplitHand;
  s.mainDoubled = c.at.mainDoubled;
  return s;
}

void ExpectChoice(std::string_view what, const std::optional<double>& oracle,
                  const std::optional<double>& coach, double tolerance) {
  SCOPED_TRACE(std::string(what));
  ASSERT_EQ(oracle.has_value(), coach.has_value());
  if (oracle) {
    EXPECT_NEAR(*coach, *oracle, tolerance);
  }
}

// Every figure of one case, the coach's against the oracle's.
void Compare(const Case& c) {
  // The split priced exactly: the oracle plays both hands on one deck.
  coach::Tuning exact;
  exact.exactSplit = true;
  {
    SCOPED_TRACE(c.name);
    oracle::Options options;
    options.prune = c.prune;
    if (c.query == Query::Prompt) options.choices = c.choices;
    oracle::Oracle o(options);
    const coach::DeckView view = ViewOf(c);
    const auto start = std::chrono::steady_clock::now();
    switch (c.query) {
      case Query::Prompt: {
        const oracle::ChoiceValues want = o.AtPrompt(c.deck, c.at);
        const coach::ChoiceValues got = coach::ValuesAtPrompt(view, SituationOf(c), exact);
        const double tol = std::max(1e-9, 4.5 * o.cost().dropped);
        for (const ActionKey& k : ACTION_KEYS) {
          // Stand in every case, the others where the case asks the oracle for them.
          if (k.action != PlayerAction::Stand && c.choices.find(k.key) == std::string::npos) {
            continue;
          }
          ExpectChoice(k.name, want[k.action], got[k.action], tol);
        }
        break;
      }
      case Query::Insurance: {
        const oracle::InsuranceValues want = o.AtInsurance(c.deck, c.at.dealerUp, c.at.main);
        const coach::InsuranceValues got = coach::ValuesAtInsurance(view, c.at.dealerUp, c.at.main);
        EXPECT_NEAR(got.take, want.take, 1e-9);
        EXPECT_NEAR(got.decline, want.decline, 1e-9);
        break;
      }
      case Query::Dealer: {
        const oracle::DealerTotals want =
            o.DealerOutcomes(c.deck, c.at.dealerUp, c.at.main, c.naturalRuledOut);
        const coach::DealerTotals got =
            coach::DealerOutcomes(view, c.at.dealerUp, c.naturalRuledOut);
        for (std::size_t i = 0; i < want.total.size(); ++i) {
          EXPECT_NEAR(got.total[i], want.total[i], 1e-9) << "total " << 17 + i;
        }
        EXPECT_NEAR(got.bust, want.bust, 1e-9);
        EXPECT_NEAR(got.natural, want.natural, 1e-9);
        break;
      }
      case Query::NextRound: {
        const oracle::RoundValue want = o.NextRound(c.deck);
        // The exact split takes minutes for a whole round; the quick cases are decks where no
        // split is the best play, so the coach's own split gives the same best.
        const coach::RoundValue got =
            c.slow ? coach::ValueOfNextRound(view, exact) : coach::ValueOfNextRound(view);
        const double tol = std::max(1e-9, 4.5 * o.cost().dropped);
        EXPECT_NEAR(got.best, want.best, tol);
        EXPECT_NEAR(got.playerNatural, want.playerNatural, tol);
        EXPECT_NEAR(got.dealerNatural, want.dealerNatural, tol);
        break;
      }
    }
    std::printf("%-50s oracle and coach %.2f s\n", c.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// One test per kind of query, so that they run side by side. The slow cases run when
// DEALERDUEL_SLOW_ORACLE is set.
void CompareAll(Query query) {
  const bool slow = std::getenv("DEALERDUEL_SLOW_ORACLE") != nullptr;
  int compared = 0;
  for (const Case& c : oracle::Cases()) {
    if (c.query != query) continue;
    if (c.slow && !slow) {
      std::printf("%-50s left out: set DEALERDUEL_SLOW_ORACLE to compare it\n", c.name);
      continue;
    }
    Compare(c);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(CoachAgainstOracle, ChoicesAtThePrompt) {
  CompareAll(Query::Prompt);
}
TEST(CoachAgainstOracle, Insurance) {
  CompareAll(Query::Insurance);
}
TEST(CoachAgainstOracle, DealerOutcomes) {
  CompareAll(Query::Dealer);
}
TEST(CoachAgainstOracle, TheNextRound) {
  CompareAll(Query::NextRound);
}

}  // namespace
}  // namespace dd
