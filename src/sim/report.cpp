/*
 * Turns a finished run's counts into figures and renders them as an aligned text report or a
 * single-line JSON object. Both formatters start from the same summary, which derives the mean,
 * spread and interval from running sums alone, so no list of rounds is needed. Shares and speed
 * are worked out while printing, with zero standing in where there is nothing to divide by.
 * Nothing here changes the report, and the output is built by appending, so the order of the
 * statements is the order the reader sees.
 */
#include "sim/report.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/text.hpp"
#include "sim/simulate.hpp"
#include "sim/strategy.hpp"

namespace dd::sim {
namespace {

// An empty whole gives 0 rather than a NaN: a short run may have no round with an ace up.
double Percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The net result in pounds: half wagers times half the wager, exact in whole and half pounds.
std::string NetPounds(const Report& r, bool grouped) {
  // Staying in integers until the text is made avoids floating-point error. At a wager of 5, -3
  // half wagers are -15 half pounds, which print as "-7.5".
  const std::int64_t halves = r.counts.halfWagers * r.config.wager;  // in half pounds
  // The sign is taken off before halving, since -1 / 2 is 0 in integers and a loss of half a pound
  // would lose its minus.
  const std::uint64_t size = static_cast<std::uint64_t>(halves < 0 ? -halves : halves);
  std::string text = halves < 0 ? "-" : "";
  text += grouped ? Grouped(size / 2) : std::to_string(size / 2);
  if (size % 2 != 0) text += ".5";
  return text;
}

// Zero elapsed time gives 0, which keeps an infinity away from the llround in FormatText and out
// of the JSON.
double RoundsPerSecond(const Report& r) {
  return r.seconds > 0 ? static_cast<double>(r.counts.rounds) / r.seconds : 0.0;
}

}  // namespace

// Works from the number of rounds, the sum of results and the sum of their squares, the three
// totals that Merge can add across threads.
ResultStats Stats(const Counts& c) {
  ResultStats s;
  // With no rounds all four figures stay 0, as the divisions by n below would give NaN.
  if (c.rounds == 0) return s;
  const auto n = static_cast<double>(c.rounds);
  // In wagers: each round's result is half of its count.
  const double sum = static_cast<double>(c.halfWagers) / 2.0;
  // Squaring a half wager squares the half too, hence 4: a round of 3 half wagers is 1.5 wagers,
  // and 9 / 4 is 2.25.
  const double sumSquares = static_cast<double>(c.halfWagersSquared) / 4.0;
  const double mean = sum / n;
  // The sample variance, dividing by n - 1, so a single round counts as 0. Rounding can push a
  // tiny difference below zero, and the max keeps that from the square root. Two rounds of +1 and
  // -1 wager have sum 0 and squares 2, giving variance 2 and an sd of about 141.4 %.
  const double variance =
      c.rounds > 1 ? std::max(0.0, (sumSquares - n * mean * mean) / (n - 1)) : 0.0;
  const double sd = std::sqrt(variance);
  // 1.96 standard errors either side, the normal approximation, so it means little for a handful
  // of rounds. Four times the rounds halve the width.
  const double half = 1.96 * sd / std::sqrt(n);
  s.mean = 100.0 * mean;
  s.sd = 100.0 * sd;
  s.low = 100.0 * (mean - half);
  s.high = 100.0 * (mean + half);
  return s;
}

std::string FormatText(const Report& r) {
  const Counts& c = r.counts;
  const ResultStats s = Stats(c);
  std::string out = "dealerduel simulation";
  if (r.partial) {
    // Stopped by Ctrl-C: said first, lest the figures be taken for the whole run's.
    AppendFormat(out, ", partial: %s of %s %s (stopped by Ctrl-C)", Grouped(c.rounds).c_str(),
                 Grouped(r.config.rounds).c_str(), Noun(r.config.rounds, "round", "rounds"));
  } else {
    AppendFormat(out, ": %s %s", Grouped(c.rounds).c_str(), Noun(c.rounds, "round", "rounds"));
  }
  // The temporary strings live until the whole call ends, so their c_str pointers hold while the
  // text is formatted.
  AppendFormat(
      out, ", strategy %s, wager %d, seed %llu, %d thread%s, %s\n",
      std::string(StrategyName(r.config.strategy)).c_str(), r.config.wager,
      static_cast<unsigned long long>(r.config.seed), r.config.threads,
      r.config.threads == 1 ? "" : "s",
      r.config.freshDeck ? "a full deck every round" : "one deck drawn down across rounds");
  AppendFormat(
      out,
      "result per round   %+.3f %% of the wager, 95 %% interval %+.3f %% to %+.3f %% (sd %.1f "
      "%%)\n",
      s.mean, s.low, s.high, s.sd);
  // Simulate fills this for the coach's strategy only, with as many rounds per game as the coach
  // completed, so the two lines compare like with like.
  if (r.basic) {
    const ResultStats b = Stats(*r.basic);
    AppendFormat(
        out,
        "basic, same seed   %+.3f %% of the wager, 95 %% interval %+.3f %% to %+.3f %% (sd %.1f "
        "%%)\n",
        b.mean, b.low, b.high, b.sd);
  }
  AppendFormat(out, "net result         %s pounds\n", NetPounds(r, true).c_str());
  AppendFormat(out, "hands              %s (%s from splits)\n", Grouped(c.hands).c_str(),
               Grouped(c.splits).c_str());
  // Naturals and five-card wins are already among the wins, so won, pushed and lost add up to the
  // hands. The lines from naturals on divide by rounds instead.
  AppendFormat(out, "  won              %14s  %6.2f %%\n", Grouped(c.wins).c_str(),
               Percent(c.wins, c.hands));
  AppendFormat(out, "  pushed           %14s  %6.2f %%\n", Grouped(c.pushes).c_str(),
               Percent(c.pushes, c.hands));
  AppendFormat(out, "  lost             %14s  %6.2f %%\n", Grouped(c.losses).c_str(),
               Percent(c.losses, c.hands));
  AppendFormat(out, "naturals           %14s  %6.2f %% of rounds\n", Grouped(c.naturals).c_str(),
               Percent(c.naturals, c.rounds));
  AppendFormat(out, "doubles            %14s  %6.2f %% of rounds\n", Grouped(c.doubles).c_str(),
               Percent(c.doubles, c.rounds));
  AppendFormat(out, "splits             %14s  %6.2f %% of rounds\n", Grouped(c.splits).c_str(),
               Percent(c.splits, c.rounds));
  AppendFormat(out, "five-card wins     %14s  %6.2f %% of rounds\n",
               Grouped(c.fiveCardWins).c_str(), Percent(c.fiveCardWins, c.rounds));
  AppendFormat(out, "dealer naturals    %14s  %6.2f %% of rounds\n",
               Grouped(c.dealerNaturals).c_str(), Percent(c.dealerNaturals, c.rounds));
  // Divided by the rounds with that up card, not by all rounds: how often such a card hides a
  // natural.
  AppendFormat(out, "  with an ace up   %14s  %6.2f %% of %s %s\n",
               Grouped(c.aceUpNaturals).c_str(), Percent(c.aceUpNaturals, c.aceUpRounds),
               Grouped(c.aceUpRounds).c_str(), Noun(c.aceUpRounds, "round", "rounds"));
  AppendFormat(out, "  with a ten up    %14s  %6.2f %% of %s %s\n",
               Grouped(c.tenUpNaturals).c_str(), Percent(c.tenUpNaturals, c.tenUpRounds),
               Grouped(c.tenUpRounds).c_str(), Noun(c.tenUpRounds, "round", "rounds"));
  AppendFormat(out, "dealer busts       %14s  %6.2f %% of the %s %s the dealer played out\n",
               Grouped(c.dealerBusts).c_str(), Percent(c.dealerBusts, c.dealerPlayed),
               Grouped(c.dealerPlayed).c_str(), Noun(c.dealerPlayed, "round", "rounds"));
  out += "dealer's final     ";
  // Slot i holds the final total 17 + i. The 17 must agree with DEALER_STANDS_FROM, which
  // DealerDone subtracts when it fills the slots.
  for (std::size_t i = 0; i < c.dealerFinal.size(); ++i) {
    AppendFormat(out, " %zu: %.2f %%,", 17 + i, Percent(c.dealerFinal[i], c.dealerPlayed));
  }
  AppendFormat(out, " bust: %.2f %%\n", Percent(c.dealerBusts, c.dealerPlayed));
  const auto speed = static_cast<std::uint64_t>(std::llround(RoundsPerSecond(r)));
  AppendFormat(out, "speed              %s %s per second (%.2f s on %d thread%s)\n",
               Grouped(speed).c_str(), Noun(speed, "round", "rounds"), r.seconds, r.config.threads,
               r.config.threads == 1 ? "" : "s");
  return out;
}

std::string FormatJson(const Report& r) {
  const Counts& c = r.counts;
  const ResultStats s = Stats(c);
  // Variadic arguments are not converted to fit the format, and uint64_t is unsigned long on some
  // platforms, so each count is cast to match %llu.
  const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::string out = "{";
  // The seed as a string: a number past 2^53 is not one a JSON reader keeps exactly.
  AppendFormat(out,
               "\"rounds\":%llu,\"rounds_asked\":%llu,\"partial\":%s,\"strategy\":\"%s\","
               "\"wager\":%d,\"seed\":\"%llu\",\"threads\":%d,",
               u(c.rounds), u(r.config.rounds), r.partial ? "true" : "false",
               std::string(StrategyName(r.config.strategy)).c_str(), r.config.wager,
               u(r.config.seed), r.config.threads);
  AppendFormat(out, "\"fresh_deck\":%s,", r.config.freshDeck ? "true" : "false");
  AppendFormat(out,
               "\"result_per_round_percent\":{\"mean\":%.6f,\"sd\":%.6f,\"ci95_low\":%.6f,"
               "\"ci95_high\":%.6f},",
               s.mean, s.sd, s.low, s.high);
  // Without a basic run the key is left out, not written as null, so a reader must test for it.
  if (r.basic) {
    const ResultStats b = Stats(*r.basic);
    AppendFormat(out,
                 "\"basic_result_per_round_percent\":{\"mean\":%.6f,\"sd\":%.6f,\"ci95_low\":%.6f,"
                 "\"ci95_high\":%.6f},",
                 b.mean, b.sd, b.low, b.high);
  }
  // Ungrouped, because a thousands separator would break the JSON number.
  AppendFormat(out, "\"net_pounds\":%s,", NetPounds(r, false).c_str());
  AppendFormat(out, "\"hands\":%llu,\"wins\":%llu,\"pushes\":%llu,\"losses\":%llu,", u(c.hands),
               u(c.wins), u(c.pushes), u(c.losses));
  AppendFormat(out,
               "\"naturals\":%llu,\"doubles\":%llu,\"splits\":%llu,\"five_card_wins\":%llu,"
               "\"dealer_naturals\":%llu,",
               u(c.naturals), u(c.doubles), u(c.splits), u(c.fiveCardWins), u(c.dealerNaturals));
  AppendFormat(out,
               "\"dealer_ace_up\":{\"rounds\":%llu,\"naturals\":%llu},"
               "\"dealer_ten_up\":{\"rounds\":%llu,\"naturals\":%llu},",
               u(c.aceUpRounds), u(c.aceUpNaturals), u(c.tenUpRounds), u(c.tenUpNaturals));
  AppendFormat(out, "\"dealer_played\":%llu,\"dealer_busts\":%llu,\"dealer_final\":{",
               u(c.dealerPlayed), u(c.dealerBusts));
  // Each entry ends in a comma because "bust" follows and closes the object.
  for (std::size_t i = 0; i < c.dealerFinal.size(); ++i) {
    AppendFormat(out, "\"%zu\":%llu,", 17 + i, u(c.dealerFinal[i]));
  }
  AppendFormat(out, "\"bust\":%llu},", u(c.dealerBusts));
  AppendFormat(out, "\"seconds\":%.6f,\"rounds_per_second\":%.1f}\n", r.seconds,
               RoundsPerSecond(r));
  return out;
}

}  // namespace dd::sim
