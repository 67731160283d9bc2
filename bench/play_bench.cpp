// The real binary from outside, played on a pseudo-terminal of our own (xterm-256color, 110 x 25
// so that --coach has room for its pane beside the table, a UTF-8 locale, the sound off), runs
// without and with --coach in turn, each in a fresh directory:
//   intro:  from just before fork to the arrival of the first wager prompt ("WAGER" and the
//           pound sign): the welcome pause, the intro with its tones (sleeps) and the load;
//   wager:  keys typed at the wager prompt, letters and zeros in turn: from the write to the bell
//           the game rings for a key that is no amount, and to the zero's echo on the wager's
//           row (the echo goes out with the next presentation of the screen, as any drawing
//           does). The keys go from just after the prompt's key flush, when the coach's worker
//           is working out the next round's value; with --coach each press is counted as "while
//           working" when the pane's figures (a "%") had not yet come. An amount of zeros
//           ("BE SERIOUS" and its pause) brings the prompt back for more rounds of it;
//   action: a letter that is no play at an action prompt ("PLAY"), from the write to the bell,
//           less the one 0.1 s tick of the key flush that the prompt runs before it answers;
//   split:  with --coach only, the same letters at the first action prompt while the pane still
//           says "SPLIT ... working...": the player holds a pair, and the worker is working out
//           the split exactly (a few tenths of a second on a full deck) while the other choices
//           are shown. Every press goes before the best choice is marked (which waits for the
//           split), and the pane must have said "working..." in every game. A stretch leaves
//           room for a press or two, so many games take turns at it until there are presses
//           enough: they are started at once, wait at their first wager prompt (idle), and are
//           then dealt to the action prompt one after another and left.
// Then the line-by-line game (--plain) on the same kind of pty, 20 games and 6 with --coach,
// started at once, from the write of a key to the arrival of the newline that ends its line:
//   at the first wager prompt, each game in turn while the others wait: "?" to the situation's
//           first line, F10 to "Sound off." and again to "Sound on."; with --coach "?" and "="
//           (the coach's figures, or that it is still working them out);
//   at the first action prompt, dealt in turn as the split's games are: "?", a letter that is no
//           play to its bell, and "h" to "You draw ..." (both less the 0.1 s flush tick the
//           prompt runs once it has the key); with --coach "?" and "=". F1 leaves.
//
//   bench_play RUNS GAME [table|lines]
// RUNS runs of each, alternating; the figures go to the standard output as "key value" lines.
// table or lines: that part alone.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support.hpp"
#include "support/scratch.hpp"

namespace dd::bench {
namespace {

constexpr int ROWS = 25;
constexpr int COLS = 110;
// "WAGER" and the pound sign: the pane says "IN % OF THE WAGER" from the start.
constexpr std::string_view PROMPT = "WAGER \xC2\xA3";
constexpr std::string_view NOT_SERIOUS = "BE SERIOUS";
constexpr std::string_view PLAY = "\xE2\x94\x80 PLAY";  // the action prompt's "── PLAY"
constexpr std::string_view FIGURE = "%";                // every figure the pane shows has one
constexpr char BELL = '\a';
constexpr char NO_AMOUNT = 'x';  // neither a digit nor a play
constexpr char ZERO = '0';       // a digit that keeps the amount at nothing
constexpr int WAGER_ROW = 22;    // where the amount typed shows, and nothing else at the prompt
constexpr int MAX_ZEROS = 16;    // one short of the most the prompt takes, for the "1" at the end
// A seed whose first deal leaves the player an action prompt (no blackjack, no insurance) on a
// pair: two fives against a three, with the split worked out for about 0.3 s.
constexpr std::string_view SEED = "3";
// The pane's mark of the best choice, shown once every choice is known (CP437 0x11, then "BEST").
constexpr std::string_view BEST_MARK = "\xE2\x97\x84 BEST";
constexpr std::string_view WORKING = "working...";
constexpr std::string_view SPLIT_LABEL = "SPLIT";  // the pane's, after the help's "SPLIT PAIR"

constexpr double FLUSH_TICK = 0.1;
// The prompts throw away keys typed during their flush: the first key goes this long after the
// prompt appeared (the flush is one tick, behind at most one tone).
constexpr double AFTER_FLUSH = 0.15;
// Keys at each wager prompt for this long after the first: longer than the next round's value
// takes on a fresh deck.
constexpr double WAGER_PRESSING = 0.4;
constexpr int WAGER_PROMPTS = 2;
constexpr int ACTION_PRESSES = 10;
// After each bell at the action prompt: the prompt's tone, then its flush.
constexpr double ACTION_REST = 0.16;
// Presses while the split is worked out: games at a time, and at most so many turns of them.
constexpr int SPLIT_PRESSES = 30;
constexpr int SPLIT_GAMES = 16;
constexpr int SPLIT_BATCHES = 4;
// The first deal takes about 2.1 s (its pauses): two at a time, about half of that apart.
constexpr std::size_t DEALS_AHEAD = 2;
constexpr double DEAL_STAGGER = 1.1;
// Longer than any split on the first deal takes: the pane must have marked the best by then.
constexpr double SPLIT_TIMEOUT = 5.0;
constexpr double ANSWER_TIMEOUT = 1.0;
constexpr double STEP_TIMEOUT = 15.0;

// --plain, the line-by-line game on the same pty, with --seed SEED: the lines it writes for
// its prompts and for the keys measured.
constexpr std::string_view LINES_WAGER = "Wager? Balance";
constexpr std::string_view LINES_ACTION = "? RETURN";  // "Stand, hit or double? RETURN, H or D."
constexpr std::string_view SOUND_OFF = "Sound off.";   // DEALERDUEL_SOUND keeps the flag on
constexpr std::string_view SOUND_ON = "Sound on.";
constexpr std::string_view YOU_DRAW = "You draw ";
constexpr std::string_view STILL_WORKING = "still working";
constexpr std::string_view SITUATION_KEY = "?";
constexpr std::string_view FIGURES_KEY = "=";
constexpr std::string_view HIT_KEY = "h";
constexpr std::string_view F10_KEY = "\x1b[21~";
// F1 leaves from within a pause too, where an ESC would wait for the next prompt's flush.
constexpr std::string_view F1_KEY = "\x1bOP";
constexpr std::size_t LINE_GAMES = 20;       // one H each
constexpr std::size_t LINE_COACH_GAMES = 6;  // with --coach, for ? and =
constexpr int LINE_PRESSES = 2;              // of each kind at each prompt of a game

struct Figures {
  std::vector<double> intro;
  std::vector<double> wager;
  std::vector<double> echo;
  std::vector<double> wagerWorking;
  std::vector<double> action;
  std::vector<double> split;       // while the split was worked out
  std::vector<double> splitTimes;  // from the action prompt to the best marked
  int splitGames = 0;
  int splitShown = 0;  // games whose pane said "working..." before the best was marked
  int lost = 0;
};

// The screen row that each printable character the game writes lands on, from the cursor moves
// in its output (the ones curses sends for xterm-256color: absolute, by row, up and down, line
// feeds), fed byte by byte as the output arrives.
class RowTracker {
 public:
  // Calls seen(c) for each printable character that lands on the row watched.
  template <typename Seen>
  void Feed(std::string_view bytes, int watched, Seen&& seen) {
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      switch (state_) {
        case State::Text:
          if (c == 0x1b) {
            state_ = State::Escape;
          } else if (c == '\n') {
            ++row_;
          } else if (c >= 0x20 && c != 0x7f && (c & 0xC0) != 0x80 && row_ == watched) {
            seen(ch);  // a character's first byte; the rest of a UTF-8 one are skipped
          }
          break;
        case State::Escape:
          if (c == '[') {
            state_ = State::Csi;
            params_.clear();
          } else if (c == ']') {
            state_ = State::Osc;
          } else if (c == '(' || c == ')' || c == '#') {
            state_ = State::Charset;
          } else {
            if (c == 'M') --row_;  // reverse index
            state_ = State::Text;
          }
          break;
        case State::Charset:
          state_ = State::Text;
          break;
        case State::Osc:
          if (c == 0x07 || c == '\\') state_ = State::Text;  // BEL or the ST's backslash
          break;
        case State::Csi:
          if (c >= 0x40 && c <= 0x7e) {
            Move(static_cast<char>(c));
            state_ = State::Text;
          } else {
            params_.push_back(static_cast<char>(c));
          }
          break;
      }
    }
  }

 private:
  enum class State { Text, Escape, Charset, Osc, Csi };

  // The nth parameter of the sequence, or fallback when it is not given.
  [[nodiscard]] int Param(std::size_t n, int fallback) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      at = params_.find(';', at);
      if (at == std::string::npos) return fallback;
      ++at;
    }
    const int value = std::atoi(params_.c_str() + at);
    return value > 0 ? value : fallback;
  }
  void Move(char final) {
    if (!params_.empty() && (params_[0] == '?' || params_[0] == '>')) return;  // modes
    switch (final) {
      case 'H':
      case 'f':
        row_ = Param(0, 1);
        break;
      case 'd':
        row_ = Param(0, 1);
        break;
      case 'A':
        row_ -= Param(0, 1);
        break;
      case 'B':
      case 'E':
        row_ += Param(0, 1);
        break;
      default:
        break;  // columns, colours, erasing: the row stays
    }
  }

  State state_ = State::Text;
  std::string params_;
  int row_ = 1;
};

// One run of the game on a pty of its own, with --seed SEED and the options given.
class Session {
 public:
  Session(const char* game, const std::vector<std::string>& options) : scratch_("dealerduel-play") {
    std::vector<const char*> args{game, "--seed", SEED.data()};
    for (const std::string& o : options) args.push_back(o.c_str());
    args.push_back(nullptr);
    pty_ = OpenPty(ROWS, COLS);
    started_ = Now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();
      ioctl(pty_.slave, TIOCSCTTY, 0);
      dup2(pty_.slave, STDIN_FILENO);
      dup2(pty_.slave, STDOUT_FILENO);
      dup2(pty_.slave, STDERR_FILENO);
      if (chdir(scratch_.path().c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("DEALERDUEL_SOUND", "off", 1);
      execv(game, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(pty_.slave);
    pty_.slave = -1;
  }
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(pty_.master);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] double Started() const { return started_; }
  [[nodiscard]] std::size_t Size() const { return out_.size(); }
  [[nodiscard]] const std::string& Output() const { return out_; }

  // Reads what is there until `until`; the time the last bytes came.
  void PumpUntil(double until) {
    for (;;) {
      const double left = until - Now();
      if (left <= 0 || !ReadSome(left)) return;
    }
  }
  // Reads until text shows after offset from; the time of the bytes that showed it, or -1.
  double WaitFor(std::string_view text, std::size_t from, double timeout) {
    const double until = Now() + timeout;
    for (;;) {
      if (out_.find(text, from) != std::string::npos) return lastRead_;
      const double left = until - Now();
      if (left <= 0 || !ReadSome(left)) return -1;
    }
  }
  // Reads until anything arrives after offset from, or until the time given; -1 for nothing.
  double WaitForAny(std::size_t from, double until) {
    for (;;) {
      if (out_.size() > from) return lastRead_;
      const double left = until - Now();
      if (left <= 0 || !ReadSome(left)) return -1;
    }
  }
  [[nodiscard]] bool Has(std::string_view text, std::size_t from) const {
    return out_.find(text, from) != std::string::npos;
  }
  [[nodiscard]] std::size_t Find(std::string_view text, std::size_t from) const {
    return out_.find(text, from);
  }
  // When the byte at offset at came (read), or -1 for one not yet read.
  [[nodiscard]] double ArrivalOf(std::size_t at) const {
    const auto chunk =
        std::upper_bound(reads_.begin(), reads_.end(), at,
                         [](std::size_t offset, const std::pair<std::size_t, double>& r) {
                           return offset < r.first;
                         });
    return chunk == reads_.end() ? -1 : chunk->second;
  }
  void Type(std::string_view keys) { WriteAll(pty_.master, keys); }
  // Writes the key once everything written so far is read; the seconds to the bell, or -1.
  double Press(char key) {
    PumpUntil(Now());
    const std::size_t from = out_.size();
    const double sent = Now();
    Type(std::string_view(&key, 1));
    const double bell = WaitFor(std::string_view(&BELL, 1), from, ANSWER_TIMEOUT);
    return bell < 0 ? -1 : bell - sent;
  }
  // The same for a key echoed on the wager's row: the seconds to the echo, or -1.
  double PressEchoed(char key) {
    PumpUntil(Now());
    const std::size_t from = echoes_.size();
    const double sent = Now();
    Type(std::string_view(&key, 1));
    const double until = sent + ANSWER_TIMEOUT;
    for (;;) {
      for (std::size_t i = from; i < echoes_.size(); ++i) {
        if (echoes_[i].first == key) return echoes_[i].second - sent;
      }
      const double left = until - Now();
      if (left <= 0 || !ReadSome(left)) return -1;
    }
  }
  // Reads until a whole line with text in it (any line for none) has come after offset from;
  // where its newline is, or npos.
  std::size_t WaitForLine(std::string_view text, std::size_t from, double timeout) {
    const double until = Now() + timeout;
    for (;;) {
      const std::size_t at = out_.find(text, from);
      if (at != std::string::npos) {
        const std::size_t end = out_.find('\n', at + text.size());
        if (end != std::string::npos) return end;
      }
      const double left = until - Now();
      if (left <= 0 || !ReadSome(left)) return std::string::npos;
    }
  }
  // Writes the keys once everything written so far is read; the seconds to the end of the
  // first whole line with text in it, or -1. *end: where that line ends.
  double PressForLine(std::string_view keys, std::string_view text, std::size_t* end = nullptr) {
    PumpUntil(Now());
    const std::size_t from = out_.size();
    const double sent = Now();
    Type(keys);
    const std::size_t at = WaitForLine(text, from, ANSWER_TIMEOUT);
    if (end != nullptr) *end = at;
    return at == std::string::npos ? -1 : ArrivalOf(at) - sent;
  }
  // ESC at a prompt (or another key that leaves), then the process's end.
  bool Leave(std::string_view key = "\x1b") {
    Type(key);
    const double until = Now() + 5.0;
    while (Now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      PumpUntil(Now() + 0.01);
    }
    return false;
  }

 private:
  // Reads one chunk within timeout seconds; false when nothing more can come in that time.
  bool ReadSome(double timeout) {
    pollfd fd{pty_.master, POLLIN, 0};
    const int ms = static_cast<int>(timeout * 1000) + 1;
    const int n = poll(&fd, 1, ms);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    const double at = Now();
    char buffer[65536];
    const ssize_t got = read(pty_.master, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) return true;
      return false;  // the game is gone
    }
    out_.append(buffer, static_cast<std::size_t>(got));
    rows_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), WAGER_ROW,
               [&](char c) { echoes_.emplace_back(c, at); });
    lastRead_ = at;
    reads_.emplace_back(out_.size(), at);
    return true;
  }

  test::TempDir scratch_;
  Pty pty_;
  pid_t pid_ = -1;
  double started_ = 0;
  double lastRead_ = 0;
  std::string out_;
  RowTracker rows_;
  std::vector<std::pair<char, double>> echoes_;        // what showed on the wager's row, and when
  std::vector<std::pair<std::size_t, double>> reads_;  // where each read ended, and when
};

// Keys to the line-by-line game and the time to their lines.
struct LineFigures {
  std::vector<double> wagerSituation;   // ? at the wager prompt
  std::vector<double> actionSituation;  // ? at an action prompt
  std::vector<double> sound;            // F10, "Sound off." and "Sound on." in turn
  std::vector<double> action;           // a letter that is no play, to the bell
  std::vector<double> hit;              // H, to "You draw ..."
  std::vector<double> coachSituation;   // ? with --coach, at either prompt
  std::vector<double> figures;          // = with --coach, at either prompt
  int figuresWorking = 0;               // = answered "still working it out"
  int games = 0;
  int coachGames = 0;
  int lost = 0;
};

// The output so far goes with the failure, into the file named by DEALERDUEL_PLAY_OUTPUT.
void Fail(const Session& s, const std::string& what) {
  if (const char* path = std::getenv("DEALERDUEL_PLAY_OUTPUT")) test::WriteFile(path, s.Output());
  throw std::runtime_error(what);
}

// The table's options: none, or --coach.
std::vector<std::string> TableOptions(bool coach) {
  if (coach) return {"--coach"};
  return {};
}

void PlayOnce(const char* game, bool coach, std::mt19937& random, Figures& f) {
  std::uniform_real_distribution<double> gap(0.003, 0.012);
  std::uniform_real_distribution<double> rest(0.0, 0.03);
  Session s(game, TableOptions(coach));
  double prompt = s.WaitFor(PROMPT, 0, STEP_TIMEOUT);
  if (prompt < 0) Fail(s, "the wager prompt never showed");
  f.intro.push_back(prompt - s.Started());

  // Where the output of this prompt begins: the pane's figures for it come after.
  std::size_t promptAt = s.Find(PROMPT, 0);
  for (int round = 0; round < WAGER_PROMPTS; ++round) {
    const double from = prompt + AFTER_FLUSH;
    s.PumpUntil(from);
    bool working = coach && !s.Has(FIGURE, promptAt);
    int zeros = 0;
    for (int press = 0; Now() < from + WAGER_PRESSING; ++press) {
      working = working && !s.Has(FIGURE, promptAt);
      const bool zero = press % 2 == 1 && zeros < MAX_ZEROS;
      const double took = zero ? s.PressEchoed(ZERO) : s.Press(NO_AMOUNT);
      zeros += zero ? 1 : 0;
      if (took < 0) {
        ++f.lost;
      } else {
        (zero ? f.echo : f.wager).push_back(took);
        if (working) f.wagerWorking.push_back(took);
      }
      s.PumpUntil(Now() + gap(random));
    }
    if (round + 1 == WAGER_PROMPTS) break;
    // An amount of nothing: "BE SERIOUS", a pause, and the prompt again.
    const std::size_t before = s.Size();
    s.Type("\r");
    const double refused = s.WaitFor(NOT_SERIOUS, before, STEP_TIMEOUT);
    if (refused < 0) Fail(s, "an empty wager was not refused");
    s.PumpUntil(refused + 1.5);
    promptAt = s.Size();
    prompt = s.WaitForAny(promptAt, Now() + STEP_TIMEOUT);
    if (prompt < 0) Fail(s, "the wager prompt did not come back");
  }

  const std::size_t before = s.Size();
  s.Type("1\r");
  const double play = s.WaitFor(PLAY, before, STEP_TIMEOUT);
  if (play < 0) Fail(s, "no action prompt after the first deal");
  s.PumpUntil(play + AFTER_FLUSH);
  for (int i = 0; i < ACTION_PRESSES; ++i) {
    const double took = s.Press(NO_AMOUNT);
    if (took < 0) {
      ++f.lost;
    } else {
      f.action.push_back(took - FLUSH_TICK);
    }
    s.PumpUntil(Now() + ACTION_REST + rest(random));
  }
  if (!s.Leave()) Fail(s, "the game did not end on ESC");
}

// A game waiting at its first wager prompt, to be dealt in turn with others.
struct GameInTurn {
  std::unique_ptr<Session> session;
  std::size_t dealt = 0;  // where the output after its "1" and RETURN begins
  bool coach = false;
};

// Games started at once, each left once its first wager prompt (text) has shown.
std::vector<GameInTurn> StartGames(const char* game, const std::vector<std::string>& options,
                                   std::size_t n, std::string_view prompt) {
  std::vector<GameInTurn> games(n);
  for (GameInTurn& g : games) g.session = std::make_unique<Session>(game, options);
  for (GameInTurn& g : games) {
    if (g.session->WaitFor(prompt, 0, STEP_TIMEOUT) < 0) {
      Fail(*g.session, "the wager prompt never showed");
    }
  }
  return games;
}

// "1" and RETURN at the wager prompt: the first deal.
void Deal(GameInTurn& g) {
  g.session->PumpUntil(Now());
  g.dealt = g.session->Size();
  g.session->Type("1\r");
}

// The games dealt in turn and played from their deal by play(game, dealt), which calls dealt()
// as the game's action prompt shows and returns false when no more games are needed. The deals
// overlap, DEALS_AHEAD of them a stagger apart: each action prompt starts the deal that many
// games on, so that the prompts come about a stagger apart. Each game ends as its turn does.
template <typename Play>
void DealInTurn(std::vector<GameInTurn>& games, Play&& play) {
  SleepFor(AFTER_FLUSH);
  const std::size_t n = games.size();
  for (std::size_t i = 0; i < DEALS_AHEAD && i < n; ++i) {
    if (i > 0) SleepFor(DEAL_STAGGER);
    Deal(games[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool more = play(games[i], [&] {
      if (i + DEALS_AHEAD < n) Deal(games[i + DEALS_AHEAD]);
    });
    games[i].session.reset();
    if (!more) break;
  }
}

// From the deal to the first action prompt, with letters pressed there until the pane marks the
// best choice; then the game is left. dealt() is called as the action prompt shows.
template <typename Dealt>
void PlaySplit(GameInTurn& g, std::mt19937& random, Figures& f, Dealt&& dealt) {
  std::uniform_real_distribution<double> rest(0.0, 0.03);
  Session& s = *g.session;
  if (s.WaitFor(PLAY, g.dealt, STEP_TIMEOUT) < 0) Fail(s, "no action prompt after the first deal");
  dealt();
  const double play = s.ArrivalOf(s.Find(PLAY, g.dealt));
  s.PumpUntil(play + AFTER_FLUSH);
  for (;;) {
    s.PumpUntil(Now());
    if (s.Has(BEST_MARK, g.dealt) || Now() > play + SPLIT_TIMEOUT) break;
    const double took = s.Press(NO_AMOUNT);
    if (took < 0) {
      ++f.lost;
    } else {
      f.split.push_back(took - FLUSH_TICK);
    }
    s.PumpUntil(Now() + ACTION_REST + rest(random));
  }
  if (s.WaitFor(BEST_MARK, g.dealt, std::max(0.0, play + SPLIT_TIMEOUT - Now())) < 0) {
    Fail(s, "the split was not worked out in time");
  }
  if (!s.Has(SPLIT_LABEL, g.dealt)) Fail(s, "the first deal gave no pair");
  f.splitTimes.push_back(s.ArrivalOf(s.Find(BEST_MARK, g.dealt)) - play);
  ++f.splitGames;
  if (s.Has(WORKING, g.dealt)) ++f.splitShown;
  if (!s.Leave()) Fail(s, "the game did not end on ESC");
}

// Batches of --coach games played to the split in turn until there are presses enough.
void PlaySplits(const char* game, std::mt19937& random, Figures& f) {
  for (int batch = 0; batch < SPLIT_BATCHES && f.split.size() < SPLIT_PRESSES; ++batch) {
    std::vector<GameInTurn> games = StartGames(game, TableOptions(true), SPLIT_GAMES, PROMPT);
    DealInTurn(games, [&](GameInTurn& g, auto&& dealt) {
      PlaySplit(g, random, f, dealt);
      return f.split.size() < SPLIT_PRESSES;
    });
  }
}

// Presses keys and takes the time to the end of the first whole line with text in it (any
// line for none), then reads on to the prompt said again after it (then: none for a key that
// says its one line).
std::size_t Answered(Session& s, std::string_view keys, std::string_view text,
                     std::string_view then, std::vector<double>& into, LineFigures& f) {
  std::size_t end = std::string::npos;
  const double took = s.PressForLine(keys, text, &end);
  if (took < 0) {
    ++f.lost;
    return std::string::npos;
  }
  into.push_back(took);
  if (!then.empty() && s.WaitForLine(then, end + 1, STEP_TIMEOUT) == std::string::npos) {
    Fail(s, "the prompt was not said again after its situation");
  }
  return end;
}

// At a game's first wager prompt, idle: ? and F10 twice (the sound comes back on) in turn, or
// with --coach ? and =.
void LinesAtWager(GameInTurn& g, std::mt19937& random, LineFigures& f) {
  std::uniform_real_distribution<double> gap(0.003, 0.012);
  Session& s = *g.session;
  for (int i = 0; i < LINE_PRESSES; ++i) {
    if (g.coach) {
      Answered(s, SITUATION_KEY, "", LINES_WAGER, f.coachSituation, f);
      s.PumpUntil(Now() + gap(random));
      Answered(s, FIGURES_KEY, "", "", f.figures, f);
    } else {
      Answered(s, SITUATION_KEY, "", LINES_WAGER, f.wagerSituation, f);
      s.PumpUntil(Now() + gap(random));
      Answered(s, F10_KEY, SOUND_OFF, "", f.sound, f);
      s.PumpUntil(Now() + gap(random));
      Answered(s, F10_KEY, SOUND_ON, "", f.sound, f);
    }
    s.PumpUntil(Now() + gap(random));
  }
}

// From the deal to the first action prompt (seed 3: two fives against a three, where every play
// is allowed): ? and a letter that is no play, then H, or with --coach ? and =; then F1 leaves.
// The letter's bell and H's card come after the key flush that ReadKey runs once it has the key
// (one 0.1 s tick, in the table and here alike): that tick is taken off them.
template <typename Dealt>
void LinesAtAction(GameInTurn& g, std::mt19937& random, LineFigures& f, Dealt&& dealt) {
  std::uniform_real_distribution<double> gap(0.003, 0.012);
  std::uniform_real_distribution<double> rest(0.0, 0.03);
  Session& s = *g.session;
  const std::size_t asked = s.WaitForLine(LINES_ACTION, g.dealt, STEP_TIMEOUT);
  if (asked == std::string::npos) Fail(s, "no action prompt after the first deal");
  dealt();
  s.PumpUntil(s.ArrivalOf(asked) + AFTER_FLUSH);
  for (int i = 0; i < LINE_PRESSES; ++i) {
    Answered(s, SITUATION_KEY, "", LINES_ACTION, g.coach ? f.coachSituation : f.actionSituation, f);
    s.PumpUntil(Now() + gap(random));
    if (g.coach) {
      const std::size_t from = s.Size();
      const std::size_t end = Answered(s, FIGURES_KEY, "", "", f.figures, f);
      if (end != std::string::npos && s.Find(STILL_WORKING, from) < end) ++f.figuresWorking;
      s.PumpUntil(Now() + gap(random));
      continue;
    }
    const std::size_t from = s.Size();
    const double took = s.Press(NO_AMOUNT);
    if (took < 0) {
      ++f.lost;
      continue;
    }
    f.action.push_back(took - FLUSH_TICK);
    // The prompt is asked again, and flushes again before it takes a key.
    const std::size_t again = s.WaitForLine(LINES_ACTION, from, STEP_TIMEOUT);
    if (again == std::string::npos) Fail(s, "the action prompt was not asked again");
    s.PumpUntil(s.ArrivalOf(again) + AFTER_FLUSH + rest(random));
  }
  if (!g.coach) {
    const double took = s.PressForLine(HIT_KEY, YOU_DRAW);
    if (took < 0) {
      ++f.lost;
    } else {
      f.hit.push_back(took - FLUSH_TICK);
    }
  }
  if (!s.Leave(F1_KEY)) Fail(s, "the game did not end on F1");
  ++(g.coach ? f.coachGames : f.games);
}

// The line-by-line games, with and without --coach, started at once: the keys at the wager
// prompt in each while the others wait, then the deals in turn.
void PlayLines(const char* game, std::mt19937& random, LineFigures& f) {
  std::vector<GameInTurn> games = StartGames(game, {"--plain"}, LINE_GAMES, LINES_WAGER);
  std::vector<GameInTurn> coached =
      StartGames(game, {"--plain", "--coach"}, LINE_COACH_GAMES, LINES_WAGER);
  for (GameInTurn& g : coached) {
    g.coach = true;
    games.push_back(std::move(g));
  }
  SleepFor(AFTER_FLUSH);
  for (GameInTurn& g : games) LinesAtWager(g, random, f);
  DealInTurn(games, [&](GameInTurn& g, auto&& dealt) {
    LinesAtAction(g, random, f, dealt);
    return true;
  });
}

void ReportLines(const LineFigures& f) {
  const std::string k = "play.lines";
  Report(stdout, k + ".games", f.games);
  Report(stdout, k + ".coach_games", f.coachGames);
  Report(stdout, k + ".lost", f.lost);
  const auto spread = [&](const std::string& kind, const std::vector<double>& samples) {
    Report(stdout, k + "." + kind + "_presses", static_cast<double>(samples.size()));
    if (!samples.empty()) Report(stdout, k + "." + kind + "_ms", SpreadOf(samples), 1e3);
  };
  spread("wager_situation", f.wagerSituation);
  spread("action_situation", f.actionSituation);
  spread("sound", f.sound);
  spread("action", f.action);
  spread("hit", f.hit);
  spread("coach_situation", f.coachSituation);
  spread("figures", f.figures);
  Report(stdout, k + ".figures_working", f.figuresWorking);
}

void ReportMode(const std::string& mode, const Figures& f) {
  const std::string k = "play." + mode;
  Report(stdout, k + ".runs", static_cast<double>(f.intro.size()));
  Report(stdout, k + ".lost", f.lost);
  Report(stdout, k + ".intro_s", SpreadOf(f.intro), 1);
  Report(stdout, k + ".wager_presses", static_cast<double>(f.wager.size()));
  Report(stdout, k + ".wager_ms", SpreadOf(f.wager), 1e3);
  Report(stdout, k + ".echo_presses", static_cast<double>(f.echo.size()));
  Report(stdout, k + ".echo_ms", SpreadOf(f.echo), 1e3);
  Report(stdout, k + ".working_presses", static_cast<double>(f.wagerWorking.size()));
  if (!f.wagerWorking.empty()) Report(stdout, k + ".working_ms", SpreadOf(f.wagerWorking), 1e3);
  Report(stdout, k + ".action_presses", static_cast<double>(f.action.size()));
  Report(stdout, k + ".action_ms", SpreadOf(f.action), 1e3);
  if (f.splitGames == 0) return;
  Report(stdout, k + ".split_games", f.splitGames);
  Report(stdout, k + ".split_shown", f.splitShown);
  Report(stdout, k + ".split_s", SpreadOf(f.splitTimes), 1);
  Report(stdout, k + ".split_presses", static_cast<double>(f.split.size()));
  if (!f.split.empty()) Report(stdout, k + ".split_ms", SpreadOf(f.split), 1e3);
}

}  // namespace
}  // namespace dd::bench

int main(int argc, char** argv) {
  using namespace dd::bench;
  const std::string_view part = argc == 4 ? argv[3] : "";
  if ((argc != 3 && argc != 4) || (argc == 4 && part != "table" && part != "lines")) {
    std::fprintf(stderr, "usage: %s RUNS GAME [table|lines]\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  // The game runs in a directory of its own.
  char* game = realpath(argv[2], nullptr);
  if (game == nullptr) {
    std::fprintf(stderr, "bench_play: no such game: %s\n", argv[2]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(20261225);
  Figures plain;
  Figures coach;
  LineFigures lines;
  try {
    if (part != "lines") {
      for (int i = 0; i < runs; ++i) {
        PlayOnce(game, false, random, plain);
        PlayOnce(game, true, random, coach);
      }
      PlaySplits(game, random, coach);
    }
    if (part != "table") PlayLines(game, random, lines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_play: %s\n", e.what());
    std::free(game);
    return 1;
  }
  std::free(game);
  if (part != "lines") {
    ReportMode("plain", plain);
    ReportMode("coach", coach);
  }
  if (part != "table") ReportLines(lines);
  return 0;
}
