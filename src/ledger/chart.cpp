#include "ledger/chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/text.hpp"
#include "screen/layout.hpp"

namespace dd {

BalanceSeries::BalanceSeries(std::size_t cap) : cap_(std::max<std::size_t>(cap, 1)) {
  buckets_.reserve(cap_);
}

void BalanceSeries::Add(std::int64_t round, double balance) {
  if (!std::isfinite(balance)) return;
  if (buckets_.empty()) {
    origin_ = lastRound_ = round;
    buckets_.push_back({round, round, balance, balance, balance, balance});
    return;
  }
  round = std::max(round, lastRound_);
  lastRound_ = round;
  while (static_cast<std::uint64_t>((round - origin_) / width_) >= cap_) Merge();
  BalanceBucket& back = buckets_.back();
  if ((round - origin_) / width_ == (back.firstRound - origin_) / width_) {
    back.lastRound = round;
    back.min = std::min(back.min, balance);
    back.max = std::max(back.max, balance);
    back.last = balance;
  } else {
    buckets_.push_back({round, round, balance, balance, balance, balance});
  }
}

void BalanceSeries::Merge() {
  width_ *= 2;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    const BalanceBucket& b = buckets_[i];
    if (kept > 0 &&
        (buckets_[kept - 1].firstRound - origin_) / width_ == (b.firstRound - origin_) / width_) {
      BalanceBucket& into = buckets_[kept - 1];
      into.lastRound = b.lastRound;
      into.min = std::min(into.min, b.min);
      into.max = std::max(into.max, b.max);
      into.last = b.last;
    } else {
      buckets_[kept++] = b;
    }
  }
  buckets_.resize(kept);
}

namespace {

// Whole pounds with the thousands grouped as the table shows money: "£1,200", "-£35"; "#" for
// the pound sign in ASCII, as the game writes it outside UTF-8.
std::string Pounds(double value, bool unicode) {
  // Twenty digit places and their commas: wider than any balance short of the exponent form.
  const std::string field = FormatMoney("######################,", value);
  const std::string digits = field.substr(field.find_first_not_of(' '));
  const bool negative = value < 0 && digits.find_first_not_of("0,") != std::string::npos;
  return std::string(negative ? "-" : "") + (unicode ? "\xC2\xA3" : "#") + digits;
}

// Columns a UTF-8 text takes: one for each character.
int TextWidth(std::string_view text) {
  int n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

constexpr double LARGEST = std::numeric_limits<double>::max();
// The largest step: the largest power of ten a double holds, so that every step is finite.
constexpr double LARGEST_STEP = 1e308;

// The smallest step of 1, 2 or 5 times a power of ten, and at least `least`, that is no
// smaller than `raw`; NextStep is the one after a step, the same at LARGEST_STEP.
double NiceStep(double raw, double least) {
  if (!(raw > least)) return least;
  if (!(raw < LARGEST_STEP)) return LARGEST_STEP;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * magnitude >= raw * (1 - 1e-12))
      return std::min(std::max(m * magnitude, least), LARGEST_STEP);
  return std::min(10 * magnitude, LARGEST_STEP);
}
double NextStep(double step) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double m = step / magnitude;
  return std::min((m < 1.5 ? 2.0 : m < 3.5 ? 5.0 : 10.0) * magnitude, LARGEST_STEP);
}

// The multiples of `step` from lo to hi, at most `most` of them (the lowest). Counted by a
// whole number: a float counter stops moving past 2^53, where k + 1 == k. Two multiples that
// round to the same double are one tick.
std::vector<double> Ticks(double lo, double hi, double step, std::size_t most) {
  std::vector<double> ticks;
  const double first = std::ceil(lo / step - 1e-9);
  for (std::size_t i = 0; ticks.size() < most; ++i) {
    const double tick = (first + static_cast<double>(i)) * step;
    if (!std::isfinite(tick) || !(tick <= hi + step * 1e-9)) break;
    if (ticks.empty() || tick > ticks.back()) ticks.push_back(tick);
    if (i > 4 * most) break;  // multiples so close that most of them are one double
  }
  return ticks;
}

// What the chart spans: the balance from its lowest to its highest (widened around a flat
// series), the rounds from first to last, and the balance it is measured against.
struct Extent {
  double lo, hi, start;
  std::int64_t first, last;
  // Half the span, and how far a balance lies above lo in spans: in halves, as the span of
  // balances of -1e308 and 1e308 is past the largest double. (Halving is exact, so this is
  // (v - lo) / (hi - lo) wherever that is finite.)
  [[nodiscard]] double HalfSpan() const { return hi / 2 - lo / 2; }
  [[nodiscard]] double Above(double v) const { return (v / 2 - lo / 2) / HalfSpan(); }
  [[nodiscard]] double Below(double v) const { return (hi / 2 - v / 2) / HalfSpan(); }
};

Extent Measure(const std::vector<BalanceBucket>& buckets, double start) {
  Extent e{buckets.front().min, buckets.front().max, start, buckets.front().firstRound,
           buckets.back().lastRound};
  for (const BalanceBucket& b : buckets) {
    e.lo = std::min(e.lo, b.min);
    e.hi = std::max(e.hi, b.max);
  }
  if (e.hi - e.lo < 2) {  // a flat series sits in the middle of a band of a couple of pounds
    const double middle = e.lo / 2 + e.hi / 2;
    const double half = std::max(1.0, std::fabs(middle) * 1e-9);  // wider where 1 is lost
    e.lo = std::max(middle - half, -LARGEST);
    e.hi = std::min(middle + half, LARGEST);
  }
  if (std::isnan(e.start)) e.start = buckets.front().first;
  return e;
}

// The rounds to label along the x axis: the first, the last, and round multiples of a step
// between them, where `fits` says a label has room.
template <typename Fits>
std::vector<std::int64_t> RoundTicks(const Extent& e, int wanted, Fits fits) {
  std::vector<std::int64_t> ticks{e.first};
  if (e.last == e.first) return ticks;
  const double span = static_cast<double>(e.last - e.first);
  double step = NiceStep(span / std::max(wanted, 1), 1);
  for (;; step = NextStep(step)) {
    std::vector<std::int64_t> between;
    const auto s = static_cast<std::int64_t>(step);
    for (std::int64_t r = (e.first / s + 1) * s; r < e.last; r += s) between.push_back(r);
    if (fits(between)) {
      ticks.insert(ticks.end(), between.begin(), between.end());
      break;
    }
    if (between.empty()) break;
  }
  ticks.push_back(e.last);
  return ticks;
}

// ---- the text chart ----

constexpr std::string_view GREEN = "\x1B[32m";
constexpr std::string_view RED = "\x1B[31m";
constexpr std::string_view PLAIN = "\x1B[0m";

struct Cell {
  Cell(std::string g = " ", std::string_view c = {}) : glyph(std::move(g)), colour(c) {}
  std::string glyph;
  std::string_view colour;  // empty: the terminal's own
};

// A braille cell's dots as UTF-8: U+2800 plus the eight dots' bits.
std::string Braille(unsigned bits) {
  const unsigned code = 0x2800 + bits;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}
// The bit of the dot at row 0-3 of the left (0) or right (1) dot column of a braille cell.
unsigned BrailleBit(int row, int side) {
  static constexpr unsigned BITS[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return BITS[side][row];
}

// The lowest and highest balance of each dot column of the plot, and where it ends: the
// buckets whose rounds fall in the column, joined to the column before so the line is unbroken.
struct Span {
  double lo, hi, last;
};

std::vector<Span> DotColumns(const std::vector<BalanceBucket>& buckets, const Extent& e, int dots) {
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(dots));
  const std::int64_t n = e.last - e.first + 1;
  std::size_t next = 0;  // the first bucket not wholly before this column
  double carried = buckets.front().first;
  for (int d = 0; d < dots; ++d) {
    const std::int64_t from = e.first + d * n / dots;
    const std::int64_t to = std::max(from, e.first + (d + 1) * n / dots - 1);
    while (next < buckets.size() && buckets[next].lastRound < from) carried = buckets[next++].last;
    Span s{carried, carried, carried};
    for (std::size_t i = next; i < buckets.size() && buckets[i].firstRound <= to; ++i) {
      s.lo = std::min(s.lo, buckets[i].min);
      s.hi = std::max(s.hi, buckets[i].max);
      s.last = buckets[i].last;
    }
    spans.push_back(s);
    carried = s.last;
  }
  return spans;
}

}  // namespace

std::string ChartText(const std::vector<BalanceBucket>& buckets, const ChartStyle& style) {
  if (buckets.empty()) return "";
  const Extent e = Measure(buckets, style.start);
  const bool u = style.unicode;
  const int rows = std::max(style.height - 2, 1);
  const int perRow = u ? 4 : 1;  // dot rows in a text row
  const int dotRows = rows * perRow;
  const auto dotRow = [&](double v) {  // 0 at the top
    const double t = std::clamp(e.Below(v), 0.0, 1.0) * (dotRows - 1);
    return std::clamp(static_cast<int>(std::lround(t)), 0, dotRows - 1);
  };

  // The pounds along the y axis: a tick every other row at most, with a row between. More
  // ticks than rows cannot be apart, so no more are made; each step is at least twice the one
  // before, up to LARGEST_STEP, where at most three multiples fit.
  const auto most = static_cast<std::size_t>(rows) + 1;
  double step = NiceStep(e.HalfSpan() / std::max(rows / 2, 1) * 2, 1);
  std::vector<double> ticks = Ticks(e.lo, e.hi, step, most);
  for (;;) {
    bool apart = true;
    for (std::size_t i = 1; i < ticks.size(); ++i)
      apart = apart && dotRow(ticks[i - 1]) / perRow - dotRow(ticks[i]) / perRow >= 2;
    if (apart) break;
    const double next = NextStep(step);
    if (next == step) {  // the largest step: keep those a row apart from the one kept before
      std::vector<double> kept{ticks.front()};
      for (double t : ticks)
        if (dotRow(kept.back()) / perRow - dotRow(t) / perRow >= 2) kept.push_back(t);
      ticks = kept;
      break;
    }
    step = next;
    ticks = Ticks(e.lo, e.hi, step, most);
  }
  std::vector<std::string> labels(static_cast<std::size_t>(rows));
  int margin = 0;
  for (double t : ticks) {
    std::string& label = labels[static_cast<std::size_t>(dotRow(t) / perRow)];
    label = Pounds(t, u);
    margin = std::max(margin, TextWidth(label));
  }
  const int cols = std::max(style.width - margin - 1, 2);
  const int dotCols = cols * (u ? 2 : 1);

  // The plot: the series' dots, then the start line in the cells the series leaves empty.
  std::vector<std::vector<unsigned>> dots(static_cast<std::size_t>(rows),
                                          std::vector<unsigned>(static_cast<std::size_t>(cols)));
  const std::vector<Span> spans = DotColumns(buckets, e, dotCols);
  for (int d = 0; d < dotCols; ++d) {
    const Span& s = spans[static_cast<std::size_t>(d)];
    for (int y = dotRow(s.hi); y <= dotRow(s.lo); ++y) {
      unsigned& cell =
          dots[static_cast<std::size_t>(y / perRow)][static_cast<std::size_t>(u ? d / 2 : d)];
      cell |= u ? BrailleBit(y % perRow, d % 2) : 1;
    }
  }
  const bool startInside = e.start >= e.lo && e.start <= e.hi;
  // The row of the start line; above or below the plot when it falls outside.
  const int startRow = startInside ? dotRow(e.start) / perRow : e.start > e.hi ? -1 : rows;

  std::vector<std::vector<Cell>> grid;
  for (int r = 0; r < rows; ++r) {
    std::vector<Cell> line;
    const std::string& label = labels[static_cast<std::size_t>(r)];
    line.push_back({std::string(static_cast<std::size_t>(margin - TextWidth(label)), ' ') + label});
    line.push_back({u ? (label.empty() ? "\u2502" : "\u2524") : (label.empty() ? "|" : "+")});
    const std::string_view colour = !style.colour  ? ""
                                    : r < startRow ? GREEN
                                    : r > startRow ? RED
                                                   : "";
    for (int c = 0; c < cols; ++c) {
      const unsigned bits = dots[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (bits != 0) {
        // On the start line's own row, the side the cell ends on.
        const double end = spans[static_cast<std::size_t>(u ? 2 * c + 1 : c)].last;
        const std::string_view side = r != startRow || !style.colour ? colour
                                      : end > e.start                ? GREEN
                                      : end < e.start                ? RED
                                                                     : "";
        line.push_back({u ? Braille(bits) : "*", side});
      } else if (r == startRow) {
        // A dotted line at the start's own height: one dot in every other dot column.
        line.push_back({u ? Braille(BrailleBit(dotRow(e.start) % perRow, 0)) : "-"});
      } else {
        line.push_back({});
      }
    }
    grid.push_back(std::move(line));
  }

  // The rounds along the x axis: a label about every dozen columns, with a space between.
  const std::int64_t n = e.last - e.first + 1;
  const auto column = [&](std::int64_t round) {
    return static_cast<int>((round - e.first) * cols / n);
  };
  const int full = margin + 1 + cols;
  const auto place = [&](const std::vector<std::int64_t>& rounds, std::string* row) {
    // Where each label starts: the first from its column, the last ending at its column, the
    // rest centred on theirs; false when two would touch.
    int free = 0;
    std::vector<std::pair<int, std::string>> placed;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
      const std::string text = Grouped(rounds[i]);
      const int len = TextWidth(text);
      const int at = margin + 1 + column(rounds[i]);
      const int begin = i == 0 ? at : i + 1 == rounds.size() ? at - len + 1 : at - len / 2;
      if (begin < free) return false;
      placed.emplace_back(begin, text);
      free = begin + len + 1;
    }
    if (row)
      for (const auto& [begin, text] : placed)
        row->replace(static_cast<std::size_t>(begin), text.size(), text);
    return true;
  };
  std::vector<std::int64_t> roundTicks =
      RoundTicks(e, std::max(cols / 12, 1), [&](const std::vector<std::int64_t>& between) {
        std::vector<std::int64_t> all{e.first};
        all.insert(all.end(), between.begin(), between.end());
        all.push_back(e.last);
        return place(all, nullptr);
      });
  if (!place(roundTicks, nullptr)) roundTicks = {e.first};  // too narrow for the last too
  std::string numbers(static_cast<std::size_t>(full) + 32, ' ');
  place(roundTicks, &numbers);
  if (margin >= 5 && numbers.compare(0, 5, std::string(5, ' ')) == 0)
    numbers.replace(0, 5, "round");

  std::vector<Cell> axis{{std::string(static_cast<std::size_t>(margin), ' ')},
                         {u ? "\u2514" : "+"}};
  for (int c = 0; c < cols; ++c) axis.push_back({u ? "\u2500" : "-"});
  for (std::int64_t r : roundTicks)
    axis[static_cast<std::size_t>(2 + column(r))].glyph = u ? "\u252C" : "+";
  grid.push_back(std::move(axis));

  std::string out;
  for (const std::vector<Cell>& line : grid) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1].glyph == " ") --end;
    std::string_view open;
    for (std::size_t i = 0; i < end; ++i) {
      if (line[i].colour != open) {
        if (!open.empty()) out += PLAIN;
        open = line[i].colour;
        out += open;
      }
      out += line[i].glyph;
    }
    if (!open.empty()) out += PLAIN;
    out += '\n';
  }
  while (!numbers.empty() && numbers.back() == ' ') numbers.pop_back();
  out += numbers;
  out += '\n';
  return out;
}

// ---- the SVG chart ----

namespace {

// A coordinate with one decimal, whatever the locale.
std::string Number(double v) {
  v = std::clamp(v, -1e6, 1e6);  // a coordinate lies on the page; this keeps the text short
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, std::round(v * 10) / 10, std::chars_format::fixed, 1)
          .ptr;
  return std::string(text, end);
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr double SVG_WIDTH = 800, SVG_HEIGHT = 400;
constexpr double LEFT = 90, RIGHT = 780, TOP = 20, BOTTOM = 350;

}  // namespace

std::string ChartSvg(const std::vector<BalanceBucket>& buckets) {
  return ChartSvg(buckets, std::numeric_limits<double>::quiet_NaN());
}

std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Number(SVG_WIDTH) + "\" height=\"" + Number(SVG_HEIGHT) + "\" viewBox=\"0 0 " +
      Number(SVG_WIDTH) + " " + Number(SVG_HEIGHT) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<title>" +
      Escaped("Balance round by round") +
      "</title>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (buckets.empty()) {
    out += "<text x=\"" + Number(SVG_WIDTH / 2) + "\" y=\"" + Number(SVG_HEIGHT / 2) +
           "\" text-anchor=\"middle\">No rounds</text>\n</svg>\n";
    return out;
  }
  Extent e = Measure(buckets, start);
  const double margin = e.HalfSpan() * 0.06;  // the line clear of the top and the axis
  e.lo = std::max(e.lo - margin, -LARGEST);
  e.hi = std::min(e.hi + margin, LARGEST);
  const double n = static_cast<double>(e.last - e.first);
  const auto x = [&](std::int64_t round) {
    return n == 0 ? (LEFT + RIGHT) / 2
                  : LEFT + static_cast<double>(round - e.first) / n * (RIGHT - LEFT);
  };
  const auto y = [&](double v) { return BOTTOM - e.Above(v) * (BOTTOM - TOP); };
  const auto line = [&](double x1, double y1, double x2, double y2, std::string_view extra) {
    out += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + std::string(extra) + "/>\n";
  };

  // The axes, their ticks and labels.
  line(LEFT, TOP, LEFT, BOTTOM, "stroke=\"black\"");
  line(LEFT, BOTTOM, RIGHT, BOTTOM, "stroke=\"black\"");
  // About eight steps of the span; no more than twice that, whatever the doubles round to.
  for (double t : Ticks(e.lo, e.hi, NiceStep(e.HalfSpan() / 4, 1), 17)) {
    line(LEFT - 5, y(t), LEFT, y(t), "stroke=\"black\"");
    line(LEFT, y(t), RIGHT, y(t), "stroke=\"#dddddd\"");
    out += "<text x=\"" + Number(LEFT - 8) + "\" y=\"" + Number(y(t) + 4) +
           "\" text-anchor=\"end\">" + Escaped(Pounds(t, true)) + "</text>\n";
  }
  // Round labels about 80 units apart, at least 60 between centres.
  const std::vector<std::int64_t> rounds =
      RoundTicks(e, 8, [&](const std::vector<std::int64_t>& between) {
        double prev = x(e.first);
        for (std::int64_t r : between) {
          if (x(r) - prev < 60) return false;
          prev = x(r);
        }
        return between.empty() || x(e.last) - prev >= 60;
      });
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const double at = x(rounds[i]);
    line(at, BOTTOM, at, BOTTOM + 5, "stroke=\"black\"");
    const char* anchor = rounds.size() == 1 ? "middle" : i == 0 ? "start" : "middle";
    if (i + 1 == rounds.size() && rounds.size() > 1) anchor = "end";
    out += "<text x=\"" + Number(at) + "\" y=\"" + Number(BOTTOM + 18) + "\" text-anchor=\"" +
           anchor + "\">" + Escaped(Grouped(rounds[i])) + "</text>\n";
  }
  out += "<text x=\"" + Number((LEFT + RIGHT) / 2) + "\" y=\"" + Number(SVG_HEIGHT - 8) +
         "\" text-anchor=\"middle\">round</text>\n";
  out += "<text x=\"" + Number(LEFT - 8) + "\" y=\"" + Number(TOP - 6) + "\" text-anchor=\"end\">" +
         Escaped("balance") + "</text>\n";
  if (e.start >= e.lo && e.start <= e.hi)
    line(LEFT, y(e.start), RIGHT, y(e.start), "stroke=\"#888888\" stroke-dasharray=\"4 3\"");

  // The balance: a point per bucket, or its two extremes, the one nearer where the bucket ends
  // drawn last.
  out +=
      "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" "
      "stroke-linejoin=\"round\" points=\"";
  bool firstPoint = true;
  const auto point = [&](double px, double py) {
    if (!firstPoint) out += ' ';
    firstPoint = false;
    out += Number(px) + "," + Number(py);
  };
  for (const BalanceBucket& b : buckets) {
    if (b.min == b.max) {
      point((x(b.firstRound) + x(b.lastRound)) / 2, y(b.min));
      continue;
    }
    const bool endsHigh = b.max - b.last <= b.last - b.min;
    point(x(b.firstRound), y(endsHigh ? b.min : b.max));
    point(x(b.lastRound), y(endsHigh ? b.max : b.min));
  }
  out += "\"/>\n</svg>\n";
  return out;
}

}  // namespace dd
