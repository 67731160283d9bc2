// The hand log: one line per settled round, appended, in the documented fields.
#include "log/handlog.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "support/cards.hpp"
#include "support/scenario.hpp"

namespace dd {
namespace {

using namespace test;

// The time every line of these logs ends at.
std::string Noon() {
  return "2026-12-25T12:00:00+00:00";
}

TEST(HandLog, OneLinePerRoundWithCardsDecisionsOutcomesAndBalance) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  WriteFile(path, "an earlier run\n");
  HandLog log(path, Noon);
  s.game.observers.push_back(&log);
  // A natural against a 9 up: paid 3 to 2.
  s.Dealing({S(9), H(7), S(A), D(K)});
  // A pair of eights against a 6: split; the first hand doubles on 11 and draws a king, the
  // second stands on 17; the dealer draws to 26.
  s.Dealing({C(6), D(10), S(8), H(8), D(3), S(K), C(9), H(10)});
  // Insurance against an ace that has no ten under it; 17 loses to the dealer's soft 18.
  s.Dealing({C(A), S(5), S(10), D(7), H(2)});
  s.Keys({"10\r", "10\r", "S", "D", "\r", "10\r", "y", "\r"});
  ASSERT_EQ(s.PlayRounds(3), Ended::RoundsDone);
  EXPECT_EQ(ReadFile(path),
            "an earlier run\n"
            "round=1 wager=10 main=AS,KD main-play=- dealer=9S,7H main-result=natural:+15 "
            "balance=15 time=2026-12-25T12:00:00+00:00\n"
            "round=2 wager=10 main=8S,3D,KS main-play=split,double split=8H,9C split-play=stand "
            "dealer=6C,TD,TH main-result=win:+20 split-result=win:+10 balance=45 "
            "time=2026-12-25T12:00:00+00:00\n"
            "round=3 wager=10 main=TS,7D main-play=stand dealer=AC,5S,2H insurance=lost:-5 "
            "main-result=loss:-10 balance=30 time=2026-12-25T12:00:00+00:00\n");
}

TEST(HandLog, HalfPoundsAndADealerNatural) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  HandLog log(path, Noon);
  s.game.observers.push_back(&log);
  // A wager of 3 with insurance won against a dealer natural: +3, then the hand's -3; then a
  // natural paid 4.5.
  s.Dealing({H(A), C(Q), D(9), S(9), C(5), S(2), D(A), D(K)});
  s.Keys({"3\r", "Y", "3\r"});
  ASSERT_EQ(s.PlayRounds(2), Ended::RoundsDone);
  EXPECT_EQ(ReadFile(path),
            "round=1 wager=3 main=9D,9S main-play=- dealer=AH,QC insurance=won:+3 "
            "main-result=loss:-3 balance=0 time=2026-12-25T12:00:00+00:00\n"
            "round=2 wager=3 main=AD,KD main-play=- dealer=5C,2S main-result=natural:+4.5 "
            "balance=4.5 time=2026-12-25T12:00:00+00:00\n");
}

// A round the player leaves before it is settled was in no line: now its line holds the cards
// and choices so far, "left" for each hand not settled, and the balance as the game keeps it.
TEST(HandLog, ARoundLeftBeforeItIsSettledIsLoggedAsLeft) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;  // "F1" is the hotkey, when the game next waits
    std::string line;               // the log, the time left off
    std::string saved;              // the balance the file keeps, as saved
  };
  const Case cases[] = {
      {"ESC at the action prompt",
       {S(9), H(7), S(10), D(6)},
       {"10\r", "\x1b"},
       "round=1 wager=10 main=TS,6D main-play=- dealer=9S,7H main-result=left balance=0\n",
       " 0"},
      {"ESC at the insurance offer",
       {C(A), S(5), S(10), D(7)},
       {"10\r", "\x1b"},
       "round=1 wager=10 main=TS,7D main-play=- dealer=AC,5S main-result=left balance=0\n",
       " 0"},
      {"F1 after the insurance was lost",
       {C(A), S(5), S(10), D(7)},
       {"10\r", "y", "F1"},
       "round=1 wager=10 main=TS,7D main-play=- dealer=AC,5S insurance=lost:-5 "
       "main-result=left balance=-5\n",
       "-5"},
      {"F1 on the split hand",
       {C(6), D(10), S(8), H(8), D(3), S(K), C(9)},
       {"10\r", "S", "D", "F1"},
       "round=1 wager=10 main=8S,3D,KS main-play=split,double split=8H,9C split-play=- "
       "dealer=6C,TD main-result=left split-result=left balance=0\n",
       " 0"},
      {"a round played, then ESC at the wager prompt",
       {S(10), H(8), C(10), D(9)},
       {"10\r", "\r", "\x1b"},
       "round=1 wager=10 main=TC,9D main-play=stand dealer=TS,8H main-result=win:+10 "
       "balance=10\n",
       " 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const std::string path = s.dir.File("hands.log");
    HandLog log(path, {});
    s.game.observers.push_back(&log);
    s.Dealing(c.cards);
    for (const std::string& key : c.keys) {
      if (key == "F1") {
        s.terminal.HotkeyWhenWaiting(Hotkey::F1);
      } else {
        s.terminal.Type(key);
      }
    }
    ASSERT_EQ(s.Run(), Ended::Exited);
    log.Flush(true);
    std::string expected = c.line;
    expected.insert(expected.size() - 1, " time=?");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_NE(s.SavedFile().find("Balance# = " + c.saved + " \r\n"), std::string::npos)
        << s.SavedFile();
  }
}

TEST(HandLog, EachLineEndsWithTheTimeTheRoundEnded) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  std::vector<std::string> times = {"2026-12-25T23:59:59+01:00", "2026-12-26T00:00:01+01:00"};
  HandLog log(path, [&times] {
    const std::string t = times.front();
    times.erase(times.begin());
    return t;
  });
  s.game.observers.push_back(&log);
  s.Dealing({S(10), H(8), C(10), D(9)});
  s.Dealing({S(J), H(9), C(Q), D(K)});
  s.Keys({"10\r", "\r", "10\r", "\r"});
  ASSERT_EQ(s.PlayRounds(2), Ended::RoundsDone);
  EXPECT_EQ(ReadFile(path),
            "round=1 wager=10 main=TC,9D main-play=stand dealer=TS,8H main-result=win:+10 "
            "balance=10 time=2026-12-25T23:59:59+01:00\n"
            "round=2 wager=10 main=QC,KD main-play=stand dealer=JS,9H main-result=win:+10 "
            "balance=20 time=2026-12-26T00:00:01+01:00\n");
}

// The local time with its offset from UTC, as ISO 8601 writes it: the zones are POSIX TZ
// strings, which need no zone files.
TEST(HandLog, TheTimeIsLocalWithTheOffsetFromUtc) {
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {
      {"UTC0", "2026-12-25T13:04:05+00:00"},     {"CET-1", "2026-12-25T14:04:05+01:00"},
      {"IST-5:30", "2026-12-25T18:34:05+05:30"}, {"NST3:30", "2026-12-25T09:34:05-03:30"},
      {"UTC+12", "2026-12-25T01:04:05-12:00"},
  };
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  constexpr std::time_t WHEN = 1798203845;  // 2026-12-25 13:04:05 UTC
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(LocalTimeText(WHEN), c.text);
  }
  if (previous) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(HandLog, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  try {
    HandLog log("/nonexistent-dir/hands.log", Noon);
    FAIL() << "opened";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "cannot open the hand log /nonexistent-dir/hands.log: No such file or directory");
  }
}

// A log whose writes fail during a run: its first line fails. The log then stops, the game
// plays on (no exception reaches it) and the notice names the file, the round and the reason.
// The game ignores SIGPIPE for its whole run (main does it), so a reader that went away is
// EPIPE; the test does the same.
struct FailingLog {
  const char* name;
  // Makes the log's file in the directory given and returns its path.
  std::function<std::string(const TempDir&)> make;
  // Done once the log is open: what turns its next write into a failure.
  std::function<void()> breakIt;
  const char* reason;
};

TEST(HandLog, AWriteThatFailsStopsTheLogAndTheGamePlaysOn) {
  int reader = -1;
  const FailingLog cases[] = {
      {"a full device", [](const TempDir&) { return std::string("/dev/full"); }, [] {},
       "No space left on device"},
      {"a FIFO whose reader went away",
       [&reader](const TempDir& dir) {
         const std::string path = dir.File("hands.fifo");
         EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
         reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_GE(reader, 0);
         return path;
       },
       [&reader] { ::close(reader); }, "Broken pipe"},
  };
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const FailingLog& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const std::string path = c.make(s.dir);
    HandLog log(path, Noon);
    s.game.observers.push_back(&log);
    c.breakIt();
    EXPECT_EQ(log.StoppedNotice(), "");
    // Two rounds, each standing on 19 or 20 against 18 or 19: won, and settled.
    s.Dealing({S(10), H(8), C(10), D(9)});
    s.Dealing({S(J), H(9), C(Q), D(K)});
    s.Keys({"10\r", "\r", "10\r", "\r"});
    ASSERT_EQ(s.PlayRounds(2), Ended::RoundsDone);
    EXPECT_EQ(s.game.state.Balance, 20);
    EXPECT_EQ(log.StoppedNotice(), "the hand log " + path + " stopped at round 1: " + c.reason +
                                       "; that round and the ones after it are not logged");
  }
  std::signal(SIGPIPE, previous);
}

// A file size limit (ulimit -f) that cuts the round's line short: the piece written is taken
// back, so that the log ends on the line before, whole, and the notice names the round.
TEST(HandLog, ALineCutShortByAFileSizeLimitIsNotLeftInTheFile) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  const std::string earlier = "round=1 wager=10 main=AS,KD main-play=- dealer=9S,7H\n";
  WriteFile(path, earlier);
  HandLog log(path, Noon);
  s.game.observers.push_back(&log);
  s.Dealing({S(10), H(8), C(10), D(9)});
  s.Keys({"10\r", "\r"});
  {
    const FileSizeLimit limit(earlier.size() + 40);
    ASSERT_EQ(s.PlayRounds(1), Ended::RoundsDone);
  }
  EXPECT_EQ(ReadFile(path), earlier);
  EXPECT_EQ(log.StoppedNotice(), "the hand log " + path +
                                     " stopped at round 1: File too large; that round and the "
                                     "ones after it are not logged");
}

// The planted-link rule of the balance file: a stranger's link in a folder everyone may write
// to is refused before anything is written, the runner's own is followed.
TEST(HandLog, ALinkAnotherUserPlantedIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the link another owner needs root";
  TempDir dir;
  const std::string shared = dir.File("shared");
  const std::string target = dir.File("roots.log");
  const std::string original = "root's own\n";
  // Not sticky: the kernel's protected_symlinks would refuse the link there on its own.
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  WriteFile(target, original);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const std::string planted = shared + "/hands.log";
  ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 23111, 23111), 0);
  EXPECT_THROW(HandLog(planted, Noon), PlantedLink);
  EXPECT_THROW((void)OpenRunLogs({planted}, Noon, true), PlantedLink);
  EXPECT_EQ(ReadFile(target), original);

  const std::string mine = shared + "/mine.log";
  ASSERT_EQ(::symlink(target.c_str(), mine.c_str()), 0);
  Scenario s;
  {
    HandLog log(mine, Noon);
    s.game.observers.push_back(&log);
    s.Dealing({S(10), H(8), C(10), D(9)});
    s.Keys({"10\r", "\r"});
    ASSERT_EQ(s.PlayRounds(1), Ended::RoundsDone);
  }
  EXPECT_TRUE(ReadFile(target).starts_with(original + "round=1 wager=10 "));
}

// A pipe named by its link in /proc (/dev/stdout into a pipe, /dev/fd/N, the shell's >(...)):
// the link names no file ("pipe:[N]"), yet the log is written into the pipe, by the game and
// by a run of the simulator's, and nothing is made.
TEST(HandLog, APipeNamedByItsLinkInProcIsWrittenTo) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const UniqueFd reader(ends[0]), writer(ends[1]);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(ends[1])}) {
    SCOPED_TRACE(name);
    Scenario s;
    {
      HandLog log(name, Noon);
      s.game.observers.push_back(&log);
      s.Dealing({S(10), H(8), C(10), D(9)});
      s.Keys({"10\r", "\r"});
      ASSERT_EQ(s.PlayRounds(1), Ended::RoundsDone);
      EXPECT_EQ(log.StoppedNotice(), "");
    }
    EXPECT_EQ(OpenRunLogs({name}, Noon, false).size(), 1u);
    char got[512] = {};
    const ssize_t n = ::read(reader.Get(), got, sizeof got - 1);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::string(got).starts_with("round=1 wager=10 main=TC,9D")) << got;
  }
}

// The logs of one run are all opened before any is made: when one cannot be made, those made
// for it are removed again, and a file that was there before stays.
TEST(HandLog, RunLogsThatCannotAllBeOpenedLeaveNothingMade) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> spoil;  // makes the third log unopenable
    const char* reason;
  } cases[] = {
      {"the third a folder",
       [](const TempDir& dir) { ASSERT_EQ(::mkdir(dir.File("hands.log.3").c_str(), 0755), 0); },
       "Is a directory"},
      {"the third a link to a folder that is not there",
       [](const TempDir& dir) {
         ASSERT_EQ(::symlink(dir.File("gone/x").c_str(), dir.File("hands.log.3").c_str()), 0);
       },
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.spoil(dir);
    WriteFile(dir.File("hands.log.2"), "");  // there, empty: opened, and not removed
    const std::vector<std::string> paths = {dir.File("hands.log.1"), dir.File("hands.log.2"),
                                            dir.File("hands.log.3")};
    try {
      (void)OpenRunLogs(paths, Noon, false);
      ADD_FAILURE() << "opened";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot open the hand log " + paths[2] + ": " + c.reason);
    }
    EXPECT_NE(::access(paths[0].c_str(), F_OK), 0) << "left behind";
    EXPECT_EQ(::access(paths[1].c_str(), F_OK), 0) << "the file there before was removed";
  }
}

// Two of a run's logs that are one file (a hard link, a link to another, the same dangling
// target) would take two games' lines in turn: refused with --append too, nothing made. Devices
// are no file to mix into: /dev/null twice is fine.
TEST(HandLog, RunLogsThatAreOneFileAreRefused) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
  } cases[] = {
      {"a hard link",
       [](const TempDir& dir) {
         WriteFile(dir.File("hands.log.1"), "");
         ASSERT_EQ(::link(dir.File("hands.log.1").c_str(), dir.File("hands.log.2").c_str()), 0);
       }},
      {"a link to the other",
       [](const TempDir& dir) {
         WriteFile(dir.File("hands.log.1"), "");
         ASSERT_EQ(::symlink("hands.log.1", dir.File("hands.log.2").c_str()), 0);
       }},
      {"both links to one missing file",
       [](const TempDir& dir) {
         ASSERT_EQ(::symlink("shared.log", dir.File("hands.log.1").c_str()), 0);
         ASSERT_EQ(::symlink("shared.log", dir.File("hands.log.2").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    const std::vector<std::string> paths = {dir.File("hands.log.1"), dir.File("hands.log.2")};
    EXPECT_THROW((void)OpenRunLogs(paths, Noon, true), LogsShareAFile);
    EXPECT_NE(::access(dir.File("shared.log").c_str(), F_OK), 0) << "made";
  }
  EXPECT_NO_THROW((void)OpenRunLogs({"/dev/null", "/dev/null"}, Noon, false));
}

// A run's log that holds lines already would mix two runs' balances: refused, nothing made or
// written, unless appending was asked for. Empty files, FIFOs and devices hold none.
TEST(HandLog, ARunLogThatHoldsLinesIsRefusedUnlessAppending) {
  TempDir dir;
  const std::vector<std::string> paths = {dir.File("hands.log.1"), dir.File("hands.log.2")};
  WriteFile(paths[1], "round=1 wager=10\n");
  try {
    (void)OpenRunLogs(paths, Noon, false);
    ADD_FAILURE() << "opened";
  } catch (const LogNotEmpty& e) {
    EXPECT_EQ(e.Path(), paths[1]);
    EXPECT_EQ(std::string(e.what()), "the hand log " + paths[1] + " holds lines already");
  }
  EXPECT_NE(::access(paths[0].c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(paths[1]), "round=1 wager=10\n");

  EXPECT_EQ(OpenRunLogs(paths, Noon, true).size(), 2u);
  EXPECT_EQ(ReadFile(paths[0]), "");
  EXPECT_EQ(OpenRunLogs(paths, Noon, true).size(), 2u);  // and again, both there now
  EXPECT_EQ(OpenRunLogs({dir.File("hands.log.1"), "/dev/null"}, Noon, false).size(), 2u);
}

volatile std::sig_atomic_t gEndAsked = 0;
extern "C" void AskToEnd(int /*sig*/) {
  gEndAsked = 1;
}

// A FIFO whose reader never reads, its buffer full: the round's line would wait for ever. The
// signal that asks the run to end (here a repeating timer's, whose handler sets the flag the
// log was given, as the game's handlers set theirs) ends the write; the log stops as for a
// failed write, and the game settles the round.
TEST(HandLog, AWriteThatBlocksGivesWayOnceTheRunIsAskedToEnd) {
  Scenario s;
  const std::string path = s.dir.File("hands.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);

  HandLog log(path, Noon);
  log.StopWritesOn(&gEndAsked);
  s.game.observers.push_back(&log);
  gEndAsked = 0;
  struct sigaction action {};
  struct sigaction previous {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART, as the game's handlers
  action.sa_handler = AskToEnd;
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  const itimerval every20ms{{0, 20000}, {0, 20000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every20ms, nullptr), 0);

  s.Dealing({S(10), H(8), C(10), D(9)});
  s.Keys({"10\r", "\r"});
  const Ended ended = s.PlayRounds(1);

  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  ::close(reader);
  EXPECT_EQ(ended, Ended::RoundsDone);
  EXPECT_EQ(s.game.state.Balance, 10);
  EXPECT_EQ(log.StoppedNotice(),
            "the hand log " + path +
                " stopped at round 1: Interrupted system call; that round and the ones after it "
                "are not logged");
}

}  // namespace
}  // namespace dd
