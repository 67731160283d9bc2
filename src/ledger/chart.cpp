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

int ChartWidth(bool terminal, std::optional<int> terminalColumns, const char* columnsVariable) {
  constexpr int PIPE = 80, NARROWEST = 40;
  if (!terminal) return PIPE;
  int columns = terminalColumns && *terminalColumns > 0 ? *terminalColumns : 0;
  if (columns == 0 && columnsVariable != nullptr) {
    const std::string_view text(columnsVariable);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc{} && end == text.data() + text.size() && value > 0) columns = value;
  }
  if (columns == 0) columns = PIPE;
  return std::max(columns, NARROWEST);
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
// The plot's frame; the left edge follows the widest pound label.
constexpr double RIGHT = 780, TOP = 52, BOTTOM = 318;
constexpr double PAGE_MARGIN = 10;
constexpr double FONT = 12, TITLE_FONT = 14;
// The rows under the plot: round numbers, the axis's name, the legend's two rows.
constexpr double ROUND_ROW = BOTTOM + 16, AXIS_ROW = 350, LEGEND_ROW = 370, EXPECTED_ROW = 390;
constexpr double TITLE_ROW = 18, HEADING_ROW = 36;

constexpr std::string_view BALANCE_COLOUR = "#1f5fbf";
constexpr std::string_view EXPECTED_COLOUR = "#d9822b";
constexpr std::string_view START_COLOUR = "#555555";
constexpr std::string_view ABOVE_FILL = "#e3f4e1";
constexpr std::string_view BELOW_FILL = "#fbe4e1";

// A label's box by the usual estimate of a sans-serif face: each character 0.6 of the size
// across, from 0.8 of it above the baseline to 0.25 below.
struct Box {
  double x0, y0, x1, y1;
  [[nodiscard]] bool Meets(const Box& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
};
enum class Anchor : unsigned char { Start, Middle, End };
Box BoxOf(std::string_view text, double x, double y, Anchor anchor, double size) {
  const double width = TextWidth(text) * 0.6 * size;
  const double x0 = anchor == Anchor::Start    ? x
                    : anchor == Anchor::Middle ? x - width / 2
                                               : x - width;
  return {x0, y - 0.8 * size, x0 + width, y + 0.25 * size};
}

// The first `columns` characters of a UTF-8 text.
std::string FirstCharacters(std::string_view text, int columns) {
  std::size_t at = 0;
  for (int n = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && n++ == columns) break;
  }
  return std::string(text.substr(0, at));
}

// Pounds with their sign and pence where there are any: "+£35", "-£4.50", "£0".
std::string SignedPounds(double value) {
  if (!std::isfinite(value)) return "out of range";
  const double rounded = std::fabs(value) >= 0x1p52 ? value : std::round(value * 100) / 100;
  std::string digits;
  AppendFormat(digits, rounded == std::floor(rounded) ? "%.0f" : "%.2f", std::fabs(rounded));
  if (rounded == 0)
    return "\xC2\xA3"
           "0";
  return std::string(rounded < 0 ? "-" : "+") + "\xC2\xA3" + Grouped(digits);
}

// The files read, as many as fit in `columns`, then how many more.
std::string FilesText(const std::vector<std::string>& files, int columns) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i];
    const std::string more = " and " + std::to_string(files.size() - i) + " more";
    const std::string joined = out + (i ? ", " : "") + name;
    const bool last = i + 1 == files.size();
    if (TextWidth(joined) + (last ? 0 : TextWidth(", and 99 more")) <= columns) {
      out = joined;
      continue;
    }
    if (i == 0) {  // one name too long for the line: its start
      const int room = columns - (last ? 0 : TextWidth(more)) - 3;
      return FirstCharacters(name, std::max(room, 1)) + "..." + (last ? "" : more);
    }
    return out + more;
  }
  return out;
}

}  // namespace

std::string ChartSvg(const std::vector<BalanceBucket>& buckets) {
  return ChartSvg(buckets, std::numeric_limits<double>::quiet_NaN());
}

std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start) {
  SvgHeading heading;
  if (!buckets.empty()) {
    heading.rounds =
        static_cast<std::uint64_t>(buckets.back().lastRound - buckets.front().firstRound + 1);
    heading.net = buckets.back().last - (std::isnan(start) ? buckets.front().first : start);
  }
  return ChartSvg(buckets, start, heading, {});
}

std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start,
                     const SvgHeading& heading, const std::vector<BalanceBucket>& expected) {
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
  const auto text = [&](double x, double y, Anchor anchor, std::string_view words,
                        std::string_view extra = {}) {
    static constexpr const char* ANCHORS[] = {"start", "middle", "end"};
    out += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" +
           ANCHORS[static_cast<int>(anchor)] + "\"" + (extra.empty() ? "" : " ") +
           std::string(extra) + ">" + Escaped(words) + "</text>\n";
  };

  // The heading: the files, then the rounds, the net and the net per round.
  const int titleColumns = static_cast<int>((SVG_WIDTH - 2 * PAGE_MARGIN) / (0.66 * TITLE_FONT));
  const std::string title = heading.files.empty() ? std::string("Balance round by round")
                                                  : FilesText(heading.files, titleColumns);
  text(PAGE_MARGIN, TITLE_ROW, Anchor::Start, title,
       "font-size=\"" + Number(TITLE_FONT) + "\" font-weight=\"bold\"");
  if (buckets.empty()) {
    text(SVG_WIDTH / 2, SVG_HEIGHT / 2, Anchor::Middle, "No rounds");
    out += "</svg>\n";
    return out;
  }
  std::string line = Grouped(heading.rounds) + (heading.rounds == 1 ? " round" : " rounds") +
                     ", net " + SignedPounds(heading.net);
  if (std::isfinite(heading.netPerWager)) {
    AppendFormat(line, ", net per round %+.2f %% of the wagers", 100 * heading.netPerWager);
  }
  text(PAGE_MARGIN, HEADING_ROW, Anchor::Start, line);

  Extent e = Measure(buckets, start);
  for (const BalanceBucket& b : expected) {
    e.lo = std::min(e.lo, b.min);
    e.hi = std::max(e.hi, b.max);
  }
  // The start always inside, so that the picture shows which side of it the balance is on.
  e.lo = std::min(e.lo, e.start);
  e.hi = std::max(e.hi, e.start);
  const double margin = e.HalfSpan() * 0.06;  // the line clear of the top and the axis
  e.lo = std::max(e.lo - margin, -LARGEST);
  e.hi = std::min(e.hi + margin, LARGEST);
  const auto y = [&](double v) { return BOTTOM - e.Above(v) * (BOTTOM - TOP); };

  // The pounds up the left: the start's own label first, then the ticks that keep clear of it
  // and of each other. The plot begins right of the widest.
  const std::string startLabel = Pounds(e.start, true);
  // About eight steps of the span; no more than twice that, whatever the doubles round to.
  const std::vector<double> ticks = Ticks(e.lo, e.hi, NiceStep(e.HalfSpan() / 4, 1), 17);
  double widest = TextWidth(startLabel);
  for (double t : ticks) widest = std::max<double>(widest, TextWidth(Pounds(t, true)));
  const double left = std::clamp(PAGE_MARGIN + widest * 0.6 * FONT + 10, 60.0, 400.0);
  const double labelX = left - 8;
  const Box startBox = BoxOf(startLabel, labelX, y(e.start) + 4, Anchor::End, FONT);
  std::vector<std::pair<double, std::string>> tickLabels;
  std::vector<Box> kept{startBox};
  for (double t : ticks) {
    std::string label = Pounds(t, true);
    const Box box = BoxOf(label, labelX, y(t) + 4, Anchor::End, FONT);
    if (std::any_of(kept.begin(), kept.end(), [&](const Box& k) { return k.Meets(box); })) continue;
    kept.push_back(box);
    tickLabels.emplace_back(t, std::move(label));
  }

  const double n = static_cast<double>(e.last - e.first);
  const auto x = [&](std::int64_t round) {
    return n == 0 ? (left + RIGHT) / 2
                  : left + static_cast<double>(round - e.first) / n * (RIGHT - left);
  };
  const auto rule = [&](double x1, double y1, double x2, double y2, std::string_view extra) {
    out += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + std::string(extra) + "/>\n";
  };
  const auto rect = [&](double x0, double y0, double x1, double y1, std::string_view extra) {
    out += "<rect x=\"" + Number(x0) + "\" y=\"" + Number(y0) + "\" width=\"" +
           Number(std::max(x1 - x0, 0.0)) + "\" height=\"" + Number(std::max(y1 - y0, 0.0)) +
           "\" " + std::string(extra) + "/>\n";
  };

  // Above the start tinted green, below it red.
  const double startY = y(e.start);
  rect(left, TOP, RIGHT, startY, "fill=\"" + std::string(ABOVE_FILL) + "\"");
  rect(left, startY, RIGHT, BOTTOM, "fill=\"" + std::string(BELOW_FILL) + "\"");

  // The axes, their ticks and labels.
  for (const auto& [t, label] : tickLabels) {
    rule(left - 5, y(t), left, y(t), "stroke=\"black\"");
    rule(left, y(t), RIGHT, y(t), "stroke=\"#ffffff\" stroke-opacity=\"0.8\"");
    text(labelX, y(t) + 4, Anchor::End, label);
  }
  rule(left, TOP, left, BOTTOM, "stroke=\"black\"");
  rule(left, BOTTOM, RIGHT, BOTTOM, "stroke=\"black\"");
  // The round numbers, their boxes kept a few units apart.
  const auto roundBox = [&](std::int64_t round, std::size_t i, std::size_t count) {
    const Anchor anchor = count == 1       ? Anchor::Middle
                          : i == 0         ? Anchor::Start
                          : i + 1 == count ? Anchor::End
                                           : Anchor::Middle;
    return std::pair{anchor, BoxOf(Grouped(round), x(round), ROUND_ROW, anchor, FONT)};
  };
  const std::vector<std::int64_t> rounds =
      RoundTicks(e, 8, [&](const std::vector<std::int64_t>& between) {
        std::vector<std::int64_t> all{e.first};
        all.insert(all.end(), between.begin(), between.end());
        all.push_back(e.last);
        for (std::size_t i = 1; i < all.size(); ++i) {
          if (roundBox(all[i - 1], i - 1, all.size()).second.x1 + 12 >
              roundBox(all[i], i, all.size()).second.x0)
            return false;
        }
        return true;
      });
  std::vector<std::int64_t> shown = rounds;
  if (shown.size() == 2 &&
      roundBox(shown[0], 0, 2).second.x1 + 12 > roundBox(shown[1], 1, 2).second.x0)
    shown.pop_back();  // the first and last too close: the first alone
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double at = x(shown[i]);
    rule(at, BOTTOM, at, BOTTOM + 5, "stroke=\"black\"");
    text(at, ROUND_ROW, roundBox(shown[i], i, shown.size()).first, Grouped(shown[i]));
  }
  text((left + RIGHT) / 2, AXIS_ROW, Anchor::Middle, "round");

  // The start: a dashed line across and its pounds on the axis.
  rule(left, startY, RIGHT, startY,
       "stroke=\"" + std::string(START_COLOUR) + "\" stroke-dasharray=\"4 3\"");
  text(labelX, startY + 4, Anchor::End, startLabel,
       "font-weight=\"bold\" fill=\"" + std::string(START_COLOUR) + "\"");

  // A series: a point per bucket, or its two extremes, the one nearer where the bucket ends
  // drawn last; a series of one point is a dot, as a line of one point shows nothing.
  const auto series = [&](const std::vector<BalanceBucket>& of, std::string_view id,
                          std::string_view colour, std::string_view extra) {
    std::vector<std::pair<double, double>> points;
    for (const BalanceBucket& b : of) {
      if (b.min == b.max) {
        points.emplace_back((x(b.firstRound) + x(b.lastRound)) / 2, y(b.min));
        continue;
      }
      const bool endsHigh = b.max - b.last <= b.last - b.min;
      points.emplace_back(x(b.firstRound), y(endsHigh ? b.min : b.max));
      points.emplace_back(x(b.lastRound), y(endsHigh ? b.max : b.min));
    }
    out += "<polyline id=\"" + std::string(id) + "\" fill=\"none\" stroke=\"" +
           std::string(colour) + "\" stroke-width=\"1.5\" stroke-linejoin=\"round\"" +
           (extra.empty() ? "" : " ") + std::string(extra) + " points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i) out += ' ';
      out += Number(points[i].first) + "," + Number(points[i].second);
    }
    out += "\"/>\n";
    if (points.size() == 1) {
      out += "<circle id=\"" + std::string(id) + "-point\" cx=\"" + Number(points[0].first) +
             "\" cy=\"" + Number(points[0].second) + "\" r=\"3.5\" fill=\"" + std::string(colour) +
             "\"/>\n";
    }
  };
  if (!expected.empty()) series(expected, "expected", EXPECTED_COLOUR, "stroke-dasharray=\"6 3\"");
  series(buckets, "balance", BALANCE_COLOUR, {});

  // The legend: what each line and tint is.
  const double legendFrom = std::min(left, 90.0);
  double at = legendFrom;
  const auto entry = [&](double row, std::string_view swatch, std::string_view words) {
    out += std::string(swatch);
    text(at + 22, row, Anchor::Start, words);
    at += 22 + TextWidth(words) * 0.6 * FONT + 18;
  };
  const auto swatchLine = [&](double row, std::string_view colour, std::string_view extra) {
    return "<line x1=\"" + Number(at) + "\" y1=\"" + Number(row - 4) + "\" x2=\"" +
           Number(at + 16) + "\" y2=\"" + Number(row - 4) + "\" stroke=\"" + std::string(colour) +
           "\" stroke-width=\"2\"" + (extra.empty() ? "" : " ") + std::string(extra) + "/>\n";
  };
  const auto swatchFill = [&](double row, std::string_view fill) {
    return "<rect x=\"" + Number(at) + "\" y=\"" + Number(row - 10) +
           "\" width=\"16\" height=\"10\" fill=\"" + std::string(fill) +
           "\" stroke=\"#999999\"/>\n";
  };
  entry(LEGEND_ROW, swatchLine(LEGEND_ROW, BALANCE_COLOUR, {}), "balance");
  entry(LEGEND_ROW, swatchLine(LEGEND_ROW, START_COLOUR, "stroke-dasharray=\"4 3\""),
        "start " + startLabel);
  entry(LEGEND_ROW, swatchFill(LEGEND_ROW, ABOVE_FILL), "above the start");
  entry(LEGEND_ROW, swatchFill(LEGEND_ROW, BELOW_FILL), "below the start");
  if (!expected.empty()) {
    at = legendFrom;
    entry(EXPECTED_ROW, swatchLine(EXPECTED_ROW, EXPECTED_COLOUR, "stroke-dasharray=\"6 3\""),
          std::string(EXPECTED_LEGEND));
  }
  out += "</svg>\n";
  return out;
}

}  // namespace dd
