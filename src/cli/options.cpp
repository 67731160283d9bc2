/*
 * Turns a command line into an Options record or a one-line error, and builds the usage text from
 * the same table that drives the parsing. ParseOptions walks the arguments from left to right,
 * looks each option up in OPTIONS and hands its value to that row's read function, which writes
 * into Options and returns an empty string or what the value should have been. Seen gathers which
 * modes were asked for and which options belong to one mode. Settle runs after the last argument,
 * so options may come in any order; it checks the combinations and sets the mode. Help and version
 * return at once, without Settle.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>

#include "logline/line.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"

namespace dd {

// DEALERDUEL_VERSION has to be a string literal, as the compiler joins it to the one before it.
// constinit makes the build fail if the view would need run-time initialisation, so another file's
// static initialiser can read it.
constinit const std::string_view VERSION_TEXT = "dealerduel " DEALERDUEL_VERSION;

// The copyright line is LICENSE's own, which the build reads.
constinit const std::string_view VERSION_PAGE =
    "dealerduel " DEALERDUEL_VERSION "\n" DEALERDUEL_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// The synopsis and the line under it; the options' lines follow from the table below.
constexpr std::string_view USAGE_HEAD =
    "usage: dealerduel [--seed N] [--log FILE] [--coach] [--balance FILE] [--plain] [--mono]\n"
    "       dealerduel --simulate ROUNDS [--strategy basic|stand|dealer|coach] [--wager W]\n"
    "                  [--seed N] [--threads T] [--fresh-deck]\n"
    "                  [--log FILE [--append] [--round-values]] [--json]\n"
    "       dealerduel --odds [--deck CARDS] [--up RANK --hand CARDS] [--json]\n"
    "       dealerduel --stats FILE... [--since DATE] [--plot FILE.svg] [--json]\n"
    "       dealerduel --help | --version\n"
    "\n"
    "Blackjack for the terminal: one player against the house. With no options, the game.\n"
    "\n";

// After the options' lines: what the game reads besides its command line, and what its exit
// status says.
constexpr std::string_view USAGE_TAIL =
    "  --                 end the options: the arguments after it are --stats's files,\n"
    "                     even those that start with '-'\n"
    "\n"
    "Keys at the table:\n"
    "  digits, RETURN     type a wager and place it; BACKSPACE takes a digit back\n"
    "  RETURN or 0        stand\n"
    "  H, D, S            hit, double down (on two cards), split a pair\n"
    "  Y / N              take or refuse insurance\n"
    "  F10                sound on or off, at any moment\n"
    "  F2                 with --coach, hide or show the coach's pane\n"
    "  ?                  with --plain, say the whole situation again\n"
    "  =                  with --plain --coach, read the coach's figures for the prompt\n"
    "  ESC, F1            save the balance and leave (ESC at a prompt, F1 at any moment)\n"
    "  Ctrl-C             leave, as F1 does; during --simulate, stop and report the\n"
    "                     rounds played so far, marked partial\n"
    "  Ctrl-Z             suspend the game; fg brings the table back\n"
    "\n"
    "Files:\n"
    "  VELMOR.DAT         the balance, kept from one run to the next, in the current\n"
    "                     directory, or the FILE of --balance or DEALERDUEL_BALANCE\n"
    "  FILE of --log      the hand log, one line per round, read back by --stats\n"
    "\n"
    "Environment:\n"
    "  DEALERDUEL_BALANCE the balance file (see --balance)\n"
    "  DEALERDUEL_SOUND   where the tones go: auto (ALSA, except over SSH), alsa,\n"
    "                     console (the Linux console's speaker) or off\n"
    "  TERM               the terminal's type; the game needs one of 80 x 25 or more\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                     a UTF-8 locale draws the table's lines and suits and the\n"
    "                     chart in Unicode; in others, ASCII look-alikes and # for the\n"
    "                     pound sign\n"
    "  NO_COLOR           set and not empty: the table, as with --mono, and the --stats\n"
    "                     chart in no colour\n"
    "\n"
    "Exit status:\n"
    "  0                  the game ended in order, or the report, help or version printed\n"
    "  1                  a file failed, the run failed, or --stats found no round\n"
    "  2                  a mistake on the command line; a hand log or a terminal that\n"
    "                     cannot be used\n"
    "  130                Ctrl-C stopped --simulate (after its partial report)\n"
    "  128 + N            the game ended by signal N (143 for SIGTERM, 129 for SIGHUP)\n";

// The error text of --simulate spells this number out, so the two change together.
constexpr std::uint64_t MAX_ROUNDS = 1'000'000'000'000ULL;

// A whole decimal number in [low, high], digits only.
std::optional<std::uint64_t> Whole(std::string_view text, std::uint64_t low, std::uint64_t high) {
  // Turns away the empty text, a sign and a leading blank before from_chars is called: "", "-5",
  // "+5" and " 5" all end here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number above 2^64-1 sets ec, and trailing text leaves end short of the last character, as
  // "12x" stops at the x. Leading zeros pass: "007" is 7.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A failure carries no options: the first member is nullopt, so a record half filled when the
// mistake was found does not reach the caller.
ParsedOptions Fail(std::string message) {
  return ParsedOptions{std::nullopt, std::move(message)};
}

// The text goes between the quotes as it stands, with nothing escaped: the result is for a message
// to a person, not for a shell.
std::string Quoted(std::string_view text) {
  // Built up in place: GCC 12 warns (-Wrestrict, falsely) on the concatenation of literals.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace

namespace {

// The index is the rank: A is 1, T is 10, K is 13. RankText and ParseRank both rely on that order,
// and the table needs coach::RANKS + 1 entries, slot 0 being the answer for a number that is no
// rank.
constexpr std::string_view RANK_TEXTS[] = {"?", "A", "2", "3", "4", "5", "6",
                                           "7", "8", "9", "T", "J", "Q", "K"};
// Comes to 4 with 52 cards in 13 ranks. The error texts below spell the 4 out and have to change
// with it.
constexpr int MAX_OF_A_RANK = DECK_SIZE / coach::RANKS;

}  // namespace

// A number out of range gives "?" instead of an index past the table. The view points at a
// literal, so the caller may keep it.
std::string_view RankText(int rank) {
  return rank >= 1 && rank <= coach::RANKS ? RANK_TEXTS[rank] : RANK_TEXTS[0];
}

// Takes one character of either case, or "10", the one spelling with two. "1" is refused, since
// the ace is written A, and so is "?", since the search starts at rank 1.
std::optional<int> ParseRank(std::string_view text) {
  if (text == "10") return 10;
  if (text.size() != 1) return std::nullopt;
  // toupper is undefined for a negative value, which a plain char can hold for a byte above 127;
  // hence the step through unsigned char.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  for (int r = 1; r <= coach::RANKS; ++r) {
    if (RANK_TEXTS[r][0] == c) return r;
  }
  return std::nullopt;
}

// Splits the text at its commas; an item is a rank or a range such as 2-9, with an optional :N for
// N of each. The items add up, so A,A is two aces, and 2-9:2,T-K:4 is 8 x 2 + 4 x 4 = 32 cards.
// Look at error before counts: a mistake in a later item leaves the earlier ones counted.
ParsedCards ParseCards(std::string_view text) {
  ParsedCards out;
  const auto fail = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };
  // An empty text is an error here; --deck, where it has a meaning, deals with it before calling.
  if (text.empty()) return fail("no cards");
  std::size_t start = 0;
  // The loop ends at the item that has no comma after it. "A," therefore has a second, empty item,
  // which ParseRank refuses.
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // Copied before the count is cut off below, so that the messages show the item as it was
    // typed.
    const std::string shown(item);
    int copies = 1;
    // The count comes off before the dash is looked for: 2-9:2 has to be 2-9 by the time it is
    // split, or the upper end would read as "9:2".
    if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
      const auto n = Whole(item.substr(colon + 1), 1, MAX_OF_A_RANK);
      if (!n) return fail("'" + shown + "': a count after ':' is 1 to 4");
      copies = static_cast<int>(*n);
      item = item.substr(0, colon);
    }
    std::optional<int> low, high;
    if (const std::size_t dash = item.find('-'); dash != std::string_view::npos) {
      low = ParseRank(item.substr(0, dash));
      high = ParseRank(item.substr(dash + 1));
    } else {
      low = high = ParseRank(item);
    }
    // Either end missing fails too: "2-" and "-9" each give ParseRank an empty text.
    if (!low || !high) return fail("'" + shown + "' is no rank (A, 2 to 9, T, J, Q, K) or range");
    // The ace is rank 1, the lowest, so A-5 is a range and T-A is not. A-A is allowed and means
    // one rank.
    if (*low > *high) return fail("'" + shown + "': a range goes up, A to K");
    for (int r = *low; r <= *high; ++r) {
      auto& n = out.counts[static_cast<std::size_t>(r)];
      // The sum cannot wrap round in 8 bits: the count was at most 4 before and copies is at most
      // 4, so it reaches 8 at most before the test below refuses it.
      n = static_cast<std::uint8_t>(n + copies);
      if (n > MAX_OF_A_RANK) {
        return fail("more than 4 of rank " + std::string(RankText(r)));
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

namespace {

// The hand's total as the prompt would show it, aces softened as the game does, and whether
// the game prompts for it at all: a natural and five cards under 21 are paid at once, a bust
// hand is settled. Empty when it is prompted, else why not.
std::string NotPrompted(const std::vector<int>& hand) {
  HandValue value = HandOfRanks(hand);
  // The number of cards is tested here because IsNatural is given just the total and the soft
  // aces; 21 on three cards has to go on to Judge.
  if (value.cards == 2 && IsNatural(value.total, value.softAces)) return "a natural, paid at once";
  // No default label, so that a compiler warning can point here when AfterCard gains a value.
  // Stands shares the way out with Prompt: for this test it is no reason to refuse the hand.
  switch (Judge(value, false)) {
    case AfterCard::Bust:
      return "bust";
    case AfterCard::FiveCards:
      return "five cards under 21, paid at once";
    case AfterCard::Stands:
    case AfterCard::Prompt:
      break;
  }
  return {};
}

// The action prompt follows the dealer's check, so the hole card, one of the cards unseen, is
// one that makes no natural with the up card. Empty when one is left, else why none is. No
// reshuffle in the round can make another: it brings back the cards of earlier rounds, never
// the hole card already dealt.
std::string NoHoleCardWithoutANatural(int up, const coach::RankCounts& unseen) {
  for (int r = 1; r <= coach::RANKS; ++r) {
    if (unseen[static_cast<std::size_t>(r)] == 0) continue;
    // One unseen rank that makes no natural is enough. With an ace up and only tens and kings
    // unseen the loop runs out; add a single 5 and it returns here.
    if (!IsNaturalPair(up, r)) return {};
  }
  // Only an ace with a ten-value card makes a natural, so two wordings are enough. Any other up
  // card has returned above at the first unseen rank, provided there is one, which Settle makes
  // sure of before it calls.
  const bool aceUp = ValueOfRank(up) == ValueOfRank(1);
  return "with " + std::string(RankText(up)) + " up and only " +
         (aceUp ? "tens (T, J, Q, K)" : "aces") +
         " unseen, the hole card makes the dealer a natural and the round ends at the "
         "dealer's check";
}

// A day past its month's end (2026-02-31), which the time's reading would roll over into the
// next month; empty for a real day. The date is YYYY-MM-DD at the front, its fields already
// read as digits.
std::string PastTheMonthsEnd(std::string_view time) {
  constexpr std::string_view MONTHS[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
  if (time.size() < 10) return {};  // no date at all
  const auto field = [&](std::size_t at, std::size_t n) {
    // A field that is not all digits becomes 0, and month 0 then leaves at the test below. Leading
    // zeros are fine: "02" is 2.
    return static_cast<int>(Whole(time.substr(at, n), 0, 9999).value_or(0));
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  // A day over 31 fits no month, so it gets no message of its own here. The days left to judge are
  // those that one month has and another lacks.
  if (month < 1 || month > 12 || day > 31) return {};  // no date at all
  const int last = DaysInMonth(year, month);
  // For 2026-02-31, last is 28 and the message is "February 2026 has 28 days".
  if (day <= last) return {};
  return std::string(MONTHS[month - 1]) + " " + std::to_string(year) + " has " +
         std::to_string(last) + " days";
}

}  // namespace

namespace {

// Which run an option belongs to: every run's, one mode's, or none (help and version, which
// end the reading).
enum class Scope : unsigned char { Shared, Game, Simulate, Odds, Stats, Alone };
// The number of values in Scope. It sizes the arrays in Seen, which Index addresses by the scope's
// value, so a new scope has to raise it.
constexpr std::size_t SCOPES = 6;

// What an option takes: nothing; one value, as the next argument or after "="; the file names
// that follow it up to the next option; or nothing and no "=" either, the whole argument.
enum class Arity : unsigned char { Flag, Value, Files, Whole };

// What the options read so far have asked for, beyond the Options themselves.
struct Seen {
  std::array<bool, SCOPES> chosen{};            // --simulate, --odds, --stats given
  std::array<std::string, SCOPES> firstOnly{};  // the first option given that only one mode takes
  // Tells a --deck that names no card from no --deck at all: only without the option does Settle
  // start from a full deck.
  bool deckGiven = false;
};

// Reads an option's value (empty for a flag) into the options: empty when it is good, else
// what the value should have been.
using Read = std::string (*)(std::string_view value, Options& o, Seen& seen);

// One row serves both ParseOptions and BuildUsage, so an option and its help cannot drift apart.
// The initialisers in OPTIONS have to name the members in the order declared here, as the language
// demands.
struct Option {
  std::string_view name;
  Arity arity;
  Scope scope;
  bool choosesMode;  // the mode's own option: --simulate, --odds, --stats
  // A plain function pointer, so the lambdas in the table can capture nothing: whatever they
  // change is reached through o and seen.
  Read read;
  std::string_view alias = {};  // another spelling, whole argument only
  std::string_view arg = {};    // the value's name in the usage
  std::string_view help;        // the usage's lines for it, '\n' between them
};

// Goes over the text twice. ParseCards finds the bad ranks and more than 4 of one rank, but its
// counts lose the order; the second pass takes the cards one by one to keep it.
std::string ReadHand(std::string_view value, Options& o, Seen&) {
  const ParsedCards cards = ParseCards(value);
  if (!cards.error.empty()) return cards.error;
  // A second --hand replaces the first instead of adding to it.
  o.hand.clear();
  // In the order written: the first two cards decide a pair.
  for (std::size_t at = 0; at <= value.size();) {
    std::size_t comma = value.find(',', at);
    // With no comma left, the end of the text stands in for it; at then becomes size + 1 and the
    // loop ends.
    if (comma == std::string_view::npos) comma = value.size();
    const auto r = ParseRank(value.substr(at, comma - at));
    // ParseCards has let ranges and counts such as 2-4 or 8:2 through; they are refused here, as
    // they are not single cards.
    if (!r) return "the hand's cards one by one, e.g. 8,8 or A,7";
    o.hand.push_back(*r);
    at = comma + 1;
  }
  if (o.hand.size() < 2) return "at least two cards";
  if (const std::string why = NotPrompted(o.hand); !why.empty()) {
    return "no prompt for that hand: " + why;
  }
  // Every hit was taken at a prompt: a natural or five cards under 21 on the way were paid,
  // and the round over, before the cards after them.
  for (std::size_t dealt = 2; dealt < o.hand.size(); ++dealt) {
    // For A,K,5 the whole hand counts 16 and passes the test above, but its first two cards are a
    // natural, so the 5 could not have been dealt.
    const std::vector<int> before(o.hand.begin(),
                                  o.hand.begin() + static_cast<std::ptrdiff_t>(dealt));
    if (const std::string why = NotPrompted(before); !why.empty()) {
      return "no prompt for that hand: its first " + std::to_string(dealt) + " cards were " + why;
    }
  }
  return {};
}

// In the usage's order. Every option is here: one not found is unknown.
constexpr Option OPTIONS[] = {
    {.name = "--seed",
     .arity = Arity::Value,
     .scope = Scope::Shared,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       // The bounds are those of the type, so it is the overflow test in Whole that refuses
       // 18446744073709551616.
       const auto n = Whole(value, 0, std::numeric_limits<std::uint64_t>::max());
       if (!n) return "a whole number from 0 to 18446744073709551615";
       o.seed = *n;
       return {};
     },
     .arg = "N",
     .help = "deal from a random source seeded with N (0 to 2^64-1) instead of\n"
             "the clock: the same seed and the same keys give the same deals"},
    {.name = "--log",
     .arity = Arity::Value,
     .scope = Scope::Shared,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       // --log= gives an empty value. Settle takes an empty logPath to mean that no log was asked
       // for, so an empty name has to be stopped here.
       if (value.empty()) return "the name of a file";
       o.logPath = std::string(value);
       return {};
     },
     .arg = "FILE",
     .help = "append one line per settled round to FILE: the cards, the choices\n"
             "with the coach's values and costs, the result, the balance, the\n"
             "round's value and the time it ended. With --simulate the same lines,\n"
             "one file a game: FILE with one thread, FILE.1 to FILE.T with\n"
             "--threads T; the coach's values with --strategy coach, and the\n"
             "round's value with --round-values. A file that holds lines already\n"
             "refuses the simulation, lest two runs mix, unless --append"},
    {.name = "--coach",
     .arity = Arity::Flag,
     .scope = Scope::Game,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.coach = true;
       return {};
     },
     .help = "show the coach beside the table: the cards left, and the exact value\n"
             "of every choice on them (needs a terminal of 110 x 25 or 80 x 33)"},
    {.name = "--plain",
     .arity = Arity::Flag,
     .scope = Scope::Game,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.plain = true;
       return {};
     },
     .help = "the same game as lines of words, for a screen reader or braille: one\n"
             "event a line, no table, no escape sequence, any terminal size; keys\n"
             "from a pipe answer the prompts in order"},
    {.name = "--balance",
     .arity = Arity::Value,
     .scope = Scope::Game,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       if (value.empty()) return "the name of a file";
       o.balancePath = std::string(value);
       return {};
     },
     .arg = "FILE",
     .help = "keep the balance in FILE instead of VELMOR.DAT in the current folder\n"
             "(also DEALERDUEL_BALANCE); the folder must be there already"},
    {.name = "--speak",
     .arity = Arity::Flag,
     .scope = Scope::Game,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.speak = true;
       return {};
     },
     .help = "with --plain, also say every line through speech-dispatcher; a key\n"
             "cuts the line short. With no speech server, one line says so and the\n"
             "game goes on in text"},
    {.name = "--mono",
     .arity = Arity::Flag,
     .scope = Scope::Game,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.mono = true;
       return {};
     },
     .help = "draw the table and the coach's pane in the terminal's own colours:\n"
             "bold, reverse and the suits' glyphs tell what colour tells (also\n"
             "NO_COLOR)"},
    {.name = "--simulate",
     .arity = Arity::Value,
     .scope = Scope::Simulate,
     .choosesMode = true,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       const auto n = Whole(value, 1, MAX_ROUNDS);
       if (!n) return "a whole number of rounds from 1 to 1000000000000";
       o.rounds = *n;
       return {};
     },
     .arg = "ROUNDS",
     .help = "play ROUNDS rounds of the game with no terminal and report them"},
    {.name = "--strategy",
     .arity = Arity::Value,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       const auto s = sim::StrategyFromName(value);
       if (!s) return "basic, stand, dealer or coach";
       o.strategy = *s;
       return {};
     },
     .arg = "NAME",
     .help = "the simulated player: basic (the default), stand, dealer, or coach\n"
             "(the exact best choice on the cards it has seen; slower)"},
    {.name = "--wager",
     .arity = Arity::Value,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       // The usage and this message name the house limit as it stands.
       static_assert(HOUSE_LIMIT == 100000);
       const auto n = Whole(value, 1, HOUSE_LIMIT);
       if (!n) return "a whole number of pounds from 1 to 100000";
       // HOUSE_LIMIT bounds the number, so the cast to 32 bits loses nothing.
       o.wager = static_cast<std::int32_t>(*n);
       return {};
     },
     .arg = "W",
     .help = "the simulated wager, 1 to 100000 pounds (default 10)"},
    {.name = "--threads",
     .arity = Arity::Value,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       const auto n = Whole(value, 1, MAX_THREADS);
       // Built from MAX_THREADS, so this text follows the limit by itself, unlike the wager's.
       if (!n) return "a whole number from 1 to " + std::to_string(MAX_THREADS);
       o.threads = static_cast<int>(*n);
       return {};
     },
     .arg = "T",
     .help = "play T independent games at once and add up their counts (default 1)"},
    {.name = "--fresh-deck",
     .arity = Arity::Flag,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.freshDeck = true;
       return {};
     },
     .help = "start every simulated round from a full deck"},
    {.name = "--append",
     .arity = Arity::Flag,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.appendLog = true;
       return {};
     },
     .help = "with --simulate --log, add the run's lines after those in the files"},
    {.name = "--round-values",
     .arity = Arity::Flag,
     .scope = Scope::Simulate,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       // Needs --log and --strategy coach, which may still be to come on the command line; that is
       // why Settle tests it and not this function.
       o.roundValues = true;
       return {};
     },
     .help = "with --strategy coach and --log, the round's value in each line too\n"
             "(a tenth of a second or more a round)"},
    {.name = "--json",
     .arity = Arity::Flag,
     .scope = Scope::Shared,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       // Three modes take --json, so no single scope fits it. It is Shared, and Settle refuses it
       // for the game.
       o.json = true;
       return {};
     },
     .help = "print the simulation's report, the odds or the ledger as one JSON\n"
             "object"},
    {.name = "--odds",
     .arity = Arity::Flag,
     .scope = Scope::Odds,
     .choosesMode = true,
     .read = [](std::string_view, Options&, Seen&) -> std::string { return {}; },
     .help = "the exact value of each choice, in wagers: for the round to come by\n"
             "the dealer's up card, or with --up and --hand at the action prompt"},
    {.name = "--deck",
     .arity = Arity::Value,
     .scope = Scope::Odds,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen& seen) -> std::string {
       // "" is every card out and seen, as the game reaches at the end of a deck.
       const ParsedCards cards = value.empty() ? ParsedCards{} : ParseCards(value);
       if (!cards.error.empty()) return cards.error;
       // The counts replace those of an earlier --deck; they do not add to them.
       o.unseen = cards.counts;
       seen.deckGiven = true;
       return {};
     },
     .arg = "CARDS",
     .help = "the cards the player has not seen (default: a full deck less the\n"
             "table's), e.g. A,A,5,T,K or 2-9:2,T-K:4 (ranks A 2-9 T J Q K, a-b for\n"
             "a range, :N for N of each)"},
    {.name = "--up",
     .arity = Arity::Value,
     .scope = Scope::Odds,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       const auto r = ParseRank(value);
       if (!r) return "a rank: A, 2 to 9, T (or 10), J, Q or K";
       // ParseRank gives 1 or more, which leaves 0 free to mean that no --up was given; Settle
       // relies on that.
       o.up = *r;
       return {};
     },
     .arg = "RANK",
     .help = "the dealer's up card at the action prompt (with --hand)"},
    {.name = "--hand",
     .arity = Arity::Value,
     .scope = Scope::Odds,
     .choosesMode = false,
     .read = ReadHand,
     .arg = "CARDS",
     .help = "the player's cards there, in the order dealt, e.g. 8,8 or A,7"},
    {.name = "--stats",
     .arity = Arity::Files,
     .scope = Scope::Stats,
     .choosesMode = true,
     .read = [](std::string_view file, Options& o, Seen&) -> std::string {
       // Called once for each file name. It has no way to fail, so ParseOptions drops its result.
       o.statsFiles.emplace_back(file);
       return {};
     },
     .arg = "FILE...",
     .help = "the ledger of hand logs written by --log, read in order as one run:\n"
             "results, runs, luck and skill, and the balance as a chart"},
    {.name = "--since",
     .arity = Arity::Value,
     .scope = Scope::Stats,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       o.since = ParseIsoTime(value);
       // Asked before the general test, since a day past the month's end can still give a time.
       // o.since may then hold the day rolled over, but the error makes ParseOptions drop the
       // whole record.
       if (std::string why = PastTheMonthsEnd(value); !why.empty()) return why;
       if (!o.since) return "a date, YYYY-MM-DD, or an ISO 8601 time";
       return {};
     },
     .arg = "DATE",
     .help = "with --stats, leave out rounds logged before DATE (YYYY-MM-DD, or\n"
             "an ISO 8601 time such as 2026-12-25T13:00:00+01:00); lines without\n"
             "a time count"},
    {.name = "--plot",
     .arity = Arity::Value,
     .scope = Scope::Stats,
     .choosesMode = false,
     .read = [](std::string_view value, Options& o, Seen&) -> std::string {
       if (value.empty()) return "the name of a file";
       o.plotPath = std::string(value);
       return {};
     },
     .arg = "FILE.svg",
     .help = "with --stats, also draw the balance chart into FILE.svg"},
    {.name = "--help",
     .arity = Arity::Whole,
     .scope = Scope::Alone,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.mode = Mode::Help;
       return {};
     },
     .alias = "-h",
     .help = "show this help"},
    {.name = "--version",
     .arity = Arity::Whole,
     .scope = Scope::Alone,
     .choosesMode = false,
     .read = [](std::string_view, Options& o, Seen&) -> std::string {
       o.mode = Mode::Version;
       return {};
     },
     .help = "show the version"},
};

// The column each option's help starts in, after its name and its value's name.
constexpr std::size_t HELP_COLUMN = 21;

// Writes each row of OPTIONS as its spelling, padded to HELP_COLUMN, and then its help, whose
// later lines are indented to the same column. The result stands between USAGE_HEAD and
// USAGE_TAIL.
std::string BuildUsage() {
  std::string text(USAGE_HEAD);
  for (const Option& option : OPTIONS) {
    std::string shown = "  ";
    if (!option.alias.empty()) (shown += option.alias) += ", ";
    shown += option.name;
    if (!option.arg.empty()) (shown += ' ') += option.arg;
    // Leaves at least two blanks before the help. "  --simulate ROUNDS" has 19 characters and so
    // just reaches column 21; a longer one would push its first help line to the right, and the
    // lines under it would stay at 21.
    shown.resize(std::max(shown.size() + 2, HELP_COLUMN), ' ');
    text += shown;
    for (std::size_t at = 0;;) {
      const std::size_t newline = option.help.find('\n', at);
      text += option.help.substr(at, newline == std::string_view::npos ? newline : newline - at);
      text += '\n';
      if (newline == std::string_view::npos) break;
      text.append(HELP_COLUMN, ' ');
      at = newline + 1;
    }
  }
  text += USAGE_TAIL;
  return text;
}

const Option* Find(std::string_view name) {
  for (const Option& option : OPTIONS) {
    // Rows of arity Whole are left out, since FindWhole has already had its turn. --help=x thus
    // ends as an unknown option and does not show the help.
    if (option.name == name && option.arity != Arity::Whole) return &option;
  }
  return nullptr;
}

const Option* FindWhole(std::string_view arg) {
  for (const Option& option : OPTIONS) {
    // An option without an alias has an empty one here. It matches nothing, because ParseOptions
    // turns away arguments of fewer than two characters before it calls.
    if (option.arity == Arity::Whole && (arg == option.name || arg == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

constexpr std::size_t Index(Scope scope) {
  return static_cast<std::size_t>(scope);
}

// Whether an argument is an option, which ends the file names after --stats.
bool LooksLikeAnOption(std::string_view arg) {
  // A lone "-" passes as a file name. "--" counts as an option and so ends the names too; the
  // caller then looks for it by itself.
  return arg.size() >= 2 && arg[0] == '-';
}

// The modes the options asked for, against each other and against the options each takes, in
// the order the mistakes are named.
ParsedOptions Settle(Options o, const Seen& seen) {
  const bool simulate = seen.chosen[Index(Scope::Simulate)];
  const bool odds = seen.chosen[Index(Scope::Odds)];
  const bool stats = seen.chosen[Index(Scope::Stats)];
  // The texts taken from firstOnly are option names ready for a message; an empty one means that
  // no option of that mode was given.
  const std::string& simulationOnly = seen.firstOnly[Index(Scope::Simulate)];
  const std::string& oddsOnly = seen.firstOnly[Index(Scope::Odds)];
  const std::string& statsOnly = seen.firstOnly[Index(Scope::Stats)];
  const std::string& gameOnly = seen.firstOnly[Index(Scope::Game)];

  if (simulate && odds) return Fail("--simulate and --odds go apart");
  if (stats) {
    if (simulate || odds)
      return Fail(simulate ? "--stats and --simulate go apart" : "--stats and --odds go apart");
    if (!simulationOnly.empty()) return Fail(simulationOnly + " goes with --simulate");
    if (!oddsOnly.empty()) return Fail(oddsOnly + " goes with --odds");
    // --log and --seed are Shared in the table because the game and the simulator both take them,
    // so the scopes cannot catch them here and they need a test of their own.
    if (!o.logPath.empty() || o.seed)
      return Fail("--stats takes no --log or --seed: it plays none");
    if (!gameOnly.empty()) return Fail(gameOnly + " is for the game: --stats has no table");
    o.mode = Mode::Stats;
    // Returns before the tests for the game below, so --json is accepted here.
    return ParsedOptions{o, {}};
  }
  if (!statsOnly.empty()) return Fail(statsOnly + " goes with --stats");
  if (odds) {
    if (!simulationOnly.empty()) return Fail(simulationOnly + " goes with --simulate");
    if (!o.logPath.empty() || o.seed) return Fail("--odds takes no --log or --seed: it deals none");
    if (!gameOnly.empty()) return Fail(gameOnly + " is for the game: --odds has no table");
    // The two sides differ when exactly one of the options was given; neither, or both, passes.
    if ((o.up == 0) != o.hand.empty()) return Fail("--up and --hand go together");
    if (!seen.deckGiven) o.unseen = coach::FreshDeck().unseen;
    // The cards in sight at the prompt: the player's hand and the dealer's up card. The hole card
    // is not among them and stays in the unseen ones.
    std::vector<int> table = o.hand;
    if (o.up != 0) table.push_back(o.up);
    int unseen = 0;
    for (int r = 1; r <= coach::RANKS; ++r) {
      const auto i = static_cast<std::size_t>(r);
      int onTable = 0;
      for (int c : table) onTable += c == r;
      // Cards named by --deck are the unseen ones already; only the default full deck has the
      // table's taken off. With --up 8 --hand 8,8 the eights go from 4 to 1.
      if (!seen.deckGiven) o.unseen[i] = static_cast<std::uint8_t>(o.unseen[i] - onTable);
      // Also catches a subtraction that went below zero. With --up A --hand A,A,A,A, 4 - 5 wraps
      // round to 255 in 8 bits, and 255 + 5 is far over 4. With --deck 8:3 --up 8 --hand 8,5 the
      // sum is 3 + 2, refused as well.
      if (o.unseen[i] + onTable > MAX_OF_A_RANK) {
        return Fail("the deck and the table hold more than 4 of rank " + std::string(RankText(r)));
      }
      unseen += o.unseen[i];
    }
    // With no card unseen the round to come starts on a reshuffle; a prompt has none.
    if (unseen == 0 && o.up != 0) {
      return Fail("--deck holds no card: the hole card is one of the cards unseen");
    }
    // Has to come after the test for an empty deck: with nothing unseen, the function would blame
    // aces or tens that are not there.
    if (o.up != 0) {
      if (const std::string why = NoHoleCardWithoutANatural(o.up, o.unseen); !why.empty()) {
        return Fail("no prompt on that deck: " + why);
      }
    }
    // Does not return, but the branches below leave an --odds run alone: --simulate has been ruled
    // out, and the options of the game have been refused.
    o.mode = Mode::Odds;
  } else if (!oddsOnly.empty()) {
    return Fail(oddsOnly + " goes with --odds");
  }
  if (simulate) {
    if (!gameOnly.empty()) return Fail(gameOnly + " is for the game: the simulator has no screen");
    // Both conditions are needed, so either one missing gives the same message.
    if (o.roundValues && (o.logPath.empty() || o.strategy != sim::Strategy::Coach)) {
      return Fail("--round-values goes with --log and --strategy coach");
    }
    if (o.appendLog && o.logPath.empty()) return Fail("--append goes with --log");
    o.mode = Mode::Simulate;
  } else if (!odds) {
    // Reached when no mode was chosen, which means the game; mode keeps the value that Options
    // starts with.
    if (o.json) return Fail("--json goes with --simulate, --odds or --stats");
    if (!simulationOnly.empty()) return Fail(simulationOnly + " goes with --simulate");
  }
  // --speak says the lines of --plain, and the table has none.
  if (o.speak && o.mode == Mode::Play && !o.plain) return Fail("--speak needs --plain");
  return ParsedOptions{o, {}};
}

}  // namespace

// The mistake furthest to the left is the one reported, and a mistake in how options combine comes
// after all of those. --wager 0 --help gives the wager's error, while --help --wager 0 shows the
// help.
ParsedOptions ParseOptions(const std::vector<std::string_view>& args) {
  Options o;
  Seen seen;
  bool endOfOptions = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // After "--" every argument is an operand, and --stats's files are the only operands.
    if (endOfOptions && seen.chosen[Index(Scope::Stats)]) {
      // Serves a "--" that comes later than the names: in --stats a --json -- -b, the file -b is
      // added here. Without --stats, the first argument after "--" is an error below.
      o.statsFiles.emplace_back(arg);
      continue;
    }
    if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
      return Fail("unexpected argument " + Quoted(arg));
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    // Help and version: the rest of the line is not looked at.
    if (const Option* alone = FindWhole(arg)) {
      // A fresh record, so the options read before it leave no trace in the result.
      Options only;
      (void)alone->read({}, only, seen);
      return ParsedOptions{only, {}};
    }

    // --name, --name=value or --name value
    std::string_view name = arg;
    // Tells --log= from --log: the first has a value, which is empty, while the second takes the
    // next argument.
    std::optional<std::string_view> inlineValue;
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      // Cut at the first '=', so the value may hold more of them: --log=a=b names the file a=b. An
      // argument with a single dash is not cut and appears whole in the error.
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const Option* option = Find(name);
    if (!option) return Fail("unknown option " + Quoted(name));

    std::string_view value;
    switch (option->arity) {
      case Arity::Flag:
        // Holds for an empty value too: --json= is refused like --json=1.
        if (inlineValue) return Fail("option " + Quoted(name) + " takes no value");
        break;
      case Arity::Value:
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // Takes the next argument whatever it looks like, so a value may start with '-'. Moving
          // i on keeps the loop from reading it again as an option.
          value = args[++i];
        } else {
          return Fail("option " + Quoted(name) + " needs a value");
        }
        break;
      case Arity::Files: {
        const std::string needs = "option " + Quoted(name) + " needs the name of a file";
        if (inlineValue) {
          // A name after "=" does not end the list: --stats=a b c reads three files.
          if (inlineValue->empty()) return Fail(needs);
          (void)option->read(*inlineValue, o, seen);
        }
        // Looks one ahead and leaves i on the last name taken, so that the outer loop goes on with
        // the option after it.
        while (i + 1 < args.size() && !LooksLikeAnOption(args[i + 1])) {
          (void)option->read(args[++i], o, seen);
        }
        if (i + 1 < args.size() && args[i + 1] == "--") {
          endOfOptions = true;
          ++i;
          while (i + 1 < args.size()) (void)option->read(args[++i], o, seen);
        }
        // Files from an earlier --stats count: this one may add none.
        if (o.statsFiles.empty()) return Fail(needs);
        break;
      }
      case Arity::Whole:
        break;  // found above
    }
    // The file names went through read one at a time above. A flag passes here with an empty
    // value, which its function ignores.
    if (option->arity != Arity::Files) {
      if (const std::string why = option->read(value, o, seen); !why.empty()) {
        return Fail("invalid value " + Quoted(value) + " for " + std::string(name) + ": " + why);
      }
    }
    // Recorded after the value proved good, for Settle to judge at the end. Shared options leave
    // no mark here, as more than one mode takes them.
    if (option->choosesMode) {
      seen.chosen[Index(option->scope)] = true;
    } else if (option->scope != Scope::Shared) {
      std::string& first = seen.firstOnly[Index(option->scope)];
      // The first one is kept, so the message names the option that stands furthest to the left.
      if (first.empty()) first = std::string(name);
    }
  }
  return Settle(o, seen);
}

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  // Starts at 1 to leave out the program's name; an argc of 0 gives an empty list, which is the
  // plain game.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseOptions(args);
}

std::string_view UsageText() {
  // Built at the first call and kept until the program ends, so the view returned stays valid. The
  // language makes that first call safe between threads.
  static const std::string text = BuildUsage();
  return text;
}

std::string_view VersionPage() {
  return VERSION_PAGE;
}

}  // namespace dd
