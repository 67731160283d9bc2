#include "coach/pane.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"

namespace dd::coach {
namespace {

// The shift binds before the |, so the background fills the high four bits and fg the low ones; fg
// must stay within 0 to 15.
constexpr std::uint8_t Attr(int fg) {
  return static_cast<std::uint8_t>(BLACK << 4 | fg);
}
constexpr std::uint8_t TITLE = Attr(YELLOW);
constexpr std::uint8_t LABEL = Attr(GREEN);
constexpr std::uint8_t FIGURE = Attr(BRIGHT_WHITE);
constexpr std::uint8_t BEST = Attr(LIGHT_GREEN);
constexpr std::uint8_t COST = Attr(LIGHT_RED);
constexpr std::uint8_t PENDING = Attr(DARK_GREY);

constexpr std::string_view WORKING = "working...";
constexpr std::string_view BEST_MARK = "\x11 BEST";  // a left-pointing triangle
constexpr char POUND = '\x9C';
constexpr char APPROXIMATE = '\xF7';  // CP437's almost equal to

// A share of the wager as a signed percentage with one decimal: "+1.2%", "-15.0%".
std::string Percent(double units) {
  char text[32];
  double v = std::round(units * 1000.0) / 10.0;
  // Negative zero compares equal to 0, so this swaps it for a plain zero: -0.0004 rounds to -0 and
  // comes out as "+0.0%".
  if (v == 0) v = 0;  // no "-0.0%"
  std::snprintf(text, sizeof text, "%+.1f%%", v);
  return text;
}

// The ten ranks as they count: ace to nine, and every ten-card together.
int Left(const DeckView& deck, int rank) {
  // Rank 10 stands for itself and every rank above it: with thirteen ranks and four of each
  // unseen, it gives 16 where a lower rank gives 4.
  if (rank < 10) return deck.unseen[static_cast<std::size_t>(rank)];
  int tens = 0;
  for (int r = 10; r <= RANKS; ++r) tens += deck.unseen[static_cast<std::size_t>(r)];
  return tens;
}
constexpr std::string_view RANK_NAMES = "A23456789T";

struct Item {
  std::string label;
  std::string value;
  bool best = false;
  bool pending = false;  // still being worked out: the value says so
};

// The figures for the question being asked, as labelled items.
std::vector<Item> Items(const PaneModel& m, bool compact) {
  std::vector<Item> items;
  if (m.asking == Asking::NextRound && m.round) {
    std::string value = Percent(m.round->best);
    if (m.roundApproximate) value.insert(value.begin(), APPROXIMATE);
    items.push_back({"VALUE", value});
    items.push_back({"FAVOURS", m.round->best > 0   ? "YOU"
                                : m.round->best < 0 ? "THE HOUSE"
                                                    : "NEITHER"});
    // Probabilities, not shares of the wager: the label says so, the unit line is the value's.
    items.push_back(
        {compact ? "YOUR BJ" : "YOUR BJ CHANCE", Percent(m.round->playerNatural).substr(1)});
    items.push_back(
        {compact ? "DEALER BJ" : "DEALER BJ CHANCE", Percent(m.round->dealerNatural).substr(1)});
  } else if (m.asking == Asking::Insurance && m.insurance) {
    const bool take = m.insurance->take > m.insurance->decline;
    items.push_back({"TAKE", Percent(m.insurance->take), take});
    items.push_back({"DECLINE", Percent(m.insurance->decline), !take});
  } else if (m.asking == Asking::Action && m.choices) {
    // The best is marked once every choice is known.
    const std::optional<PlayerAction> best =
        m.splitWorking ? std::nullopt : std::optional<PlayerAction>(m.choices->Best());
    const auto name = [](PlayerAction a) { return std::string(KeyOfAction(a).display); };
    for (const ActionKey& k : ACTION_KEYS) {
      const std::optional<double>& v = (*m.choices)[k.action];
      if (v) items.push_back({name(k.action), Percent(*v), k.action == best});
    }
    if (m.splitWorking) {
      items.push_back({name(PlayerAction::Split), std::string(WORKING), false, true});
    }
  }
  return items;
}

std::string_view Heading(Asking asking) {
  switch (asking) {
    case Asking::Nothing:
      return "";
    case Asking::NextRound:
      return "NEXT ROUND";
    case Asking::Insurance:
      return "INSURANCE";
    case Asking::Action:
      return "YOUR PLAY";
  }
  return "";
}

// What the question's figures are: the value of the next round, or of the whole round in
// progress (every hand of it), as a share of the wager.
std::string_view UnitLine(const PaneModel& m) {
  switch (m.asking) {
    case Asking::Nothing:
      return "";
    case Asking::NextRound:
      return "VALUE IN % OF THE WAGER";
    case Asking::Insurance:
      return "WHOLE ROUND, % OF THE WAGER";
    case Asking::Action:
      return m.hands.size() > 1 ? "BOTH HANDS, % OF THE WAGER" : "WHOLE ROUND, % OF THE WAGER";
  }
  return "";
}

constexpr std::string_view RANK_WORDS[] = {"",    "ACE",   "TWO",   "THREE", "FOUR", "FIVE",
                                           "SIX", "SEVEN", "EIGHT", "NINE",  "TEN"};

// The face-down cards where the coach knows them: "FACE DOWN 1: IT IS A TEN".
std::string FaceDownKnown(const PaneModel& m) {
  const std::string_view word = RANK_WORDS[static_cast<std::size_t>(m.faceDownRank)];
  const std::string n = std::to_string(m.deck.faceDownOut);
  if (m.deck.faceDownOut == 1) {
    const bool an = word[0] == 'A' || word[0] == 'E';
    return "FACE DOWN 1: IT IS " + std::string(an ? "AN " : "A ") + std::string(word);
  }
  return "FACE DOWN " + n + ": ALL " + std::string(word) + (word == "SIX" ? "ES" : "S");
}

// A hand's total as the player counts it: "SOFT 17", "HARD 16", "BUST 24".
std::string TotalText(const HandShown& h) {
  if (h.natural) return "BLACKJACK";
  const std::string n = std::to_string(h.total);
  if (h.total > BLACKJACK) return "BUST " + n;
  return (h.soft ? "SOFT " : "HARD ") + n;
}

// The stake on the hand, or once settled its result and what it moved, in width columns.
std::string StakeOrResult(const HandShown& h, int width) {
  if (!h.result) return "STAKE " + Money(h.stake, false, width - 6, true);
  const std::string word = *h.result + " ";
  return word + Money(h.amount, true, width - static_cast<int>(word.size()));
}

std::string InsuranceText(double amount, int width) {
  const std::string word = amount > 0 ? "WON " : "LOST ";
  return word + Money(amount, true, width - static_cast<int>(word.size()));
}

// The last choice: its name and whether it was the best, or what it cost, in width columns.
void WriteDecision(Surface& pane, int row, int col, int width, const Decision& d) {
  pane.Write(row, col, d.name + ":", FIGURE);
  const int used = static_cast<int>(d.name.size()) + 2;
  col += used;
  if (!d.cost) {
    pane.Write(row, col, WORKING, PENDING);
  } else if (d.best) {
    pane.Write(row, col, "THE BEST", BEST);
  } else {
    pane.Write(row, col, "COST " + Money(*d.cost, false, width - used - 5), COST);
  }
}

std::string Expected(const PaneModel& m, int width) {
  return m.expected ? Money(*m.expected, true, width) : std::string(WORKING);
}
std::string GivenAway(const PaneModel& m, int width) {
  return m.givenAwayComplete ? Money(m.givenAway, false, width) : std::string(WORKING);
}
std::string Luck(const PaneModel& m, int width) {
  return m.expected ? Money(m.net - *m.expected, true, width) : std::string(WORKING);
}

// What the run's EXPECTED is, in two rows beside the table.
constexpr std::string_view EXPECTED_NOTE[] = {"EXPECTED: THE ROUNDS' VALUES",
                                              "LESS WHAT WAS GIVEN AWAY"};
const std::string HIDES = std::string(HIDE_KEY_NAME) + " HIDES";

void DrawBeside(const PaneModel& m, Surface& p) {
  constexpr int RIGHT = PANE_BESIDE_COLS - 1;  // the last column written: one blank at the edge
  const auto right = [&p](int row, const std::string& text, std::uint8_t attr) {
    p.Write(row, RIGHT + 1 - static_cast<int>(text.size()), text, attr);
  };
  p.Write(1, 2, "COACH", TITLE);
  right(1, HIDES, PENDING);
  p.Write(2, 2, "CARDS LEFT", LABEL);
  for (int i = 0; i < 10; ++i) {
    char count[8];
    std::snprintf(count, sizeof count, "%3d", Left(m.deck, i + 1));
    p.Write(3, 3 + 3 * i, RANK_NAMES.substr(static_cast<std::size_t>(i), 1), LABEL);
    p.Write(4, 1 + 3 * i, count, FIGURE);
  }
  if (m.faceDownRank != 0 && m.deck.faceDownOut > 0) {
    p.Write(5, 2, FaceDownKnown(m), FIGURE);
  } else {
    p.Write(5, 2, "UNKNOWN (FACE DOWN)", LABEL);
    p.Write(5, 28, std::to_string(m.deck.faceDownOut), FIGURE);
  }
  if (m.reshuffled) p.Write(6, 2, "RESHUFFLED THIS ROUND", FIGURE);

  std::string heading(Heading(m.asking));
  if (m.asking == Asking::Action && m.hands.size() > 1) {
    heading += m.onSplitHand ? ", SPLIT HAND" : ", MAIN HAND";
  }
  p.Write(7, 2, heading, TITLE);
  if (m.working) {
    p.Write(8, 2, WORKING, PENDING);
  } else if (m.failed) {
    p.Write(8, 2, "NO FIGURES", COST);
  } else {
    int row = 8;
    for (const Item& item : Items(m, false)) {
      p.Write(row, 2, item.label, LABEL);
      // Values end in one column; the best is marked right of it.
      p.Write(row, 23 - static_cast<int>(item.value.size()), item.value,
              item.best      ? BEST
              : item.pending ? PENDING
                             : FIGURE);
      if (item.best) p.Write(row, 24, BEST_MARK, BEST);
      ++row;
    }
  }
  p.Write(12, 2, UnitLine(m), PENDING);

  int row = 13;
  for (std::size_t i = 0; i < m.hands.size() && i < 2; ++i) {
    const HandShown& h = m.hands[i];
    p.Write(row, 2, m.hands.size() > 1 ? (i == 0 ? "MAIN" : "SPLIT") : "HAND", LABEL);
    const std::string total = TotalText(h);
    p.Write(row, 8, total, FIGURE);
    const int width = RIGHT - (8 + static_cast<int>(total.size()));
    right(row, StakeOrResult(h, width), FIGURE);
    ++row;
  }
  if (m.insuranceResult) {
    p.Write(row, 2, "INSURANCE", LABEL);
    right(row, InsuranceText(*m.insuranceResult, RIGHT - 12), FIGURE);
  }

  p.Write(16, 2, "LAST CHOICE", TITLE);
  if (m.last) WriteDecision(p, 17, 2, RIGHT - 1, *m.last);

  p.Write(18, 2, "THIS RUN", TITLE);
  // Values end at the last column; the widest label leaves them this many.
  constexpr int VALUE_WIDTH = RIGHT - 2 - 11;
  const auto line = [&](int r, std::string_view label, const std::string& value) {
    p.Write(r, 2, label, LABEL);
    right(r, value, FIGURE);
  };
  line(19, "ROUNDS", std::to_string(m.rounds));
  line(20, "NET", Money(m.net, true, VALUE_WIDTH));
  line(21, "EXPECTED", Expected(m, VALUE_WIDTH));
  line(22, "GIVEN AWAY", GivenAway(m, VALUE_WIDTH));
  line(23, "LUCK", Luck(m, VALUE_WIDTH));
  p.Write(24, 2, EXPECTED_NOTE[0], PENDING);
  p.Write(25, 2, EXPECTED_NOTE[1], PENDING);
}

void DrawBelow(const PaneModel& m, Surface& p) {
  constexpr int RIGHT = PANE_BELOW_COLS - 1;
  constexpr int FIELD = 15;  // "-£99,999,999.50": the table's widest balance
  p.Write(1, 2, "COACH", TITLE);
  p.Write(1, 9, "LEFT", LABEL);
  int col = 14;
  for (int i = 0; i < 10; ++i) {
    p.Write(1, col, std::string(1, RANK_NAMES[static_cast<std::size_t>(i)]) + ":", LABEL);
    const std::string n = std::to_string(Left(m.deck, i + 1));
    p.Write(1, col + 2, n, FIGURE);
    col += 3 + static_cast<int>(n.size());
  }
  if (m.faceDownRank != 0 && m.deck.faceDownOut > 0) {
    p.Write(1, col + 1, FaceDownKnown(m), FIGURE);
  } else {
    p.Write(1, col + 1, "FACE DOWN", LABEL);
    p.Write(1, col + 11, std::to_string(m.deck.faceDownOut), FIGURE);
  }

  for (std::size_t i = 0; i < m.hands.size() && i < 2; ++i) {
    const HandShown& h = m.hands[i];
    col = i == 0 ? 2 : 41;
    p.Write(2, col, m.hands.size() > 1 ? (i == 0 ? "MAIN" : "SPLIT") : "HAND", LABEL);
    const std::string total = TotalText(h);
    p.Write(2, col + 6, total, FIGURE);
    p.Write(2, col + 7 + static_cast<int>(total.size()), StakeOrResult(h, 6 + FIELD), FIGURE);
  }

  p.Write(3, 2, Heading(m.asking), TITLE);
  col = 14;
  if (m.working) {
    p.Write(3, col, WORKING, PENDING);
  } else if (m.failed) {
    p.Write(3, col, "NO FIGURES", COST);
  } else {
    const std::vector<Item> items = Items(m, true);
    // Three blanks between items where the row has room for them, else one, so that every
    // value shows whole (four choices at -100% and worse, the best marked, are the widest).
    int wide = col;
    for (const Item& item : items) {
      wide += static_cast<int>(item.label.size() + item.value.size()) + 4;
      if (item.best) wide += static_cast<int>(BEST_MARK.size()) + 1;
    }
    const int gap = wide - 3 <= RIGHT ? 2 : 0;
    for (const Item& item : items) {
      p.Write(3, col, item.label, LABEL);
      col += static_cast<int>(item.label.size()) + 1;
      p.Write(3, col, item.value, item.best ? BEST : item.pending ? PENDING : FIGURE);
      col += static_cast<int>(item.value.size()) + 1;
      if (item.best) {
        p.Write(3, col, BEST_MARK, BEST);
        col += static_cast<int>(BEST_MARK.size()) + 1;
      }
      col += gap;
    }
  }
  std::string unit(UnitLine(m));
  if (m.asking == Asking::NextRound) unit += "; BJ: THE CHANCE OF A BLACKJACK";
  if (m.asking == Asking::Action && m.hands.size() > 1) {
    unit = (m.onSplitHand ? "SPLIT HAND'S PLAY: " : "MAIN HAND'S PLAY: ") + unit;
  }
  p.Write(4, 14, unit, PENDING);

  p.Write(5, 2, "LAST CHOICE", TITLE);
  if (m.last) WriteDecision(p, 5, 14, 12 + FIELD, *m.last);
  p.Write(5, RIGHT + 1 - static_cast<int>(HIDES.size()), HIDES, PENDING);

  if (m.insuranceResult) {
    p.Write(6, 2, "INSURANCE", LABEL);
    p.Write(6, 14, InsuranceText(*m.insuranceResult, 5 + FIELD), FIGURE);
  }
  if (m.reshuffled) p.Write(6, 41, "RESHUFFLED THIS ROUND", FIGURE);

  p.Write(7, 2, "THIS RUN", TITLE);
  const auto field = [&](int row, int at, std::string_view label, const std::string& value) {
    p.Write(row, at, label, LABEL);
    p.Write(row, at + static_cast<int>(label.size()) + 1, value, FIGURE);
  };
  field(7, 14, "ROUNDS", std::to_string(m.rounds));
  field(7, 29, "NET", Money(m.net, true, FIELD));
  field(7, 51, "GIVEN AWAY", GivenAway(m, FIELD));
  field(8, 14, "EXPECTED (VALUE - GIVEN AWAY)", Expected(m, FIELD));
  field(8, 60, "LUCK", Luck(m, FIELD));
}

void DrawHidden(Surface& p) {
  p.Write(1, 2, "COACH HIDDEN: " + std::string(HIDE_KEY_NAME) + " SHOWS IT", PENDING);
}

// An amount's whole pounds with thousands grouped and pence, or in thousands or millions with
// one decimal; the sign and the pound sign in front.
std::string MoneyText(double pounds, bool sign, int style) {
  const double v = pounds == 0 ? 0 : pounds;
  const char* s = v < 0 ? "-" : sign ? "+" : "";
  const double a = std::fabs(v);
  std::string digits;
  switch (style) {
    case 0:  // pence
      AppendFormat(digits, "%.2f", a);
      digits = Grouped(digits);
      break;
    case 1:  // whole pounds, where the pence are none
      AppendFormat(digits, "%.0f", a);
      digits = Grouped(digits);
      break;
    default: {
      // Thousands up to the last that rounds below a thousand of them, then millions.
      const bool millions = a >= 999'950.0;
      const double scaled = a / (millions ? 1e6 : 1e3);
      const int decimals = style == 2 ? 1 : 0;
      AppendFormat(digits, "%.*f", decimals, scaled);
      digits = Grouped(digits) + (millions ? "m" : "k");
      break;
    }
  }
  return std::string(s) + POUND + digits;
}

}  // namespace

std::string Money(double pounds, bool sign, int width, bool whole) {
  const double v = std::round(pounds * 100.0) / 100.0;
  std::string text = MoneyText(v, sign, whole && v == std::round(v) ? 1 : 0);
  if (static_cast<int>(text.size()) <= width) return text;
  // Whole pounds say no less where there are no pence.
  if (v == std::round(v)) {
    text = MoneyText(v, sign, 1);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  // Below a thousand the short forms would say less, not the same shorter.
  if (std::fabs(v) < 1000) return text;
  text = MoneyText(v, sign, 2);
  if (static_cast<int>(text.size()) <= width) return text;
  return MoneyText(v, sign, 3);
}

PaneRoom RoomFor(int rows, int cols) {
  if (rows < SCREEN_ROWS || cols < SCREEN_COLS) return PaneRoom::None;
  if (cols >= SCREEN_COLS + PANE_BESIDE_COLS) return PaneRoom::Beside;
  if (rows >= SCREEN_ROWS + PANE_BELOW_ROWS) return PaneRoom::Below;
  return PaneRoom::None;
}

std::string NoRoomNotice(int rows, int cols) {
  if (RoomFor(rows, cols) != PaneRoom::None) return "";
  std::string text;
  AppendFormat(text,
               "the coach's pane needs a terminal of %d x %d or %d x %d; this one is %d x %d, so "
               "the game is played without it.",
               SCREEN_COLS + PANE_BESIDE_COLS, SCREEN_ROWS, SCREEN_COLS,
               SCREEN_ROWS + PANE_BELOW_ROWS, cols, rows);
  return text;
}

std::string RunSummary(const PaneModel& m) {
  std::string text = std::to_string(m.rounds) + (m.rounds == 1 ? " round" : " rounds") + ", net " +
                     Money(m.net, true);
  if (m.expected && m.givenAwayComplete) {
    text += "; your choices were worth " + Money(*m.expected, true) + " (given away " +
            Money(m.givenAway, false) + ", luck " + Money(m.net - *m.expected, true) + ")";
  } else {
    text += "; the coach was still working out what your choices were worth";
  }
  return text + ".";
}

DeckView FullDeck() {
  DeckView deck;
  for (int r = 1; r <= RANKS; ++r) deck.unseen[static_cast<std::size_t>(r)] = 4;
  return deck;
}

Surface PaneFor(PaneRoom room) {
  switch (room) {
    case PaneRoom::None:
      return Surface{};
    case PaneRoom::Beside:
      return Surface{PANE_BESIDE_ROWS, PANE_BESIDE_COLS};
    case PaneRoom::Below:
      return Surface{PANE_BELOW_ROWS, PANE_BELOW_COLS};
  }
  return Surface{};
}

void DrawPane(const PaneModel& model, Surface& pane) {
  pane.Clear(LABEL);
  if (model.hidden && pane.Rows() > 0) {
    DrawHidden(pane);
  } else if (pane.Cols() >= SCREEN_COLS) {
    DrawBelow(model, pane);
  } else if (pane.Rows() > 0) {
    DrawBeside(model, pane);
  }
}

}  // namespace dd::coach
