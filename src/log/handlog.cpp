#include "log/handlog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "base/posix_file.hpp"
#include "game/game.hpp"
#include "rules/actions.hpp"

namespace dd {
namespace {

void AddCards(const GameState& s, const std::vector<int>& cards,
              Few<LoggedCard, MAX_LOGGED_CARDS>& out) {
  // The blocks of 13: spades, diamonds, hearts, clubs.
  static constexpr char SUITS[] = "SDHC";
  for (const int card : cards) {
    (void)out.push_back(
        LoggedCard{s.cardRank[static_cast<std::size_t>(card)], SUITS[(card - 1) / 13]});
  }
}

void AddHand(const GameState& s, const std::vector<int>& cards,
             const std::vector<PlayerAction>& play, LoggedOutcome outcome, double amount,
             LoggedHand& out) {
  out.present = true;
  AddCards(s, cards, out.cards);
  for (const PlayerAction a : play) (void)out.play.push_back(static_cast<LoggedPlay>(a));
  out.outcome = outcome;
  out.amount = amount;
}

LoggedOutcome LoggedOf(Outcome o) {
  switch (o) {
    case Outcome::Win:
      return LoggedOutcome::Win;
    case Outcome::Loss:
      return LoggedOutcome::Loss;
    case Outcome::Push:
      return LoggedOutcome::Push;
    case Outcome::Natural:
      return LoggedOutcome::Natural;
    case Outcome::FiveCards:
      return LoggedOutcome::FiveCards;
    case Outcome::InsuranceWon:
    case Outcome::InsuranceLost:
      break;
  }
  return LoggedOutcome::None;
}

}  // namespace

std::string LocalTimeText(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return "?";
  char text[48];
  const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  // strftime returns 0 when the text does not fit, and the insert below needs the offset's digits
  // to be there.
  if (size < 5) return "?";
  // strftime's offset is +hhmm; ISO 8601's extended form wants +hh:mm.
  std::string out(text, size);
  // Two characters from the end: "+0100" becomes "+01:00".
  out.insert(out.size() - 2, 1, ':');
  return out;
}

std::string LocalTimeNow() {
  // A simulator's million lines share a few seconds: each second is made into text once.
  thread_local std::time_t last = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    text = LocalTimeText(now);
    last = now;
  }
  return text;
}

namespace {

constexpr std::string_view OPEN_FAILED = "cannot open the hand log";

// The file `path` names (`file`, after the planted-link rule) opened for appending, with
// O_NOFOLLOW, which refuses a link put in its place since the look. `create` adds O_CREAT with
// `exclusive` O_EXCL.
UniqueFd OpenLogFile(const std::string& path, const std::string& file, bool create,
                     bool exclusive) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (create) flags |= O_CREAT | (exclusive ? O_EXCL : 0);
  return UniqueFd(OpenResolved(path, file, flags, 0644));
}

[[noreturn]] void OpenFailed(const std::string& path, int error) {
  throw FatalError(ErrnoCode(error), std::string(OPEN_FAILED) + " " + path);
}

}  // namespace

HandLog::HandLog(const std::string& path, TimeSource time) : path_(path), time_(std::move(time)) {
  fd_ = OpenLogFile(path, ResolveLinks(OPEN_FAILED, path), true, false);
  if (!fd_.Open()) OpenFailed(path, errno);
}

HandLog::HandLog(std::string path, UniqueFd fd, TimeSource time)
    : path_(std::move(path)), time_(std::move(time)), fd_(std::move(fd)) {}

HandLog::~HandLog() {
  WriteOut(blockText_, blockLines_);
}

std::vector<std::unique_ptr<HandLog>> OpenRunLogs(const std::vector<std::string>& paths,
                                                  const HandLog::TimeSource& time, bool append) {
  struct Planned {
    std::string file;  // after the links
    UniqueFd fd;
    bool made = false;
  };
  std::vector<Planned> planned(paths.size());
  // Each link first, then the files that are there: a refusal of either makes nothing.
  for (std::size_t i = 0; i < paths.size(); ++i)
    planned[i].file = ResolveLinks(OPEN_FAILED, paths[i]);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Planned& p = planned[i];
    p.fd = OpenLogFile(paths[i], p.file, false, false);
    if (!p.fd.Open()) {
      if (errno != ENOENT) OpenFailed(paths[i], errno);
      continue;
    }
    struct stat st {};
    if (RetryEintr([&] { return ::fstat(p.fd.Get(), &st); }) != 0) OpenFailed(paths[i], errno);
    if (!append && S_ISREG(st.st_mode) && st.st_size > 0) throw LogNotEmpty(paths[i]);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat one {};
    const bool there = planned[i].fd.Open() && ::fstat(planned[i].fd.Get(), &one) == 0;
    for (std::size_t j = i + 1; j < paths.size(); ++j) {
      struct stat other {};
      // One name twice that is not there yet would be made once; one there counts as a file
      // only when it is a regular one.
      if ((planned[i].file == planned[j].file && !planned[i].fd.Open()) ||
          (there && S_ISREG(one.st_mode) && planned[j].fd.Open() &&
           ::fstat(planned[j].fd.Get(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino)) {
        throw LogsShareAFile(paths[i], paths[j]);
      }
    }
  }
  // The missing ones last; those this run made are removed when one cannot be made, each only
  // while its name is still the file made (no one else's put in its place meanwhile).
  const auto removeMade = [&planned] {
    for (Planned& p : planned) {
      if (!p.made) continue;
      struct stat made {};
      struct stat there {};
      if (::fstat(p.fd.Get(), &made) == 0 && ::lstat(p.file.c_str(), &there) == 0 &&
          made.st_dev == there.st_dev && made.st_ino == there.st_ino) {
        (void)::unlink(p.file.c_str());
      }
    }
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Planned& p = planned[i];
    if (p.fd.Open()) continue;
    p.fd = OpenLogFile(paths[i], p.file, true, true);
    if (!p.fd.Open()) {
      const int error = errno;
      removeMade();
      OpenFailed(paths[i], error);
    }
    p.made = true;
  }
  std::vector<std::unique_ptr<HandLog>> logs;
  logs.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    logs.push_back(std::make_unique<HandLog>(paths[i], std::move(planned[i].fd), time));
  }
  return logs;
}

HandLog::Hand& HandLog::HandOf(int hand) {
  // Any number that is neither the dealer's nor the split hand's means the main hand.
  return hand == DEALER_HAND ? dealer_ : hand == SPLIT_HAND ? split_ : main_;
}

void HandLog::Clear() {
  dealer_ = main_ = split_ = Hand{};
  isSplit_ = false;
  insured_ = insuranceWon_ = false;
  insuranceAmount_ = 0;
}

void HandLog::CardDealt(const Game& /*game*/, int hand, int card) {
  HandOf(hand).cards.push_back(card);
}

void HandLog::PairSplit(const Game& /*game*/) {
  // The pair's second card starts the split hand.
  if (main_.cards.size() >= 2) {
    // With 8S,8H the main hand keeps 8S and the split hand starts with 8H; cards dealt later are
    // added to whichever hand they name.
    split_.cards.assign(1, main_.cards[1]);
    main_.cards.resize(1);
  }
  isSplit_ = true;
}

void HandLog::ActionTaken(const Game& /*game*/, int hand, PlayerAction action) {
  HandOf(hand).play.push_back(action);
}

void HandLog::Settled(const Game& /*game*/, int hand, Outcome outcome, double amount) {
  if (outcome == Outcome::InsuranceWon || outcome == Outcome::InsuranceLost) {
    insured_ = true;
    insuranceWon_ = outcome == Outcome::InsuranceWon;
    insuranceAmount_ = amount;
  } else {
    HandOf(hand).outcome = LoggedOf(outcome);
    HandOf(hand).amount = amount;
  }
}

LoggedRound HandLog::Record(const Game& game) const {
  const GameState& s = game.state;
  LoggedRound r;
  r.round = s.roundNumber;
  r.wager = s.wager;
  AddHand(s, main_.cards, main_.play, main_.outcome, main_.amount, r.main);
  if (isSplit_) AddHand(s, split_.cards, split_.play, split_.outcome, split_.amount, r.split);
  AddCards(s, dealer_.cards, r.dealer);
  r.insured = insured_;
  r.insuranceWon = insuranceWon_;
  r.insuranceAmount = insuranceAmount_;
  r.balance = s.Balance;
  return r;
}

std::string HandLog::Line(const Game& game) const {
  return FormatLine(Record(game));
}

void HandLog::RoundEnded(const Game& game) {
  Held held{Record(game), game.state.roundNumber, time_ ? time_() : std::string(UNKNOWN_TEXT),
            moreFields ? moreFields() : Pricer{}, false};
  held.ready = !held.fields;
  held_.push_back(std::move(held));
  Clear();
  Flush();
}

void HandLog::RoundLeft(const Game& game) {
  Held held{Record(game), game.state.roundNumber, time_ ? time_() : std::string(UNKNOWN_TEXT),
            Pricer{}, true};
  for (LoggedHand* hand : {&held.record.main, &held.record.split}) {
    if (hand->present && hand->outcome == LoggedOutcome::None) hand->outcome = LoggedOutcome::Left;
  }
  held_.push_back(std::move(held));
  Clear();
  Flush();
}

void HandLog::Flush(bool now) {
  // Every held line looks at its figures, so that it takes each as soon as it is ready; the
  // lines go out in the order the rounds ended, each after the ones before it.
  for (Held& h : held_) {
    if (!h.ready) h.ready = h.fields(now, h.record);
  }
  while (!held_.empty() && held_.front().ready) {
    Held& h = held_.front();
    h.record.timeText = h.time;
    Write(FormatLine(h.record), h.round);
    held_.pop_front();
  }
  if (now) {
    WriteOut(blockText_, blockLines_);
    blockText_.clear();
    blockLines_.clear();
  }
}

void HandLog::Write(const std::string& line, std::uint32_t round) {
  if (block_ == 0) {
    WriteOut(line + "\n", {{line.size() + 1, round}});
    return;
  }
  blockText_ += line;
  blockText_ += '\n';
  blockLines_.push_back({blockText_.size(), round});
  if (blockText_.size() >= block_) {
    WriteOut(blockText_, blockLines_);
    blockText_.clear();
    blockLines_.clear();
  }
}

void HandLog::WriteOut(const std::string& text, const std::vector<LineEnd>& lines) {
  if (!fd_.Open() || text.empty() || lines.empty()) return;
  const auto size = [this]() -> off_t {
    struct stat st {};
    return RetryEintr([&] { return ::fstat(fd_.Get(), &st); }) == 0 ? st.st_size : -1;
  };
  const off_t before = lines.size() > 1 ? size() : -1;
  int error = AppendWhole(fd_.Get(), text, stop_);
  std::uint32_t round = lines.front().round;
  // A block that did not fit, and was taken back whole, goes again a line at a time: the lines
  // that fit are kept, up to the first that does not. A run asked to end writes no more.
  if (error != 0 && before >= 0 && size() == before && (stop_ == nullptr || *stop_ == 0)) {
    std::size_t start = 0;
    for (const LineEnd& line : lines) {
      round = line.round;
      error = AppendWhole(fd_.Get(), std::string_view(text).substr(start, line.end - start), stop_);
      if (error != 0) break;
      start = line.end;
    }
  }
  if (error != 0) {
    stopped_ = "the hand log " + path_ + " stopped at round " + std::to_string(round) + ": " +
               ErrnoCode(error).message() + "; that round and the ones after it are not logged";
    (void)fd_.Close();
  }
}

}  // namespace dd
