// The line-by-line game on the fakes: the same stacked deals as the table's golden screens,
// told as lines, and every event the table shows with a line of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "deck/deck.hpp"
#include "game/exit.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "plain/fd_lines.hpp"
#include "plain/presenter.hpp"
#include "plain/spoken.hpp"
#include "plain/terminal.hpp"
#include "support/cards.hpp"
#include "support/fakes.hpp"
#include "support/scratch.hpp"

namespace dd {
namespace {

using namespace test;  // card numbers: A, K, S(rank), H(rank), ...

struct Recorded final : plain::PlainOutput {
  std::vector<std::string> lines;
  void Line(std::string_view text) override { lines.emplace_back(text); }
};

// A whole game as the line-by-line game plays it, on the virtual clock, with scripted keys and
// stacked cards.
struct PlainRun {
  PlainRun() {
    game.balancePath = dir.File("VELMOR.DAT");
    game.observers.push_back(&presenter);
  }
  // Runs until the exit sequence has run or the script is done; true for the exit.
  bool Run() {
    presenter.Start(game);
    try {
      StartUp(game);
      PlayRounds(game);
    } catch (const ExitRequest&) {
      ExitGame(game);
      return true;
    } catch (const ScriptExhausted&) {
    }
    return false;
  }
  // The lines, the balance file's folder as "DIR".
  [[nodiscard]] std::string Transcript() const {
    std::string text;
    for (std::string line : out.lines) {
      if (const auto at = line.find(dir.path()); at != std::string::npos) {
        line.replace(at, dir.path().size(), "DIR");
      }
      text += line + "\n";
    }
    return text;
  }

  TempDir dir;
  VirtualClock clock;
  ScriptedTerminal keys{clock};
  RecordingSpeaker speaker{clock};
  StackedDeck deck;
  Recorded out;
  plain::Presenter presenter{out};
  plain::PlainTerminal terminal{keys, presenter};
  Game game{Services{terminal, clock, speaker, deck}};
};

std::string Fixture(const std::string& name) {
  return std::string(DEALERDUEL_FIXTURES) + "/plain/" + name + ".txt";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A key, or a hotkey pressed when the game next waits for a key.
struct Press {
  Press(const char* k) : keys(k) {}               // NOLINT: the cases read as the keys typed
  Press(Hotkey h) : hotkey(h), isHotkey(true) {}  // NOLINT
  std::string keys;
  Hotkey hotkey = Hotkey::F1;
  bool isHotkey = false;
};

struct Flow {
  const char* name;
  std::vector<int> cards;  // dealer up, hole, player first, player second, then in order
  std::vector<Press> keys;
  double balance;  // saved at the end
};

std::vector<Flow> Flows() {
  // Round 2 of the reshuffle: 50 picks in a row of a card already out force it.
  std::vector<int> reshuffle = {S(10), D(8), H(10), C(8), S(2), S(3), S(4), S(5)};
  for (int i = 0; i < 50; ++i) reshuffle.push_back(i % 2 ? D(8) : S(10));
  reshuffle.insert(reshuffle.end(), {H(K), S(10), D(8)});
  return {
      {"natural", {S(9), D(7), H(A), C(K)}, {"10\r", "\x1b"}, 15},
      {"double", {S(10), D(7), H(5), C(6), S(9)}, {"10\r", "?", "d", "\x1b"}, 20},
      // 2 and 2 split: the first hand draws to five cards (2, 3, 2, 3, 4) and wins twice the
      // wager; the second takes a king, stands on 12 and loses to the dealer's 17.
      {"split-five-cards",
       Join({{S(10), C(7), H(2), C(2)}, {S(3), D(2), D(3), S(4)}, {D(K)}}),
       {"10\r", "s", "h", "h", "h", "\r", "\x1b"},
       10},
      {"insurance-natural", {S(A), D(K), H(8), C(9)}, {"10\r", "y", "\x1b"}, 0},
      // A push, then a round whose hit is drawn after the reshuffle: 19 against the dealer's 23.
      {"reshuffle", reshuffle, {"10\r", "\r", "10\r", "h", "\r", "\x1b"}, 10},
      {"refused-wager",
       {S(10), D(7), H(10), C(8)},
       {"0\r", "200000\r", "-5\r", "10\r", "\r", "\x1b"},
       10},
      {"sound", {S(10), D(7), H(10), C(8)}, {"10\r", Hotkey::F10, "\r", Hotkey::F10, "\x1b"}, 10},
      {"esc-at-action", {S(10), D(7), H(10), C(9)}, {"10\r", "\x1b"}, 0},
  };
}

// DEALERDUEL_WRITE_FIXTURES=1 writes the transcripts instead of comparing, for review.
TEST(PlainTranscript, EachStackedDealReadsAsItsGoldenTranscript) {
  const bool write = std::getenv("DEALERDUEL_WRITE_FIXTURES") != nullptr;
  for (const Flow& flow : Flows()) {
    SCOPED_TRACE(flow.name);
    PlainRun run;
    run.deck.Stack(flow.cards);
    for (const Press& p : flow.keys) {
      if (p.isHotkey) {
        run.keys.HotkeyWhenWaiting(p.hotkey);
      } else {
        run.keys.Type(p.keys);
      }
    }
    EXPECT_TRUE(run.Run()) << "the flow ends at the farewell";
    EXPECT_TRUE(run.keys.ScriptDone()) << "a key was never asked for";
    EXPECT_DOUBLE_EQ(run.game.state.Balance, flow.balance);
    const std::string text = run.Transcript();
    for (const char c : text) {
      ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a control byte";
    }
    if (write) {
      std::ofstream(Fixture(flow.name), std::ios::binary) << text;
      continue;
    }
    EXPECT_EQ(text, ReadText(Fixture(flow.name)));
  }
}

TEST(PlainTranscript, TheSituationKeyAtTheWagerPromptSaysTheAmountTypedSoFar) {
  PlainRun run;
  run.keys.Type("15\b?\x1b");
  EXPECT_TRUE(run.Run());
  const std::string text = run.Transcript();
  EXPECT_NE(text.find("Balance £0. 52 cards in the deck.\nWager? Balance £0. Type an amount and "
                      "RETURN, ESC to leave.\nTyped so far: 1.\n"),
            std::string::npos)
      << text;
}

TEST(PlainTranscript, TheSituationKeyNeverReachesTheGameAndRepeatsThePrompt) {
  // At the insurance prompt any key is an answer: "?" must not decline it.
  PlainRun run;
  run.deck.Stack({S(A), D(K), H(8), C(9)});
  run.keys.Type("10\r?y\x1b");
  EXPECT_TRUE(run.Run());
  const std::string text = run.Transcript();
  EXPECT_NE(text.find("Insurance taken."), std::string::npos) << text;
  EXPECT_NE(text.find("Dealer shows the ace of spades.\nYou have 17: the eight of hearts and the "
                      "nine of clubs.\nStake £10.\nBalance £0. 48 cards in the deck.\n"
                      "Insurance for £5? Y or N.\n"),
            std::string::npos)
      << text;
}

// What each event says, on a game stood at a round in progress. The events with no line are
// named: the picture alone shows them (a face-down card, a hit before its card), or another
// event's line says it.
TEST(PlainEvents, EveryEventTheTableShowsHasItsLine) {
  PlainRun run;
  Game& g = run.game;
  g.state.Balance = 40;
  g.state.wager = 10;
  g.state.handBet[MAIN_HAND] = 20;
  g.state.soundOn = 0;
  InitDeck(g.state);
  g.state.playerFirstCard = H(6);
  g.state.playerSecondCard = C(A);
  plain::Presenter& p = run.presenter;
  p.Start(g);
  p.CardDealt(g, DEALER_HAND, S(K));
  p.CardDealt(g, MAIN_HAND, H(6));
  struct Case {
    const char* event;
    std::function<void()> tell;
    const char* line;  // what the last line says; nullptr for an event with no line
  };
  const Case cases[] = {
      {"Asked wager", [&] { p.Asked(g, Prompt::Wager); },
       "Wager? Balance £40. Type an amount and RETURN, ESC to leave."},
      {"Asked wager again (the round's end said the balance)", [&] { p.Asked(g, Prompt::Wager); },
       "Wager?"},
      {"WagerTyped (echoed by the output, as a tty echoes)", [&] { p.WagerTyped(g, "1", false); },
       nullptr},
      {"CardDealt dealer up", [&] { p.CardDealt(g, DEALER_HAND, S(K)); },
       "Dealer shows the king of spades."},
      {"CardDealt hole",
       [&] {
         g.round.hideNextCard = 1;
         p.CardDealt(g, DEALER_HAND, D(7));
         g.round.hideNextCard = 0;
       },
       nullptr},
      {"CardDealt first", [&] { p.CardDealt(g, MAIN_HAND, H(6)); }, nullptr},
      {"CardDealt second", [&] { p.CardDealt(g, MAIN_HAND, C(A)); },
       "You have soft 17: the six of hearts and the ace of clubs."},
      {"Asked insurance", [&] { p.Asked(g, Prompt::Insurance); }, "Insurance for £5? Y or N."},
      {"InsuranceAnswered", [&] { p.InsuranceAnswered(g, false); }, "No insurance."},
      {"Asked action",
       [&] {
         g.round.playerCardCount = 2;
         p.Asked(g, Prompt::Action);
       },
       "Stand, hit or double? RETURN, H or D."},
      {"ActionTaken hit", [&] { p.ActionTaken(g, MAIN_HAND, PlayerAction::Hit); }, nullptr},
      {"CardDealt hit", [&] { p.CardDealt(g, MAIN_HAND, S(9)); },
       "You draw the nine of spades: 16."},
      {"ActionTaken double", [&] { p.ActionTaken(g, MAIN_HAND, PlayerAction::Double); },
       "You double: stake £20."},
      {"ActionTaken stand", [&] { p.ActionTaken(g, MAIN_HAND, PlayerAction::Stand); },
       "You stand on 16."},
      {"HoleCardShown", [&] { p.HoleCardShown(g, D(7)); },
       "Dealer has 17: the hole card is the seven of diamonds."},
      {"CardDealt dealer draws", [&] { p.CardDealt(g, DEALER_HAND, C(5)); },
       "Dealer draws the five of clubs: 22."},
      {"MessageShown", [&] { p.MessageShown(g, "YOU WIN \x9C      5 ON INSURANCE"); },
       "YOU WIN £5 ON INSURANCE"},
      {"Settled win", [&] { p.Settled(g, MAIN_HAND, Outcome::Win, 20); }, "You win £20."},
      {"Settled loss", [&] { p.Settled(g, MAIN_HAND, Outcome::Loss, -7.5); }, "You lose £7.50."},
      {"Settled push", [&] { p.Settled(g, MAIN_HAND, Outcome::Push, 0); }, "Push."},
      {"Settled natural", [&] { p.Settled(g, MAIN_HAND, Outcome::Natural, 15); },
       "Blackjack: you win £15."},
      {"Settled five cards", [&] { p.Settled(g, MAIN_HAND, Outcome::FiveCards, 20); },
       "Five cards: you win £20."},
      {"Settled insurance won", [&] { p.Settled(g, MAIN_HAND, Outcome::InsuranceWon, 10); },
       "Insurance pays £10."},
      {"Settled insurance lost", [&] { p.Settled(g, MAIN_HAND, Outcome::InsuranceLost, -5); },
       "Insurance loses £5."},
      {"RoundEnded", [&] { p.RoundEnded(g); }, "Balance £40."},
      {"RoundEnded in debt (the minus in words: a screen reader drops the sign)",
       [&] {
         g.state.Balance = -12.5;
         p.RoundEnded(g);
         g.state.Balance = 40;
       },
       "Balance minus £12.50."},
      {"SoundSwitched", [&] { p.SoundSwitched(g); }, "Sound off."},
      {"RoundLeft", [&] { p.RoundLeft(g); },
       "You leave in the middle of the round: its wager is neither won nor lost."},
      {"Reshuffled (its message says it)", [&] { p.Reshuffled(g); }, nullptr},
      {"NoDealerNatural (the table shows nothing)", [&] { p.NoDealerNatural(g); }, nullptr},
      {"CardsReturned (the refusal's message says it)", [&] { p.CardsReturned(g); }, nullptr},
      {"PairSplit",
       [&] {
         run.out.lines.clear();
         p.Asked(g, Prompt::Wager);
         p.CardDealt(g, DEALER_HAND, S(K));
         p.CardDealt(g, MAIN_HAND, H(8));
         p.CardDealt(g, MAIN_HAND, C(8));
         p.PairSplit(g);
       },
       "First hand: the eight of hearts. Second hand: the eight of clubs."},
      {"Asked action, split hand",
       [&] {
         g.state.currentHand = SPLIT_HAND;
         g.round.playerCardCount = 3;
         p.Asked(g, Prompt::Action);
       },
       "Second hand, 8: stand or hit? RETURN or H."},
      {"GameEnded", [&] { p.GameEnded(g, true); }, "Balance £40 saved in VELMOR.DAT."},
  };
  g.balancePath = "VELMOR.DAT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const std::size_t before = run.out.lines.size();
    c.tell();
    if (c.line == nullptr) {
      EXPECT_EQ(run.out.lines.size(), before) << "no line";
      continue;
    }
    ASSERT_GT(run.out.lines.size(), 0u);
    ASSERT_NE(run.out.lines.size(), before) << "the event has no line";
    EXPECT_EQ(run.out.lines.back(), c.line);
  }
}

// What reaches stdout for the typed wager: echoed key by key for a player at a terminal, a line
// of its own that the next line ends; nothing but whole lines for a transcript.
TEST(PlainLines, TheWagerTypedIsEchoedAtATerminalAndAPipeKeepsWholeLines) {
  struct Step {
    const char* typed;  // nullptr: a line "L"
    bool erased;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* echoed;
    const char* piped;
  };
  const Case cases[] = {
      {"typed, erased, then the deal",
       {{"1", false}, {"15", false}, {"1", true}, {"10", false}, {nullptr, false}},
       "15\b \b0\nL\n",
       "L\n"},
      {"a line between starts the amount again",
       {{"2", false}, {nullptr, false}, {"25", false}, {nullptr, false}},
       "2\nL\n25\nL\n",
       "L\nL\n"},
      {"all of it erased leaves no blank line",
       {{"-", false}, {"", true}, {"", true}, {nullptr, false}},
       "-\b \bL\n",
       "L\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool echo : {true, false}) {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
      Recorded also;
      {
        plain::FdLines lines(fds[1], echo, &also);
        for (const Step& step : c.steps) {
          if (step.typed == nullptr) {
            lines.Line("L");
          } else {
            lines.Typed(step.typed, step.erased);
          }
        }
      }
      char bytes[256];
      const ssize_t n = read(fds[0], bytes, sizeof bytes);
      close(fds[0]);
      close(fds[1]);
      EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0),
                echo ? c.echoed : c.piped);
      // The second output (speech) has every line either way.
      EXPECT_EQ(also.lines.size(), static_cast<std::size_t>(std::count_if(
                                       c.steps.begin(), c.steps.end(),
                                       [](const Step& s) { return s.typed == nullptr; })));
    }
  }
}

// What the synthesizer is given: the signs it reads badly (checked against espeak-ng's reading)
// become words, and nothing else of the line changes.
TEST(PlainSpoken, AmountsKeySignsAndStarsBecomeWords) {
  const struct {
    const char* line;
    const char* spoken;
  } cases[] = {
      {"Balance minus £10.", "Balance minus 10 pounds."},
      {"You lose £7.50.", "You lose 7 pounds 50."},
      {"Insurance pays £7.05.", "Insurance pays 7 pounds 5."},
      {"You win £1.", "You win 1 pound."},
      {"House limit £100,000.", "House limit 100,000 pounds."},
      {"? repeats the situation, = reads the coach's figures.",
       "question mark repeats the situation, equals reads the coach's figures."},
      {"Insurance for £5? Y or N.", "Insurance for 5 pounds? Y or N."},
      {"GOOD GAME???.... HA.", "GOOD GAME???.... HA."},
      {"*** YOU WIN WITH 5 CARDS ***", "YOU WIN WITH 5 CARDS"},
      {"*I RESHUFFLED*", "I RESHUFFLED"},
      {"This round is worth \u2248+1.2% of the wager",
       "This round is worth about +1.2% of the wager"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plain::SpokenText(c.line), c.spoken) << c.line;
}

}  // namespace
}  // namespace dd
