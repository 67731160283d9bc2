// The coach's pane on the fakes: stacked cards, scripted keys, the virtual clock, and figures
// from the engine (the screens), or from a stand-in source that follows the cards, with round
// numbers to check the tally by (so a figure worked out on the wrong cards shows), and that can
// be held back to catch the pane while it works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "coach/coach.hpp"
#include "coach/pane_terminal.hpp"
#include "game/exit.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "log/choice_fields.hpp"
#include "log/handlog.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"
#include "support/cards.hpp"
#include "support/fakes.hpp"
#include "support/scratch.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using namespace test;  // card numbers
using coach::Coach;
using coach::PaneTerminal;

std::string Noon() {
  return "2026-12-25T12:00:00+00:00";
}

int Total(const std::vector<int>& ranks) {
  int total = 0;
  for (const int r : ranks) total += ValueOfRank(r);
  return total;
}

int Seen(const coach::DeckView& deck) {
  int unseen = 0;
  for (int r = 1; r <= coach::RANKS; ++r) unseen += deck.unseen[static_cast<std::size_t>(r)];
  return DECK_SIZE - unseen;
}

// Figures that follow what the coach was told: the hand's total and the cards seen.
class TableValues final : public coach::ValueSource {
 public:
  coach::RoundValue NextRound(const coach::DeckView& deck) override {
    Hold();
    return {0.02 - 0.001 * Seen(deck), 0.048, 0.047};
  }
  coach::InsuranceValues Insurance(const coach::DeckView& /*deck*/, int /*up*/,
                                   const std::vector<int>& hand) override {
    Hold();
    return {-0.25, (Total(hand) - 20) / 10.0};
  }
  coach::ChoiceValues Choices(const coach::DeckView& /*deck*/,
                              const coach::Situation& at) override {
    Hold(true);
    const std::vector<int>& hand = at.onSplitHand ? at.split : at.main;
    const int t = Total(hand);
    coach::ChoiceValues v;
    v[PlayerAction::Stand] = (t - 17) / 10.0;
    v[PlayerAction::Hit] = (14.5 - t) / 10.0;
    if (CanDouble(static_cast<int>(hand.size()))) {
      v[PlayerAction::Double] = 2 * *v[PlayerAction::Hit] - 0.05;
    }
    if (hand.size() == 2 && hand[0] == hand[1] && !at.splitDone) v[PlayerAction::Split] = 0.015;
    return v;
  }
  // At a pair, every choice but the split first, never held back (the engine's are quick).
  std::optional<coach::ChoiceValues> QuickChoices(const coach::DeckView& /*deck*/,
                                                  const coach::Situation& at) override {
    if (!quick_ || at.splitDone || at.main.size() != 2 || at.main[0] != at.main[1]) {
      return std::nullopt;
    }
    coach::ChoiceValues v;
    const int t = Total(at.main);
    v[PlayerAction::Stand] = (t - 17) / 10.0;
    v[PlayerAction::Hit] = (14.5 - t) / 10.0;
    v[PlayerAction::Double] = 2 * *v[PlayerAction::Hit] - 0.05;
    return v;
  }
  void GiveQuickChoices() { quick_ = true; }

  // Figures held back until Release.
  void HoldBack() {
    const std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Only the full choices at a prompt held back until Release.
  void HoldBackChoices() {
    const std::lock_guard lock(mutex_);
    choicesHeld_ = true;
  }
  // Until the full choices are asked for.
  void WaitForChoices() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return choiceCallers_ > 0; });
  }
  // Until a figure is asked for while held back.
  void WaitForACaller() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return callers_ > 0; });
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
      choicesHeld_ = false;
    }
    changed_.notify_all();
  }

 private:
  std::atomic<bool> quick_{false};
  void Hold(bool choices = false) {
    std::unique_lock lock(mutex_);
    ++callers_;
    if (choices) ++choiceCallers_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ && !(choices && choicesHeld_); });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool choicesHeld_ = false;
  int callers_ = 0;
  int choiceCallers_ = 0;
};

enum class Ended { ScriptDone, RoundsDone, Exited };
void PrintTo(Ended ended, std::ostream* out) {
  constexpr const char* NAMES[] = {"ScriptDone", "RoundsDone", "Exited"};
  *out << NAMES[static_cast<int>(ended)];
}

enum class Figures { StandIn, Engine };

// A whole game on the fakes, with or without the coach, the terminal giving the pane a room.
class Table {
 public:
  explicit Table(bool withCoach, PaneRoom room = PaneRoom::Beside,
                 Figures figures = Figures::StandIn)
      : withCoach_(withCoach), figures_(figures) {
    terminal.paneRoom = room;
    game.balancePath = dir.File("balance");
    terminal.onPresent = [this](const Console& c) {
      screens.push_back(c);
      times.push_back(clock.now);
    };
    terminal.onPresentPane = [this](const Surface& p) { panes.push_back(p); };
    if (withCoach_) game.observers.push_back(&coach);
  }

  Ended Play(std::vector<int> cards, const std::vector<std::string>& keys, int rounds = -1) {
    deck.Stack(std::move(cards));
    for (const std::string& k : keys) terminal.Type(k);
    int ended = -1;
    try {
      StartUp(game);
      RunChain(game, [&](Step step) { return !(step == Step::StartRound && ++ended == rounds); });
      return Ended::RoundsDone;
    } catch (const ExitRequest&) {
      ExitGame(game);
      return Ended::Exited;
    } catch (const ScriptExhausted&) {
      return Ended::ScriptDone;
    }
  }

  // Once every figure is worked out, the pane as the next wait shows it.
  const Surface& SettledPane() {
    coach.WaitUntilIdle();
    paned.WaitForInput(clock.now, game.keyboard);
    return terminal.LastPane();
  }

  // The table and the pane as the terminal lays them out.
  std::string Composite(const Surface& pane) const {
    std::string text;
    const Console& table = terminal.LastPresented();
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      text += Utf8(table.Row(row));
      if (pane.Cols() < SCREEN_COLS) text += Utf8(pane.Row(row));
      text += '\n';
    }
    if (pane.Cols() >= SCREEN_COLS) {
      for (int row = 1; row <= pane.Rows(); ++row) text += Utf8(pane.Row(row)) + '\n';
    }
    return text;
  }

 private:
  bool withCoach_;
  Figures figures_;

 public:
  TempDir dir;
  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  RecordingSpeaker speaker{clock};
  StackedDeck deck;
  TableValues values;
  coach::EngineValues engine;
  std::atomic<int> wakes{0};
  Coach coach{figures_ == Figures::Engine ? static_cast<coach::ValueSource&>(engine) : values,
              [this] { ++wakes; }};
  PaneTerminal paned{terminal, coach};
  Game game{Services{withCoach_ ? static_cast<Terminal&>(paned) : terminal, clock, speaker, deck}};
  std::vector<Console> screens;
  std::vector<double> times;
  std::vector<Surface> panes;
};

// Round 1: 10 and 6 against a 9; a hit (standing was better) draws a 5, a stand on 21, and the
// dealer's 16 draws a king and busts.
const std::vector<int> ROUND_ONE = {S(9), D(7), H(10), C(6), D(5), S(K)};
const std::vector<std::string> ROUND_ONE_KEYS = {"10\r", "h", "\r"};

std::vector<int> Then(std::vector<int> cards, const std::vector<int>& more) {
  cards.insert(cards.end(), more.begin(), more.end());
  return cards;
}
std::vector<std::string> Then(std::vector<std::string> keys, const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

bool Shows(const Surface& pane, std::string_view text) {
  for (int row = 1; row <= pane.Rows(); ++row) {
    if (Utf8(pane.Row(row)).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(CoachPane, BesideTheTableAtTheActionPrompt) {
  // Round 2: a pair of eights against a 9, the prompt with the split among the choices.
  Table t(true, PaneRoom::Beside, Figures::Engine);
  ASSERT_EQ(t.Play(Then(ROUND_ONE, {H(9), C(7), D(8), H(8)}), Then(ROUND_ONE_KEYS, {"20\r"})),
            Ended::ScriptDone);
  EXPECT_TRUE(MatchesGoldenText(t.Composite(t.SettledPane()), "coach-beside.txt"));
}

TEST(CoachPane, BelowTheTableAtTheInsuranceOffer) {
  // Round 2: an ace up against 15.
  Table t(true, PaneRoom::Below, Figures::Engine);
  ASSERT_EQ(t.Play(Then(ROUND_ONE, {S(A), D(9), H(Q), C(5)}), Then(ROUND_ONE_KEYS, {"10\r"})),
            Ended::ScriptDone);
  EXPECT_TRUE(MatchesGoldenText(t.Composite(t.SettledPane()), "coach-below.txt"));
}

TEST(CoachPane, TalliesTheRunAndWhatEachChoiceCost) {
  Table t(true);
  ASSERT_EQ(t.Play(Then(ROUND_ONE, {H(9), C(7), D(8), H(8)}), Then(ROUND_ONE_KEYS, {"20\r"})),
            Ended::ScriptDone);
  t.coach.WaitUntilIdle();
  const coach::PaneModel m = t.coach.Model();
  EXPECT_EQ(m.rounds, 1);
  EXPECT_DOUBLE_EQ(m.net, 10.0);
  // The hit on 16 was worth -0.15 against -0.1 for standing: 5p a pound at a wager of 10.
  EXPECT_NEAR(m.givenAway, 0.5, 1e-12);
  // The first round's value on a fresh deck, less what was given away in it.
  ASSERT_TRUE(m.expected.has_value());
  EXPECT_NEAR(*m.expected, 0.02 * 10 - 0.5, 1e-12);
  // The stand on 21 was the best.
  ASSERT_TRUE(m.last.has_value());
  EXPECT_EQ(m.last->name, "STAND");
  EXPECT_TRUE(m.last->best);
  // The second round's prompt was asked on the cards seen: six of the first round and three of
  // this one's (the pair and the up card), the hole card unseen.
  EXPECT_EQ(m.asking, coach::Asking::Action);
  ASSERT_TRUE(m.choices.has_value());
  EXPECT_EQ(Seen(m.deck), 9);
  EXPECT_EQ(m.deck.faceDownOut, 1);
  EXPECT_TRUE((*m.choices)[PlayerAction::Split].has_value());
  EXPECT_DOUBLE_EQ(*(*m.choices)[PlayerAction::Stand], -0.1);
}

TEST(CoachPane, AFigureStillBeingWorkedOutShowsAsSuchAndWakesTheWaitWhenReady) {
  Table t(true);
  t.values.HoldBack();
  // The game plays on through the wager prompt and the deal to the action prompt while no
  // figure is ready: it never waits for the worker.
  ASSERT_EQ(t.Play({S(9), D(7), H(10), C(6)}, {"10\r"}), Ended::ScriptDone);
  ASSERT_FALSE(t.panes.empty());
  const Surface& shown = t.panes.back();
  EXPECT_TRUE(Shows(shown, "YOUR PLAY"));
  EXPECT_TRUE(Shows(shown, "working..."));
  EXPECT_FALSE(Shows(shown, "STAND"));
  for (const char* digit : {"0%", "1%", "2%", "3%", "4%", "5%", "6%", "7%", "8%", "9%"}) {
    EXPECT_FALSE(Shows(shown, digit)) << "a figure before it is worked out";
  }
  EXPECT_EQ(t.wakes, 0);

  t.values.Release();
  const Surface& ready = t.SettledPane();
  EXPECT_GE(t.wakes, 2);  // the wager prompt's figures, then the action prompt's
  EXPECT_TRUE(Shows(ready, "STAND"));
  EXPECT_TRUE(Shows(ready, "-10.0%"));
  EXPECT_FALSE(Shows(ready, "working..."));
}

TEST(CoachPane, AtAPairTheOtherChoicesShowWhileTheSplitIsWorkedOut) {
  Table t(true);
  t.values.GiveQuickChoices();
  t.values.HoldBackChoices();
  // A pair of eights against a 9: the wager prompt's figures come, the pair's choices are
  // held back but for the quick ones.
  ASSERT_EQ(t.Play({S(9), D(7), D(8), H(8)}, {"10\r"}), Ended::ScriptDone);
  t.values.WaitForChoices();
  t.paned.WaitForInput(t.clock.now, t.game.keyboard);
  const Surface& first = t.terminal.LastPane();
  EXPECT_TRUE(Shows(first, "STAND          -10.0%"));
  EXPECT_TRUE(Shows(first, "HIT            -15.0%"));
  EXPECT_TRUE(Shows(first, "SPLIT      working..."));
  EXPECT_FALSE(Shows(first, "BEST")) << "a best marked before every choice is known";

  t.values.Release();
  const Surface& ready = t.SettledPane();
  EXPECT_TRUE(Shows(ready, "SPLIT           +1.5% "));
  EXPECT_TRUE(Shows(ready, "BEST"));
  EXPECT_FALSE(Shows(ready, "working..."));
}

TEST(CoachPane, LeavesTheTableItsPausesItsSoundsAndTheBalanceFileAsWithoutIt) {
  Table plain(false);
  // Two rounds, then ESC at the wager prompt: the exit saves the balance.
  const std::vector<std::string> keys = Then(ROUND_ONE_KEYS, {"20\r", "s", "\r", "\r", "\x1b"});
  ASSERT_EQ(plain.Play(Then(ROUND_ONE, {H(9), C(7), D(8), H(8)}), keys), Ended::Exited);
  ASSERT_GT(plain.screens.size(), 20u);
  ASSERT_NE(ReadFile(plain.game.balancePath).find("Balance# = "), std::string::npos);
  for (const PaneRoom room : {PaneRoom::None, PaneRoom::Beside, PaneRoom::Below}) {
    SCOPED_TRACE(static_cast<int>(room));
    Table t(true, room);
    ASSERT_EQ(t.Play(Then(ROUND_ONE, {H(9), C(7), D(8), H(8)}), keys), Ended::Exited);
    // Every screen the table showed, cell for cell, at the same virtual time.
    ASSERT_EQ(t.screens.size(), plain.screens.size());
    for (std::size_t i = 0; i < t.screens.size(); ++i) {
      ASSERT_EQ(ScreenText(t.screens[i]), ScreenText(plain.screens[i])) << "screen " << i;
      ASSERT_EQ(t.screens[i].CursorRow(), plain.screens[i].CursorRow()) << "screen " << i;
      ASSERT_EQ(t.screens[i].CursorCol(), plain.screens[i].CursorCol()) << "screen " << i;
    }
    EXPECT_EQ(t.times, plain.times);
    EXPECT_EQ(t.clock.now, plain.clock.now);
    EXPECT_EQ(t.speaker.cues, plain.speaker.cues);
    EXPECT_EQ(t.game.state.Balance, plain.game.state.Balance);
    EXPECT_EQ(ReadFile(t.game.balancePath), ReadFile(plain.game.balancePath));
    EXPECT_EQ(t.panes.empty(), room == PaneRoom::None);
  }
}

TEST(CoachLog, EachDecisionWithItsChoicesValuesAndItsCost) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    std::string fields;
  };
  const Case cases[] = {
      {"a hit that gave 50p away, then the best stand", ROUND_ONE, ROUND_ONE_KEYS,
       " main-values=stand:-0.1000/hit:-0.1500/double:-0.3500,stand:+0.4000/hit:-0.6500"
       " main-cost=0.50,0 round-value=+0.0200"},
      // Insurance declined on 15 against an ace (taking it was worth 25p a pound more), then a
      // stand on 15 (a hit was worth 15p a pound more).
      {"insurance, then a stand",
       {S(A), D(9), H(Q), C(5), S(K)},
       {"10\r", "n", "\r"},
       " main-values=stand:-0.2000/hit:-0.0500/double:-0.1500 main-cost=1.50"
       " insurance-values=take:-0.2500/decline:-0.5000 insurance-cost=2.50"
       " round-value=+0.0200"},
      {"a split: each hand's decisions in its own fields",
       {S(9), D(7), D(8), H(8), C(K), C(3)},
       {"10\r", "s", "\r", "\r"},
       " main-values=stand:-0.1000/hit:-0.1500/double:-0.3500/split:+0.0150,"
       "stand:+0.1000/hit:-0.3500/double:-0.7500 main-cost=0,0"
       " split-values=stand:-0.6000/hit:+0.3500/double:+0.6500 split-cost=12.50"
       " round-value=+0.0200"},
      {"a natural: no decision", {S(9), D(7), H(A), C(K)}, {"10\r"}, " round-value=+0.0200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(true);
    ASSERT_EQ(t.Play(c.cards, c.keys, 1), Ended::RoundsDone);
    t.coach.WaitUntilIdle();
    EXPECT_EQ(ChoiceFields(t.coach), c.fields);
  }
}

TEST(CoachLog, FiguresNotReadyWhenTheRoundEndsAreMarked) {
  Table t(true);
  t.values.HoldBack();
  ASSERT_EQ(t.Play(ROUND_ONE, ROUND_ONE_KEYS, 1), Ended::RoundsDone);
  EXPECT_EQ(ChoiceFields(t.coach), " main-values=?,? main-cost=?,? round-value=?");
  t.values.Release();
  t.coach.WaitUntilIdle();  // the stand-in is the table's: done with it before it goes
}

TEST(CoachPane, EndsAtOnceWhileAFigureIsBeingWorkedOut) {
  // Kept for the worker that is let go, which finishes once the figure is released.
  static TableValues held;
  static std::atomic<int> wakes{0};
  held.HoldBack();
  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  sim::NullSpeaker speaker;
  StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
  {
    Coach coach(held, [] { ++wakes; });
    coach.Asked(game, Prompt::Wager);
    held.WaitForACaller();
    ASSERT_TRUE(coach.Model().working);
  }  // a coach that waited for its worker would hang here
  held.Release();
  EXPECT_EQ(wakes, 0);
}

TEST(CoachLog, ALineWaitsForItsFiguresAndTheRunsEndWritesItWithWhatIsReady) {
  const std::string round =
      "round=1 wager=10 main=TH,6C,5D main-play=hit,stand dealer=9S,7D,KS"
      " main-result=win:+10 balance=10";
  for (const bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "figures ready" : "the run ends first");
    Table t(true);
    HandLog log(t.dir.File("hands.log"), Noon);
    log.moreFields = [&t] { return PriceLastRound(t.coach); };
    t.game.observers.push_back(&log);  // after the coach, as the game wires them
    t.paned.onNews = [&log] { log.Flush(); };
    t.values.HoldBack();
    ASSERT_EQ(t.Play(ROUND_ONE, ROUND_ONE_KEYS, 1), Ended::RoundsDone);
    EXPECT_EQ(ReadFile(t.dir.File("hands.log")), "") << "written before its figures";
    if (ready) {
      t.values.Release();
      t.coach.WaitUntilIdle();
      t.paned.WaitForInput(t.clock.now, t.game.keyboard);  // the wait the worker wakes
    } else {
      log.Flush(true);
    }
    EXPECT_EQ(ReadFile(t.dir.File("hands.log")),
              round +
                  (ready ? " main-values=stand:-0.1000/hit:-0.1500/double:-0.3500,"
                           "stand:+0.4000/hit:-0.6500 main-cost=0.50,0 round-value=+0.0200"
                         : " main-values=?,? main-cost=?,? round-value=?") +
                  " time=2026-12-25T12:00:00+00:00\n");
    t.values.Release();
    t.coach.WaitUntilIdle();
  }
}

// Each round's value is the one of its own wager prompt, on the cards seen before it: none at
// the first, the first round's six at the second.
TEST(CoachLog, EachLineHasTheValueOfItsOwnRound) {
  Table t(true);
  HandLog log(t.dir.File("hands.log"), Noon);
  log.moreFields = [&t] { return PriceLastRound(t.coach); };
  t.game.observers.push_back(&log);
  t.paned.onNews = [&log] { log.Flush(); };
  // Round 2: a natural, no decision.
  ASSERT_EQ(t.Play(Then(ROUND_ONE, {H(9), C(7), H(A), C(K)}), Then(ROUND_ONE_KEYS, {"10\r"}), 2),
            Ended::RoundsDone);
  t.coach.WaitUntilIdle();
  log.Flush();
  EXPECT_EQ(ReadFile(t.dir.File("hands.log")),
            "round=1 wager=10 main=TH,6C,5D main-play=hit,stand dealer=9S,7D,KS"
            " main-result=win:+10 balance=10 main-values=stand:-0.1000/hit:-0.1500/double:-0.3500,"
            "stand:+0.4000/hit:-0.6500 main-cost=0.50,0 round-value=+0.0200"
            " time=2026-12-25T12:00:00+00:00\n"
            "round=2 wager=10 main=AH,KC main-play=- dealer=9H,7C main-result=natural:+15"
            " balance=25 round-value=+0.0140 time=2026-12-25T12:00:00+00:00\n");
}

// The round's value worked out only after the round ended, with the next round's prompt on the
// pane: the pane has no more use for it, but it is kept for the line that waits for it.
TEST(CoachLog, ARoundValueReadyAfterTheRoundIsKeptForItsLine) {
  Table t(true);
  HandLog log(t.dir.File("hands.log"), Noon);
  log.moreFields = [&t] { return PriceLastRound(t.coach); };
  t.game.observers.push_back(&log);
  t.values.HoldBack();
  ASSERT_EQ(t.Play({S(9), D(7), H(A), C(K)}, {"10\r"}, 1), Ended::RoundsDone);
  t.coach.Asked(t.game, Prompt::Wager);  // the next round's prompt, on the pane now
  t.values.Release();
  t.coach.WaitUntilIdle();
  (void)t.coach.Model();  // the pane's tally takes the value, and lets go what it no longer needs
  log.Flush();
  EXPECT_EQ(ReadFile(t.dir.File("hands.log")),
            "round=1 wager=10 main=AH,KC main-play=- dealer=9S,7D main-result=natural:+15"
            " balance=15 round-value=+0.0200 time=2026-12-25T12:00:00+00:00\n");
}

TEST(CoachPane, CostOfAChoiceAgainstTheBest) {
  coach::ChoiceValues c;
  c[PlayerAction::Stand] = -0.1;
  c[PlayerAction::Hit] = -0.25;
  c[PlayerAction::Double] = -0.6;
  const coach::Figures f = c;
  const struct {
    PlayerAction chosen;
    double cost;
  } cases[] = {{PlayerAction::Stand, 0}, {PlayerAction::Hit, 0.15}, {PlayerAction::Double, 0.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.chosen));
    EXPECT_NEAR(coach::CostOf(f, Prompt::Action, static_cast<int>(k.chosen)), k.cost, 1e-12);
  }
  const coach::Figures insurance = coach::InsuranceValues{-0.3, -0.05};
  EXPECT_NEAR(coach::CostOf(insurance, Prompt::Insurance, 1), 0.25, 1e-12);
  EXPECT_EQ(coach::CostOf(insurance, Prompt::Insurance, 0), 0);
}

}  // namespace
}  // namespace dd

namespace dd {
namespace {

using namespace test;
using coach::Money;

const std::string POUND = "\xC2\xA3";  // as Utf8 shows the pane's 0x9C

// The pane's rows as the player reads them.
std::vector<std::string> Rows(const Surface& pane) {
  std::vector<std::string> rows;
  for (int row = 1; row <= pane.Rows(); ++row) rows.push_back(Utf8(pane.Row(row)));
  return rows;
}

std::string Shown(const std::string& cp437) {
  std::string text;
  for (const char c : cp437) text += c == '\x9C' ? POUND : std::string(1, c);
  return text;
}

TEST(CoachMoney, GroupsTheThousandsAndShortensTrueWhereTheFieldIsNarrow) {
  const struct {
    double pounds;
    bool sign;
    int width;
    bool whole;
    const char* text;
  } cases[] = {
      {73'077.50, false, 1000, false,
       "\x9C"
       "73,077.50"},
      {73'077.50, false, 8, false,
       "\x9C"
       "73.1k"},
      {-99'999'999.50, true, 15, false,
       "-\x9C"
       "99,999,999.50"},
      {-99'999'999.50, true, 14, false,
       "-\x9C"
       "100.0m"},
      {-199'999'999.00, true, 15, false,
       "-\x9C"
       "199,999,999"},
      {-199'999'999.00, true, 12, false,
       "-\x9C"
       "200.0m"},
      {999'950.00, false, 7, false,
       "\x9C"
       "1.0m"},
      {999'949.00, false, 7, false,
       "\x9C"
       "999.9k"},
      {1'234.56, true, 7, false,
       "+\x9C"
       "1.2k"},
      {1'234.56, true, 1, false,
       "+\x9C"
       "1k"},
      // Below a thousand no shorter form says as much: it stays whole, past its field.
      {999.99, false, 4, false,
       "\x9C"
       "999.99"},
      {0, true, 1000, false,
       "+\x9C"
       "0.00"},
      {-0.004, false, 1000, false,
       "\x9C"
       "0.00"},
      {20, false, 1000, true,
       "\x9C"
       "20"},
      {20.5, false, 1000, true,
       "\x9C"
       "20.50"},
      {200'000, false, 1000, true,
       "\x9C"
       "200,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(Money(c.pounds, c.sign, c.width, c.whole), c.text);
  }
}

// The widest figures a run can show at each question: a balance gone from the top to the
// bottom of the table, rounds and doubles at the house limit, a choice that cost a doubled
// £100,000 wager, and the widest shares of the wager.
coach::PaneModel WidestFigures(coach::Asking asking) {
  coach::PaneModel m;
  m.asking = asking;
  coach::ChoiceValues c;
  c[PlayerAction::Stand] = -1.0;
  c[PlayerAction::Hit] = -1.0;
  c[PlayerAction::Double] = -2.0;
  c[PlayerAction::Split] = -2.0;
  m.choices = c;
  m.round = coach::RoundValue{-0.999, 0.999, 0.999};
  m.insurance = coach::InsuranceValues{-1.5, -1.0};
  m.hands = {{21, true, false, 200'000, "LOST", -200'000},
             {15, false, false, 200'000, std::nullopt, 0}};
  m.insuranceResult = -50'000;
  m.reshuffled = true;
  m.onSplitHand = true;
  m.last = coach::Decision{"DOUBLE", false, 199'999.99};
  m.rounds = 99'999;
  m.net = -199'999'999.00;
  m.expected = -99'999'999.50;
  m.givenAway = 123'456'789.12;
  return m;
}

TEST(CoachPane, NoFigureIsCutAtTheWidestAmountsInEitherLayout) {
  // Each figure's text whole, or a shorter form of it that is still true.
  const std::vector<std::vector<std::string>> run = {
      {"99999"},
      {"-\x9C"
       "199,999,999.00",
       "-\x9C"
       "199,999,999",
       "-\x9C"
       "200.0m"},
      {"-\x9C"
       "99,999,999.50",
       "-\x9C"
       "100.0m"},
      {"\x9C"
       "123,456,789.12",
       "\x9C"
       "123.5m"},
      {"-\x9C"
       "99,999,999.50",
       "-\x9C"
       "100.0m"},  // luck: net less expected
      {"LOST -\x9C"
       "200,000.00",
       "LOST -\x9C"
       "200,000",
       "LOST -\x9C"
       "200.0k"},
      {"LOST -\x9C"
       "50,000.00",
       "LOST -\x9C"
       "50,000",
       "LOST -\x9C"
       "50.0k"},
      {"STAKE \x9C"
       "200,000",
       "STAKE \x9C"
       "200.0k"},
      {"COST \x9C"
       "199,999.99",
       "COST \x9C"
       "200.0k"},
  };
  const struct {
    coach::Asking asking;
    std::vector<std::string> figures;
  } questions[] = {
      {coach::Asking::Action, {"-100.0%", "-200.0%"}},
      {coach::Asking::NextRound, {"-99.9%", "THE HOUSE", "99.9%"}},
      {coach::Asking::Insurance, {"-150.0%", "-100.0%"}},
  };
  for (const auto& q : questions) {
    for (const PaneRoom room : {PaneRoom::Beside, PaneRoom::Below}) {
      SCOPED_TRACE(testing::PrintToString(q.asking) +
                   (room == PaneRoom::Beside ? ", beside" : ", below"));
      Surface pane = coach::PaneFor(room);
      coach::DrawPane(WidestFigures(q.asking), pane);
      const std::vector<std::string> rows = Rows(pane);
      std::string all;
      for (int row = 1; row <= pane.Rows(); ++row) {
        // A row of figures keeps its last column blank: one that reached the edge may have
        // been cut there.
        const std::string& text = rows[static_cast<std::size_t>(row - 1)];
        if (text.find(POUND) != std::string::npos || text.find('%') != std::string::npos) {
          EXPECT_EQ(pane.At(row, pane.Cols()).ch, ' ') << text;
        }
        all += text + "\n";
      }
      std::vector<std::vector<std::string>> figures = run;
      for (const std::string& f : q.figures) figures.push_back({f});
      for (const auto& forms : figures) {
        bool whole = false;
        for (const std::string& form : forms) {
          // Ended by a blank or the row's end: not the first digits of a longer figure.
          const std::string text = Shown(form);
          for (std::size_t at = all.find(text); at != std::string::npos && !whole;
               at = all.find(text, at + 1)) {
            const char after = all[at + text.size()];
            whole = after == ' ' || after == '\n';
          }
        }
        EXPECT_TRUE(whole) << Shown(forms[0]) << " in\n" << all;
      }
    }
  }
}

// Two rounds of £100,000 had given £73,077.50 away: the band below the table read "£7307".
TEST(CoachPane, GivenAwayAfterTwoRoundsAtTheLimitIsNotCutBelowTheTable) {
  coach::PaneModel m;
  m.rounds = 2;
  m.net = -200'000;
  m.expected = -76'154.0;
  m.givenAway = 73'077.50;
  Surface pane = coach::PaneFor(PaneRoom::Below);
  coach::DrawPane(m, pane);
  EXPECT_TRUE(Shows(pane, "GIVEN AWAY " + POUND + "73,077.50"));
  EXPECT_TRUE(Shows(pane, "NET -" + POUND + "200,000.00"));
}

// Each question's figures and the round's hands, labelled for what they are, at both layouts.
TEST(CoachPane, EveryLabelSaysWhatItsFigureIs) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    std::vector<std::string> shows;
    std::vector<std::string> showsNot;
  };
  const Case cases[] = {
      {"the next round: a value, and two chances that are no share of the wager",
       ROUND_ONE,
       ROUND_ONE_KEYS,
       {"NEXT ROUND", "DEALER BJ", "YOUR BJ", "CHANCE", "VALUE IN % OF THE WAGER"},
       {"MY BLACKJACK", "FIGURES IN % OF THE WAGER"}},
      {"the split hand's prompt: the values are the whole round's, both hands",
       {S(9), D(7), D(8), H(8), C(K), C(3)},
       {"10\r", "s", "\r"},
       {"SPLIT HAND", "BOTH HANDS, % OF THE WAGER"},
       {}},
      {"insurance: TAKE and DECLINE are the whole round's",
       {S(A), D(9), H(Q), C(5)},
       {"10\r"},
       {"INSURANCE", "TAKE", "WHOLE ROUND, % OF THE WAGER"},
       {}},
  };
  for (const PaneRoom room : {PaneRoom::Beside, PaneRoom::Below}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (room == PaneRoom::Beside ? ", beside" : ", below"));
      Table t(true, room);
      ASSERT_EQ(t.Play(c.cards, c.keys), Ended::ScriptDone);
      const Surface& pane = t.SettledPane();
      for (const std::string& text : c.shows) EXPECT_TRUE(Shows(pane, text)) << text;
      for (const std::string& text : c.showsNot) EXPECT_FALSE(Shows(pane, text)) << text;
    }
  }
}

// What the table does not say: each hand's total, soft or not, its stake after a double or a
// split, each result with its amount, the side bet's, and a reshuffle.
TEST(CoachPane, TellsEachHandsTotalStakeAndResult) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    int rounds;                      // -1: to the prompt the keys run out at
    std::vector<std::string> shows;  // in the pane last shown
    std::string shownOnce;           // in a pane shown during the round
  };
  const Case cases[] = {
      {"a soft hand at the prompt",
       {S(9), D(7), H(A), C(6)},
       {"10\r"},
       -1,
       {"SOFT 17", "STAKE " + POUND + "10"},
       ""},
      {"a hit, a stand and the dealer bust",
       ROUND_ONE,
       ROUND_ONE_KEYS,
       1,
       {"HARD 21", "WON +" + POUND + "10.00"},
       "HARD 16"},
      {"a double: the stake twice the wager",
       {S(9), D(7), H(5), C(6), D(K), S(8)},
       {"10\r", "d"},
       1,
       {"HARD 21", "WON +" + POUND + "20.00"},
       "STAKE " + POUND + "20"},
      {"a split: each hand on its own",
       {S(9), D(7), D(8), H(8), C(K), C(3)},
       {"10\r", "s", "\r"},
       -1,
       {"MAIN", "HARD 18", "SPLIT", "HARD 11", "STAKE " + POUND + "10"},
       ""},
      {"insurance taken and lost",
       {S(A), D(9), H(Q), C(5), S(K)},
       {"10\r", "y", "\r"},
       1,
       {"INSURANCE", "LOST -" + POUND + "5.00", "HARD 15"},
       ""},
  };
  for (const PaneRoom room : {PaneRoom::Beside, PaneRoom::Below}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (room == PaneRoom::Beside ? ", beside" : ", below"));
      Table t(true, room);
      ASSERT_EQ(t.Play(c.cards, c.keys, c.rounds),
                c.rounds < 0 ? Ended::ScriptDone : Ended::RoundsDone);
      const Surface& pane = t.SettledPane();
      for (const std::string& text : c.shows) EXPECT_TRUE(Shows(pane, text)) << text;
      if (!c.shownOnce.empty()) {
        bool once = false;
        for (const Surface& p : t.panes) once = once || Shows(p, c.shownOnce);
        EXPECT_TRUE(once) << c.shownOnce;
      }
    }
  }
}

TEST(CoachPane, SaysAReshuffleDuringTheRound) {
  Table t(true);
  ASSERT_EQ(t.Play({S(9), D(7), H(10), C(6)}, {"10\r"}), Ended::ScriptDone);
  EXPECT_FALSE(Shows(t.SettledPane(), "RESHUFFLED"));
  t.coach.Reshuffled(t.game);
  EXPECT_TRUE(Shows(t.SettledPane(), "RESHUFFLED THIS ROUND"));
}

// The face-down card where the cards seen leave it one rank: all but the ten-cards seen, or
// the dealer's silent check ruling out the one other rank left.
TEST(CoachPane, SaysWhatTheFaceDownCardIsOnceTheCardsSeenTellIt) {
  struct Case {
    const char* name;
    int up, hole;
    std::vector<int> keptUnseen;  // ranks never dealt face up, tens always among them
    bool check;
    const char* shows;
  };
  const Case cases[] = {
      {"every card but the tens seen", S(9), H(K), {}, false, "FACE DOWN 1: IT IS A TEN"},
      {"tens and sevens unseen: not known", S(A), H(7), {7}, false, "UNKNOWN (FACE DOWN)"},
      {"tens and sevens unseen, and no natural under the ace",
       S(A),
       H(7),
       {7},
       true,
       "FACE DOWN 1: IT IS A SEVEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(true);
    ASSERT_EQ(t.Play({}, {}), Ended::ScriptDone);  // at the first wager prompt
    t.coach.CardDealt(t.game, DEALER_HAND, c.up);
    t.coach.CardDealt(t.game, DEALER_HAND, c.hole);
    for (const int suit : {0, 1, 2, 3}) {
      for (int rank = A; rank <= 9; ++rank) {
        const int card = suit * 13 + rank;
        const bool kept =
            std::find(c.keptUnseen.begin(), c.keptUnseen.end(), rank) != c.keptUnseen.end();
        if (card != c.up && card != c.hole && !kept) t.coach.CardDealt(t.game, MAIN_HAND, card);
      }
    }
    if (c.check) t.coach.NoDealerNatural(t.game);
    const Surface& pane = t.SettledPane();
    EXPECT_TRUE(Shows(pane, c.shows)) << c.shows;
  }
}

// F2 hides the pane and shows it again; the game never sees it: every screen, pause and sound
// as in a run without it.
TEST(CoachPane, TheHideKeyHidesAndShowsThePaneAndTheGameNeverSeesIt) {
  const std::vector<int> cards = {S(9), D(7), H(10), C(6)};
  Table plain(false);
  ASSERT_EQ(plain.Play(cards, {"10\r"}), Ended::ScriptDone);
  for (const PaneRoom room : {PaneRoom::Beside, PaneRoom::Below}) {
    SCOPED_TRACE(room == PaneRoom::Beside ? "beside" : "below");
    Table t(true, room);
    t.terminal.TypeKey(Extended(60));  // at the wager prompt: hidden
    t.terminal.Type("10\r");
    t.terminal.TypeKey(Extended(60));  // at the action prompt: shown again
    ASSERT_EQ(t.Play(cards, {}), Ended::ScriptDone);
    ASSERT_EQ(t.screens.size(), plain.screens.size());
    for (std::size_t i = 0; i < t.screens.size(); ++i) {
      ASSERT_EQ(ScreenText(t.screens[i]), ScreenText(plain.screens[i])) << "screen " << i;
    }
    EXPECT_EQ(t.times, plain.times);
    EXPECT_EQ(t.speaker.cues, plain.speaker.cues);
    bool hidden = false;
    for (const Surface& p : t.panes) hidden = hidden || Shows(p, "COACH HIDDEN: F2 SHOWS IT");
    EXPECT_TRUE(hidden);
    ASSERT_FALSE(t.panes.empty());
    EXPECT_TRUE(Shows(t.panes.back(), "YOUR PLAY"));
    EXPECT_TRUE(Shows(t.panes.back(), "F2 HIDES"));
  }
}

// With no pane to hide, F2 is the game's as without the coach: refused at the action prompt.
TEST(CoachPane, WithNoRoomForThePaneTheHideKeyStaysTheGames) {
  const std::vector<int> cards = {S(9), D(7), H(10), C(6)};
  Table plain(false);
  plain.terminal.Type("10\r");
  plain.terminal.TypeKey(Extended(60));
  ASSERT_EQ(plain.Play(cards, {}), Ended::ScriptDone);
  Table t(true, PaneRoom::None);
  t.terminal.Type("10\r");
  t.terminal.TypeKey(Extended(60));
  ASSERT_EQ(t.Play(cards, {}), Ended::ScriptDone);
  EXPECT_EQ(t.speaker.cues, plain.speaker.cues);
  EXPECT_EQ(t.times, plain.times);
  EXPECT_TRUE(t.panes.empty());
}

TEST(CoachPane, TheRoomForThePaneAndTheNoticeWhereThereIsNone) {
  const struct {
    int rows, cols;
    PaneRoom room;
  } cases[] = {
      {25, 80, PaneRoom::None},  {25, 109, PaneRoom::None}, {25, 110, PaneRoom::Beside},
      {33, 80, PaneRoom::Below}, {32, 109, PaneRoom::None}, {33, 110, PaneRoom::Beside},
      {24, 200, PaneRoom::None}, {60, 79, PaneRoom::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    EXPECT_EQ(coach::RoomFor(c.rows, c.cols), c.room);
    EXPECT_EQ(coach::NoRoomNotice(c.rows, c.cols).empty(), c.room != PaneRoom::None);
  }
  EXPECT_EQ(coach::NoRoomNotice(25, 80),
            "the coach's pane needs a terminal of 110 x 25 or 80 x 33; this one is 80 x 25, so "
            "the game is played without it.");
}

TEST(CoachPane, TheRunInOneLineAfterTheFarewell) {
  coach::PaneModel m;
  m.rounds = 12;
  m.net = -40;
  m.expected = -12.5;
  m.givenAway = 3.2;
  EXPECT_EQ(Shown(coach::RunSummary(m)),
            "12 rounds, net -" + POUND + "40.00; your choices were worth -" + POUND +
                "12.50 (given away " + POUND + "3.20, luck -" + POUND + "27.50).");
  m.rounds = 1;
  m.net = 1'234'567.5;
  m.expected.reset();
  EXPECT_EQ(Shown(coach::RunSummary(m)),
            "1 round, net +" + POUND +
                "1,234,567.50; the coach was still working out what your choices were worth.");
}

}  // namespace
}  // namespace dd
