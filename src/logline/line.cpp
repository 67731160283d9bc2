/*
 * Turns a round's record into one line of NAME=VALUE text and such a line back into a record.
 * FormatLine appends the fields in a fixed order to one string, with the coach's figures put
 * before the time. ParseLine cuts the line at spaces, sends each value to the reader for its
 * field, and then checks that the required fields were seen. The readers share one convention: a
 * null result means success, and otherwise they return the end of an error message, which
 * ParseLine joins to the field's name and value. Nothing is kept between calls.
 */
#include "logline/line.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rules/actions.hpp"

namespace dd {
namespace {

using Cards = Few<LoggedCard, MAX_LOGGED_CARDS>;

// A logged play is the action of its name.
static_assert(static_cast<int>(LoggedPlay::Stand) == static_cast<int>(PlayerAction::Stand) &&
              static_cast<int>(LoggedPlay::Hit) == static_cast<int>(PlayerAction::Hit) &&
              static_cast<int>(LoggedPlay::Double) == static_cast<int>(PlayerAction::Double) &&
              static_cast<int>(LoggedPlay::Split) == static_cast<int>(PlayerAction::Split));

// Why a field failed: kept as pieces, so that a good line builds no text.
struct Fault {
  // For a bad value this is the field's name, for an item without '=' the whole item, and for a
  // missing field the name that was wanted.
  std::string_view field;
  // Like field, a view that owns no text, so a Fault must not outlive the line being parsed.
  std::string_view value;
  // Null marks a missing field, which gets the "no NAME= field" message; the readers' texts are
  // literals, so the pointer stays valid.
  const char* why = nullptr;
};

// Reads an amount that must fill the whole text: "+10" gives 10, while "10x", an empty text and a
// number out of double's range give nothing.
std::optional<double> Number(std::string_view text) {
  // from_chars takes a minus but no plus, so the '+' that AppendAmount writes before a gain has to
  // come off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text is what refuses trailing characters; from_chars alone
  // would accept the 10 of "10x".
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "nan" and "inf" are no amounts
  return value;
}

// As Number, but for integers and with no plus allowed: "3" is read, "+3" and "3.5" are not.
std::optional<std::int64_t> Whole(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A rank is the letter's place in RANK_LETTERS plus one, which leaves 0 free to mean "no such
// rank". AppendCards reverses this with rank - 1, so the two must change together.
int RankOf(char c) {
  const std::size_t at = RANK_LETTERS.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Calls each(item) for the items of text separated by sep; stops at the first false.
template <typename Each>
bool Split(std::string_view text, char sep, Each&& each) {
  // Empty items are passed on too: "a,,b" gives three items and an empty text gives one. The list
  // readers refuse an empty item, while ParseLine skips it.
  for (;;) {
    const std::size_t at = text.find(sep);
    if (!each(text.substr(0, at))) return false;
    // The last item has no separator after it, so this test comes after the call; testing first
    // would lose that item.
    if (at == std::string_view::npos) return true;
    text.remove_prefix(at + 1);
  }
}

// Appends to out as it goes, so cards read before a bad one stay there when a fault is returned.
// "-" is a valid empty list and leaves out as it was.
const char* ReadCards(std::string_view text, Cards& out) {
  if (text == NONE_TEXT) return nullptr;
  bool ok = true;
  const char* why = nullptr;
  Split(text, ',', [&](std::string_view card) {
    // The size is checked before either character is read, so an empty or one-letter card becomes
    // rank 0 and is refused below.
    const int rank = card.size() == 2 ? RankOf(card[0]) : 0;
    const char suit = card.size() == 2 ? card[1] : 0;
    if (rank == 0 || suit == 0 || SUIT_LETTERS.find(suit) == std::string_view::npos) {
      why = "is no list of cards (rank A 2-9 T J Q K and suit S H D C, e.g. AS,TD)";
      return ok = false;
    }
    // push_back gives false when the fixed-size list is full, so a line with too many cards is
    // refused rather than cut short.
    if (!out.push_back(LoggedCard{rank, suit})) {
      why = "holds more cards than a hand can";
      return ok = false;
    }
    return true;
  });
  return ok ? nullptr : why;
}

// Works as ReadCards does, with words looked up by ActionOfName, the rules' own table of names.
const char* ReadPlay(std::string_view text, Few<LoggedPlay, MAX_LOGGED_DECISIONS>& out) {
  if (text == NONE_TEXT) return nullptr;
  const char* why = nullptr;
  Split(text, ',', [&](std::string_view word) {
    const std::optional<PlayerAction> action = ActionOfName(word);
    if (!action) {
      why = "is no list of stand, hit, double and split";
      return false;
    }
    // The cast by number is sound because the static_assert above ties the values of both enums
    // together.
    const auto play = static_cast<LoggedPlay>(*action);
    if (!out.push_back(play)) {
      why = "holds more decisions than a hand can";
      return false;
    }
    return true;
  });
  return why;
}

// "win:+10": the outcome and the amount.
const char* ReadResult(std::string_view text, LoggedOutcome& outcome, double& amount) {
  if (text == NONE_TEXT) return nullptr;
  if (text == OUTCOME_NAMES[static_cast<std::size_t>(LoggedOutcome::Left)]) {
    // Nothing moved: no amount, whatever an earlier result of the same hand on the line said.
    outcome = LoggedOutcome::Left;
    amount = 0;
    return nullptr;
  }
  // For "win:+10" the colon is at 3, so the name is "win" and the amount text "+10". Without a
  // colon the name is the whole text, and the missing amount is reported below, after the name has
  // been recognised.
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  std::size_t found = 0;  // "-" (None) is no result with an amount
  // The loop relies on None being 0 and on Left coming after every outcome that carries an amount;
  // a new outcome with an amount must go before Left.
  for (std::size_t i = 1; i < static_cast<std::size_t>(LoggedOutcome::Left) && found == 0; ++i) {
    if (name == OUTCOME_NAMES[i]) found = i;
  }
  if (found == 0) return "is no result (win, loss, push, natural or five-cards, then :AMOUNT)";
  outcome = static_cast<LoggedOutcome>(found);
  if (colon == std::string_view::npos) return "has no :AMOUNT after the result";
  const auto n = Number(text.substr(colon + 1));
  if (!n) return "has no amount in pounds after the ':'";
  amount = *n;
  return nullptr;
}

// The index in CHOICE_NAMES is the enum's value, so the table and LoggedChoice must keep the same
// order.
std::optional<LoggedChoice> ChoiceOf(std::string_view name) {
  for (std::size_t i = 0; i < LOGGED_CHOICES; ++i) {
    if (name == CHOICE_NAMES[i]) return static_cast<LoggedChoice>(i);
  }
  return std::nullopt;
}

// "stand:-0.1000/hit:-0.1500,?" : one entry per decision.
const char* ReadValues(std::string_view text, Few<LoggedValues, MAX_LOGGED_DECISIONS>& out) {
  const char* why = nullptr;
  // In the example above, the first entry sets the stand value to -0.1 and the hit value to -0.15.
  // The "?" still adds an entry, with known false, so that entry N goes on matching decision N.
  Split(text, ',', [&](std::string_view entry) {
    LoggedValues values;
    if (entry != UNKNOWN_TEXT) {
      values.known = true;
      const bool ok = Split(entry, '/', [&](std::string_view pair) {
        const std::size_t colon = pair.find(':');
        const auto choice = ChoiceOf(pair.substr(0, colon));
        // pair.find's npos makes the name the whole pair, so a bare "stand" passes the name lookup
        // and needs this second test to be refused.
        if (!choice || colon == std::string_view::npos) {
          why = "is no list of CHOICE:VALUE (stand, hit, double, split, take, decline)";
          return false;
        }
        const auto v = Number(pair.substr(colon + 1));
        if (!v) {
          why = "has a value that is no number";
          return false;
        }
        values.of[static_cast<std::size_t>(*choice)] = *v;
        return true;
      });
      // The inner Split has set why already; returning false here ends the outer one and keeps
      // that message.
      if (!ok) return false;
    }
    if (!out.push_back(values)) {
      why = "holds more decisions than a hand can";
      return false;
    }
    return true;
  });
  return why;
}

// Separates two states: present says that the field was on the line, known that it held a number.
// "?" gives present without known, and is written back as "?".
const char* ReadFigure(std::string_view text, LoggedFigure& out) {
  out.present = true;
  // An engine that could not work a figure out wrote it as nan once: not ready, as "?".
  if (text == UNKNOWN_TEXT || text == "nan" || text == "-nan" || text == "+nan") return nullptr;
  const auto n = Number(text);
  if (!n) return "is no number (or ? for not ready)";
  out.known = true;
  out.value = *n;
  return nullptr;
}

const char* ReadCosts(std::string_view text, Few<LoggedFigure, MAX_LOGGED_DECISIONS>& out) {
  const char* why = nullptr;
  Split(text, ',', [&](std::string_view entry) {
    LoggedFigure f;
    // The fault is stored in why inside the condition, so the text returned below is the one for
    // the first bad entry.
    if ((why = ReadFigure(entry, f)) != nullptr) return false;
    if (!out.push_back(f)) {
      why = "holds more decisions than a hand can";
      return false;
    }
    return true;
  });
  return why;
}

// Reads exactly count digits from at, or gives -1 when the text is too short or holds anything
// else. A result of 0 or more therefore also proves that the text reaches at + count, which
// ParseIsoTime relies on before it indexes separators.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// month must be from 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: February has 29 days in 2000 and 28 in 1900.
int DaysInMonth(int year, int month) {
  constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DAYS[month - 1];
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for a
  // negative year, which January of year 0 becomes.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The day of the year from 1 March: 153 days make up each run of five months from March. 1
  // January gives (153 * 10 + 2) / 5 + 0 = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count of days up to 1970-01-01. That date has y 1969, era 4, yoe 369 and doe
  // 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

bool LoggedHand::Doubled() const {
  for (const LoggedPlay p : play) {
    if (p == LoggedPlay::Double) return true;
  }
  return false;
}

// The amounts carry their own signs, so they are simply added: a hand won for +10 with insurance
// lost for -5 nets 5.
double LoggedRound::Net() const {
  return main.amount + split.amount + insuranceAmount;
}

// Goes by presence and not by known figures, so a round whose coach's fields are all "?" counts as
// having them.
bool LoggedRound::HasCoachFields() const {
  return main.hasValues || main.hasCost || split.hasValues || split.hasCost || hasInsuranceValues ||
         insuranceCost.present || roundValue.present;
}

// One hand left is enough, even when the other was settled.
bool LoggedRound::Left() const {
  return main.outcome == LoggedOutcome::Left ||
         (split.present && split.outcome == LoggedOutcome::Left);
}

// The ranks all go in before the softening, which then works on the finished hand. TotalOf goes
// through here, so both give the same total.
HandValue HandOf(const Few<LoggedCard, MAX_LOGGED_CARDS>& cards) {
  HandValue hand;
  for (const LoggedCard& c : cards) AddCard(hand, c.rank);
  SoftenWhileBust(hand);
  return hand;
}

int TotalOf(const Few<LoggedCard, MAX_LOGGED_CARDS>& cards) {
  return HandOf(cards).total;
}

// Gives seconds since 1970 UTC. Accepts a date alone, or a date with 'T' or a space and HH:MM,
// then optional seconds and an optional 'Z' or offset; anything else, trailing text included,
// gives nothing.
std::optional<std::int64_t> ParseIsoTime(std::string_view t) {
  const int year = Digits(t, 0, 4), month = Digits(t, 5, 2), day = Digits(t, 8, 2);
  // The order of these tests matters: the month is checked before DaysInMonth indexes by it, and
  // t[4] and t[7] are read only after Digits has shown that the text is long enough.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      t[4] != '-' || t[7] != '-') {
    return std::nullopt;
  }
  int hour = 0, minute = 0, second = 0;
  // The position of the next unread character: 10 after the date, 16 after HH:MM and 19 after the
  // seconds.
  std::size_t at = 10;
  if (t.size() > at) {
    if (t[at] != 'T' && t[at] != ' ') return std::nullopt;
    hour = Digits(t, at + 1, 2);
    minute = Digits(t, at + 4, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || t[at + 3] != ':') {
      return std::nullopt;
    }
    at += 6;
    if (t.size() > at && t[at] == ':') {
      second = Digits(t, at + 1, 2);
      // 60 is let through for a leap second; it counts as the first second of the next minute.
      if (second < 0 || second > 60) return std::nullopt;
      at += 3;
    }
  }
  const std::int64_t days = DaysFromCivil(year, month, day);
  // The date and clock taken as if they were UTC; the offset is removed at the end.
  const std::int64_t clock = days * 86400 + hour * 3600 + minute * 60 + second;
  if (at == t.size()) {  // no offset: the local time of this machine
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value has mktime work out whether summer time was in force at that moment.
    tm.tm_isdst = -1;
    const std::time_t local = std::mktime(&tm);
    if (local == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(local);
  }
  if (t[at] == 'Z' && at + 1 == t.size()) return clock;
  if (t[at] != '+' && t[at] != '-') return std::nullopt;
  const int sign = t[at] == '-' ? -1 : 1;
  const int oh = Digits(t, at + 1, 2);
  std::size_t mat = at + 3;
  // The colon in an offset is optional, so "+01:00" and "+0100" both pass, but "+01" lacks its
  // minutes and is refused.
  if (mat < t.size() && t[mat] == ':') ++mat;
  const int om = Digits(t, mat, 2);
  if (oh < 0 || oh > 23 || om < 0 || om > 59 || mat + 2 != t.size()) return std::nullopt;
  // Local time is ahead of UTC for a plus, so the offset is subtracted: 13:04:05+01:00 is 12:04:05
  // UTC.
  return clock - sign * (oh * 3600 + om * 60);
}

// Gives true only for a complete line. On false, out may hold the fields read before the fault and
// must not be used as a round; error may be null, and its text is built only on failure.
bool ParseLine(std::string_view line, LoggedRound& out, std::string* error) {
  out = LoggedRound{};
  // A line from a file with CRLF endings still has its '\r', which would otherwise become part of
  // the last field's value.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Presence is tracked apart from the values, since a default such as a balance of 0 looks the
  // same as one that was read.
  bool seenRound = false, seenWager = false, seenMain = false, seenMainPlay = false;
  bool seenDealer = false, seenMainResult = false, seenBalance = false;
  bool seenSplitPlay = false, seenSplitResult = false;
  Fault fault;
  // Always gives false, so that a reader can record the fault and stop Split in one return.
  const auto fail = [&](std::string_view field, std::string_view value, const char* why) {
    fault = Fault{field, value, why};
    return false;
  };

  const bool ok = Split(line, ' ', [&](std::string_view item) {
    if (item.empty()) return true;  // a doubled space
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return fail(item, {}, "is no NAME=VALUE field");
    const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
    const char* why = nullptr;
    // The commonest names first; a name not known here is a newer field, passed over.
    switch (name.empty() ? 0 : name.front()) {
      case 'r':
        if (name == NameOf(Field::Round)) {
          const auto n = Whole(value);
          if (!n || *n < 1) why = "is no round number (1, 2, 3...)";
          // A bad number is stored as 0 here and the line is refused at the check of why after the
          // switch.
          out.round = n.value_or(0);
          seenRound = true;
        } else if (name == NameOf(Field::RoundValue)) {
          why = ReadFigure(value, out.roundValue);
        }
        break;
      case 'w':
        if (name == NameOf(Field::Wager)) {
          const auto n = Number(value);
          if (!n || *n <= 0) why = "is no number of pounds above 0";
          out.wager = n.value_or(0);
          seenWager = true;
        }
        break;
      case 'm':
        if (name == NameOf(Field::Main)) {
          why = ReadCards(value, out.main.cards);
          seenMain = out.main.present = true;
        } else if (name == NameOf(Field::MainPlay)) {
          why = ReadPlay(value, out.main.play);
          seenMainPlay = true;
        } else if (name == NameOf(Field::MainResult)) {
          why = ReadResult(value, out.main.outcome, out.main.amount);
          seenMainResult = true;
        } else if (name == NameOf(Field::MainValues)) {
          why = ReadValues(value, out.main.values);
          out.main.hasValues = true;
        } else if (name == NameOf(Field::MainCost)) {
          why = ReadCosts(value, out.main.cost);
          out.main.hasCost = true;
        }
        break;
      case 's':
        if (name == NameOf(Field::Split)) {
          why = ReadCards(value, out.split.cards);
          out.split.present = true;
        } else if (name == NameOf(Field::SplitPlay)) {
          why = ReadPlay(value, out.split.play);
          seenSplitPlay = true;
        } else if (name == NameOf(Field::SplitResult)) {
          why = ReadResult(value, out.split.outcome, out.split.amount);
          seenSplitResult = true;
        } else if (name == NameOf(Field::SplitValues)) {
          why = ReadValues(value, out.split.values);
          out.split.hasValues = true;
        } else if (name == NameOf(Field::SplitCost)) {
          why = ReadCosts(value, out.split.cost);
          out.split.hasCost = true;
        }
        break;
      case 'd':
        if (name == NameOf(Field::Dealer)) {
          why = ReadCards(value, out.dealer);
          seenDealer = true;
        }
        break;
      case 'b':
        if (name == NameOf(Field::Balance)) {
          const auto n = Number(value);
          if (!n) why = "is no number of pounds";
          out.balance = n.value_or(0);
          seenBalance = true;
        }
        break;
      case 'i':
        if (name == NameOf(Field::Insurance)) {
          out.insured = true;
          const std::size_t colon = value.find(':');
          const std::string_view what = value.substr(0, colon);
          const auto n =
              colon == std::string_view::npos ? std::nullopt : Number(value.substr(colon + 1));
          if ((what != INSURANCE_WON && what != INSURANCE_LOST) || !n) {
            why = "is no insurance result (won or lost, then :AMOUNT)";
          } else {
            out.insuranceWon = what == INSURANCE_WON;
            out.insuranceAmount = *n;
          }
        } else if (name == NameOf(Field::InsuranceValues)) {
          // Uses the list reader for a single decision, so the count is checked afterwards;
          // values[0] is taken only once there is known to be exactly one.
          Few<LoggedValues, MAX_LOGGED_DECISIONS> values;
          why = ReadValues(value, values);
          if (!why && values.size() != 1) why = "holds more than the one insurance decision";
          if (!why) out.insuranceValues = values[0];
          out.hasInsuranceValues = true;
        } else if (name == NameOf(Field::InsuranceCost)) {
          why = ReadFigure(value, out.insuranceCost);
        }
        break;
      case 't':
        if (name == NameOf(Field::Time)) {
          out.timeText = value;
          // There is no seen flag for the time, as a line without one is valid.
          out.time = ParseIsoTime(value);
          // "?": a log written with no clock to hand; the line counts as one without a time.
          if (!out.time && value != UNKNOWN_TEXT)
            why = "is no ISO 8601 time (e.g. 2026-12-25T13:04:05+01:00)";
        }
        break;
      default:
        break;
    }
    if (why) return fail(name, value, why);
    return true;
  });
  // A fault found in the fields is kept; missing fields are looked for only when every field
  // present was good, and the first one missing is reported.
  if (ok) {
    const auto missing = [&](std::string_view field) { return fail(field, {}, nullptr); };
    if (!seenRound) {
      missing(NameOf(Field::Round));
    } else if (!seenWager) {
      missing(NameOf(Field::Wager));
    } else if (!seenMain) {
      missing(NameOf(Field::Main));
    } else if (!seenMainPlay) {
      missing(NameOf(Field::MainPlay));
    } else if (!seenDealer) {
      missing(NameOf(Field::Dealer));
    } else if (!seenMainResult) {
      missing(NameOf(Field::MainResult));
    } else if (!seenBalance) {
      missing(NameOf(Field::Balance));
    } else if (out.split.present != seenSplitPlay || out.split.present != seenSplitResult) {
      missing(out.split.present ? NameOf(seenSplitPlay ? Field::SplitResult : Field::SplitPlay)
                                : NameOf(Field::Split));
    } else {
      return true;
    }
  }
  if (error) {
    if (!fault.why) {
      *error = "no " + std::string(fault.field) + "= field";
    } else if (fault.value.empty() && fault.field.find('=') == std::string_view::npos &&
               std::string_view(fault.why).starts_with("is no NAME")) {
      *error = "'" + std::string(fault.field) + "' " + fault.why;
    } else {
      *error = std::string(fault.field) + ": '" + std::string(fault.value) + "' " + fault.why;
    }
  }
  return false;
}

namespace {

// Pounds in the shortest plain form, which shows the whole and half pounds of a balance exactly;
// with sign, a '+' before a gain. Never "-0".
void AppendAmount(std::string& out, double value, bool sign) {
  // Room for any double in full: 309 digits before the point, 1074 after it (a read line may
  // hold 1e308 or 5e-324).
  char buf[1100];
  // The fixed format keeps exponents out, and to_chars without a precision gives the fewest digits
  // that read back as the same double: 10 gives "10" and 10.5 gives "10.5".
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  if (text == "-0") {
    out += '0';
    return;
  }
  // Zero gets no plus, hence "push:0" beside "win:+10"; a loss brings its own minus from to_chars.
  if (sign && value > 0) out += '+';
  out += text;
}

// A figure of the coach to printf's format; a value that rounds to zero shows no "-0.0000".
void AppendFixed(std::string& out, double value, const char* format) {
  char text[48];
  // 5e-5 is half of the fourth decimal place: -0.00004 would print as "-0.0000" and becomes
  // "+0.0000" with "%+.4f".
  if (std::fabs(value) < 5e-5) value = 0;
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

void AppendField(std::string& out, Field field) {
  // The space depends on out being empty, so the first field of a string has none in front;
  // AppendCoachFields has to allow for that.
  if (!out.empty()) out += ' ';
  out += NameOf(field);
  out += '=';
}

void AppendCards(std::string& out, const Few<LoggedCard, MAX_LOGGED_CARDS>& cards) {
  if (cards.empty()) {
    out += NONE_TEXT;
    return;
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) out += ',';
    // The rank must be at least 1, as RankOf gives for a valid card; 0 would index before the
    // table.
    out += RANK_LETTERS[static_cast<std::size_t>(cards[i].rank - 1)];
    out += cards[i].suit;
  }
}

void AppendPlay(std::string& out, const Few<LoggedPlay, MAX_LOGGED_DECISIONS>& play) {
  if (play.empty()) {
    out += NONE_TEXT;
    return;
  }
  for (std::size_t i = 0; i < play.size(); ++i) {
    if (i > 0) out += ',';
    out += KeyOfAction(static_cast<PlayerAction>(play[i])).name;
  }
}

void AppendResult(std::string& out, LoggedOutcome outcome, double amount) {
  out += OUTCOME_NAMES[static_cast<std::size_t>(outcome)];
  // None is written as its bare name and Left as "left", the two forms that ReadResult accepts
  // without an amount.
  if (outcome == LoggedOutcome::None || outcome == LoggedOutcome::Left) return;
  out += ':';
  AppendAmount(out, amount, true);
}

// One decision's values, "stand:-0.1000/hit:-0.1500", or "?" when none is known.
void AppendValues(std::string& out, const LoggedValues& values) {
  bool any = false;
  if (values.known) {
    for (std::size_t i = 0; i < LOGGED_CHOICES; ++i) {
      // A choice with no value is left out rather than written as zero, so the reader gets back
      // the same set of choices.
      if (!values.of[i]) continue;
      if (any) out += '/';
      out += CHOICE_NAMES[i];
      out += ':';
      AppendFixed(out, *values.of[i], "%+.4f");
      any = true;
    }
  }
  if (!any) out += UNKNOWN_TEXT;
}

// A choice's cost in pounds: "0" for the best, else to the penny.
void AppendCost(std::string& out, const LoggedFigure& cost) {
  if (!cost.known) {
    out += UNKNOWN_TEXT;
  } else if (cost.value == 0) {
    out += '0';
  } else {
    AppendFixed(out, cost.value, "%.2f");
  }
}

void AppendHandFigures(std::string& out, const LoggedHand& hand, Field values, Field costs) {
  // The has flags decide whether a field is written, so a hand without figures adds nothing to the
  // line.
  if (hand.hasValues) {
    AppendField(out, values);
    for (std::size_t i = 0; i < hand.values.size(); ++i) {
      if (i > 0) out += ',';
      AppendValues(out, hand.values[i]);
    }
  }
  if (hand.hasCost) {
    AppendField(out, costs);
    for (std::size_t i = 0; i < hand.cost.size(); ++i) {
      if (i > 0) out += ',';
      AppendCost(out, hand.cost[i]);
    }
  }
}

// The coach's fields, after the others: each with a space before it.
void AppendCoachFields(std::string& out, const LoggedRound& r) {
  // Built in a string of its own because AppendField puts no space before the first field. The
  // space is added at the end, so the result can follow a finished line even when out starts
  // empty, as in FormatCoachFields.
  std::string fields;
  AppendHandFigures(fields, r.main, Field::MainValues, Field::MainCost);
  AppendHandFigures(fields, r.split, Field::SplitValues, Field::SplitCost);
  if (r.hasInsuranceValues) {
    AppendField(fields, Field::InsuranceValues);
    AppendValues(fields, r.insuranceValues);
  }
  if (r.insuranceCost.present) {
    AppendField(fields, Field::InsuranceCost);
    AppendCost(fields, r.insuranceCost);
  }
  if (r.roundValue.present) {
    AppendField(fields, Field::RoundValue);
    if (r.roundValue.known) {
      AppendFixed(fields, r.roundValue.value, "%+.4f");
    } else {
      fields += UNKNOWN_TEXT;
    }
  }
  if (!fields.empty()) {
    out += ' ';
    out += fields;
  }
}

}  // namespace

// The same text that FormatLine puts between balance and time, with its leading space, or empty
// when the round has no coach's fields.
std::string FormatCoachFields(const LoggedRound& round) {
  std::string out;
  AppendCoachFields(out, round);
  return out;
}

std::string FormatLine(const LoggedRound& r) {
  std::string out;
  // Room for a usual line in one allocation; a longer line still grows the string.
  out.reserve(256);
  AppendField(out, Field::Round);
  out += std::to_string(r.round);
  AppendField(out, Field::Wager);
  AppendAmount(out, r.wager, false);
  AppendField(out, Field::Main);
  AppendCards(out, r.main.cards);
  AppendField(out, Field::MainPlay);
  AppendPlay(out, r.main.play);
  // The two split fields here and split-result below hang on the same flag, which keeps to the
  // all-or-none rule of ParseLine.
  if (r.split.present) {
    AppendField(out, Field::Split);
    AppendCards(out, r.split.cards);
    AppendField(out, Field::SplitPlay);
    AppendPlay(out, r.split.play);
  }
  AppendField(out, Field::Dealer);
  AppendCards(out, r.dealer);
  if (r.insured) {
    AppendField(out, Field::Insurance);
    out += r.insuranceWon ? INSURANCE_WON : INSURANCE_LOST;
    out += ':';
    AppendAmount(out, r.insuranceAmount, true);
  }
  AppendField(out, Field::MainResult);
  AppendResult(out, r.main.outcome, r.main.amount);
  if (r.split.present) {
    AppendField(out, Field::SplitResult);
    AppendResult(out, r.split.outcome, r.split.amount);
  }
  AppendField(out, Field::Balance);
  AppendAmount(out, r.balance, false);
  // Must stay between balance and time, the place the log's format gives these fields.
  AppendCoachFields(out, r);
  // An empty text means that no time is known, and the field is left out; "time=" with no value
  // would be refused by ParseLine.
  if (!r.timeText.empty()) {
    AppendField(out, Field::Time);
    out += r.timeText;
  }
  return out;
}

}  // namespace dd
