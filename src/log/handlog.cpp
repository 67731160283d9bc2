/*
 * Gathers a round's cards, actions and results as the game reports them, and makes one log line
 * when the round ends. The line then waits in a queue until its extra fields are ready, and leaves
 * in round order, either straight to the file or through a block of text. The hands are shared by
 * the callbacks and cleared after each round. A failed write closes the file and leaves a message,
 * after which further text is dropped.
 */
#include "log/handlog.hpp"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <utility>

#include "base/errors.hpp"
#include "base/posix_file.hpp"
#include "game/actions.hpp"
#include "game/game.hpp"

namespace dd {
namespace {

std::string Amount(double value, bool sign) {
  char buf[64];
  // Balances hold whole and half pounds: the shortest plain form shows them exactly.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, result.ptr);
  if (sign && value > 0) text.insert(text.begin(), '+');
  if (text == "-0") text = "0";
  return text;
}

std::string Cards(const GameState& s, const std::vector<int>& cards) {
  static constexpr char RANKS[] = "A23456789TJQK";
  static constexpr char SUITS[] = "SDHC";  // the blocks of 13: spades, diamonds, hearts, clubs
  std::string out;
  for (const int card : cards) {
    if (!out.empty()) out.push_back(',');
    // Ranks count from 1 and cards from 1 in suit blocks: card 14 gives (14 - 1) / 13 = 1, a
    // diamond, and rank 1 gives 'A'.
    out.push_back(RANKS[s.cardRank[static_cast<std::size_t>(card)] - 1]);
    out.push_back(SUITS[(card - 1) / 13]);
  }
  return out.empty() ? "-" : out;
}

std::string Play(const std::vector<PlayerAction>& play) {
  std::string out;
  for (const PlayerAction a : play) {
    if (!out.empty()) out.push_back(',');
    out += KeyOfAction(a).name;
  }
  return out.empty() ? "-" : out;
}

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::Win:
      return "win";
    case Outcome::Loss:
      return "loss";
    case Outcome::Push:
      return "push";
    case Outcome::Natural:
      return "natural";
    case Outcome::FiveCards:
      return "five-cards";
    case Outcome::InsuranceWon:
      return "won";
    case Outcome::InsuranceLost:
      return "lost";
  }
  return "?";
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

HandLog::HandLog(const std::string& path, TimeSource time)
    : path_(path), time_(std::move(time)), fd_(RetryEintr([&] {
        // Append mode keeps the lines already in the file and puts each write at its end.
        return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      })) {
  if (!fd_.Open()) throw FatalError(ErrnoCode(errno), "cannot open the hand log " + path);
}

HandLog::~HandLog() {
  // Puts out only the block gathered so far. Lines still waiting for figures are not in it, so
  // Flush with now set has to come first if they are to be kept.
  WriteOut(blockText_, blockRound_);
}

HandLog::Hand& HandLog::HandOf(int hand) {
  // Any number that is neither the dealer's nor the split hand's means the main hand.
  return hand == DEALER_HAND ? dealer_ : hand == SPLIT_HAND ? split_ : main_;
}

void HandLog::Clear() {
  dealer_ = main_ = split_ = Hand{};
  isSplit_ = false;
  insurance_.clear();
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
  std::string text = std::string(OutcomeName(outcome)) + ":" + Amount(amount, true);
  // Insurance has its own text, so that its result does not overwrite that of the hand it came
  // with, e.g. "won:+10" beside "loss:-10".
  if (outcome == Outcome::InsuranceWon || outcome == Outcome::InsuranceLost) {
    insurance_ = std::move(text);
  } else {
    HandOf(hand).result = std::move(text);
  }
}

std::string HandLog::Line(const Game& game) const {
  const GameState& s = game.state;
  std::string line = "round=" + std::to_string(s.roundNumber) + " wager=" + std::to_string(s.wager);
  line += " main=" + Cards(s, main_.cards) + " main-play=" + Play(main_.play);
  // The split fields appear only in split rounds, and insurance only once it was settled. A main
  // hand without a result still gets "-".
  if (isSplit_) line += " split=" + Cards(s, split_.cards) + " split-play=" + Play(split_.play);
  line += " dealer=" + Cards(s, dealer_.cards);
  if (!insurance_.empty()) line += " insurance=" + insurance_;
  line += " main-result=" + (main_.result.empty() ? std::string("-") : main_.result);
  if (isSplit_)
    line += " split-result=" + (split_.result.empty() ? std::string("-") : split_.result);
  line += " balance=" + Amount(s.Balance, false);
  return line;
}

void HandLog::RoundEnded(const Game& game) {
  // The line, the time and the pricer are all taken now: Clear wipes the hands below, and the line
  // may be written only after later rounds have ended.
  Held held{Line(game),
            game.state.roundNumber,
            " time=" + (time_ ? time_() : std::string("?")),
            moreFields ? moreFields() : Pricer{},
            {}};
  // Without a pricer the extra fields are empty and ready at once, though the line still queues
  // behind earlier ones.
  if (!held.fields) held.ready.emplace();
  held_.push_back(std::move(held));
  Clear();
  Flush();
}

void HandLog::Flush(bool now) {
  // Every held line looks at its figures, so that it takes each as soon as it is ready; the
  // lines go out in the order the rounds ended, each after the ones before it.
  for (Held& h : held_) {
    if (!h.ready) h.ready = h.fields(now);
  }
  // Stops at the first line not ready: if round 6 waits for figures, round 7 waits behind it even
  // when its own are there. With now set, a pricer must return a text, or its line holds up the
  // rest.
  while (!held_.empty() && held_.front().ready) {
    Write(held_.front().line + *held_.front().ready + held_.front().time, held_.front().round);
    held_.pop_front();
  }
  // A block that is not yet full goes out too.
  if (now) {
    WriteOut(blockText_, blockRound_);
    blockText_.clear();
  }
}

void HandLog::Write(const std::string& line, std::uint32_t round) {
  // A block size of 0 writes each line as it comes.
  if (block_ == 0) {
    WriteOut(line + "\n", round);
    return;
  }
  // Keeps the first round of the block, so that a failed write names the earliest round it may
  // have lost.
  if (blockText_.empty()) blockRound_ = round;
  blockText_ += line;
  blockText_ += '\n';
  if (blockText_.size() >= block_) {
    WriteOut(blockText_, blockRound_);
    blockText_.clear();
  }
}

void HandLog::WriteOut(const std::string& text, std::uint32_t round) {
  // Once a write has failed the file is closed, so later calls end here and the first failure's
  // message stays.
  if (!fd_.Open() || text.empty()) return;
  if (const int error = WriteAll(fd_.Get(), text, stop_)) {
    stopped_ = "the hand log " + path_ + " stopped at round " + std::to_string(round) + ": " +
               ErrnoCode(error).message() + "; that round and the ones after it are not logged";
    (void)fd_.Close();
  }
}

}  // namespace dd
