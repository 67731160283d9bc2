#pragma once
// The hand log: one line per settled round, appended to a file as the round ends, and one for
// a round the player left unsettled.
//
// A line is fields separated by single spaces, each NAME=VALUE, in this order (their names and
// spellings are logline/line.hpp's, which writes the line from the round's record):
//   round=N            the round number of this run, from 1
//   wager=W            the wager in pounds
//   main=CARDS         the player's first hand; after a split, the pair's first card and the
//                      cards that followed it
//   main-play=ACTIONS  the decisions taken on that hand, "split" included
//   split=CARDS        (split rounds only) the pair's second card and the cards that followed
//   split-play=ACTIONS (split rounds only)
//   dealer=CARDS       the dealer's cards in the order dealt, the hole card second
//   insurance=R:A      (only when taken) won or lost, with the amount, e.g. lost:-5
//   main-result=R:A    the hand's outcome, with what it moved: win, loss, push, natural or
//                      five-cards, e.g. win:+10, natural:+15, push:0; "left" (no amount) for a
//                      hand of a round the player left before it was settled, whose line is
//                      the last of its run
//   split-result=R:A   (split rounds only)
//   balance=B          Balance after the round, in pounds (halves as .5)
//   time=T             (last) the local time the round ended, ISO 8601 with the offset from
//                      UTC, e.g. 2026-12-25T13:04:05+01:00; lines of older runs have none
// CARDS are comma-separated, each a rank (A 2 3 4 5 6 7 8 9 T J Q K) and a suit (S H D C);
// ACTIONS are comma-separated words from stand, hit, double and split, or "-" for none.
// With the coach's figures (see log/choice_fields.hpp), fields of them follow balance, before
// time, and the line is written once they are ready. A reader finds the fields by name: fields
// it does not know are ones added later.
#include <csignal>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/posix_file.hpp"
#include "game/observer.hpp"
#include "logline/line.hpp"

namespace dd {

// The time field's text for a moment: local time, e.g. 2026-12-25T13:04:05+01:00.
[[nodiscard]] std::string LocalTimeText(std::time_t when);
// LocalTimeText of now: the game's time source.
[[nodiscard]] std::string LocalTimeNow();

class HandLog final : public RoundObserver {
 public:
  // The text of the time field, asked as each round ends.
  using TimeSource = std::function<std::string()>;
  // Opens (or creates) the file for appending, by the planted-link rule of base/links.hpp
  // (PlantedLink); FatalError names the file and the reason.
  HandLog(const std::string& path, TimeSource time);
  // On a descriptor opened for appending already (OpenRunLogs), named `path` in the notice.
  HandLog(std::string path, UniqueFd fd, TimeSource time);
  // Writes what WriteInBlocks holds.
  ~HandLog() override;
  HandLog(const HandLog&) = delete;
  HandLog& operator=(const HandLog&) = delete;

  void CardDealt(const Game& game, int hand, int card) override;
  void PairSplit(const Game& game) override;
  void ActionTaken(const Game& game, int hand, PlayerAction action) override;
  void Settled(const Game& game, int hand, Outcome outcome, double amount) override;
  // Writes the round's line with one write, whole or not at all (AppendWhole), so that a
  // failed write leaves no piece of a line. A write that fails (a full disk, a file size
  // limit, a reader that went away) stops the log for the rest of the run; the game plays on,
  // as the log is never worth the player's balance.
  void RoundEnded(const Game& game) override;
  // A round the player left unsettled: its line as told so far, each hand not settled with the
  // result "left", and no coach's fields (the round has no result to weigh them against).
  void RoundLeft(const Game& game) override;

  // From here on a write that blocks (a FIFO nobody reads) gives way once *flag is set: the
  // flag of the signals that ask the run to end. The log then stops as for a failed write.
  void StopWritesOn(const volatile std::sig_atomic_t* flag) { stop_ = flag; }

  // Empty while the log is written; once a write has failed, the notice for the player: the
  // file, the first round whose line is not in it and the reason.
  [[nodiscard]] const std::string& StoppedNotice() const { return stopped_; }

  // The line for the round told so far, without its newline, the coach's fields and the time.
  [[nodiscard]] std::string Line(const Game& game) const;

  // The round's record as told so far, without the coach's fields and the time.
  [[nodiscard]] LoggedRound Record(const Game& game) const;

  // More fields for a round's line, after the others (the coach's figures): asked at the
  // round's end for what prices that round; that puts them in the round's record and gives
  // true once they are ready (false, and nothing put, before), or at once, marking what is not
  // ready, when told the run ends.
  using Pricer = std::function<bool(bool now, LoggedRound& round)>;
  std::function<Pricer()> moreFields;
  // Writes the lines held for their fields that are ready now; with now (the run ends), every
  // line held, and the block of WriteInBlocks.
  void Flush(bool now = false);

  // For a run of many rounds at once (the simulator): the lines are gathered and written some
  // bytes at a time, still whole lines each write, instead of one write a round. A block that
  // does not fit is taken back and its lines written one by one, so that the log keeps every
  // line that fits and the notice names the first that did not. The game writes each round as
  // it ends.
  void WriteInBlocks(std::size_t bytes) { block_ = bytes; }

 private:
  struct Hand {
    std::vector<int> cards;
    std::vector<PlayerAction> play;
    LoggedOutcome outcome = LoggedOutcome::None;  // None: never settled
    double amount = 0;
  };
  Hand& HandOf(int hand);
  void Clear();
  // A line of text to write out: where it ends, and its round.
  struct LineEnd {
    std::size_t end = 0;
    std::uint32_t round = 0;
  };
  void Write(const std::string& line, std::uint32_t round);
  void WriteOut(const std::string& text, const std::vector<LineEnd>& lines);

  struct Held {
    LoggedRound record;
    std::uint32_t round = 0;
    std::string time;  // the time field's text, which the record's points to once written
    Pricer fields;
    bool ready = false;  // the fields, once priced, are in the record
  };
  std::deque<Held> held_;

  std::string path_;
  TimeSource time_;
  UniqueFd fd_;
  Hand dealer_, main_, split_;
  bool isSplit_ = false;
  bool insured_ = false;
  bool insuranceWon_ = false;
  double insuranceAmount_ = 0;
  std::string stopped_;
  std::size_t block_ = 0;
  std::string blockText_;
  std::vector<LineEnd> blockLines_;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

// A file a run was to write only its own lines in holds lines already (an earlier run's).
class LogNotEmpty : public std::runtime_error {
 public:
  explicit LogNotEmpty(const std::string& path)
      : std::runtime_error("the hand log " + path + " holds lines already"), path_(path) {}
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Two of a run's hand logs are one file (links, or one name twice): two games' lines would mix in
// it, whatever --append says.
class LogsShareAFile : public std::runtime_error {
 public:
  LogsShareAFile(const std::string& one, const std::string& other)
      : std::runtime_error("the hand logs " + one + " and " + other +
                           " are one file; each game of the run needs one of its own") {}
};

// The hand logs of one run of many games (the simulator's), opened all before any is made, so
// that a run that cannot have them all leaves nothing behind: every link in their places is
// followed by the planted-link rule (PlantedLink), then the files there are opened; a file
// that holds anything refuses the run (LogNotEmpty) unless `append`, and so do two that are one
// regular file (LogsShareAFile); the ones missing are made
// last, and removed again when one of them cannot be (FatalError, naming it). A FIFO or a
// device is written to as it is, as it keeps nothing to mix into.
[[nodiscard]] std::vector<std::unique_ptr<HandLog>> OpenRunLogs(
    const std::vector<std::string>& paths, const HandLog::TimeSource& time, bool append);

}  // namespace dd
