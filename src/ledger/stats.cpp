/*
 * Turns hand-log text into running figures, then prints them as an aligned text report or as one
 * JSON object. ReadLogs and ReadText pass bytes through a line splitter to a LineTaker, one for
 * each file, which parses each line and hands the Accumulator a round, a round left out by date,
 * or an unreadable or cut line. The Accumulator keeps sums rather than rounds, and one Accumulator
 * may take several files in a row. Rounds must come in playing order, because the runs, the first
 * and last balance and both balance series depend on it. Report adds the net per wager and its
 * interval, so the formatters want its result.
 */
#include "ledger/stats.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/errors.hpp"
#include "base/posix_file.hpp"
#include "base/text.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"

namespace dd::ledger {
namespace {

// The size is tested first: it keeps the two indexes in range, and a longer hand is no natural
// whatever its total.
bool DealerNatural(const LoggedRound& r) {
  return r.dealer.size() == 2 && IsNaturalPair(r.dealer[0].rank, r.dealer[1].rank);
}

// The dealer plays out its hand against a hand left standing: one settled by the showdown and
// not bust; never against its own natural.
bool DealerPlayedOut(const LoggedRound& r) {
  if (DealerNatural(r)) return false;
  // Loss alone does not tell a hand that stood from one that went bust, so the cards are totalled
  // too. Naturals and five-card wins are settled without the dealer's draw and do not count as
  // open.
  const auto open = [](const LoggedHand& h) {
    return h.present &&
           (h.outcome == LoggedOutcome::Win || h.outcome == LoggedOutcome::Loss ||
            h.outcome == LoggedOutcome::Push) &&
           !IsBust(TotalOf(h.cards));
  };
  // One open hand is enough: with the main hand bust and the split hand standing, the dealer still
  // plays.
  return open(r.main) || open(r.split);
}

// Called once for the main hand and once for the split hand, so a split round adds two to `hands`.
// A natural or a five-card win is counted under its own name and as a win as well, which keeps
// wins, pushes and losses adding up to the hands.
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
    case LoggedOutcome::Left:  // rounds left are counted apart, never here
      break;
  }
  // Apart from the outcome: a doubled hand that wins is in both `wins` and `doubles`.
  if (h.Doubled()) {
    ++f.doubles;
    f.doublesNet += h.amount;
  }
}

// The pounds the round's choices gave away, or none when a figure is "?".
std::optional<double> GivenAway(const LoggedRound& r) {
  // An absent cost adds nothing, so a round with no cost at all gives 0, which is not the same as
  // none. One unknown figure voids the whole sum: costs of 0.5 and "?" give none, not 0.5.
  double sum = 0;
  bool known = true;
  const auto add = [&](const LoggedFigure& c) {
    if (!c.present) return;
    if (!c.known) known = false;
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

// `format` must hold exactly one conversion, and one that takes a double.
std::string Formatted(const char* format, double value) {
  std::string out;
  AppendFormat(out, format, value);
  return out;
}

// A sum past the largest double, or what is worked out from one: no figure to print.
constexpr const char* OUT_OF_RANGE = "out of range";

// A percentage with two places, its sign and " %".
std::string SignedPercent(double value) {
  // The value is already in percent: 1.234 gives "+1.23 %".
  return std::isfinite(value) ? Formatted("%+.2f %%", value) : OUT_OF_RANGE;
}

// A JSON number with `places` decimals, or null for what is no finite number.
std::string JsonNumber(double value, int places) {
  // JSON has no way to write NaN or infinity; printed as they are, they would make the document
  // unreadable to a parser.
  if (!std::isfinite(value)) return "null";
  std::string out;
  AppendFormat(out, "%.*f", places, value);
  return out;
}

// A whole of zero gives 0 instead of a division by zero, so a report without hands or wagers still
// prints.
double Percent(double part, double whole) {
  return whole != 0 ? 100.0 * part / whole : 0.0;
}

std::string Count(std::uint64_t n) {
  return Grouped(std::to_string(n));
}

// Pounds as the log writes them: whole, or with .5; two places otherwise; grouped.
std::string Pounds(double value, bool sign) {
  if (!std::isfinite(value)) return OUT_OF_RANGE;
  // From 2^52 on a double holds no pence, and its hundredfold may be past the largest double.
  const double rounded = std::fabs(value) >= 0x1p52 ? value : std::round(value * 100) / 100;
  std::string out;
  // The test is on the value rounded to pence, so 12.004 prints as 12, while 12.5 prints as 12.50.
  if (rounded == std::floor(rounded)) {
    out = Formatted(sign ? "%+.0f" : "%.0f", rounded);
  } else {
    out = Formatted(sign ? "%+.2f" : "%.2f", rounded);
  }
  // A small negative such as -0.001 rounds to minus zero, and a signed zero gets a plus; both are
  // shown as a bare 0.
  if (out == "-0" || out == "+0") out = "0";
  return Grouped(out);
}

// The length of the UTF-8 character at the start of `text` (shortest form, no surrogate, at
// most U+10FFFF) and its code point; 0 when the first byte starts none.
std::size_t Utf8At(std::string_view text, char32_t& code) {
  // Bytes are read as unsigned, since a plain char may be negative from 0x80 on and would fail the
  // range tests. The text must not be empty: byte 0 is read at once.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin an overlong form,
  // and from 0xF5 on the code would pass U+10FFFF; none of them starts a character.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) return 0;
  // Keeps the payload bits of the lead byte: five for length 2, four for 3, three for 4. E2 82 AC
  // goes 0x2, then 0x82, then 0x20AC.
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The least code point that needs each length, indexed by the length; a smaller one was written
  // in an overlong form.
  static constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < LEAST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// What a terminal acts on: the C0 controls, DEL and the C1 controls.
bool IsControl(char32_t code) {
  // Tested on the decoded code point, because a C1 control takes two bytes in UTF-8 and its second
  // byte also occurs inside ordinary characters.
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8At(text, code);
    if (length == 0) {
      out += "\\ufffd";  // JSON is UTF-8: a byte that is none is told as unknown
      text.remove_prefix(1);
      continue;
    }
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (IsControl(code)) {
      // Four hex digits are enough, as the controls end at 0x9F.
      AppendFormat(out, "\\u%04x", static_cast<unsigned>(code));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

// Takes the lines of one file, counted from 1, into the accumulator.
class LineTaker {
 public:
  // Keeps a view of the name and a reference to the accumulator, so both must outlive this object.
  // Line numbers and the verdict belong to one file: take a new object for the next.
  LineTaker(std::string_view file, std::optional<std::int64_t> since, Accumulator& into)
      : file_(file), since_(since), into_(into) {}
  void operator()(std::string_view text, LineEnd end) {
    // Counted before any test, so that blank and overlong lines keep their place and the numbers
    // match the file's own.
    ++number_;
    if (end == LineEnd::TooLong) {
      Unreadable(TOO_LONG);
      return;
    }
    if (text.empty() || text == "\r") return;  // a blank line holds no round
    const bool read = ParseLine(text, round_, &why_);
    // Once set it stays set: a single line that parses makes the file a hand log, even if that
    // line is the cut one and its round is not counted.
    handLog_ = handLog_ || read;
    if (end == LineEnd::Cut) {
      // Its round, if it reads as one, may be cut inside a figure (balance=1 of 1015).
      into_.AddCut(file_, number_);
      // Only noted here, not passed to Unreadable: AddCut has already counted the line as
      // unreadable, and it would be counted twice.
      if (firstReason_.empty()) Noted(CUT);
    } else if (!read) {
      Unreadable(why_);
    } else if (since_ && round_.time && *round_.time < *since_) {
      // Only a time strictly before the bound comes here; a round exactly at it, or one without a
      // time, is counted.
      into_.AddLeftOut();
    } else {
      into_.Add(round_);
    }
  }
  // Empty when the file holds a hand-log line, or no line at all; else why it is no log.
  [[nodiscard]] std::string Verdict() const {
    // Ask only after the last line has been taken. Blank lines note no reason, so a file of
    // nothing but blank lines passes like an empty one.
    if (handLog_ || firstReason_.empty()) return {};
    return std::string(file_) + ": no line of it is a hand-log line (line " +
           std::to_string(firstLine_) + ": " + firstReason_ + ")";
  }

  static constexpr const char* CUT = "cut short: the file ends inside this line";

 private:
  static constexpr const char* TOO_LONG = "more than 4096 bytes, longer than any hand-log line";
  static_assert(MAX_LOG_LINE == 4096, "the text says the bound");

  void Unreadable(std::string_view reason) {
    // The accumulator hears of every such line, the verdict only of the first. An empty
    // `firstReason_` means none noted yet, so a reason must not be empty.
    into_.AddUnreadable(file_, number_, reason);
    if (firstReason_.empty()) Noted(reason);
  }
  void Noted(std::string_view reason) {
    firstReason_ = reason;
    firstLine_ = number_;
  }

  std::string_view file_;
  std::optional<std::int64_t> since_;
  Accumulator& into_;
  LoggedRound round_;
  std::string why_;
  std::uint64_t number_ = 0;
  bool handLog_ = false;     // some line read as a round
  std::string firstReason_;  // of the first line that did not
  std::uint64_t firstLine_ = 0;
};

// Columns of the text as a terminal shows it: one for each character.
std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes are skipped: "£5" is three bytes and two columns.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first `columns` characters of the text.
std::string_view FirstColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++at) {
    // `n` moves only on a byte that starts a character, and the loop stops at the start of the
    // first one too many, so no character is split: two columns of "a£b" give "a£", three bytes.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && n++ == columns) break;
  }
  return text.substr(0, at);
}

}  // namespace

void Accumulator::Add(const LoggedRound& r) {
  Figures& f = figures_;
  if (r.Left()) {  // no result of a round played: counted apart
    ++f.leftUnsettled;
    return;
  }
  const double net = r.Net();
  ++f.rounds;
  f.wagered += r.wager;
  f.net += net;
  // These three sums are all that Report needs for the interval, so no round has to be kept.
  netSquares_ += net * net;
  wagerSquares_ += r.wager * r.wager;
  netByWager_ += net * r.wager;
  // The start is worked back from the first round: a balance of 1015 after a net of +15 means 1000
  // before it.
  if (f.rounds == 1) {
    f.first = r.balance;
    f.start = r.balance - net;
  }
  f.last = r.balance;

  CountHand(r.main, f);
  CountHand(r.split, f);
  if (r.split.present) {
    ++f.splits;
    // The two hands only; what insurance brought in the same round goes to `insuranceNet`.
    f.splitsNet += r.main.amount + r.split.amount;
  }
  if (r.insured) {
    ++f.insured;
    f.insuranceNet += r.insuranceAmount;
  }
  // A round number of 0 means no win so far. The comparison is strict, so of equal wins the
  // earliest keeps its place. The number counts settled rounds across all files and is no line
  // number.
  if (net > 0 && (f.biggestWinRound == 0 || net > f.biggestWin)) {
    f.biggestWin = net;
    f.biggestWinRound = f.rounds;
  }
  if (net < 0 && (f.biggestLossRound == 0 || net < f.biggestLoss)) {
    f.biggestLoss = net;
    f.biggestLossRound = f.rounds;
  }
  // A round that nets zero ends both runs.
  winningRun_ = net > 0 ? winningRun_ + 1 : 0;
  losingRun_ = net < 0 ? losingRun_ + 1 : 0;
  f.longestWinningRun = std::max(f.longestWinningRun, winningRun_);
  f.longestLosingRun = std::max(f.longestLosingRun, losingRun_);
  if (DealerPlayedOut(r)) {
    ++f.dealerPlayed;
    f.dealerBusts += IsBust(TotalOf(r.dealer));
  }

  double expectedNet = net;  // the round's own where its figures do not tell
  if (r.HasCoachFields()) {
    // Counted before the figures are looked at, so the coach rounds are the unknown ones plus
    // those in `givenAway`.
    ++f.coachRounds;
    const std::optional<double> away = GivenAway(r);
    if (!away || (r.roundValue.present && !r.roundValue.known)) {
      ++f.unknownRounds;
    } else {
      // Each total carries its own wagers and rounds: a round without a round value goes into
      // `givenAway` alone, and a percentage must be taken over the wagers it covers.
      const auto add = [&r](Covered& c, double pounds) {
        c.pounds += pounds;
        c.wagered += r.wager;
        ++c.rounds;
      };
      add(f.givenAway, *away);
      if (r.roundValue.present) {
        // With a value of 0.02, a wager of 10, 0.05 given away and a net of +10: best 0.20,
        // expected 0.15, luck 9.85. Expected and luck add up to the net.
        const double best = r.roundValue.value * r.wager;
        add(f.best, best);
        add(f.expected, best - *away);
        add(f.luck, net - (best - *away));
        expectedNet = best - *away;
      }
    }
  }
  series_.Add(static_cast<std::int64_t>(f.rounds), r.balance);
  // The balance less the luck so far: a later run's own start (a balance file edited, another
  // player's log) moves both lines alike.
  luckSoFar_ += net - expectedNet;
  // Continuing that example from a start of 1000: the balance is 1010, the luck so far 9.85, and
  // the expected line stands at 1000.15. A round without figures adds no luck and moves both lines
  // by its net.
  expectedSeries_.Add(static_cast<std::int64_t>(f.rounds), r.balance - luckSoFar_);
}

void Accumulator::AddCut(std::string_view file, std::uint64_t line) {
  // A cut line is in both counts, so `cut` is a part of `unreadable` and not to be added to it.
  ++figures_.cut;
  AddUnreadable(file, line, LineTaker::CUT);
}

void Accumulator::AddUnreadable(std::string_view file, std::uint64_t line,
                                std::string_view reason) {
  ++figures_.unreadable;
  // Every line is counted but only the first few are kept, so a large file of another kind cannot
  // fill the memory. The name and reason are copied, as the views may not outlast the call.
  if (figures_.firstUnreadable.size() < UNREADABLE_SHOWN) {
    figures_.firstUnreadable.push_back(Unreadable{std::string(file), line, std::string(reason)});
  }
}

Figures Accumulator::Report() const {
  // Works on a copy, so rounds may still be added afterwards and a new report taken.
  Figures f = figures_;
  if (f.wagered > 0) {
    f.netPerWager = f.net / f.wagered;
    const auto n = static_cast<double>(f.rounds);
    if (f.rounds > 1) {
      // The ratio's delta method: the spread of net - r x wager about 0, over the mean wager.
      const double r = f.netPerWager;
      // The sum of (net - r x wager) squared, multiplied out into the stored sums. Rounding can
      // bring it just below zero, where the root would be NaN, hence the floor at 0. Two rounds of
      // wager 10 with nets +10 and -10: r is 0, the spread 200 / 1, and the half width 1.96 x 10 /
      // 10 = 1.96. The division by n - 1 is why one round gets no interval.
      const double spread =
          std::max(0.0, netSquares_ - 2 * r * netByWager_ + r * r * wagerSquares_) / (n - 1);
      f.netPerWagerHalf = 1.96 * std::sqrt(spread / n) / (f.wagered / n);
    }
  }
  return f;
}

// Makes text fit for a terminal: valid characters pass unchanged, while controls and stray bytes
// are spelt out, an escape as \x1B. Line breaks are controls too, so the result stays on one line.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    std::size_t length = Utf8At(text, code);
    if (length == 0 || IsControl(code)) {
      // Each byte: a C1 control in UTF-8 is two.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
        AppendFormat(out, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      // A byte that starts no character has length 0 and must still be stepped over, or the loop
      // would never end.
      length = std::max<std::size_t>(length, 1);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string ReadText(std::string_view text, std::string_view name,
                     std::optional<std::int64_t> since, Accumulator& into) {
  LineTaker take(name, since, into);
  LogLines lines;
  lines.Feed(text, take);
  // Finish comes before the verdict, since a last line handed over there can still settle it.
  lines.Finish(take);
  return take.Verdict();
}

// Gives an empty string on success, else a message for the first file that fails; later files are
// then not opened. What was taken up to that point stays in `into`, so after a failure its figures
// cover only a part of the logs.
std::string ReadLogs(const std::vector<std::string>& files, std::optional<std::int64_t> since,
                     Accumulator& into) {
  constexpr std::size_t CHUNK = 1 << 20;
  std::vector<char> buffer(CHUNK);
  for (const std::string& file : files) {
    const UniqueFd fd(RetryEintr([&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.Open()) return file + ": " + std::strerror(errno);
    // A device may never end (/dev/zero) or wait for ever (a terminal); a pipe is read.
    struct stat status {};
    // Asked of the open descriptor and not of the path, so the answer is about the very file that
    // is read.
    if (::fstat(fd.Get(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
      return file + ": " + make_error_code(FileFault::IsADevice).message();
    }
    // Both are new for each file: numbering starts again at 1, and an unfinished last line cannot
    // join the first line of the next file.
    LineTaker take(file, since, into);
    LogLines lines;
    for (;;) {
      const ssize_t got =
          RetryEintr([&] { return ::read(fd.Get(), buffer.data(), buffer.size()); });
      if (got < 0) return file + ": " + std::strerror(errno);
      if (got == 0) break;
      // A read may give less than a full buffer and stop in the middle of a line, so the splitter
      // gets exactly the bytes that came and has to carry the rest over.
      lines.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), take);
    }
    lines.Finish(take);
    if (std::string verdict = take.Verdict(); !verdict.empty()) return verdict;
  }
  return {};
}

// Expects the figures from Report. Sections with nothing to tell, such as rounds left unsettled,
// the coach's fields and unreadable lines, are left out.
std::string FormatText(const Figures& f) {
  std::string out;
  const double w = f.wagered;
  const auto hands = [&](std::uint64_t n) { return Percent(static_cast<double>(n), f.hands); };
  AppendFormat(out, "dealerduel ledger: %s %s", Count(f.rounds).c_str(),
               Noun(f.rounds, "round", "rounds"));
  if (f.before) AppendFormat(out, " (%s before --since left out)", Count(f.before).c_str());
  out += '\n';
  if (f.leftUnsettled) {
    AppendFormat(out, "%-22s %14s rounds the player left before they were settled\n",
                 "left unsettled", Count(f.leftUnsettled).c_str());
  }
  AppendFormat(out, "%-22s %14s pounds\n", "wagered", Pounds(w, false).c_str());
  AppendFormat(out, "%-22s %14s pounds, balance %s to %s\n", "net", Pounds(f.net, true).c_str(),
               Pounds(f.first, false).c_str(), Pounds(f.last, false).c_str());
  AppendFormat(out, "%-22s %15s of the wagers\n", "net per round",
               SignedPercent(100 * f.netPerWager).c_str());
  AppendFormat(out, "  %-20s %15s to %s\n", "95 % interval",
               SignedPercent(100 * (f.netPerWager - f.netPerWagerHalf)).c_str(),
               SignedPercent(100 * (f.netPerWager + f.netPerWagerHalf)).c_str());
  AppendFormat(out, "%-22s %14s\n", "hands", Count(f.hands).c_str());
  AppendFormat(out, "  %-20s %14s %7.2f %% of hands\n", "won", Count(f.wins).c_str(),
               hands(f.wins));
  AppendFormat(out, "  %-20s %14s %7.2f %%\n", "pushed", Count(f.pushes).c_str(), hands(f.pushes));
  AppendFormat(out, "  %-20s %14s %7.2f %%\n", "lost", Count(f.losses).c_str(), hands(f.losses));
  AppendFormat(out, "%-22s %14s %7.2f %% of hands\n", "naturals", Count(f.naturals).c_str(),
               hands(f.naturals));
  AppendFormat(out, "%-22s %14s %7.2f %%\n", "five-card wins", Count(f.fiveCardWins).c_str(),
               hands(f.fiveCardWins));
  AppendFormat(out, "%-22s %14s %s, net %s pounds\n", "doubles", Count(f.doubles).c_str(),
               Noun(f.doubles, "hand", "hands"), Pounds(f.doublesNet, true).c_str());
  AppendFormat(out, "%-22s %14s %s, net %s pounds\n", "splits", Count(f.splits).c_str(),
               Noun(f.splits, "round", "rounds"), Pounds(f.splitsNet, true).c_str());
  AppendFormat(out, "%-22s %14s %s, net %s pounds\n", "insurance taken", Count(f.insured).c_str(),
               Noun(f.insured, "round", "rounds"), Pounds(f.insuranceNet, true).c_str());
  if (f.biggestWinRound) {
    AppendFormat(out, "%-22s %14s pounds, round %s\n", "biggest win",
                 Pounds(f.biggestWin, true).c_str(), Count(f.biggestWinRound).c_str());
  } else {
    AppendFormat(out, "%-22s %14s\n", "biggest win", "none");
  }
  if (f.biggestLossRound) {
    AppendFormat(out, "%-22s %14s pounds, round %s\n", "biggest loss",
                 Pounds(f.biggestLoss, true).c_str(), Count(f.biggestLossRound).c_str());
  } else {
    AppendFormat(out, "%-22s %14s\n", "biggest loss", "none");
  }
  AppendFormat(out, "%-22s %14s %s won in a row, %s lost\n", "longest runs",
               Count(f.longestWinningRun).c_str(), Noun(f.longestWinningRun, "round", "rounds"),
               Count(f.longestLosingRun).c_str());
  const double busts = static_cast<double>(f.dealerBusts);
  const double played = static_cast<double>(f.dealerPlayed);
  const double rate = played > 0 ? busts / played : 0;
  // The usual normal approximation for a share: 28 busts in 100 rounds give 1.96 x sqrt(0.28 x
  // 0.72 / 100), about 0.088, so 19.20 % to 36.80 %.
  const double half = played > 0 ? 1.96 * std::sqrt(rate * (1 - rate) / played) : 0;
  AppendFormat(out, "%-22s %13.2f %% of the %s %s it played out\n", "dealer busts", 100 * rate,
               Count(f.dealerPlayed).c_str(), Noun(f.dealerPlayed, "round", "rounds"));
  // Held within 0 and 100 %, which few rounds can overstep: 1 bust in 4 has a half width of about
  // 0.42 around 0.25.
  AppendFormat(out, "  %-20s %13.2f %% to %.2f %%\n", "95 % interval",
               100 * std::max(0.0, rate - half), 100 * std::min(1.0, rate + half));
  AppendFormat(out, "  %-20s %13.2f %% (%.2f %% to %.2f %%)\n", "basic strategy",
               100 * BASIC_DEALER_BUST, 100 * BASIC_DEALER_BUST_LOW, 100 * BASIC_DEALER_BUST_HIGH);
  if (f.coachRounds) {
    AppendFormat(out, "luck and skill: the coach's fields on %s %s", Count(f.coachRounds).c_str(),
                 Noun(f.coachRounds, "round", "rounds"));
    if (f.unknownRounds) {
      AppendFormat(out, ", %s with a ? left out", Count(f.unknownRounds).c_str());
    }
    out += '\n';
    AppendFormat(out, "  %-20s %14s %13s  %s\n", "", "pounds", "% of wagers", "of rounds");
    const auto covered = [&](const char* name, const Covered& c, bool sign = true) {
      AppendFormat(out, "  %-20s %14s %13s  %s\n", name, Pounds(c.pounds, sign).c_str(),
                   SignedPercent(Percent(c.pounds, c.wagered)).c_str(), Count(c.rounds).c_str());
    };
    covered("best expected", f.best);
    covered("expected of choices", f.expected);
    // A cost, printed without a sign so that a plus does not make it look like a gain.
    covered("given away", f.givenAway, false);
    covered("luck", f.luck);
  }
  if (f.unreadable) {
    AppendFormat(out, "unreadable lines       %14s", Count(f.unreadable).c_str());
    if (f.cut) AppendFormat(out, ", %s cut short at the end of a file", Count(f.cut).c_str());
    out += '\n';
    for (const Unreadable& u : f.firstUnreadable) {
      // A log from someone else may hold what sets a terminal's title or clipboard.
      std::string line =
          "  " + Printable(u.file) + ":" + std::to_string(u.line) + ": " + Printable(u.reason);
      // Measured after Printable, whose escapes lengthen the text. 76 columns and three dots make
      // the 79 allowed.
      if (Columns(line) > 79) line = std::string(FirstColumns(line, 76)) + "...";
      out += line + '\n';
    }
  }
  return out;
}

// Writes one object on a single line. Unlike the text report it gives every key whatever the
// figures, so a reader can count on them; a biggest win or loss with round 0 means there was none.
std::string FormatJson(const Figures& f) {
  std::string out = "{";
  // The %llu conversion needs exactly this type, and std::uint64_t is unsigned long on some
  // platforms.
  const auto u = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
  // Pounds with two places, ratios with six; null for what is past the largest double.
  const auto p = [](double v) { return JsonNumber(v, 2); };
  const auto r = [](double v) { return JsonNumber(v, 6); };
  AppendFormat(out, "\"rounds\":%llu,\"wagered\":%s,\"net\":%s,", u(f.rounds), p(f.wagered).c_str(),
               p(f.net).c_str());
  AppendFormat(out, "\"net_per_wager\":%s,\"net_per_wager_low\":%s,\"net_per_wager_high\":%s,",
               r(f.netPerWager).c_str(), r(f.netPerWager - f.netPerWagerHalf).c_str(),
               r(f.netPerWager + f.netPerWagerHalf).c_str());
  AppendFormat(out, "\"start_balance\":%s,\"first_balance\":%s,\"last_balance\":%s,",
               p(f.start).c_str(), p(f.first).c_str(), p(f.last).c_str());
  AppendFormat(out, "\"hands\":%llu,\"wins\":%llu,\"pushes\":%llu,\"losses\":%llu,", u(f.hands),
               u(f.wins), u(f.pushes), u(f.losses));
  AppendFormat(out, "\"naturals\":%llu,\"five_card_wins\":%llu,", u(f.naturals), u(f.fiveCardWins));
  AppendFormat(out, "\"doubles\":%llu,\"doubles_net\":%s,\"splits\":%llu,\"splits_net\":%s,",
               u(f.doubles), p(f.doublesNet).c_str(), u(f.splits), p(f.splitsNet).c_str());
  AppendFormat(out, "\"insured\":%llu,\"insurance_net\":%s,", u(f.insured),
               p(f.insuranceNet).c_str());
  AppendFormat(out, "\"biggest_win\":%s,\"biggest_win_round\":%llu,", p(f.biggestWin).c_str(),
               u(f.biggestWinRound));
  AppendFormat(out, "\"biggest_loss\":%s,\"biggest_loss_round\":%llu,", p(f.biggestLoss).c_str(),
               u(f.biggestLossRound));
  AppendFormat(out, "\"longest_winning_run\":%llu,\"longest_losing_run\":%llu,",
               u(f.longestWinningRun), u(f.longestLosingRun));
  AppendFormat(out, "\"dealer_played\":%llu,\"dealer_busts\":%llu,", u(f.dealerPlayed),
               u(f.dealerBusts));
  AppendFormat(out, "\"basic_dealer_bust\":%.4f,\"basic_dealer_bust_low\":%.4f,", BASIC_DEALER_BUST,
               BASIC_DEALER_BUST_LOW);
  AppendFormat(out, "\"basic_dealer_bust_high\":%.4f,", BASIC_DEALER_BUST_HIGH);
  AppendFormat(out, "\"coach_rounds\":%llu,\"unknown_rounds\":%llu,", u(f.coachRounds),
               u(f.unknownRounds));
  const auto covered = [&](const char* name, const Covered& c) {
    // Ends with a comma, so another member must follow each call.
    AppendFormat(out, "\"%s\":{\"pounds\":%s,\"per_wager\":%s,\"rounds\":%llu},", name,
                 p(c.pounds).c_str(), r(c.wagered != 0 ? c.pounds / c.wagered : 0.0).c_str(),
                 u(c.rounds));
  };
  covered("best_expected", f.best);
  covered("expected", f.expected);
  covered("given_away", f.givenAway);
  covered("luck", f.luck);
  AppendFormat(out, "\"left_out_by_since\":%llu,\"unreadable\":%llu,\"cut_lines\":%llu,",
               u(f.before), u(f.unreadable), u(f.cut));
  AppendFormat(out, "\"left_unsettled\":%llu,", u(f.leftUnsettled));
  // Stands last in the object, because its closing text ends the document without a comma.
  out += "\"first_unreadable\":[";
  for (std::size_t i = 0; i < f.firstUnreadable.size(); ++i) {
    const Unreadable& x = f.firstUnreadable[i];
    if (i) out += ',';
    // File names and reasons may hold quotes, controls or stray bytes, so both go through
    // JsonString.
    out += "{\"file\":" + JsonString(x.file) + ",\"line\":" + std::to_string(x.line) +
           ",\"reason\":" + JsonString(x.reason) + "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace dd::ledger
