#pragma once
// The hand log's line (see log/handlog.hpp and log/choice_fields.hpp for what each field means):
// the names and spellings of its fields, the round it records, that round written as a line and
// a line read back into it. Fields are written in the order of LINE_FIELDS and read by name, in
// any order; names this reader does not know are passed over (a newer log's fields), and "?"
// figures are kept as unknown. Reading allocates nothing for a good line, so that a log of
// millions of lines reads at the speed of the disk.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "rules/actions.hpp"
#include "rules/hand.hpp"

namespace dd {

// A handful of items kept in place, for the few cards or decisions of a hand.
template <typename T, std::size_t N>
class Few {
 public:
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] static constexpr std::size_t capacity() { return N; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return items_[i]; }
  [[nodiscard]] const T* begin() const { return items_.data(); }
  [[nodiscard]] const T* end() const { return items_.data() + size_; }
  // False, and nothing kept, when full.
  bool push_back(const T& item) {
    if (size_ == N) return false;
    items_[size_++] = item;
    return true;
  }
  void clear() { size_ = 0; }

 private:
  std::array<T, N> items_{};
  std::size_t size_ = 0;
};

// The fields of a line, in the order they are written.
enum class Field : unsigned char {
  Round,
  Wager,
  Main,
  MainPlay,
  Split,
  SplitPlay,
  Dealer,
  Insurance,
  MainResult,
  SplitResult,
  Balance,
  MainValues,
  MainCost,
  SplitValues,
  SplitCost,
  InsuranceValues,
  InsuranceCost,
  RoundValue,
  Time,
};

inline constexpr std::array<std::string_view, 19> LINE_FIELDS = {
    "round",     "wager",        "main",        "main-play",        "split",          "split-play",
    "dealer",    "insurance",    "main-result", "split-result",     "balance",        "main-values",
    "main-cost", "split-values", "split-cost",  "insurance-values", "insurance-cost", "round-value",
    "time",
};

[[nodiscard]] constexpr std::string_view NameOf(Field field) {
  return LINE_FIELDS[static_cast<std::size_t>(field)];
}

// The spellings of a line's values: a card's rank and suit letters, "-" for no cards, no
// decisions or a hand never settled, "?" for a figure not ready.
inline constexpr std::string_view RANK_LETTERS = "A23456789TJQK";  // rank 1 (ace) to 13
inline constexpr std::string_view SUIT_LETTERS = "SHDC";
inline constexpr std::string_view NONE_TEXT = "-";
inline constexpr std::string_view UNKNOWN_TEXT = "?";

struct LoggedCard {
  int rank = 0;   // 1 (ace) to 13 (king)
  char suit = 0;  // S, H, D or C
};

enum class LoggedPlay : unsigned char { Stand, Hit, Double, Split };
// Left: the player left the game before the hand was settled ("left", with no amount): a
// reader that does not know the word refuses the line rather than count it as a hand played.
enum class LoggedOutcome : unsigned char { None, Win, Loss, Push, Natural, FiveCards, Left };
// A hand's result by outcome, "-" for None; the insurance's, lost and won.
inline constexpr std::array<std::string_view, 7> OUTCOME_NAMES = {
    "-", "win", "loss", "push", "natural", "five-cards", "left"};
inline constexpr std::string_view INSURANCE_WON = "won";
inline constexpr std::string_view INSURANCE_LOST = "lost";
// So that a failing test prints these by name, not their bytes.
inline void PrintTo(LoggedPlay play, std::ostream* out) {
  PrintTo(static_cast<PlayerAction>(play), out);
}
inline void PrintTo(LoggedOutcome outcome, std::ostream* out) {
  constexpr const char* NAMES[] = {"None", "Win", "Loss", "Push", "Natural", "FiveCards", "Left"};
  *out << NAMES[static_cast<int>(outcome)];
}

// A figure of the coach: absent from the line, "?" (not ready when the round ended), or known.
struct LoggedFigure {
  bool present = false;
  bool known = false;
  double value = 0;
};

// The values of the choices open at one decision, in units of the wager, by choice: stand,
// hit, double, split, and for insurance take and decline. Unknown ("?") when not ready.
enum class LoggedChoice : unsigned char { Stand, Hit, Double, Split, Take, Decline };
inline constexpr std::size_t LOGGED_CHOICES = 6;
// The four the player takes are the actions, in their order and by their names.
static_assert(static_cast<int>(LoggedChoice::Stand) == static_cast<int>(PlayerAction::Stand) &&
              static_cast<int>(LoggedChoice::Hit) == static_cast<int>(PlayerAction::Hit) &&
              static_cast<int>(LoggedChoice::Double) == static_cast<int>(PlayerAction::Double) &&
              static_cast<int>(LoggedChoice::Split) == static_cast<int>(PlayerAction::Split));
// By LoggedChoice.
inline constexpr std::array<std::string_view, LOGGED_CHOICES> CHOICE_NAMES = {
    KeyOfAction(PlayerAction::Stand).name,
    KeyOfAction(PlayerAction::Hit).name,
    KeyOfAction(PlayerAction::Double).name,
    KeyOfAction(PlayerAction::Split).name,
    "take",
    "decline"};
struct LoggedValues {
  bool known = false;
  std::array<std::optional<double>, LOGGED_CHOICES> of{};
};

inline constexpr std::size_t MAX_LOGGED_CARDS = 16;  // more than any hand can hold
inline constexpr std::size_t MAX_LOGGED_DECISIONS = 8;

struct LoggedHand {
  bool present = false;  // the split hand: only in split rounds
  Few<LoggedCard, MAX_LOGGED_CARDS> cards;
  Few<LoggedPlay, MAX_LOGGED_DECISIONS> play;
  LoggedOutcome outcome = LoggedOutcome::None;  // None for "-": the hand was never settled
  double amount = 0;                            // what the outcome moved, in pounds
  // The coach's fields, when the line has them: one entry per decision. The writer keeps each
  // figure as worked out, so that the line rounds it as it always has.
  bool hasValues = false;
  Few<LoggedValues, MAX_LOGGED_DECISIONS> values;
  bool hasCost = false;
  Few<LoggedFigure, MAX_LOGGED_DECISIONS> cost;  // pounds given away; each present
  [[nodiscard]] bool Doubled() const;
};

struct LoggedRound {
  std::int64_t round = 0;
  double wager = 0;
  LoggedHand main, split;
  Few<LoggedCard, MAX_LOGGED_CARDS> dealer;
  bool insured = false;
  bool insuranceWon = false;
  double insuranceAmount = 0;
  double balance = 0;
  // The coach's figures for the insurance decision, when it was offered.
  bool hasInsuranceValues = false;
  LoggedValues insuranceValues;
  LoggedFigure insuranceCost;
  LoggedFigure roundValue;  // the round's value under best play at its wager prompt, in wagers
  // time=: the text as logged, and the instant it names in seconds since 1970 (UTC); none for
  // "?" (no clock when the line was written).
  std::string_view timeText;  // points into the line read
  std::optional<std::int64_t> time;

  // The round's result in pounds: its hands' and the insurance's amounts together.
  [[nodiscard]] double Net() const;
  // Whether any of the coach's fields is on the line.
  [[nodiscard]] bool HasCoachFields() const;
  // Whether the player left the game before the round was settled: a hand's result is "left".
  [[nodiscard]] bool Left() const;
};

// A hand-log line is under 1 KB; a line past this bound is no hand-log line, and the reader
// holds no more of it than the bound.
inline constexpr std::size_t MAX_LOG_LINE = 4096;

// How a line of the log ended: at its newline; past MAX_LOG_LINE (skipped to its newline); or
// at the end of the bytes without a newline, cut short (a log on a full disk ends so).
enum class LineEnd : unsigned char { Newline, TooLong, Cut };

// The lines of bytes read in pieces of any size. A line that fits in one piece is handed on
// where it lies; the rest of a line is kept, to the bound, until its newline comes.
class LogLines {
 public:
  LogLines() { kept_.reserve(MAX_LOG_LINE); }
  // Calls each(line, end) for every line the bytes end: the line without its newline, and empty
  // for a line TooLong, which is told once, when it passes the bound.
  template <typename Each>
  void Feed(std::string_view bytes, Each&& each) {
    for (;;) {
      const std::size_t newline = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, newline);
      if (!skipping_) {
        if (kept_.size() + piece.size() > MAX_LOG_LINE) {
          kept_.clear();
          skipping_ = true;
          each(std::string_view{}, LineEnd::TooLong);
        } else if (newline == std::string_view::npos) {
          kept_.append(piece);
        } else if (kept_.empty()) {
          each(piece, LineEnd::Newline);
        } else {
          kept_.append(piece);
          each(std::string_view(kept_), LineEnd::Newline);
          kept_.clear();
        }
      }
      if (newline == std::string_view::npos) return;
      skipping_ = false;
      bytes.remove_prefix(newline + 1);
    }
  }
  // The end of the bytes: what is kept of a line not ended is handed on as Cut.
  template <typename Each>
  void Finish(Each&& each) {
    if (!skipping_ && !kept_.empty()) each(std::string_view(kept_), LineEnd::Cut);
    kept_.clear();
    skipping_ = false;
  }

 private:
  std::string kept_;  // the start of a line whose newline has not come yet
  bool skipping_ = false;
};

// The round's line, without its newline: its fields in the order of LINE_FIELDS, each one the
// round has (split ones for a split hand, insurance when taken, the coach's when present, time
// when its text is not empty).
[[nodiscard]] std::string FormatLine(const LoggedRound& round);
// The coach's fields of the round alone, each " NAME=VALUE", as FormatLine writes them.
[[nodiscard]] std::string FormatCoachFields(const LoggedRound& round);

// Reads one line (without its newline) into `out`, which it clears first. False when the line
// cannot be read, with `error` (when given) saying which field is wrong and why, e.g.
// "wager: 'ten' is no number of pounds" or "no balance= field".
bool ParseLine(std::string_view line, LoggedRound& out, std::string* error = nullptr);

// The days of a month (1 to 12) of a year, in the Gregorian calendar.
[[nodiscard]] int DaysInMonth(int year, int month);

// An ISO 8601 time as the log writes it, 2026-12-25T13:04:05+01:00 (also with Z, with +0100,
// or without the seconds), to seconds since 1970 in UTC; a date alone or a time without an
// offset is taken as local time. None when the text is no such time, a day past its month's
// end (2026-02-31) among them, which would otherwise roll over into the next month.
[[nodiscard]] std::optional<std::int64_t> ParseIsoTime(std::string_view text);

// A hand as the game ends it: its aces softened while it is over 21.
[[nodiscard]] HandValue HandOf(const Few<LoggedCard, MAX_LOGGED_CARDS>& cards);
// A hand's total as the game counts it (an ace 11 unless that busts it).
[[nodiscard]] int TotalOf(const Few<LoggedCard, MAX_LOGGED_CARDS>& cards);

}  // namespace dd
