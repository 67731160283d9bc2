#include "ledger/chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/screen.hpp"

namespace dd {
namespace {

// A balance that wanders like a player's: from £1,000, steps of a £25 wager won, lost or pushed,
// now and then doubled or a natural.
std::vector<double> Walk(int rounds, double start = 1000, double wager = 25) {
  std::vector<double> balances;
  std::uint32_t seed = 12345;
  double balance = start;
  for (int i = 0; i < rounds; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int roll = static_cast<int>((seed >> 16) % 20);
    const double won = roll < 9 ? -1 : roll < 11 ? 0 : roll < 18 ? 1 : roll < 19 ? 2 : 1.5;
    balance += (roll == 0 ? 2 : 1) * won * wager;
    balances.push_back(balance);
  }
  return balances;
}

std::vector<BalanceBucket> Series(const std::vector<double>& balances, std::size_t cap = 4096) {
  BalanceSeries series(cap);
  for (std::size_t i = 0; i < balances.size(); ++i)
    series.Add(static_cast<std::int64_t>(i) + 1, balances[i]);
  return series.Buckets();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  EXPECT_EQ(from, text.size()) << "the last line has no newline";
  return lines;
}

// The characters of a line as the terminal shows them, colour sequences left out.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1B') {
      i = line.find('m', i) + 1;
      continue;
    }
    std::size_t len = 1;
    while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80)
      ++len;
    cells.push_back(line.substr(i, len));
    i += len;
  }
  return cells;
}

// A cell of the series: a braille cell with a dot, or ASCII's star.
bool IsSeries(const std::string& cell, bool unicode) {
  if (!unicode) return cell == "*";
  return cell.size() == 3 && cell != "\u2800" && cell >= "\u2800" && cell <= "\u28FF";
}

TEST(BalanceSeries, KeepsEachBucketsRoundsLowestHighestAndLastWithinTheCap) {
  struct Case {
    std::size_t cap;
    int rounds;
    std::int64_t width;  // of every bucket once the rounds are in
  };
  const Case cases[] = {
      {4, 1, 1},       {4, 4, 1},       {4, 5, 2},      {4, 8, 2},
      {4, 9, 4},       {4, 17, 8},      {5, 11, 4},     {1, 7, 8},
      {4096, 4096, 1}, {4096, 4097, 2}, {16, 1000, 64}, {4096, 1'000'000, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", " << c.rounds << " rounds");
    const std::vector<double> balances = Walk(c.rounds);
    BalanceSeries series(c.cap);
    for (int i = 0; i < c.rounds; ++i) series.Add(i + 1, balances[static_cast<std::size_t>(i)]);
    EXPECT_EQ(series.Width(), c.width);
    const std::vector<BalanceBucket>& buckets = series.Buckets();
    ASSERT_LE(buckets.size(), c.cap);
    ASSERT_EQ(buckets.size(), static_cast<std::size_t>((c.rounds + c.width - 1) / c.width));
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const BalanceBucket& b = buckets[k];
      const std::int64_t from = 1 + static_cast<std::int64_t>(k) * c.width;
      const std::int64_t to = std::min<std::int64_t>(from + c.width - 1, c.rounds);
      ASSERT_EQ(b.firstRound, from) << "bucket " << k;
      ASSERT_EQ(b.lastRound, to) << "bucket " << k;
      const auto begin = balances.begin() + from - 1, end = balances.begin() + to;
      ASSERT_EQ(b.min, *std::min_element(begin, end)) << "bucket " << k;
      ASSERT_EQ(b.max, *std::max_element(begin, end)) << "bucket " << k;
      ASSERT_EQ(b.first, *begin) << "bucket " << k;
      ASSERT_EQ(b.last, *(end - 1)) << "bucket " << k;
    }
  }
}

TEST(BalanceSeries, ARoundGoingBackCountsAsTheLastOneAndNoNumberIsLeftOut) {
  BalanceSeries series(4);
  series.Add(1, 10);
  series.Add(2, 20);
  series.Add(1, 5);
  series.Add(3, std::nan(""));  // no balance: left out
  ASSERT_EQ(series.Buckets().size(), 2u);
  const BalanceBucket& b = series.Buckets().back();
  EXPECT_EQ(b.firstRound, 2);
  EXPECT_EQ(b.lastRound, 2);
  EXPECT_EQ(b.min, 5);
  EXPECT_EQ(b.last, 5);
}

// Three hundred rounds of the walk: the golden charts of the terminal.
TEST(ChartText, MatchesTheGoldenChartsOfAFixedSeries) {
  const std::vector<BalanceBucket> buckets = Series(Walk(300));
  struct Case {
    ChartStyle style;
    const char* golden;
  };
  const Case cases[] = {
      {{.unicode = true, .colour = false}, "chart-utf8.txt"},
      {{.unicode = false, .colour = false}, "chart-ascii.txt"},
      {{.unicode = true, .colour = true}, "chart-colour.txt"},
      {{.unicode = false, .colour = false, .width = 50, .height = 8, .start = 1000},
       "chart-ascii-small.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_TRUE(test::MatchesGoldenText(ChartText(buckets, c.style), c.golden));
  }
}

// What must hold of any chart: its size, the labels of its ends, a series in every column,
// colour only when asked, plain ASCII outside UTF-8.
TEST(ChartText, FitsItsSizeAndDrawsEveryColumnForEveryKindOfSeries) {
  struct Case {
    const char* name;
    std::function<std::vector<BalanceBucket>()> buckets;
    std::vector<std::string> labels;  // in UTF-8; "£" reads "#" in ASCII
  };
  const Case cases[] = {
      {"one round",
       [] { return Series({1025}); },
       {"\xC2\xA3"
        "1,025",
        " 1\n"}},
      {"flat",
       [] { return Series(std::vector<double>(500, 1000)); },
       {"\xC2\xA3"
        "1,000",
        "500"}},
      {"below nothing", [] { return Series(Walk(400, -2000)); }, {"-\xC2\xA3", "400"}},
      {"across nothing",
       [] { return Series(Walk(400, 0)); },
       {"\xC2\xA3"
        "0",
        "400\n"}},
      {"millions of rounds", [] { return Series(Walk(3'000'000)); }, {"3,000,000", ",000,000"}},
      {"wagers of 100,000",
       [] { return Series(Walk(2000, 5'000'000, 100'000)); },
       {",000,000", "2,000\n"}},
      {"flat at a billion billion",
       [] { return Series(std::vector<double>(10, 1e18)); },
       {"1,000,000,000,000,000,000", "10\n"}},
      {"two rounds",
       [] {
         return Series({10, 20});
       },
       {" 1 ", " 2\n"}},
  };
  // Measured from far below, so that no start line mixes with the series.
  const ChartStyle styles[] = {
      {.unicode = true, .colour = false, .start = -1e300},
      {.unicode = false, .colour = false, .start = -1e300},
      {.unicode = true, .colour = true, .width = 60, .height = 10, .start = -1e300},
      {.unicode = false, .colour = true, .width = 120, .height = 30, .start = -1e300},
  };
  for (const Case& c : cases) {
    const std::vector<BalanceBucket> buckets = c.buckets();
    for (const ChartStyle& style : styles) {
      SCOPED_TRACE(testing::Message()
                   << c.name << ", " << style.width << "x" << style.height
                   << (style.unicode ? " UTF-8" : " ASCII") << (style.colour ? " colour" : ""));
      const std::string chart = ChartText(buckets, style);
      const std::vector<std::string> lines = Lines(chart);
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(style.height)) << chart;
      EXPECT_EQ(chart.find('\x1B') != std::string::npos, style.colour) << chart;
      if (!style.unicode) {
        EXPECT_TRUE(std::all_of(chart.begin(), chart.end(), [](char ch) {
          return static_cast<unsigned char>(ch) < 0x80;
        })) << chart;
      }
      std::size_t plotFrom = 0;  // the first column of the plot: after the y axis
      for (const std::string& line : lines) {
        const std::vector<std::string> cells = Cells(line);
        EXPECT_LE(cells.size(), static_cast<std::size_t>(style.width)) << line;
        for (std::size_t i = 0; i < cells.size(); ++i)
          if (cells[i] == (style.unicode ? "\u2502" : "|") && plotFrom == 0) plotFrom = i + 1;
      }
      ASSERT_GT(plotFrom, 0u) << chart;
      const std::size_t columns = static_cast<std::size_t>(style.width) - plotFrom;
      std::vector<int> drawn(columns);
      for (std::size_t r = 0; r + 2 < lines.size(); ++r) {
        const std::vector<std::string> cells = Cells(lines[r]);
        for (std::size_t i = plotFrom; i < cells.size(); ++i)
          drawn[i - plotFrom] += IsSeries(cells[i], style.unicode);
      }
      for (std::size_t col = 0; col < columns; ++col)
        EXPECT_GT(drawn[col], 0) << "nothing drawn in column " << col << "\n" << chart;
      for (std::string label : c.labels) {
        if (!style.unicode && label.find("\xC2\xA3") != std::string::npos)
          label.replace(label.find("\xC2\xA3"), 2, "#");
        EXPECT_NE(chart.find(label), std::string::npos) << label << "\n" << chart;
      }
    }
  }
}

TEST(ChartText, RisesUpTheScreenAndColoursBySideOfTheStart) {
  std::vector<double> rising;
  for (int i = 1; i <= 200; ++i) rising.push_back(900 + i);
  const ChartStyle style{.unicode = false, .colour = true, .width = 60, .height = 12};
  const std::vector<std::string> lines = Lines(ChartText(Series(rising), style));
  ASSERT_EQ(lines.size(), 12u);
  const std::vector<std::string> top = Cells(lines.front()), bottom = Cells(lines[9]);
  EXPECT_EQ(top.back(), "*") << lines.front();  // the last round at the top right
  const std::size_t plotFrom =
      static_cast<std::size_t>(std::find(bottom.begin(), bottom.end(), "|") - bottom.begin() + 1);
  ASSERT_LT(plotFrom, bottom.size()) << lines[9];
  EXPECT_EQ(bottom[plotFrom], "*") << lines[9];  // the first at the bottom left
  // Measured from the first round, everything after it is above: green.
  EXPECT_NE(lines.front().find("\x1B[32m"), std::string::npos) << lines.front();
  EXPECT_EQ(lines.front().find("\x1B[31m"), std::string::npos) << lines.front();
  // Measured from £1,100, the top is above and the bottom below it, with the line between.
  const std::vector<std::string> split = Lines(
      ChartText(Series(rising),
                {.unicode = false, .colour = true, .width = 60, .height = 12, .start = 1000}));
  EXPECT_NE(split.front().find("\x1B[32m"), std::string::npos) << split.front();
  EXPECT_NE(split[9].find("\x1B[31m"), std::string::npos) << split[9];
  EXPECT_TRUE(std::any_of(split.begin(), split.end() - 2, [](const std::string& line) {
    return line.find("---") != std::string::npos;
  })) << "no start line";
}

TEST(ChartText, DrawsNothingWithoutRounds) {
  EXPECT_EQ(ChartText({}, {}), "");
}

// ---- the SVG ----

// Checks what a browser's XML parser needs: one root element, tags that open and close in
// order, attributes quoted and not repeated, no raw '&' or '<' in text or attributes, and only
// the five named entities or character references. Returns what is wrong, or "".
std::string XmlFault(const std::string& xml) {
  std::vector<std::string> open;
  bool rootSeen = false;
  const auto entity = [&](std::size_t at) {
    const std::size_t semi = xml.find(';', at);
    if (semi == std::string::npos) return false;
    const std::string name = xml.substr(at + 1, semi - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
      return true;
    return name.size() > 1 && name[0] == '#' &&
           name.find_first_not_of("0123456789", 1) == std::string::npos;
  };
  const auto isName = [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == ':' || ch == '_';
  };
  std::size_t i = 0;
  if (xml.compare(0, 5, "<?xml") == 0) i = xml.find("?>") + 2;
  while (i < xml.size()) {
    if (xml[i] == '&') {
      if (!entity(i)) return "a raw & at " + std::to_string(i);
      ++i;
      continue;
    }
    if (xml[i] != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(xml[i])))
        return "text outside the root at " + std::to_string(i);
      ++i;
      continue;
    }
    const bool closing = xml[i + 1] == '/';
    std::size_t j = i + 1 + closing;
    const std::size_t nameFrom = j;
    while (j < xml.size() && isName(xml[j])) ++j;
    const std::string name = xml.substr(nameFrom, j - nameFrom);
    if (name.empty()) return "a raw < at " + std::to_string(i);
    std::vector<std::string> attributes;
    for (;;) {
      while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j]))) ++j;
      if (j >= xml.size()) return "an unfinished tag " + name;
      if (xml[j] == '>' || xml.compare(j, 2, "/>") == 0) break;
      if (closing) return "attributes on a closing tag " + name;
      const std::size_t attrFrom = j;
      while (j < xml.size() && isName(xml[j])) ++j;
      const std::string attr = xml.substr(attrFrom, j - attrFrom);
      if (attr.empty() || xml[j] != '=' || xml[j + 1] != '"')
        return "an unquoted attribute in " + name + " at " + std::to_string(j);
      if (std::find(attributes.begin(), attributes.end(), attr) != attributes.end())
        return "attribute " + attr + " twice in " + name;
      attributes.push_back(attr);
      const std::size_t end = xml.find('"', j + 2);
      if (end == std::string::npos) return "an unclosed attribute in " + name;
      for (std::size_t k = j + 2; k < end; ++k) {
        if (xml[k] == '<') return "a raw < in attribute " + attr;
        if (xml[k] == '&' && !entity(k)) return "a raw & in attribute " + attr;
      }
      j = end + 1;
    }
    const bool empty = xml[j] == '/';
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
    } else if (!empty) {
      if (open.empty() && rootSeen) return "a second root element " + name;
      rootSeen = true;
      open.push_back(name);
    } else if (open.empty()) {
      return "an empty root element " + name;
    }
    i = j + (empty ? 2 : 1);
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  if (!rootSeen) return "no root element";
  return "";
}

TEST(XmlFault, FindsTheFaultsOfBrokenDocuments) {
  const std::pair<const char*, bool> cases[] = {
      {"<svg a=\"1\"><text>x &amp; y</text></svg>", true},
      {"<svg a=\"1\"><text>x & y</text></svg>", false},
      {"<svg a=1></svg>", false},
      {"<svg><text>a < b</text></svg>", false},
      {"<svg><g></svg></g>", false},
      {"<svg><g></svg>", false},
      {"<svg a=\"1\" a=\"2\"></svg>", false},
      {"<svg></svg><svg></svg>", false},
      {"<svg><line x=\"1\"/></svg>", true},
  };
  for (const auto& [xml, good] : cases) EXPECT_EQ(XmlFault(xml).empty(), good) << xml;
}

// The points of the document's one polyline.
std::vector<std::pair<double, double>> Points(const std::string& svg) {
  std::vector<std::pair<double, double>> points;
  const std::size_t line = svg.find("<polyline");
  EXPECT_EQ(svg.find("<polyline", line + 1), std::string::npos) << "more than one polyline";
  if (line == std::string::npos) return points;
  const std::size_t from = svg.find("points=\"", line) + 8;
  const std::string list = svg.substr(from, svg.find('"', from) - from);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t used = 0;
    const double px = std::stod(list.substr(at), &used);
    at += used;
    EXPECT_EQ(list[at], ',') << list;
    const double py = std::stod(list.substr(at + 1), &used);
    at += 1 + used;
    points.emplace_back(px, py);
    while (at < list.size() && list[at] == ' ') ++at;
  }
  return points;
}

TEST(ChartSvg, IsWellFormedWithAPointPerRoundOrTwoPerMergedBucket) {
  struct Case {
    const char* name;
    std::vector<BalanceBucket> buckets;
    std::size_t points;
  };
  const std::vector<BalanceBucket> merged = Series(Walk(100'000));
  std::size_t mergedPoints = 0;
  for (const BalanceBucket& b : merged) mergedPoints += b.min == b.max ? 1 : 2;
  const Case cases[] = {
      {"one round", Series({1025}), 1},
      {"flat", Series(std::vector<double>(500, 1000)), 500},
      {"negative", Series(Walk(300, -5000)), 300},
      {"300 rounds", Series(Walk(300)), 300},
      {"flat in buckets of 2", Series(std::vector<double>(100, 40), 64), 50},
      {"100,000 rounds", merged, mergedPoints},
      {"huge", Series(Walk(2000, 1e9, 100'000)), 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = ChartSvg(c.buckets);
    EXPECT_EQ(XmlFault(svg), "");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 800.0 400.0\""), std::string::npos);
    EXPECT_NE(svg.find("\xC2\xA3"), std::string::npos) << "no pound labels";
    const std::vector<std::pair<double, double>> points = Points(svg);
    EXPECT_EQ(points.size(), c.points);
    for (const auto& [px, py] : points) {
      ASSERT_TRUE(px >= 0 && px <= 800 && py >= 0 && py <= 400) << px << "," << py;
    }
    // Left to right, in the order of the rounds.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  }
  EXPECT_EQ(XmlFault(ChartSvg({})), "");
}

TEST(ChartSvg, LabelsTheEndsAndDrawsTheStartLineWhereItFallsInside) {
  std::vector<double> rising;
  for (int i = 1; i <= 1000; ++i) rising.push_back(i * 10.0);
  const std::string svg = ChartSvg(Series(rising), 5000);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1,000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\xC2\xA3"
                     "10,000</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
  EXPECT_EQ(ChartSvg(Series(rising), 50'000).find("stroke-dasharray"), std::string::npos);
}

// ---- balances at the ends of what a double holds ----

TEST(ChartText, TicksEndForBalancesPast2To53AFewPoundsApart) {
  // Past 2^53 a counter of ticks one pound apart stopped moving, and the chart grew without
  // end. Two doubles apart there are 2 pounds.
  const std::vector<BalanceBucket> buckets =
      Series({9007199254740992.0, 9007199254740996.0, 9007199254740994.0});
  for (const ChartStyle& style :
       {ChartStyle{}, ChartStyle{.unicode = false, .height = 3}, ChartStyle{.height = 40}}) {
    const std::string chart = ChartText(buckets, style);
    ASSERT_EQ(Lines(chart).size(), static_cast<std::size_t>(style.height)) << chart;
    EXPECT_NE(chart.find("9,007,199,254,740,99"), std::string::npos) << chart;
  }
  const std::string svg = ChartSvg(buckets);
  EXPECT_EQ(XmlFault(svg), "");
  EXPECT_NE(svg.find("9,007,199,254,740,99"), std::string::npos) << svg;
}

TEST(ChartSvg, BalancesOfPlusAndMinus1e308HaveFiniteCoordinates) {
  // Their span is past the largest double: every coordinate was nan.
  const std::vector<BalanceBucket> buckets = Series({1e308, -1e308, 1.7976931348623157e308});
  const std::string svg = ChartSvg(buckets, -1.5e308);
  EXPECT_EQ(XmlFault(svg), "");
  for (const char* word : {"nan", "inf"}) EXPECT_EQ(svg.find(word), std::string::npos) << svg;
  const std::vector<std::pair<double, double>> points = Points(svg);
  ASSERT_EQ(points.size(), 3u);
  for (const auto& [px, py] : points) EXPECT_TRUE(px >= 0 && px <= 800 && py >= 0 && py <= 400);
  EXPECT_LT(points[0].second, points[1].second);  // 1e308 above -1e308
  EXPECT_LT(points[2].second, points[0].second);
  // The text chart of the same: its size, the top and bottom rows drawn.
  const ChartStyle style{.unicode = false};
  const std::string chart = ChartText(buckets, style);
  const std::vector<std::string> lines = Lines(chart);
  ASSERT_EQ(lines.size(), 16u) << chart;
  EXPECT_NE(lines[0].find('*'), std::string::npos) << chart;
  EXPECT_NE(lines[13].find('*'), std::string::npos) << chart;
  for (const char* word : {"nan", "inf", "INF"})
    EXPECT_EQ(chart.find(word), std::string::npos) << chart;
}

}  // namespace
}  // namespace dd
