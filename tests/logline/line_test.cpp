// The hand log's line: read back, each field of a line as the game writes it, fields by name,
// the coach's "?" kept as unknown, and a wrong line refused with the field at fault; written,
// the writer's own lines again byte for byte, its figures rounded as they always were.
#include "logline/line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace dd {
namespace {

// Three tests share this line. It is parsed here and must also come back from FormatLine byte for
// byte, so its figures keep the writer's form: signs and four decimals. A comma parts one decision
// from the next, a slash the choices within one. The cost follows from the values: standing at
// -0.1046 against hitting at -0.5115, on 25 pounds, is 0.4069 * 25 = 10.17.
constexpr std::string_view NEW_LINE =
    "round=2 wager=25 main=8C,9H,2H main-play=hit,stand dealer=3S,2D,7C,AD,5S "
    "main-result=win:+25 balance=15 main-values=stand:-0.1046/hit:-0.5115/double:-1.0231,"
    "stand:+0.4407/hit:-0.7543 main-cost=10.17,0 round-value=+0.0341 "
    "time=2026-12-25T13:04:05+01:00";

TEST(ParseLine, ReadsEveryFieldOfANewLine) {
  LoggedRound r;
  std::string error;
  ASSERT_TRUE(ParseLine(NEW_LINE, r, &error)) << error;
  EXPECT_EQ(r.round, 2);
  EXPECT_EQ(r.wager, 25);
  // ASSERT, not EXPECT: a shorter list has to end the test before the indexing below reads past
  // it.
  ASSERT_EQ(r.main.cards.size(), 3u);
  EXPECT_EQ(r.main.cards[0].rank, 8);
  EXPECT_EQ(r.main.cards[0].suit, 'C');
  EXPECT_EQ(r.main.cards[2].rank, 2);
  ASSERT_EQ(r.main.play.size(), 2u);
  EXPECT_EQ(r.main.play[0], LoggedPlay::Hit);
  EXPECT_EQ(r.main.play[1], LoggedPlay::Stand);
  ASSERT_EQ(r.dealer.size(), 5u);
  EXPECT_EQ(r.dealer[3].rank, 1);
  // 3 + 2 + 7 + 1 + 5: the ace counts as 1 here, since as 11 it would make 28.
  EXPECT_EQ(TotalOf(r.dealer), 18);
  EXPECT_EQ(r.main.outcome, LoggedOutcome::Win);
  EXPECT_EQ(r.main.amount, 25);
  EXPECT_EQ(r.balance, 15);
  EXPECT_FALSE(r.split.present);
  EXPECT_FALSE(r.insured);
  ASSERT_EQ(r.main.values.size(), 2u);
  EXPECT_TRUE(r.main.values[0].known);
  // The values of one decision are indexed by LoggedChoice, with an optional in each place.
  EXPECT_DOUBLE_EQ(*r.main.values[0].of[static_cast<int>(LoggedChoice::Double)], -1.0231);
  // The second decision lists no double, and the gap must read as empty, not as a value of 0.
  EXPECT_FALSE(r.main.values[1].of[static_cast<int>(LoggedChoice::Double)].has_value());
  EXPECT_DOUBLE_EQ(*r.main.values[1].of[static_cast<int>(LoggedChoice::Stand)], 0.4407);
  ASSERT_EQ(r.main.cost.size(), 2u);
  EXPECT_DOUBLE_EQ(r.main.cost[0].value, 10.17);
  // A cost of "0" is a known figure, unlike "?", which is present but not known.
  EXPECT_TRUE(r.main.cost[1].known);
  EXPECT_TRUE(r.roundValue.present && r.roundValue.known);
  EXPECT_DOUBLE_EQ(r.roundValue.value, 0.0341);
  EXPECT_EQ(r.timeText, "2026-12-25T13:04:05+01:00");
  ASSERT_TRUE(r.time);
  // 13:04:05 at +01:00 is 12:04:05 UTC, hence 3600 seconds less than the same clock time in UTC.
  EXPECT_EQ(*r.time, 1798203845 - 3600);  // 2026-12-25T13:04:05Z less the hour of the offset
  EXPECT_TRUE(r.HasCoachFields());
  EXPECT_DOUBLE_EQ(r.Net(), 25);
}

TEST(ParseLine, ReadsSplitsInsuranceAndUnknownFigures) {
  LoggedRound r;
  std::string error;
  // The last field has a name the parser does not know: the line must still be read, so that logs
  // with fields added later stay readable.
  ASSERT_TRUE(ParseLine(
      "round=7 wager=10 main=8S,3D main-play=split,double split=8H,TC split-play=stand "
      "dealer=TS,AH insurance=won:+10 main-result=loss:-20 split-result=loss:-10 balance=980.5 "
      "main-values=?,hit:+0.1/double:+0.2 main-cost=?,0 split-values=stand:-0.2/hit:-0.3 "
      "split-cost=0 insurance-values=take:+0.0100/decline:0.0000 insurance-cost=? "
      "some-later-field=whatever",
      r, &error))
      << error;
  EXPECT_TRUE(r.split.present);
  EXPECT_EQ(r.split.cards[0].rank, 8);
  // Doubled() follows the decisions of its own hand: main-play holds a double after the split,
  // split-play only a stand.
  EXPECT_TRUE(r.main.Doubled());
  EXPECT_FALSE(r.split.Doubled());
  EXPECT_EQ(r.split.outcome, LoggedOutcome::Loss);
  EXPECT_TRUE(r.insured && r.insuranceWon);
  EXPECT_EQ(r.insuranceAmount, 10);
  // Net takes in the insurance and both hands: +10 - 20 - 10 = -20.
  EXPECT_DOUBLE_EQ(r.Net(), -20);
  EXPECT_EQ(r.balance, 980.5);
  // A lone "?" stands for the whole decision and keeps its place in the list, so values[1] still
  // belongs to play[1], the double.
  EXPECT_FALSE(r.main.values[0].known);
  EXPECT_TRUE(r.main.values[1].known);
  EXPECT_TRUE(r.main.cost[0].present);
  EXPECT_FALSE(r.main.cost[0].known);
  EXPECT_TRUE(r.hasInsuranceValues && r.insuranceValues.known);
  EXPECT_DOUBLE_EQ(*r.insuranceValues.of[static_cast<int>(LoggedChoice::Take)], 0.01);
  EXPECT_TRUE(r.insuranceCost.present && !r.insuranceCost.known);
  // A coach's figure has three states: no field at all (not present), "?" (present, not known) and
  // a number (both). This line has no round-value field.
  EXPECT_FALSE(r.roundValue.present);
  EXPECT_FALSE(r.time);
  // A line written with no clock to hand.
  ASSERT_TRUE(
      ParseLine("round=1 wager=5 main=- main-play=- dealer=- main-result=- balance=0 time=?", r));
  // The text is kept even when it gives no time, so that the line can be written again as it was.
  EXPECT_EQ(r.timeText, "?");
  EXPECT_FALSE(r.time);
  // A figure once written as nan reads as not ready.
  ASSERT_TRUE(ParseLine(
      "round=1 wager=5 main=- main-play=- dealer=- main-result=- balance=0 round-value=-nan", r));
  EXPECT_TRUE(r.roundValue.present);
  EXPECT_FALSE(r.roundValue.known);
}

TEST(ParseLine, FieldsByNameInAnyOrderAndOldLinesWithoutCoachFields) {
  LoggedRound r;
  // The fields stand in reverse, with round= last, so nothing here can depend on a field having
  // been read before another.
  ASSERT_TRUE(
      ParseLine("balance=5 main-result=push:0 dealer=TS,7H main-play=stand "
                "main=TD,7C wager=3 round=9",
                r));
  EXPECT_EQ(r.round, 9);
  EXPECT_EQ(r.wager, 3);
  EXPECT_EQ(r.main.outcome, LoggedOutcome::Push);
  EXPECT_FALSE(r.HasCoachFields());
  // A hand never settled is logged as "-", as are no cards and no decisions.
  ASSERT_TRUE(ParseLine("round=1 wager=5 main=- main-play=- dealer=- main-result=- balance=0", r));
  EXPECT_EQ(r.main.outcome, LoggedOutcome::None);
  // r still held two cards from the line before, so this also shows that parsing into a used
  // LoggedRound leaves none of the old ones behind.
  EXPECT_TRUE(r.main.cards.empty());
}

// A round the player left: "left" for each hand not settled, with no amount; written back the
// same, and told apart from a round played.
TEST(ParseLine, ARoundLeftUnsettledReadsAsLeftAndWritesBackTheSame) {
  // In the second line one hand is settled and the other left: one hand left is enough for Left(),
  // and the settled one keeps its amount.
  const std::string lines[] = {
      "round=4 wager=10 main=TS,6D main-play=- dealer=9S,7H main-result=left balance=0 time=?",
      "round=1 wager=10 main=8S,3D,KS main-play=split,double split=8H,9C split-play=- "
      "dealer=6C,TD insurance=lost:-5 main-result=five-cards:+20 split-result=left balance=15",
  };
  for (const std::string& line : lines) {
    LoggedRound r;
    ASSERT_TRUE(ParseLine(line, r)) << line;
    EXPECT_TRUE(r.Left()) << line;
    EXPECT_EQ(FormatLine(r), line);
  }
  LoggedRound r;
  ASSERT_TRUE(ParseLine(lines[0], r));
  EXPECT_EQ(r.main.outcome, LoggedOutcome::Left);
  // A hand left moves no money, whatever the wager was.
  EXPECT_EQ(r.Net(), 0);
  ASSERT_TRUE(
      ParseLine("round=1 wager=5 main=TS,6D main-play=- dealer=9S,7H main-result=- balance=0", r));
  EXPECT_FALSE(r.Left()) << "a hand never settled is no round left";
  ASSERT_TRUE(ParseLine(std::string(NEW_LINE), r));
  EXPECT_FALSE(r.Left());
  // A result given twice, the later one "left" (the fuzzer's find): the hand moved nothing, so
  // the line written again reads as the same round.
  ASSERT_TRUE(
      ParseLine("round=1 wager=10 main=TS,6D main-play=- dealer=9S,7H "
                "main-result=win:+10 main-result=left balance=0",
                r));
  EXPECT_TRUE(r.Left());
  // The later field wins, and it must clear the +10 of the earlier one too. FormatLine writes
  // "left" with no amount, so an amount kept here would give 10 before writing and 0 after reading
  // back.
  EXPECT_EQ(r.Net(), 0);
  LoggedRound again;
  ASSERT_TRUE(ParseLine(FormatLine(r), again));
  EXPECT_EQ(again.Net(), r.Net());
  std::string error;
  EXPECT_FALSE(ParseLine(
      "round=1 wager=5 main=TS main-play=- dealer=9S main-result=left:-5 balance=0", r, &error));
  // The 24 characters end at the "i" of "is", enough to tell this refusal from the one for a
  // missing amount, which goes on with "has".
  EXPECT_EQ(error.substr(0, 24), "main-result: 'left:-5' i") << error;
}

TEST(ParseLine, NamesTheFieldAtFault) {
  // The cases cut this line by position: substr(7) drops "round=3", substr(16) drops "round=3
  // wager=10", and size() - 2 drops the "20" of the balance. A change to its start or its end has
  // to keep those lengths or change the cuts.
  const std::string good =
      "round=3 wager=10 main=TS,7H main-play=stand dealer=9C,8D main-result=push:0 balance=20";
  struct Case {
    std::string line;
    std::string error;
  };
  // Most cases add a second, wrong copy of a field to a good line, which works because a repeated
  // field is checked as well. The empty line lacks every field, and round= is the one named. The
  // last two show that split= and split-play= need each other.
  const std::vector<Case> cases = {
      {"", "no round= field"},
      {"nonsense", "'nonsense' is no NAME=VALUE field"},
      {"round=3 wager=10 main=TS,7H main-play=stand dealer=9C,8D main-result=push:0",
       "no balance= field"},
      {"round=x" + good.substr(7), "round: 'x' is no round number (1, 2, 3...)"},
      {"round=3 wager=ten" + good.substr(16), "wager: 'ten' is no number of pounds above 0"},
      {good + " main=TS,1H",
       "main: 'TS,1H' is no list of cards (rank A 2-9 T J Q K and suit S H D C, e.g. AS,TD)"},
      {good + " main-play=stand,fold",
       "main-play: 'stand,fold' is no list of stand, hit, double "
       "and split"},
      {good + " main-result=won:+5",
       "main-result: 'won:+5' is no result (win, loss, push, natural or five-cards, then "
       ":AMOUNT)"},
      {good + " main-result=win", "main-result: 'win' has no :AMOUNT after the result"},
      {good + " balance=lots", "balance: 'lots' is no number of pounds"},
      {good + " insurance=kept:+5",
       "insurance: 'kept:+5' is no insurance result (won or lost, then :AMOUNT)"},
      {good + " main-values=stand:x", "main-values: 'stand:x' has a value that is no number"},
      {good + " main-values=fold:+0.1",
       "main-values: 'fold:+0.1' is no list of CHOICE:VALUE (stand, hit, double, split, take, "
       "decline)"},
      {good + " main-cost=1,two", "main-cost: '1,two' is no number (or ? for not ready)"},
      {good + " round-value=big", "round-value: 'big' is no number (or ? for not ready)"},
      {good.substr(0, good.size() - 2) + "inf", "balance: 'inf' is no number of pounds"},
      {good + " time=yesterday",
       "time: 'yesterday' is no ISO 8601 time (e.g. 2026-12-25T13:04:05+01:00)"},
      {good + " split=8H", "no split-play= field"},
      {good + " split-play=stand split-result=win:+5", "no split= field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LoggedRound r;
    std::string error;
    // A fresh LoggedRound and error for each case, so that no message can be left over from the
    // case before.
    EXPECT_FALSE(ParseLine(c.line, r, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ParseIsoTime, OffsetsZuluAndLocalTime) {
  struct Case {
    std::string_view text;
    // Empty for a text that must be refused.
    std::optional<std::int64_t> seconds;
  };
  // An offset is taken away to reach UTC, so a negative one adds: 12:34:05-0030 is 13:04:05Z.
  // Seconds may be left out and count as 0. The year 2000 has a 29 February and 1900 has none, by
  // the century rule.
  const std::vector<Case> cases = {
      {"2026-12-25T13:04:05+00:00", 1798203845},
      {"2026-12-25T13:04:05Z", 1798203845},
      {"2026-12-25T14:04:05+01:00", 1798203845},
      {"2026-12-25T12:34:05-0030", 1798203845},
      {"2026-12-25T13:04+00:00", 1798203840},
      {"1970-01-01T00:00:00+00:00", 0},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2000-02-29T00:00:00Z", 951782400},
      // Days past their month's end were rolled over into the next month (Feb 31: March 3).
      {"2026-02-31T00:00:00Z", std::nullopt},
      {"2027-02-29T00:00:00Z", std::nullopt},
      {"1900-02-29T00:00:00Z", std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-25T25:00:00Z", std::nullopt},
      {"2026-12-25T13:04:05+01", std::nullopt},
      {"2026/12/25", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIsoTime(c.text), c.seconds);
  }
}

TEST(ParseIsoTime, ADateAloneIsLocalMidnight) {
  const char* const tz = std::getenv("TZ");
  // Copied, because the setenv calls below may overwrite the text that getenv pointed to.
  const std::string saved = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  // setenv changes only the environment; tzset makes the C library take up the new zone.
  tzset();
  EXPECT_EQ(ParseIsoTime("2026-12-25"), 1798156800);
  setenv("TZ", "EST5", 1);
  tzset();
  // In a POSIX TZ string the number counts hours west of UTC: midnight in EST5 is 05:00 UTC, five
  // hours later than UTC's own midnight.
  EXPECT_EQ(ParseIsoTime("2026-12-25"), 1798156800 + 5 * 3600);
  // A date with a time but no offset is local as well.
  EXPECT_EQ(ParseIsoTime("2026-12-25T13:04:05"), 1798203845 + 5 * 3600);
  // The checks above are EXPECTs, which do not leave the test, so a failed one still gets here and
  // later tests see the old zone. An unset TZ is unset again, as an empty one is not the same
  // thing.
  if (tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(FormatLine, WritesTheLinesTheWriterWritesByteForByte) {
  // As the game and the simulator write them: a coach's line, a split with insurance taken and
  // figures not ready, an old line without the coach, no clock, a half-pound natural, a hand
  // never settled and no cards at all.
  const std::vector<std::string> lines = {
      std::string(NEW_LINE),
      "round=7 wager=10 main=8S,3D main-play=split,double split=8H,TC split-play=stand "
      "dealer=TS,AH insurance=won:+10 main-result=loss:-20 split-result=loss:-10 balance=980.5 "
      "main-values=?,hit:+0.1000/double:+0.2000 main-cost=?,0 "
      "split-values=stand:-0.2000/hit:-0.3000 split-cost=0 "
      "insurance-values=take:+0.0100/decline:+0.0000 insurance-cost=? round-value=? "
      "time=2026-12-25T13:04:05+01:00",
      "round=3 wager=10 main=TS,8D main-play=stand dealer=TH,9C main-result=loss:-10 "
      "balance=-5",
      "round=1 wager=7 main=AS,KD main-play=- dealer=9C,7H main-result=natural:+10.5 "
      "balance=10.5 time=?",
      "round=12 wager=100000 main=2S,3D,4H,5C,6S main-play=hit,hit,hit dealer=KC,7D "
      "insurance=lost:-50000 main-result=five-cards:+100000 balance=1234567.5",
      "round=1 wager=5 main=- main-play=- dealer=- main-result=- balance=0",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    LoggedRound r;
    std::string error;
    ASSERT_TRUE(ParseLine(line, r, &error)) << error;
    // Equal bytes also mean that no field was added: the lines without a coach or a time must come
    // back without them.
    EXPECT_EQ(FormatLine(r), line);
  }
}

TEST(FormatLine, RoundsTheCoachsFiguresAsTheWriterAlwaysHas) {
  // Filled in by hand rather than parsed, so that figures no log line would carry, such as -0.0 or
  // 1e-6, reach the writer.
  LoggedRound r;
  r.round = 4;
  r.wager = 10;
  r.main.present = true;
  (void)r.main.cards.push_back({1, 'S'});
  (void)r.main.cards.push_back({6, 'H'});
  (void)r.main.play.push_back(LoggedPlay::Stand);
  r.main.outcome = LoggedOutcome::Push;
  r.main.amount = -0.0;  // a push moves nothing: never "-0"
  (void)r.dealer.push_back({13, 'C'});
  (void)r.dealer.push_back({7, 'D'});
  // Negative zero has to show as a plain "0" in the balance too.
  r.balance = -0.0;
  r.main.hasValues = r.main.hasCost = true;
  LoggedValues values;
  values.known = true;
  values.of[static_cast<int>(LoggedChoice::Stand)] = -0.00004;  // shows as no "-0.0000"
  // Rounded to four decimals: +0.1235. Hit is left empty between the two choices, and the writer
  // passes over it.
  values.of[static_cast<int>(LoggedChoice::Double)] = 0.123456;
  (void)r.main.values.push_back(values);
  LoggedValues none;  // figures with no choice in them show as not ready
  none.known = true;
  (void)r.main.values.push_back(none);
  (void)r.main.cost.push_back({true, true, 0});     // the best choice: "0"
  (void)r.main.cost.push_back({true, true, 1e-6});  // not the best, to the penny
  (void)r.main.cost.push_back({true, true, 2.345});
  // The three parts are present, known and value, as in the costs above. There, "0" is kept for
  // the best choice, and a cost too small for a penny shows as "0.00", so the two can be told
  // apart.
  r.roundValue = {true, true, 0.03414};
  EXPECT_EQ(FormatLine(r),
            "round=4 wager=10 main=AS,6H main-play=stand dealer=KC,7D main-result=push:0 "
            "balance=0 main-values=stand:+0.0000/double:+0.1235,? main-cost=0,0.00,2.35 "
            "round-value=+0.0341");
  // The coach's fields alone, with the space in front that lets them follow directly on the fields
  // before them.
  EXPECT_EQ(FormatCoachFields(r),
            " main-values=stand:+0.0000/double:+0.1235,? main-cost=0,0.00,2.35 "
            "round-value=+0.0341");
}

TEST(FormatLine, WritesTheFieldsInTheOrderOfTheTable) {
  LoggedRound r;
  // The fields are given in exactly the reverse of the expected order, so a writer that kept the
  // order of reading would fail. A field added to LINE_FIELDS has to be added here as well, or the
  // comparison at the end fails.
  ASSERT_TRUE(ParseLine(
      "time=? round-value=? insurance-cost=? insurance-values=? split-cost=? split-values=? "
      "main-cost=? main-values=? balance=0 split-result=- main-result=- insurance=lost:-5 "
      "dealer=- split-play=- split=- main-play=- main=- wager=10 round=1",
      r));
  // Every field once, each after the one before it in LINE_FIELDS.
  std::vector<std::string_view> names;
  // The names are views into this string, so it has to be a variable that outlives them, not a
  // temporary.
  const std::string line = FormatLine(r);
  for (std::string_view rest = line; !rest.empty();) {
    const std::size_t space = rest.find(' ');
    const std::string_view item = rest.substr(0, space);
    names.push_back(item.substr(0, item.find('=')));
    // The last field has no space after it, and there npos + 1 would wrap to 0, remove nothing and
    // loop for ever; the whole rest is dropped instead.
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
  }
  EXPECT_EQ(names, std::vector<std::string_view>(LINE_FIELDS.begin(), LINE_FIELDS.end())) << line;
}

}  // namespace
}  // namespace dd
