/*
 * Reads round logs line by line, adds them up into one set of figures and writes those as aligned
 * text or as a JSON object. ReadLogs and ReadText cut their input into lines for a LineTaker,
 * which parses each one and hands it to the Accumulator as a round, a left-out round or an
 * unreadable line. The Accumulator keeps running sums rather than rounds, so rounds must arrive in
 * the order they were played: balances, runs and round numbers depend on it. Report derives the
 * ratios from the sums, and FormatText and FormatJson lay out the Figures it returns.
 */
#include "ledger/stats.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace dd::ledger {
namespace {

// The size test matters: a 21 drawn with three or more cards is no natural.
bool DealerNatural(const LoggedRound& r) {
  return r.dealer.size() == 2 && TotalOf(r.dealer) == 21;
}

// The dealer plays out its hand against a hand left standing: one settled by the showdown and
// not bust; never against its own natural.
bool DealerPlayedOut(const LoggedRound& r) {
  if (DealerNatural(r)) return false;
  const auto open = [](const LoggedHand& h) {
    return h.present &&
           (h.outcome == LoggedOutcome::Win || h.outcome == LoggedOutcome::Loss ||
            h.outcome == LoggedOutcome::Push) &&
           TotalOf(h.cards) <= 21;
  };
  return open(r.main) || open(r.split);
}

// Natural and five-card wins raise their own counter and wins too, so wins, pushes and losses
// together cover the hands counted here. A hand that is absent or has no outcome counts nowhere.
void CountHand(const LoggedHand& h, Figures& f) {
  if (!h.present || h.outcome == LoggedOutcome::None) return;
  ++f.hands;
  switch (h.outcome) {
    case LoggedOutcome::Natural:
      ++f.naturals;
      ++f.wins;
      break;
    case LoggedOutcome::FiveCards:
      ++f.fiveCardWins;
      ++f.wins;
      break;
    case LoggedOutcome::Win:
      ++f.wins;
      break;
    case LoggedOutcome::Push:
      ++f.pushes;
      break;
    case LoggedOutcome::Loss:
      ++f.losses;
      break;
    case LoggedOutcome::None:
      break;
  }
  // Doubling is counted on top of the outcome: a doubled hand that loses raises both losses and
  // doubles, and its amount goes into doublesNet.
  if (h.Doubled()) {
    ++f.doubles;
    f.doublesNet += h.amount;
  }
}

// The pounds the round's choices gave away, or none when a figure is "?".
std::optional<double> GivenAway(const LoggedRound& r) {
  double sum = 0;
  bool known = true;
  const auto add = [&](const LoggedFigure& c) {
    if (!c.present) return;
    if (!c.known) known = false;
    // An unknown figure's value may be added as well, since the whole sum is dropped once known is
    // false.
    sum += c.value;
  };
  for (const LoggedFigure& c : r.main.cost) add(c);
  for (const LoggedFigure& c : r.split.cost) add(c);
  add(r.insuranceCost);
  // Values without costs are no cost to count, but their "?" still marks the round.
  const auto values = [&](const Few<LoggedValues, MAX_LOGGED_DECISIONS>& vs) {
    for (const LoggedValues& v : vs) known = known && v.known;
  };
  values(r.main.values);
  values(r.split.values);
  if (r.hasInsuranceValues && !r.insuranceValues.known) known = false;
  if (!known) return std::nullopt;
  return sum;
}

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the count is capped at the 511
  // characters that fit; longer text is cut, and a negative result, an error, adds nothing.
  if (n > 0) out.append(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

// An empty whole gives 0 rather than a division by zero, so a report on no rounds still prints
// numbers.
double Percent(double part, double whole) {
  return whole != 0 ? 100.0 * part / whole : 0.0;
}

// Digits in groups of three, as the simulator's report writes counts: 1,234,567.
std::string Grouped(std::string digits) {
  // Only the digits before the decimal point are grouped, and a leading sign is not counted as one
  // of them.
  std::size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::size_t start = 0;
  while (start < digits.size() && (digits[start] == '+' || digits[start] == '-')) ++start;
  // Commas go in from the right, so the positions still to come stay valid. For "+1234567.50", end
  // is 8 and start 1: commas go in at 5 and then at 2, giving "+1,234,567.50".
  for (std::size_t at = end; at > start + 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string Count(std::uint64_t n) {
  return Grouped(std::to_string(n));
}

// Pounds as the log writes them: whole, or with .5; two places otherwise; grouped.
std::string Pounds(double value, bool sign) {
  char text[64];
  // Rounded to pence before the test for a whole number, so 2.999 counts as whole and prints as
  // "3", not "3.00".
  const double rounded = std::round(value * 100) / 100;
  if (rounded == std::floor(rounded)) {
    std::snprintf(text, sizeof text, sign ? "%+.0f" : "%.0f", rounded);
  } else {
    std::snprintf(text, sizeof text, sign ? "%+.2f" : "%.2f", rounded);
  }
  std::string out = text;
  // A small negative such as -0.004 rounds to minus zero and would print as "-0"; a zero carries
  // no sign either way.
  if (out == "-0" || out == "+0") out = "0";
  return Grouped(out);
}

// Quotes, backslashes and control characters are escaped; other bytes pass through as they are.
// The cast to unsigned char keeps the bytes of UTF-8 characters, negative where char is signed,
// from being taken for control characters.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Takes the lines of one file, counted from 1, into the accumulator.
class LineTaker {
 public:
  // Holds a view of the file name and a reference to the accumulator, so both must outlive it.
  LineTaker(std::string_view file, std::optional<std::int64_t> since, Accumulator& into)
      : file_(file), since_(since), into_(into) {}
  void operator()(std::string_view text) {
    // Counted before the blank-line test, so the number reported for an unreadable line is its
    // real place in the file.
    ++number_;
    if (text.empty() || text == "\r") return;  // a blank line holds no round
    if (!ParseLogLine(text, round_, &why_)) {
      // Unreadable lines are recorded whatever `since` is, as they have no time to compare.
      into_.AddUnreadable(file_, number_, why_);
    } else if (since_ && round_.time && *round_.time < *since_) {
      // Only a round with a time earlier than `since` is left out: one exactly at it, or with no
      // time at all, is counted.
      into_.AddLeftOut();
    } else {
      into_.Add(round_);
    }
  }

 private:
  std::string_view file_;
  std::optional<std::int64_t> since_;
  Accumulator& into_;
  LoggedRound round_;
  std::string why_;
  std::uint64_t number_ = 0;
};

}  // namespace

void Accumulator::Add(const LoggedRound& r) {
  Figures& f = figures_;
  const double net = r.Net();
  ++f.rounds;
  f.wagered += r.wager;
  f.net += net;
  // These squares and products are what Report needs for the interval, so it never has to go back
  // over the rounds.
  netSquares_ += net * net;
  wagerSquares_ += r.wager * r.wager;
  netByWager_ += net * r.wager;
  // The logged balance is the one after the round, so the starting balance is found by taking the
  // net off: 1,050 after a win of 50 means a start of 1,000.
  if (f.rounds == 1) {
    f.first = r.balance;
    f.start = r.balance - net;
  }
  f.last = r.balance;

  CountHand(r.main, f);
  CountHand(r.split, f);
  // The net of a split takes in both hands, not just the second.
  if (r.split.present) {
    ++f.splits;
    f.splitsNet += r.main.amount + r.split.amount;
  }
  if (r.insured) {
    ++f.insured;
    f.insuranceNet += r.insuranceAmount;
  }
  // Rounds are numbered from 1, so round 0 means no win yet. The strict comparison keeps the
  // earliest of equal wins; losses below work the same way.
  if (net > 0 && (f.biggestWinRound == 0 || net > f.biggestWin)) {
    f.biggestWin = net;
    f.biggestWinRound = f.rounds;
  }
  if (net < 0 && (f.biggestLossRound == 0 || net < f.biggestLoss)) {
    f.biggestLoss = net;
    f.biggestLossRound = f.rounds;
  }
  // A round with a net of zero ends both runs.
  winningRun_ = net > 0 ? winningRun_ + 1 : 0;
  losingRun_ = net < 0 ? losingRun_ + 1 : 0;
  f.longestWinningRun = std::max(f.longestWinningRun, winningRun_);
  f.longestLosingRun = std::max(f.longestLosingRun, losingRun_);
  if (DealerPlayedOut(r)) {
    ++f.dealerPlayed;
    f.dealerBusts += TotalOf(r.dealer) > 21;
  }

  if (r.HasCoachFields()) {
    ++f.coachRounds;
    const std::optional<double> away = GivenAway(r);
    // One "?" in the costs, the values or the round's own value keeps the round out of all four
    // coach figures, so a partial sum never mixes with full ones.
    if (!away || (r.roundValue.present && !r.roundValue.known)) {
      ++f.unknownRounds;
    } else {
      const auto add = [&r](Covered& c, double pounds) {
        c.pounds += pounds;
        c.wagered += r.wager;
        ++c.rounds;
      };
      // Added even when the round has no value of its own, so this figure can cover more rounds
      // than the other three. That is why each Covered keeps its own wagers and round count.
      add(f.givenAway, *away);
      if (r.roundValue.present) {
        // The round's value is per pound wagered. With a value of 0.02, a wager of 10, 0.50 given
        // away and a net of +10, best is 0.20, expected -0.30 and luck 10.30; expected and luck
        // add up to the net.
        const double best = r.roundValue.value * r.wager;
        add(f.best, best);
        add(f.expected, best - *away);
        add(f.luck, net - (best - *away));
      }
    }
  }
  // The round number is the running count over all files; left-out and unreadable lines take no
  // number.
  series_.Add(static_cast<std::int64_t>(f.rounds), r.balance);
}

void Accumulator::AddUnreadable(std::string_view file, std::uint64_t line,
                                std::string_view reason) {
  ++figures_.unreadable;
  // Every unreadable line is counted, but only the first UNREADABLE_SHOWN keep their details.
  // Those are copied into strings because the caller reuses its text for the next line.
  if (figures_.firstUnreadable.size() < UNREADABLE_SHOWN) {
    figures_.firstUnreadable.push_back(Unreadable{std::string(file), line, std::string(reason)});
  }
}

// Works on a copy, so it can be called at any point and more rounds added afterwards. Without any
// wager the ratios are left untouched, and the interval needs two rounds because it divides by n -
// 1.
Figures Accumulator::Report() const {
  Figures f = figures_;
  if (f.wagered > 0) {
    f.netPerWager = f.net / f.wagered;
    const auto n = static_cast<double>(f.rounds);
    if (f.rounds > 1) {
      // The ratio's delta method: the spread of net - r x wager about 0, over the mean wager.
      const double r = f.netPerWager;
      // The sum of (net - r x wager) squared, multiplied out into the running sums. Two wagers of
      // 10 with nets of +10 and -5 give r = 0.25 and 125 - 25 + 12.5 = 112.5. The floor at 0 stops
      // a rounding error from putting a negative number under the root.
      const double spread =
          std::max(0.0, netSquares_ - 2 * r * netByWager_ + r * r * wagerSquares_) / (n - 1);
      // 1.96 standard errors either side make a 95 % interval; the example above gives 1.96 x 7.5
      // / 10 = 1.47.
      f.netPerWagerHalf = 1.96 * std::sqrt(spread / n) / (f.wagered / n);
    }
  }
  return f;
}

void ReadText(std::string_view text, std::string_view name, std::optional<std::int64_t> since,
              Accumulator& into) {
  LineTaker line(name, since, into);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    line(text.substr(0, end));
    // With no newline left, the rest was the last line and the text is emptied; a newline at the
    // very end starts no extra line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// Returns an empty string on success, or the file and the system's message at the first failure.
// Rounds taken before the failure stay in the accumulator.
std::string ReadLogs(const std::vector<std::string>& files, std::optional<std::int64_t> since,
                     Accumulator& into) {
  constexpr std::size_t CHUNK = 1 << 20;
  std::vector<char> buffer(CHUNK);
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file + ": " + std::strerror(errno);
    // A new one for each file, so line numbers start again at 1 while the accumulator carries on
    // across files.
    LineTaker line(file, since, into);
    std::size_t kept = 0;  // the start of a line not ended yet, moved to the front
    for (;;) {
      // Must come before the read: with no room left, read would be asked for 0 bytes and its 0
      // would pass for the end of the file.
      if (kept == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a chunk
      const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
      // A signal interrupted the read before any data came; it is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // The message is built before close, which may change errno.
        const std::string error = file + ": " + std::strerror(errno);
        ::close(fd);
        return error;
      }
      const std::size_t filled = kept + static_cast<std::size_t>(got);
      // Made afresh on each pass, since the resize above may have moved the buffer.
      std::string_view text(buffer.data(), filled);
      if (got == 0) {
        if (!text.empty()) line(text);  // the last line, without its newline
        break;
      }
      for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break;
        line(text.substr(0, end));
        text.remove_prefix(end + 1);
      }
      kept = text.size();
      // Source and target can overlap, hence memmove. If a chunk ends in the first 40 bytes of a
      // line, they move to the front and the next read goes in from offset 40, so the line is
      // whole when it is taken.
      std::memmove(buffer.data(), text.data(), kept);
    }
    ::close(fd);
  }
  return {};
}

// Labels fill 22 columns, or two spaces and 20 for the indented rows, so the figures line up under
// each other.
std::string FormatText(const Figures& f) {
  std::string out;
  const double w = f.wagered;
  const auto hands = [&](std::uint64_t n) { return Percent(static_cast<double>(n), f.hands); };
  Append(out, "dealerduel ledger: %s rounds", Count(f.rounds).c_str());
  if (f.before) Append(out, " (%s before --since left out)", Count(f.before).c_str());
  out += '\n';
  Append(out, "%-22s %14s pounds\n", "wagered", Pounds(w, false).c_str());
  Append(out, "%-22s %14s pounds, balance %s to %s\n", "net", Pounds(f.net, true).c_str(),
         Pounds(f.first, false).c_str(), Pounds(f.last, false).c_str());
  Append(out, "%-22s %+13.2f %% of the wagers\n", "net per round", 100 * f.netPerWager);
  Append(out, "  %-20s %+13.2f %% to %+.2f %%\n", "95 % interval",
         100 * (f.netPerWager - f.netPerWagerHalf), 100 * (f.netPerWager + f.netPerWagerHalf));
  Append(out, "%-22s %14s\n", "hands", Count(f.hands).c_str());
  Append(out, "  %-20s %14s %7.2f %% of hands\n", "won", Count(f.wins).c_str(), hands(f.wins));
  Append(out, "  %-20s %14s %7.2f %%\n", "pushed", Count(f.pushes).c_str(), hands(f.pushes));
  Append(out, "  %-20s %14s %7.2f %%\n", "lost", Count(f.losses).c_str(), hands(f.losses));
  Append(out, "%-22s %14s %7.2f %% of hands\n", "naturals", Count(f.naturals).c_str(),
         hands(f.naturals));
  Append(out, "%-22s %14s %7.2f %%\n", "five-card wins", Count(f.fiveCardWins).c_str(),
         hands(f.fiveCardWins));
  Append(out, "%-22s %14s hands, net %s pounds\n", "doubles", Count(f.doubles).c_str(),
         Pounds(f.doublesNet, true).c_str());
  Append(out, "%-22s %14s rounds, net %s pounds\n", "splits", Count(f.splits).c_str(),
         Pounds(f.splitsNet, true).c_str());
  Append(out, "%-22s %14s rounds, net %s pounds\n", "insurance taken", Count(f.insured).c_str(),
         Pounds(f.insuranceNet, true).c_str());
  if (f.biggestWinRound) {
    Append(out, "%-22s %14s pounds, round %s\n", "biggest win", Pounds(f.biggestWin, true).c_str(),
           Count(f.biggestWinRound).c_str());
  } else {
    Append(out, "%-22s %14s\n", "biggest win", "none");
  }
  if (f.biggestLossRound) {
    Append(out, "%-22s %14s pounds, round %s\n", "biggest loss",
           Pounds(f.biggestLoss, true).c_str(), Count(f.biggestLossRound).c_str());
  } else {
    Append(out, "%-22s %14s\n", "biggest loss", "none");
  }
  Append(out, "%-22s %14s rounds won in a row, %s lost\n", "longest runs",
         Count(f.longestWinningRun).c_str(), Count(f.longestLosingRun).c_str());
  const double busts = static_cast<double>(f.dealerBusts);
  const double played = static_cast<double>(f.dealerPlayed);
  const double rate = played > 0 ? busts / played : 0;
  // The 95 % half-width of a proportion: a rate of 0.28 over 10,000 rounds gives 1.96 x
  // sqrt(0.2016 / 10,000), about 0.0088. With no rounds played out, rate and half are both 0.
  const double half = played > 0 ? 1.96 * std::sqrt(rate * (1 - rate) / played) : 0;
  Append(out, "%-22s %13.2f %% of the %s rounds it played out\n", "dealer busts", 100 * rate,
         Count(f.dealerPlayed).c_str());
  // Near 0 or 1 the interval could run past what a rate can be, so its ends are held between 0 and
  // 100 %.
  Append(out, "  %-20s %13.2f %% to %.2f %%\n", "95 % interval", 100 * std::max(0.0, rate - half),
         100 * std::min(1.0, rate + half));
  Append(out, "  %-20s %13.2f %% (%.2f %% to %.2f %%)\n", "basic strategy", 100 * BASIC_DEALER_BUST,
         100 * BASIC_DEALER_BUST_LOW, 100 * BASIC_DEALER_BUST_HIGH);
  if (f.coachRounds) {
    Append(out, "luck and skill: the coach's fields on %s rounds", Count(f.coachRounds).c_str());
    if (f.unknownRounds) {
      Append(out, ", %s with a ? left out", Count(f.unknownRounds).c_str());
    }
    out += '\n';
    Append(out, "  %-20s %14s %13s  %s\n", "", "pounds", "% of wagers", "of rounds");
    const auto covered = [&](const char* name, const Covered& c, bool sign = true) {
      // The percentage is taken over the wagers of the rounds this figure covers, not over all
      // wagers.
      Append(out, "  %-20s %14s %+11.2f %%  %s\n", name, Pounds(c.pounds, sign).c_str(),
             Percent(c.pounds, c.wagered), Count(c.rounds).c_str());
    };
    covered("best expected", f.best);
    covered("expected of choices", f.expected);
    covered("given away", f.givenAway, false);
    covered("luck", f.luck);
  }
  if (f.unreadable) {
    Append(out, "unreadable lines       %14s\n", Count(f.unreadable).c_str());
    for (const Unreadable& u : f.firstUnreadable) {
      std::string line = "  " + u.file + ":" + std::to_string(u.line) + ": " + u.reason;
      // 76 characters and the three dots make 79, so the line stays within an 80-column terminal.
      if (line.size() > 79) line = line.substr(0, 76) + "...";
      out += line + '\n';
    }
  }
  return out;
}

// Ratios are written as fractions here, where the text report gives percentages. A biggest win or
// loss round of 0 means there was none.
std::string FormatJson(const Figures& f) {
  std::string out = "{";
  // %llu needs unsigned long long, and uint64_t is plain unsigned long on some platforms.
  const auto u = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
  Append(out, "\"rounds\":%llu,\"wagered\":%.2f,\"net\":%.2f,", u(f.rounds), f.wagered, f.net);
  Append(out, "\"net_per_wager\":%.6f,\"net_per_wager_low\":%.6f,\"net_per_wager_high\":%.6f,",
         f.netPerWager, f.netPerWager - f.netPerWagerHalf, f.netPerWager + f.netPerWagerHalf);
  Append(out, "\"start_balance\":%.2f,\"first_balance\":%.2f,\"last_balance\":%.2f,", f.start,
         f.first, f.last);
  Append(out, "\"hands\":%llu,\"wins\":%llu,\"pushes\":%llu,\"losses\":%llu,", u(f.hands),
         u(f.wins), u(f.pushes), u(f.losses));
  Append(out, "\"naturals\":%llu,\"five_card_wins\":%llu,", u(f.naturals), u(f.fiveCardWins));
  Append(out, "\"doubles\":%llu,\"doubles_net\":%.2f,\"splits\":%llu,\"splits_net\":%.2f,",
         u(f.doubles), f.doublesNet, u(f.splits), f.splitsNet);
  Append(out, "\"insured\":%llu,\"insurance_net\":%.2f,", u(f.insured), f.insuranceNet);
  Append(out, "\"biggest_win\":%.2f,\"biggest_win_round\":%llu,", f.biggestWin,
         u(f.biggestWinRound));
  Append(out, "\"biggest_loss\":%.2f,\"biggest_loss_round\":%llu,", f.biggestLoss,
         u(f.biggestLossRound));
  Append(out, "\"longest_winning_run\":%llu,\"longest_losing_run\":%llu,", u(f.longestWinningRun),
         u(f.longestLosingRun));
  Append(out, "\"dealer_played\":%llu,\"dealer_busts\":%llu,", u(f.dealerPlayed), u(f.dealerBusts));
  Append(out, "\"basic_dealer_bust\":%.4f,\"basic_dealer_bust_low\":%.4f,", BASIC_DEALER_BUST,
         BASIC_DEALER_BUST_LOW);
  Append(out, "\"basic_dealer_bust_high\":%.4f,", BASIC_DEALER_BUST_HIGH);
  Append(out, "\"coach_rounds\":%llu,\"unknown_rounds\":%llu,", u(f.coachRounds),
         u(f.unknownRounds));
  const auto covered = [&](const char* name, const Covered& c) {
    // Ends in a comma like the pieces before it, so another member must always follow the last
    // call.
    Append(out, "\"%s\":{\"pounds\":%.2f,\"per_wager\":%.6f,\"rounds\":%llu},", name, c.pounds,
           c.wagered != 0 ? c.pounds / c.wagered : 0.0, u(c.rounds));
  };
  covered("best_expected", f.best);
  covered("expected", f.expected);
  covered("given_away", f.givenAway);
  covered("luck", f.luck);
  Append(out, "\"left_out_by_since\":%llu,\"unreadable\":%llu,\"first_unreadable\":[", u(f.before),
         u(f.unreadable));
  for (std::size_t i = 0; i < f.firstUnreadable.size(); ++i) {
    const Unreadable& x = f.firstUnreadable[i];
    if (i) out += ',';
    // Joined as strings rather than through Append, whose fixed buffer could cut a long file name
    // and leave broken JSON.
    out += "{\"file\":" + JsonString(x.file) + ",\"line\":" + std::to_string(x.line) +
           ",\"reason\":" + JsonString(x.reason) + "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace dd::ledger
