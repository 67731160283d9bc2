// The command line read into Options, and every way it can be wrong.
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dd {
namespace {

// Lets a test write a command line as a braced list, without the program's name: the first element
// is the first real argument. The vector is this function's own and is gone once the calling
// statement ends, so a result must not point into it. The views in it refer to string literals, or
// to the tables of the tests, which outlive the result.
ParsedOptions Parse(std::vector<std::string_view> args) {
  return ParseOptions(args);
}

// With nothing on the line the parse succeeds, and a missing option shows as a false seed and an
// empty path, not as an error. The clock itself is not consulted here: only the absence of a seed
// is checked.
TEST(Options, NoArgumentsIsTheGameSeededFromTheClock) {
  const ParsedOptions p = Parse({});
  // ASSERT, not EXPECT, because the next lines dereference options. A failed ASSERT leaves the
  // test at once, where EXPECT would go on and read an empty result. The tests below keep the same
  // order: assert, then look inside.
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->mode, Mode::Play);
  EXPECT_FALSE(p.options->seed);
  EXPECT_TRUE(p.options->logPath.empty());
}

TEST(Options, TheGamesOptionsInBothForms) {
  // Both spellings must give the same result, so one body checks them: first the value as an
  // argument of its own, then the value joined to the name by '='.
  for (const auto& args : std::vector<std::vector<std::string_view>>{
           {"--seed", "42", "--log", "hands.log"}, {"--seed=42", "--log=hands.log"}}) {
    // The label comes from the number of arguments: the joined form has two, the separate form
    // four. A third row of another length would be labelled "NAME VALUE", whatever it held.
    SCOPED_TRACE(args.size() == 2 ? "NAME=VALUE" : "NAME VALUE");
    const ParsedOptions p = Parse(args);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->mode, Mode::Play);
    EXPECT_EQ(p.options->seed, 42u);
    EXPECT_EQ(p.options->logPath, "hands.log");
  }
  const ParsedOptions coached = Parse({"--coach", "--seed=1"});
  ASSERT_TRUE(coached.options) << coached.error;
  EXPECT_TRUE(coached.options->coach);
  // The flag has to be off when it is not given, or the check above would pass for a parser that
  // sets it regardless. Dereferencing without an ASSERT relies on the empty line being accepted,
  // which the first test establishes.
  EXPECT_FALSE(Parse({}).options->coach);
  EXPECT_TRUE(Parse({"--mono"}).options->mono);
  EXPECT_FALSE(Parse({}).options->mono);
  // The balance file's path as given, in either spelling; none given leaves it to main.
  for (const auto& args : std::vector<std::vector<std::string_view>>{
           {"--balance", "../keep/MY BALANCE"}, {"--balance=../keep/MY BALANCE", "--coach"}}) {
    // The path holds a space and is still one argument, since splitting into words was done before
    // the parser is called. In the second row --coach follows the joined form, so it must be read
    // as a flag and not taken as a value.
    const ParsedOptions kept = Parse(args);
    ASSERT_TRUE(kept.options) << kept.error;
    EXPECT_EQ(kept.options->balancePath, "../keep/MY BALANCE");
  }
  // An empty path can stand for "none given" because an empty value on the line is refused, as the
  // row for --balance with "" in the table of mistakes shows. If that were accepted, the two cases
  // could not be told apart.
  EXPECT_EQ(Parse({}).options->balancePath, "");
  // The largest value of 64 bits, 2^64-1. One more, 18446744073709551616, is a row in the table of
  // mistakes, so the two together hold the upper limit from both sides.
  const ParsedOptions big = Parse({"--seed", "18446744073709551615"});
  ASSERT_TRUE(big.options);
  EXPECT_EQ(big.options->seed, 18446744073709551615u);
}

// Three kinds of line: one with nearly all the simulator's options, then the smallest lines that
// --round-values and --append accept, then --simulate alone for the defaults.
TEST(Options, TheSimulatorsOptions) {
  // The values differ from the defaults checked at the end of this test: dealer and not basic, 25
  // and not 10, 4 threads and not 1. An option that was read and then dropped would therefore
  // show. The two spellings are mixed on purpose in one line, --wager=25 among separate values.
  const ParsedOptions p =
      Parse({"--simulate", "1000", "--strategy", "dealer", "--wager=25", "--seed", "0", "--threads",
             "4", "--fresh-deck", "--json", "--log", "sim.log"});
  ASSERT_TRUE(p.options) << p.error;
  const Options& o = *p.options;
  EXPECT_EQ(o.mode, Mode::Simulate);
  EXPECT_EQ(o.rounds, 1000u);
  EXPECT_EQ(o.strategy, sim::Strategy::Dealer);
  EXPECT_EQ(o.wager, 25);
  // Zero lies inside the range that --seed accepts, so it has to arrive as a seed like any other
  // number.
  EXPECT_EQ(o.seed, 0u);
  EXPECT_EQ(o.threads, 4);
  EXPECT_TRUE(o.freshDeck);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.logPath, "sim.log");
  // The first line has --log but neither --round-values nor the coach strategy, so the flag must
  // stay off: a log alone does not turn it on.
  EXPECT_FALSE(o.roundValues);
  // --round-values is accepted only beside both --log and --strategy coach. Taking either away
  // from this line gives one of the rows in the table of mistakes.
  const ParsedOptions valued =
      Parse({"--simulate", "9", "--strategy", "coach", "--log", "x", "--round-values"});
  ASSERT_TRUE(valued.options) << valued.error;
  EXPECT_TRUE(valued.options->roundValues);
  EXPECT_FALSE(valued.options->appendLog);
  // --append needs --log and --simulate but, unlike --round-values, no particular strategy, so the
  // default one is left in place here.
  const ParsedOptions appended = Parse({"--simulate", "9", "--log", "x", "--append"});
  ASSERT_TRUE(appended.options) << appended.error;
  EXPECT_TRUE(appended.options->appendLog);

  // The defaults are part of what --help promises: basic, 10 pounds and one thread. A change to
  // one of them has to be made in the usage text too, which is compared word for word further
  // down.
  const ParsedOptions plain = Parse({"--simulate", "5"});
  ASSERT_TRUE(plain.options);
  EXPECT_EQ(plain.options->strategy, sim::Strategy::Basic);
  EXPECT_EQ(plain.options->wager, 10);
  EXPECT_EQ(plain.options->threads, 1);
  // One check for two flags: it fails if either is set, without saying which.
  EXPECT_FALSE(plain.options->freshDeck || plain.options->json);
}

TEST(Options, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(Parse({"--help"}).options->mode, Mode::Help);
  EXPECT_EQ(Parse({"-h"}).options->mode, Mode::Help);
  // The reading ends at --version, so --bogus after it is not looked at. Order matters: with
  // --bogus in front of --help the unknown option is the error, as a later table shows. What
  // stands before --version is still read, and here --seed 1 is valid.
  EXPECT_EQ(Parse({"--seed", "1", "--version", "--bogus"}).options->mode, Mode::Version);
  // The version number is written out here and again in the first line of the page below, so a new
  // release has to change both.
  EXPECT_EQ(VERSION_TEXT, "dealerduel 1.0.0");
  // The GNU form: the name and version, the copyright as LICENSE has it, the licence.
  EXPECT_EQ(VersionPage(),
            "dealerduel 1.0.0\n"
            "Copyright (c) 2026 the dealerduel developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  // A quick look at the usage only; the whole text is compared in a test of its own. The last
  // character matters because the text ends its own final line, as the version page does.
  EXPECT_NE(UsageText().find("--simulate ROUNDS"), std::string_view::npos);
  EXPECT_EQ(UsageText().back(), '\n');
}

TEST(Options, EachMistakeIsOneLineThatNamesIt) {
  // One command line and the exact message it must give. The message is compared whole, so a
  // change of wording in the parser has to be carried into this table.
  struct Case {
    // Views of string literals, so the rows stay valid for as long as the table is used.
    std::vector<std::string_view> args;
    std::string error;
  };
  // The rows go from unknown options and stray words, through missing and bad values, to options
  // in the wrong company. A long option is named without its value: --bogus=1 is reported as
  // '--bogus'. A lone "-" counts as an argument, not an option. After "--" even --seed is a plain
  // argument, and without --stats there is no place for one. Limits are tried just outside: a
  // wager may be 1 to 100000, so 0 and 100001 are refused. A number must be digits to its end,
  // hence 12x, +3 and 1e6 fail.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"play"}, "unexpected argument 'play'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--seed"}, "unexpected argument '--seed'"},
      {{"--seed"}, "option '--seed' needs a value"},
      {{"--simulate"}, "option '--simulate' needs a value"},
      {{"--seed", "-1"},
       "invalid value '-1' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed", "18446744073709551616"},
       "invalid value '18446744073709551616' for --seed: a whole number from 0 to "
       "18446744073709551615"},
      {{"--seed", "+3"},
       "invalid value '+3' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed=12x"},
       "invalid value '12x' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed="}, "invalid value '' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--log="}, "invalid value '' for --log: the name of a file"},
      {{"--simulate", "0"},
       "invalid value '0' for --simulate: a whole number of rounds from 1 to 1000000000000"},
      {{"--simulate", "1e6"},
       "invalid value '1e6' for --simulate: a whole number of rounds from 1 to 1000000000000"},
      {{"--simulate", "9", "--strategy", "optimal"},
       "invalid value 'optimal' for --strategy: basic, stand, dealer or coach"},
      {{"--simulate", "9", "--wager", "0"},
       "invalid value '0' for --wager: a whole number of pounds from 1 to 100000"},
      {{"--simulate", "9", "--wager", "100001"},
       "invalid value '100001' for --wager: a whole number of pounds from 1 to 100000"},
      {{"--simulate", "9", "--threads", "0"},
       "invalid value '0' for --threads: a whole number from 1 to 1024"},
      {{"--simulate", "9", "--json=yes"}, "option '--json' takes no value"},
      {{"--simulate", "9", "--fresh-deck=1"}, "option '--fresh-deck' takes no value"},
      {{"--threads", "4"}, "--threads goes with --simulate"},
      {{"--json", "--strategy", "stand"}, "--json goes with --simulate, --odds or --stats"},
      {{"--coach", "--simulate", "9"}, "--coach is for the game: the simulator has no screen"},
      {{"--round-values"}, "--round-values goes with --simulate"},
      {{"--simulate", "9", "--strategy", "coach", "--round-values"},
       "--round-values goes with --log and --strategy coach"},
      {{"--simulate", "9", "--log", "x", "--round-values"},
       "--round-values goes with --log and --strategy coach"},
      {{"--append"}, "--append goes with --simulate"},
      {{"--log", "x", "--append"}, "--append goes with --simulate"},
      {{"--simulate", "9", "--append"}, "--append goes with --log"},
      {{"--simulate", "9", "--log", "x", "--append=1"}, "option '--append' takes no value"},
      {{"--coach=yes"}, "option '--coach' takes no value"},
      {{"--mono", "--stats", "x"}, "--mono is for the game: --stats has no table"},
      {{"--coach", "--odds"}, "--coach is for the game: --odds has no table"},
      {{"--balance", ""}, "invalid value '' for --balance: the name of a file"},
      {{"--balance"}, "option '--balance' needs a value"},
      {{"--simulate", "9", "--balance", "b"},
       "--balance is for the game: the simulator has no screen"},
      {{"--odds", "--balance=b"}, "--balance is for the game: --odds has no table"},
      // --speak says the lines of --plain: the table, the simulator, --odds and --stats have none.
      {{"--speak"}, "--speak needs --plain"},
      {{"--coach", "--speak", "--seed", "1"}, "--speak needs --plain"},
      {{"--speak=yes"}, "option '--speak' takes no value"},
      {{"--simulate", "9", "--speak"}, "--speak is for the game: the simulator has no screen"},
      {{"--odds", "--speak"}, "--speak is for the game: --odds has no table"},
      {{"--stats", "a.log", "--speak"}, "--speak is for the game: --stats has no table"},
  };
  // A mistake leaves options empty and puts the message in error. The first is checked with EXPECT
  // and not ASSERT because nothing here dereferences options, so the message is still compared
  // when that check fails.
  for (const Case& c : cases) {
    // The expected message serves as the label, so a failure in this shared body tells which row
    // it came from.
    SCOPED_TRACE(c.error);
    const ParsedOptions p = Parse(c.args);
    EXPECT_FALSE(p.options) << c.error;
    EXPECT_EQ(p.error, c.error);
    // After the exact comparison this mostly guards the table itself: a row whose expected text
    // held a line break could match the parser and would still fail here.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// 2026-02-31 was read as March 3: a day past its month's end rolled over into the next month.
TEST(Options, SinceWithADayPastItsMonthsEndIsRefusedNotRolledOver) {
  // A time with its zone and the moment it stands for, in seconds since 1970 in UTC.
  struct Accepted {
    std::string_view date;
    std::int64_t seconds;
  };
  // These rows carry a zone, so their seconds do not depend on where the test runs. In the second,
  // 12:00 at +01:00 is 11:00 UTC: midnight of that day is 951782400, and 11 hours add 39600, which
  // makes 951822000. An offset applied with the wrong sign would be two hours out.
  const Accepted accepted[] = {
      {"2028-02-29T00:00:00Z", 1835395200},      // a leap year
      {"2000-02-29T12:00:00+01:00", 951822000},  // a century that leaps: by 400
      {"2026-12-31T23:59:59Z", 1798761599},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(std::string(c.date));
    const ParsedOptions p = Parse({"--stats", "a.log", "--since", c.date});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->since, c.seconds);
  }
  // The last day of a month must still pass, or the check for a day past the end would be one too
  // strict. These dates have no time and no zone, so only their acceptance is checked, not the
  // second they stand for.
  for (std::string_view date : {"2028-02-29", "2026-04-30", "2026-01-31", "2026-02-28"}) {
    EXPECT_TRUE(Parse({"--stats", "a.log", "--since", date}).options) << date;
  }
  // The date and the end of its message only; the common beginning is put together in the loop.
  struct Refused {
    std::string_view date;
    std::string why;
  };
  // Two kinds of refusal. A day up to 31 that its month lacks is answered with the month's real
  // length, so 2026-04-31 gives "April 2026 has 30 days". A month of 0 or 13, a day of 0 or 32, or
  // text of another shape gets the general description of a date. February covers the leap rule:
  // 2028 divides by 4 and has 29 days, 1900 divides by 100 but not by 400 and has 28. The row with
  // a time and a zone shows that the day is checked there too.
  const Refused refused[] = {
      {"2026-02-31", "February 2026 has 28 days"},
      {"2026-02-29", "February 2026 has 28 days"},
      {"2027-02-29", "February 2027 has 28 days"},
      {"1900-02-29", "February 1900 has 28 days"},  // a century that does not leap
      {"2028-02-30", "February 2028 has 29 days"},
      {"2026-04-31", "April 2026 has 30 days"},
      {"2026-11-31T08:00:00+01:00", "November 2026 has 30 days"},
      {"2026-13-01", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-00-10", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-01-00", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-01-32", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"soon", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-02", "a date, YYYY-MM-DD, or an ISO 8601 time"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(std::string(c.date));
    const ParsedOptions p = Parse({"--stats", "a.log", "--since", c.date});
    EXPECT_FALSE(p.options);
    // The value is quoted as it was typed, with its time and zone if it had them, and the reason
    // follows the option's name.
    EXPECT_EQ(p.error, "invalid value '" + std::string(c.date) + "' for --since: " + c.why);
  }
}

// The usage word for word, as --help prints it and every mistake follows it on stderr: the
// options' lines come from the table the parser reads, so a row's help text or its argument's
// name that moves a column shows here.
TEST(Options, TheUsageTextWordForWord) {
  // The compiler joins these literals into one text, so a line break exists only where \n is
  // written. In the lists below the usage lines, a description starts after 21 characters:
  // "--simulate ROUNDS" with its indent of two takes 19 and leaves two spaces. A name too long for
  // that, as LC_ALL, LC_CTYPE, LANG, has a line to itself and its description begins on the next.
  constexpr std::string_view expected =
      "usage: dealerduel [--seed N] [--log FILE] [--coach] [--balance FILE] [--plain] [--mono]\n"
      "       dealerduel --simulate ROUNDS [--strategy basic|stand|dealer|coach] [--wager W]\n"
      "                  [--seed N] [--threads T] [--fresh-deck]\n"
      "                  [--log FILE [--append] [--round-values]] [--json]\n"
      "       dealerduel --odds [--deck CARDS] [--up RANK --hand CARDS] [--json]\n"
      "       dealerduel --stats FILE... [--since DATE] [--plot FILE.svg] [--json]\n"
      "       dealerduel --help | --version\n"
      "\n"
      "Blackjack for the terminal: one player against the house. With no options, the game.\n"
      "\n"
      "  --seed N           deal from a random source seeded with N (0 to 2^64-1) instead of\n"
      "                     the clock: the same seed and the same keys give the same deals\n"
      "  --log FILE         append one line per settled round to FILE: the cards, the choices\n"
      "                     with the coach's values and costs, the result, the balance, the\n"
      "                     round's value and the time it ended. With --simulate the same lines,\n"
      "                     one file a game: FILE with one thread, FILE.1 to FILE.T with\n"
      "                     --threads T; the coach's values with --strategy coach, and the\n"
      "                     round's value with --round-values. A file that holds lines already\n"
      "                     refuses the simulation, lest two runs mix, unless --append\n"
      "  --coach            show the coach beside the table: the cards left, and the exact value\n"
      "                     of every choice on them (needs a terminal of 110 x 25 or 80 x 33)\n"
      "  --plain            the same game as lines of words, for a screen reader or braille: one\n"
      "                     event a line, no table, no escape sequence, any terminal size; keys\n"
      "                     from a pipe answer the prompts in order\n"
      "  --balance FILE     keep the balance in FILE instead of VELMOR.DAT in the current folder\n"
      "                     (also DEALERDUEL_BALANCE); the folder must be there already\n"
      "  --speak            with --plain, also say every line through speech-dispatcher; a key\n"
      "                     cuts the line short. With no speech server, one line says so and the\n"
      "                     game goes on in text\n"
      "  --mono             draw the table and the coach's pane in the terminal's own colours:\n"
      "                     bold, reverse and the suits' glyphs tell what colour tells (also\n"
      "                     NO_COLOR)\n"
      "  --simulate ROUNDS  play ROUNDS rounds of the game with no terminal and report them\n"
      "  --strategy NAME    the simulated player: basic (the default), stand, dealer, or coach\n"
      "                     (the exact best choice on the cards it has seen; slower)\n"
      "  --wager W          the simulated wager, 1 to 100000 pounds (default 10)\n"
      "  --threads T        play T independent games at once and add up their counts (default 1)\n"
      "  --fresh-deck       start every simulated round from a full deck\n"
      "  --append           with --simulate --log, add the run's lines after those in the files\n"
      "  --round-values     with --strategy coach and --log, the round's value in each line too\n"
      "                     (a tenth of a second or more a round)\n"
      "  --json             print the simulation's report, the odds or the ledger as one JSON\n"
      "                     object\n"
      "  --odds             the exact value of each choice, in wagers: for the round to come by\n"
      "                     the dealer's up card, or with --up and --hand at the action prompt\n"
      "  --deck CARDS       the cards the player has not seen (default: a full deck less the\n"
      "                     table's), e.g. A,A,5,T,K or 2-9:2,T-K:4 (ranks A 2-9 T J Q K, a-b for\n"
      "                     a range, :N for N of each)\n"
      "  --up RANK          the dealer's up card at the action prompt (with --hand)\n"
      "  --hand CARDS       the player's cards there, in the order dealt, e.g. 8,8 or A,7\n"
      "  --stats FILE...    the ledger of hand logs written by --log, read in order as one run:\n"
      "                     results, runs, luck and skill, and the balance as a chart\n"
      "  --since DATE       with --stats, leave out rounds logged before DATE (YYYY-MM-DD, or\n"
      "                     an ISO 8601 time such as 2026-12-25T13:00:00+01:00); lines without\n"
      "                     a time count\n"
      "  --plot FILE.svg    with --stats, also draw the balance chart into FILE.svg\n"
      "  -h, --help         show this help\n"
      "  --version          show the version\n"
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
  EXPECT_EQ(UsageText(), expected);
}

// What the command line does beyond its single mistakes: which of two problems is named, what
// a value may look like, what a later option does to an earlier one.
TEST(Options, WhichMistakeIsNamedWhenThereAreSeveral) {
  // The same shape as the table of single mistakes, but most rows here could be refused for more
  // than one reason, and the message tells which reason came first.
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  // Mistakes found while reading come before those found by comparing options. In "--threads 0"
  // the value is bad and --simulate is missing too; the value is named. A long name is cut at '=',
  // while a short one is quoted whole: '--help' but '-h=1'. Position is not the only rule among
  // misplaced options: --json is named before --threads, yet --deck is named although --json
  // stands in front of it. A new check placed between the existing ones can therefore change the
  // answer of these rows without breaking any single-mistake row.
  const Case cases[] = {
      // Help and version are the whole argument: with a value they are no option at all.
      {{"--help=1"}, "unknown option '--help'"},
      {{"--version=yes"}, "unknown option '--version'"},
      {{"-h=1"}, "unknown option '-h=1'"},
      {{"-x=1"}, "unknown option '-x=1'"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"--=1"}, "unknown option '--'"},
      {{"---seed", "1"}, "unknown option '---seed'"},
      // The arguments are read in order: the first mistake stops the reading, help included.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"extra", "--version"}, "unexpected argument 'extra'"},
      {{"--seed", "x", "--help"},
       "invalid value 'x' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--seed", "1", "--", "2"}, "unexpected argument '2'"},
      // A value is the next argument whatever it looks like.
      {{"--seed", "--simulate"},
       "invalid value '--simulate' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--simulate", "--seed", "3"},
       "invalid value '--seed' for --simulate: a whole number of rounds from 1 to 1000000000000"},
      {{"--plot="}, "invalid value '' for --plot: the name of a file"},
      {{"--stats", "a.log", "--plot", ""}, "invalid value '' for --plot: the name of a file"},
      {{"--stats=", "a.log"}, "option '--stats' needs the name of a file"},
      {{"--stats", "--"}, "option '--stats' needs the name of a file"},
      {{"--", "--stats", "a.log"}, "unexpected argument '--stats'"},
      {{"--odds", "--", "a.log"}, "unexpected argument 'a.log'"},
      {{"--since"}, "option '--since' needs a value"},
      {{"--plot"}, "option '--plot' needs a value"},
      {{"--hand"}, "option '--hand' needs a value"},
      {{"--up"}, "option '--up' needs a value"},
      {{"--strategy"}, "option '--strategy' needs a value"},
      {{"--wager"}, "option '--wager' needs a value"},
      {{"--threads"}, "option '--threads' needs a value"},
      {{"--log"}, "option '--log' needs a value"},
      {{"--round-values=1"}, "option '--round-values' takes no value"},
      {{"--odds="}, "option '--odds' takes no value"},
      // A bad value is named before the mode it does not go with.
      {{"--threads", "0"}, "invalid value '0' for --threads: a whole number from 1 to 1024"},
      {{"--odds", "--since", "soon"},
       "invalid value 'soon' for --since: a date, YYYY-MM-DD, or an ISO 8601 time"},
      {{"--up", "Z"}, "invalid value 'Z' for --up: a rank: A, 2 to 9, T (or 10), J, Q or K"},
      // The first of the options that go with another mode is the one named, by its name alone.
      {{"--threads=2", "--wager", "5"}, "--threads goes with --simulate"},
      {{"--fresh-deck", "--strategy", "stand"}, "--fresh-deck goes with --simulate"},
      {{"--hand", "8,8", "--up", "6"}, "--hand goes with --odds"},
      {{"--plot", "x.svg", "--since", "2026-01-01"}, "--plot goes with --stats"},
      // Between the modes: the pair that go apart first, then the other mode's options.
      {{"--stats", "a.log", "--simulate", "5", "--odds"}, "--simulate and --odds go apart"},
      {{"--stats", "a.log", "--odds"}, "--stats and --odds go apart"},
      {{"--stats", "a.log", "--threads", "2", "--deck", "A"}, "--threads goes with --simulate"},
      {{"--stats", "a.log", "--deck", "A", "--log", "x"}, "--deck goes with --odds"},
      {{"--stats", "a.log", "--log", "x", "--coach"},
       "--stats takes no --log or --seed: it plays none"},
      {{"--stats", "a.log", "--coach"}, "--coach is for the game: --stats has no table"},
      {{"--stats", "a.log", "--fresh-deck"}, "--fresh-deck goes with --simulate"},
      {{"--odds", "--since", "2026-01-01", "--threads", "2"}, "--since goes with --stats"},
      {{"--simulate", "5", "--since", "2026-01-01"}, "--since goes with --stats"},
      {{"--odds", "--fresh-deck", "--seed", "1"}, "--fresh-deck goes with --simulate"},
      {{"--odds", "--seed", "1", "--coach"}, "--odds takes no --log or --seed: it deals none"},
      {{"--odds", "--coach", "--up", "6"}, "--coach is for the game: --odds has no table"},
      {{"--simulate", "5", "--deck", "A", "--coach"}, "--deck goes with --odds"},
      {{"--simulate", "5", "--coach", "--append"},
       "--coach is for the game: the simulator has no screen"},
      {{"--simulate", "5", "--round-values", "--append"},
       "--round-values goes with --log and --strategy coach"},
      {{"--json", "--deck", "A"}, "--deck goes with --odds"},
      {{"--json", "--threads", "2"}, "--json goes with --simulate, --odds or --stats"},
      {{"--coach", "--json"}, "--json goes with --simulate, --odds or --stats"},
  };
  // The message decides here: a parser that refused the line for the other reason would pass the
  // first check and fail the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedOptions p = Parse(c.args);
    EXPECT_FALSE(p.options) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

// A repeated option is no mistake. A later value replaces the earlier one outright and a repeated
// flag stays set; the files of --stats are the exception and add up, as the next test shows.
TEST(Options, WhatALaterOptionDoesToAnEarlierOne) {
  // A value given twice: the later one.
  const ParsedOptions twice =
      Parse({"--simulate", "5",     "--seed",     "1",     "--seed=2",  "--simulate=7",
             "--strategy", "coach", "--strategy", "stand", "--wager",   "3",
             "--wager",    "4",     "--threads",  "2",     "--threads", "3",
             "--log",      "a",     "--log",      "b"});
  ASSERT_TRUE(twice.options) << twice.error;
  // The second --simulate changes only the number of rounds, from 5 to 7. The joined spelling of
  // the second value shows that replacement does not depend on how either was written.
  EXPECT_EQ(twice.options->rounds, 7u);
  EXPECT_EQ(twice.options->seed, 2u);
  EXPECT_EQ(twice.options->strategy, sim::Strategy::Stand);
  EXPECT_EQ(twice.options->wager, 4);
  EXPECT_EQ(twice.options->threads, 3);
  EXPECT_EQ(twice.options->logPath, "b");
  const ParsedOptions odds =
      Parse({"--odds", "--odds", "--json", "--json", "--deck", "A:4", "--deck", "5", "--up", "6",
             "--up", "7", "--hand", "8,8", "--hand", "9,2"});
  ASSERT_TRUE(odds.options) << odds.error;
  // Counts by rank, zero throughout at first, so that only the single five set below is expected.
  coach::RankCounts five{};
  five[5] = 1;
  // "--deck 5" replaces "--deck A:4" as a whole. Were the two merged, four aces would be left in
  // the counts beside the five.
  EXPECT_EQ(odds.options->unseen, five);
  EXPECT_EQ(odds.options->up, 7);
  // The second hand replaces the first, which would otherwise give 8, 8, 9, 2, and keeps the order
  // typed. The extra parentheses are needed: without them the macro would split its arguments at
  // the comma inside the braces.
  EXPECT_EQ(odds.options->hand, (std::vector<int>{9, 2}));
  EXPECT_TRUE(odds.options->json);
  // A value that looks like an option is taken as the value: here, a file named --help.
  const ParsedOptions named = Parse({"--log", "--help", "--coach", "--coach"});
  ASSERT_TRUE(named.options) << named.error;
  // The mode proves that --help was not acted on: had it been read as an option, this would be
  // Help.
  EXPECT_EQ(named.options->mode, Mode::Play);
  EXPECT_EQ(named.options->logPath, "--help");
  // --coach given twice leaves the flag on; it does not switch back.
  EXPECT_TRUE(named.options->coach);
  // Flags in any order around the options they need.
  const ParsedOptions later = Parse({"--append", "--round-values", "--strategy=coach",
                                     "--fresh-deck", "--log=x", "--simulate=9", "--json"});
  // --append and --round-values stand first, before the --log, --strategy and --simulate they
  // depend on. The check of what goes with what therefore has to wait until the whole line is
  // read; made at each option, it would refuse this one.
  ASSERT_TRUE(later.options) << later.error;
  EXPECT_EQ(later.options->mode, Mode::Simulate);
  EXPECT_TRUE(later.options->appendLog && later.options->roundValues && later.options->freshDeck &&
              later.options->json);
}

// How --stats gathers its files: from the joined value, from the arguments after it, from a
// further --stats, and from all that follows "--".
TEST(Options, TheLedgersFilesAndOptions) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> files;
  };
  // Unlike the values in the test before, files from two --stats are kept together: a.log from the
  // first, then b.log and c.log from the second. The joined form does not close the list either,
  // so --stats=a.log b.log gives both. After the first "--" a second one is itself a file's name,
  // as the row ending in "--" shows.
  const Case cases[] = {
      {{"--stats", "a.log", "b.log"}, {"a.log", "b.log"}},
      {{"--stats=a.log", "b.log", "--json"}, {"a.log", "b.log"}},
      {{"--stats", "-", "a.log"}, {"-", "a.log"}},  // a lone dash is a file's name
      {{"--json", "--stats", "a.log", "--stats", "b.log", "c.log"}, {"a.log", "b.log", "c.log"}},
      // A second --stats with no file of its own adds none, and the first one's files stand.
      {{"--stats", "a.log", "--stats"}, {"a.log"}},
      // "--" ends the options: what follows is file names, whatever they look like. It was
      // refused, so that no file whose name starts with '-' could be read.
      {{"--stats", "--", "-a.log"}, {"-a.log"}},
      {{"--stats", "a.log", "--", "b.log", "--help", "--"}, {"a.log", "b.log", "--help", "--"}},
      {{"--stats", "a.log", "--json", "--", "--since"}, {"a.log", "--since"}},
  };
  for (const Case& c : cases) {
    // The last file serves as the label, so a row must list at least one: back() on an empty
    // vector is undefined. Labels may repeat, as b.log does in the first two rows.
    SCOPED_TRACE(c.files.back());
    const ParsedOptions p = Parse(c.args);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->mode, Mode::Stats);
    // The comparison includes the order, which matters because the logs are read in order as one
    // run.
    EXPECT_EQ(p.options->statsFiles, c.files);
  }
  // Options of --stats may stand on either side of it: --plot and --since come first here, and the
  // second --plot after the file ends the list of files and replaces b.svg.
  const ParsedOptions full =
      Parse({"--plot=b.svg", "--since", "2026-12-25", "--stats", "a.log", "--plot", "c.svg"});
  ASSERT_TRUE(full.options) << full.error;
  EXPECT_EQ(full.options->plotPath, "c.svg");
  // Only that a time was set. The date has no zone, so no fixed number of seconds is expected of
  // it.
  EXPECT_TRUE(full.options->since);
  EXPECT_FALSE(full.options->json);
  // Help ends the files: it is an option.
  EXPECT_EQ(Parse({"--stats", "a.log", "--help"}).options->mode, Mode::Help);
}

// The overload for main's arguments must start at the second element. If the program's name were
// read too, the result would be an unexpected argument and no options at all.
TEST(Options, ArgvSkipsTheProgramName) {
  // The array holds just these three pointers, with no null at its end as main's argv has, so the
  // overload has to stop by the count it is given.
  const char* argv[] = {"dealerduel", "--simulate", "3"};
  const ParsedOptions p = ParseOptions(3, argv);
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->rounds, 3u);
}

}  // namespace
}  // namespace dd
