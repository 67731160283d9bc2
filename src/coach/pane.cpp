#include "coach/pane.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "rules/actions.hpp"

namespace dd::coach {
namespace {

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
  if (v == 0) v = 0;  // no "-0.0%"
  std::snprintf(text, sizeof text, "%+.1f%%", v);
  return text;
}

// Pounds with pence, the sign first: "+£10.00", "-£1.25", "£0.50" unsigned.
std::string Pounds(double pounds, bool sign) {
  char text[48];
  double v = std::round(pounds * 100.0) / 100.0;
  if (v == 0) v = 0;
  const char* s = !sign ? "" : v < 0 ? "-" : "+";
  std::snprintf(text, sizeof text, "%s%c%.2f", s, POUND, std::fabs(v));
  return text;
}

// The ten ranks as they count: ace to nine, and every ten-card together.
int Left(const DeckView& deck, int rank) {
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
std::vector<Item> Items(const PaneModel& m) {
  std::vector<Item> items;
  if (m.asking == Asking::NextRound && m.round) {
    std::string value = Percent(m.round->best);
    if (m.roundApproximate) value.insert(value.begin(), APPROXIMATE);
    items.push_back({"VALUE", value});
    items.push_back({"FAVOURS", m.round->best > 0   ? "YOU"
                                : m.round->best < 0 ? "THE HOUSE"
                                                    : "NEITHER"});
    items.push_back({"YOUR BLACKJACK", Percent(m.round->playerNatural).substr(1)});
    items.push_back({"MY BLACKJACK", Percent(m.round->dealerNatural).substr(1)});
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

// The last choice: its name and whether it was the best, or what it cost.
void WriteDecision(Surface& pane, int row, int col, const Decision& d) {
  pane.Write(row, col, d.name + ":", FIGURE);
  col += static_cast<int>(d.name.size()) + 2;
  if (!d.cost) {
    pane.Write(row, col, WORKING, PENDING);
  } else if (d.best) {
    pane.Write(row, col, "THE BEST", BEST);
  } else {
    pane.Write(row, col, "COST " + Pounds(*d.cost, false), COST);
  }
}

std::string Expected(const PaneModel& m) {
  return m.expected ? Pounds(*m.expected, true) : std::string(WORKING);
}
std::string GivenAway(const PaneModel& m) {
  return m.givenAwayComplete ? Pounds(m.givenAway, false) : std::string(WORKING);
}

void DrawBeside(const PaneModel& m, Surface& p) {
  p.Write(1, 2, "COACH", TITLE);
  p.Write(3, 2, "CARDS LEFT", LABEL);
  for (int i = 0; i < 10; ++i) {
    char count[8];
    std::snprintf(count, sizeof count, "%3d", Left(m.deck, i + 1));
    p.Write(4, 3 + 3 * i, RANK_NAMES.substr(static_cast<std::size_t>(i), 1), LABEL);
    p.Write(5, 1 + 3 * i, count, FIGURE);
  }
  p.Write(6, 2, "UNKNOWN (FACE DOWN)", LABEL);
  p.Write(6, 28, std::to_string(m.deck.faceDownOut), FIGURE);

  p.Write(8, 2, Heading(m.asking), TITLE);
  if (m.working) {
    p.Write(9, 2, WORKING, PENDING);
  } else if (m.failed) {
    p.Write(9, 2, "NO FIGURES", COST);
  } else {
    int row = 9;
    for (const Item& item : Items(m)) {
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

  p.Write(14, 2, "LAST CHOICE", TITLE);
  if (m.last) WriteDecision(p, 15, 2, *m.last);

  p.Write(17, 2, "THIS RUN", TITLE);
  const auto line = [&p](int row, std::string_view label, const std::string& value) {
    p.Write(row, 2, label, LABEL);
    p.Write(row, 30 - static_cast<int>(value.size()), value, FIGURE);
  };
  line(18, "ROUNDS", std::to_string(m.rounds));
  line(19, "NET", Pounds(m.net, true));
  line(20, "EXPECTED", Expected(m));
  line(21, "GIVEN AWAY", GivenAway(m));
  p.Write(24, 2, "IN % OF THE WAGER", PENDING);
}

void DrawBelow(const PaneModel& m, Surface& p) {
  p.Write(1, 2, "COACH", TITLE);
  p.Write(1, 9, "LEFT", LABEL);
  int col = 14;
  for (int i = 0; i < 10; ++i) {
    p.Write(1, col, std::string(1, RANK_NAMES[static_cast<std::size_t>(i)]) + ":", LABEL);
    const std::string n = std::to_string(Left(m.deck, i + 1));
    p.Write(1, col + 2, n, FIGURE);
    col += 3 + static_cast<int>(n.size());
  }
  p.Write(1, col + 1, "FACE DOWN", LABEL);
  p.Write(1, col + 11, std::to_string(m.deck.faceDownOut), FIGURE);

  p.Write(3, 2, Heading(m.asking), TITLE);
  col = 14;
  if (m.working) {
    p.Write(3, col, WORKING, PENDING);
  } else if (m.failed) {
    p.Write(3, col, "NO FIGURES", COST);
  } else {
    for (const Item& item : Items(m)) {
      p.Write(3, col, item.label, LABEL);
      col += static_cast<int>(item.label.size()) + 1;
      p.Write(3, col, item.value, item.best ? BEST : item.pending ? PENDING : FIGURE);
      col += static_cast<int>(item.value.size()) + 1;
      if (item.best) {
        p.Write(3, col, BEST_MARK, BEST);
        col += static_cast<int>(BEST_MARK.size()) + 1;
      }
      col += 2;
    }
  }

  p.Write(5, 2, "LAST CHOICE", TITLE);
  if (m.last) WriteDecision(p, 5, 14, *m.last);

  p.Write(7, 2, "THIS RUN", TITLE);
  col = 14;
  const auto field = [&](std::string_view label, const std::string& value) {
    p.Write(7, col, label, LABEL);
    col += static_cast<int>(label.size()) + 1;
    p.Write(7, col, value, FIGURE);
    col += static_cast<int>(value.size()) + 3;
  };
  field("ROUNDS", std::to_string(m.rounds));
  field("NET", Pounds(m.net, true));
  field("EXPECTED", Expected(m));
  field("GIVEN AWAY", GivenAway(m));
  p.Write(8, 2, "FIGURES IN % OF THE WAGER", PENDING);
}

}  // namespace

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
  if (pane.Cols() >= SCREEN_COLS) {
    DrawBelow(model, pane);
  } else if (pane.Rows() > 0) {
    DrawBeside(model, pane);
  }
}

}  // namespace dd::coach
