/*
 * Tests the balance series and the two charts made from it, one for the terminal and one as SVG,
 * along with the choice of the terminal chart's width. Most tests make balances by hand or with a
 * repeatable pseudo-random walk, merge them into buckets, draw a chart and then read the drawing
 * back as data. For the terminal that means splitting the text into lines and the lines into
 * visible cells; for the SVG it means finding tags, points and labels by plain string search. That
 * search counts on tidy markup, so a small XML checker, itself tested here, usually passes the
 * document first. The helpers share no state, and apart from the golden files the expected values
 * are worked out in the tests themselves.
 */
#include "ledger/chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

// A balance that wanders like a player's: from £1,000, steps of a £25 wager won, lost or pushed,
// now and then doubled or a natural.
std::vector<double> Walk(int rounds, double start = 1000, double wager = 25) {
  // The generator is seeded with a constant and steps in unsigned 32-bit arithmetic, where
  // overflow wraps by definition, so a given call yields the same balances on every run. The
  // golden charts depend on this: changing the seed, the multipliers or the roll table changes
  // them.
  std::vector<double> balances;
  std::uint32_t seed = 12345;
  double balance = start;
  for (int i = 0; i < rounds; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The high half of the seed is used because the low bits of such a generator repeat after
    // short periods.
    const int roll = static_cast<int>((seed >> 16) % 20);
    // With a wager of 25, rolls 1 to 8 lose 25, 9 and 10 leave the balance alone, 11 to 17 win 25,
    // 18 wins 50 and 19 wins 37.50. Roll 0 is a loss that the next line doubles to 50.
    const double won = roll < 9 ? -1 : roll < 11 ? 0 : roll < 18 ? 1 : roll < 19 ? 2 : 1.5;
    balance += (roll == 0 ? 2 : 1) * won * wager;
    balances.push_back(balance);
  }
  return balances;
}

// Rounds are numbered from 1, so balances[0] belongs to round 1. Up to `cap` rounds keep a bucket
// of their own; beyond that neighbours are merged, which the tests below provoke with long walks
// or a small cap.
std::vector<BalanceBucket> Series(const std::vector<double>& balances, std::size_t cap = 4096) {
  BalanceSeries series(cap);
  for (std::size_t i = 0; i < balances.size(); ++i)
    series.Add(static_cast<std::int64_t>(i) + 1, balances[i]);
  return series.Buckets();
}

// Splits at newlines and leaves them out of the results. Text after the last newline would not be
// returned, so the check at the end reports it instead of letting it vanish; empty text gives no
// lines and passes.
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
    // A colour sequence runs from the escape character to its closing 'm' and takes no room on the
    // screen, so reading resumes just past the 'm'.
    if (line[i] == '\x1B') {
      i = line.find('m', i) + 1;
      continue;
    }
    std::size_t len = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The pound sign, C2 A3, thus becomes
    // one cell of two bytes, and a braille character one cell of three, which lets cells be
    // counted as columns.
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
  // The braille block runs from U+2800 to U+28FF, three bytes each in UTF-8, and comparing those
  // bytes in order gives the same result as comparing the code points. U+2800 itself is the
  // pattern without dots, so it counts as empty.
  return cell.size() == 3 && cell != "\u2800" && cell >= "\u2800" && cell <= "\u28FF";
}

// Feeds walks of many lengths to series of different caps and recomputes every bucket from the raw
// balances, so an error made while merging shows up in the bucket where it happened.
TEST(BalanceSeries, KeepsEachBucketsRoundsLowestHighestAndLastWithinTheCap) {
  struct Case {
    std::size_t cap;
    int rounds;
    std::int64_t width;  // of every bucket once the rounds are in
  };
  // The width is the smallest power of two that fits the rounds into the cap. With a cap of 5 and
  // 11 rounds, width 1 needs 11 buckets and width 2 needs 6, both too many, while width 4 needs 3.
  // At exactly 4096 rounds nothing is merged yet; one more round doubles the width.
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
    // This is the number of rounds divided by the width, rounded up: 9 rounds in buckets of 4 give
    // (9 + 3) / 4 = 3. It is fatal on failure because the loop below takes the rounds of each
    // bucket from its index.
    ASSERT_EQ(buckets.size(), static_cast<std::size_t>((c.rounds + c.width - 1) / c.width));
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const BalanceBucket& b = buckets[k];
      const std::int64_t from = 1 + static_cast<std::int64_t>(k) * c.width;
      // The last bucket may be partly filled, so its end is held to the last round. For 9 rounds
      // of width 4, bucket 2 starts at 9 and would run to 12, but ends at 9.
      const std::int64_t to = std::min<std::int64_t>(from + c.width - 1, c.rounds);
      ASSERT_EQ(b.firstRound, from) << "bucket " << k;
      ASSERT_EQ(b.lastRound, to) << "bucket " << k;
      // Round n sits at index n - 1, so the half-open range from index from - 1 up to index `to`
      // covers exactly the rounds of the bucket.
      const auto begin = balances.begin() + from - 1, end = balances.begin() + to;
      // Exact comparison is right here, since a bucket should hold balances it was given and not
      // values computed from them.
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
  // Round 1 comes after round 2, so its balance is counted under round 2. That bucket now covers
  // 20 and then 5, which makes 5 both its lowest and its last balance, and no third bucket
  // appears.
  series.Add(1, 5);
  series.Add(3, std::nan(""));  // no balance: left out
  // Had the value that is not a number been taken in, round 3 would have made a third bucket.
  ASSERT_EQ(series.Buckets().size(), 2u);
  const BalanceBucket& b = series.Buckets().back();
  EXPECT_EQ(b.firstRound, 2);
  EXPECT_EQ(b.lastRound, 2);
  EXPECT_EQ(b.min, 5);
  EXPECT_EQ(b.last, 5);
}

// Three hundred rounds of the walk: the golden charts of the terminal.
TEST(ChartText, MatchesTheGoldenChartsOfAFixedSeries) {
  // 300 rounds stay under the default cap of 4096, so the golden charts are drawn from one bucket
  // per round.
  const std::vector<BalanceBucket> buckets = Series(Walk(300));
  struct Case {
    ChartStyle style;
    const char* golden;
  };
  // Fields not named here keep the defaults of ChartStyle, so a change to those defaults also
  // changes what the first three golden files must contain.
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
  // The series is held as a function so that it is built when its case runs; one of them has three
  // million rounds.
  struct Case {
    const char* name;
    std::function<std::vector<BalanceBucket>()> buckets;
    std::vector<std::string> labels;  // in UTF-8; "£" reads "#" in ASCII
  };
  // The pound sign is a string literal of its own where digits follow it. A hexadecimal escape
  // takes in as many hex digits as it finds, so "\xA3" directly followed by "1,025" would be read
  // as a longer escape. Labels with a newline pin the number to the end of its row.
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
      // Fatal, because the loops below take the last two lines to be the ones under the plot.
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(style.height)) << chart;
      // Checks both directions: escape sequences are present when colour is asked for and absent
      // when it is not.
      EXPECT_EQ(chart.find('\x1B') != std::string::npos, style.colour) << chart;
      if (!style.unicode) {
        EXPECT_TRUE(std::all_of(chart.begin(), chart.end(), [](char ch) {
          return static_cast<unsigned char>(ch) < 0x80;
        })) << chart;
      }
      // Stays 0 until a y axis is seen. The column after the first axis found is then kept for the
      // whole chart, and 0 can stand for "not found" because a real value is at least 1.
      std::size_t plotFrom = 0;  // the first column of the plot: after the y axis
      for (const std::string& line : lines) {
        const std::vector<std::string> cells = Cells(line);
        EXPECT_LE(cells.size(), static_cast<std::size_t>(style.width)) << line;
        for (std::size_t i = 0; i < cells.size(); ++i)
          if (cells[i] == (style.unicode ? "\u2502" : "|") && plotFrom == 0) plotFrom = i + 1;
      }
      ASSERT_GT(plotFrom, 0u) << chart;
      // With a width of 80 and the axis in column 9, counted from 0, plotFrom is 10 and 70 columns
      // must carry the series.
      const std::size_t columns = static_cast<std::size_t>(style.width) - plotFrom;
      std::vector<int> drawn(columns);
      // The last two lines lie below the plot and are left out, so that nothing in them can count
      // as a drawn column. For each remaining row the cells of the series are added up by column.
      for (std::size_t r = 0; r + 2 < lines.size(); ++r) {
        const std::vector<std::string> cells = Cells(lines[r]);
        for (std::size_t i = plotFrom; i < cells.size(); ++i)
          drawn[i - plotFrom] += IsSeries(cells[i], style.unicode);
      }
      for (std::size_t col = 0; col < columns; ++col)
        EXPECT_GT(drawn[col], 0) << "nothing drawn in column " << col << "\n" << chart;
      // The label is taken by value since it may be rewritten for ASCII, while the case is used
      // again for the next style.
      for (std::string label : c.labels) {
        // The sign is two bytes in UTF-8 and one in ASCII, hence the replaced length of 2.
        if (!style.unicode && label.find("\xC2\xA3") != std::string::npos)
          label.replace(label.find("\xC2\xA3"), 2, "#");
        EXPECT_NE(chart.find(label), std::string::npos) << label << "\n" << chart;
      }
    }
  }
}

// Balances rise by one pound a round from 901 to 1,100, so the first belongs in the bottom left
// corner of the plot and the last in the top right.
TEST(ChartText, RisesUpTheScreenAndColoursBySideOfTheStart) {
  std::vector<double> rising;
  for (int i = 1; i <= 200; ++i) rising.push_back(900 + i);
  const ChartStyle style{.unicode = false, .colour = true, .width = 60, .height = 12};
  const std::vector<std::string> lines = Lines(ChartText(Series(rising), style));
  ASSERT_EQ(lines.size(), 12u);
  const std::vector<std::string> top = Cells(lines.front()), bottom = Cells(lines[9]);
  EXPECT_EQ(top.back(), "*") << lines.front();  // the last round at the top right
  // If the row has no axis, find returns the end and the sum is one more than the number of cells,
  // which the next check rejects before the value is used as an index.
  const std::size_t plotFrom =
      static_cast<std::size_t>(std::find(bottom.begin(), bottom.end(), "|") - bottom.begin() + 1);
  ASSERT_LT(plotFrom, bottom.size()) << lines[9];
  EXPECT_EQ(bottom[plotFrom], "*") << lines[9];  // the first at the bottom left
  // Measured from the first round, everything after it is above: green.
  EXPECT_NE(lines.front().find("\x1B[32m"), std::string::npos) << lines.front();
  // Red marks the side below the start, so it must not appear in the top row of a series that
  // rises from its first balance.
  EXPECT_EQ(lines.front().find("\x1B[31m"), std::string::npos) << lines.front();
  // Measured from £1,100, the top is above and the bottom below it, with the line between.
  const std::vector<std::string> split = Lines(
      ChartText(Series(rising),
                {.unicode = false, .colour = true, .width = 60, .height = 12, .start = 1000}));
  // With 1,000 given as the start, balances from 901 to 999 lie below it and those from 1,001 to
  // 1,100 above, so both colours must appear at opposite ends of the plot.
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
  // Names of the elements still open, innermost last. A closing tag must match the last one, and
  // an empty list means the reader is outside the root.
  std::vector<std::string> open;
  bool rootSeen = false;
  // Takes the position of an '&' and accepts what follows up to the next ';' if it is one of the
  // five names or '#' with at least one decimal digit. For a bare "x & y" either no ';' follows or
  // the name in between matches nothing. Hexadecimal references are refused too.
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
  // The XML declaration is not an element, so it is stepped over before the search for the root
  // begins.
  if (xml.compare(0, 5, "<?xml") == 0) i = xml.find("?>") + 2;
  while (i < xml.size()) {
    if (xml[i] == '&') {
      if (!entity(i)) return "a raw & at " + std::to_string(i);
      // Moving one character on is enough: the rest of the reference is read as ordinary text, and
      // outside the root it is reported as such.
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
    // The flag adds 1 for the slash of a closing tag, so the name starts at i + 1 or i + 2.
    std::size_t j = i + 1 + closing;
    const std::size_t nameFrom = j;
    while (j < xml.size() && isName(xml[j])) ++j;
    const std::string name = xml.substr(nameFrom, j - nameFrom);
    // A '<' followed by anything but a name character ends here. This covers the space in "a < b"
    // and also comments and document types, whose '!' is no name character.
    if (name.empty()) return "a raw < at " + std::to_string(i);
    std::vector<std::string> attributes;
    for (;;) {
      while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j]))) ++j;
      if (j >= xml.size()) return "an unfinished tag " + name;
      // The position stays on the '>' or on the '/' of "/>", which the code after the loop uses to
      // tell an empty element from an opening one.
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
      // j is at the '=' and j + 1 at the opening quote, so the value starts at j + 2. A '>' inside
      // the value does no harm here, since the search goes straight to the closing quote.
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
      // A second opening tag with nothing open means that the first root has already been closed.
      if (open.empty() && rootSeen) return "a second root element " + name;
      rootSeen = true;
      open.push_back(name);
    } else if (open.empty()) {
      return "an empty root element " + name;
    }
    // Steps past "/>" or ">" so that the next character read is text or a new tag.
    i = j + (empty ? 2 : 1);
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  if (!rootSeen) return "no root element";
  return "";
}

// Guards the checker itself: if it let broken documents through, the SVG tests that rely on it
// would pass without proving anything. The two good documents make sure it does not refuse
// everything.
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
  // Returns the pairs in document order. A missing polyline gives an empty list, which callers
  // notice by the count of points.
  std::vector<std::pair<double, double>> points;
  const std::size_t line = svg.find("<polyline id=\"balance\"");
  EXPECT_EQ(svg.find("<polyline id=\"balance\"", line + 1), std::string::npos)
      << "more than one polyline of the balance";
  if (line == std::string::npos) return points;
  // 8 is the length of the attribute's opening, points=" with its quote, so `from` is the first
  // character of the list.
  const std::size_t from = svg.find("points=\"", line) + 8;
  const std::string list = svg.substr(from, svg.find('"', from) - from);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t used = 0;
    // stod reports how many characters it used, and that moves the position along. In "10.0,20.5
    // 30.0,40.0" the first call uses 4, the comma is at 4, the second call uses 4 more, and after
    // the space the next pair starts at 10.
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
  // A bucket whose lowest and highest balance differ is expected to give two points, one that
  // stayed flat gives one. 100,000 rounds with a cap of 4096 merge into 3,125 buckets of 32.
  for (const BalanceBucket& b : merged) mergedPoints += b.min == b.max ? 1 : 2;
  // The flat case with a cap of 64 shows that merging alone does not double the points: 100 rounds
  // become 50 buckets of 2, each with equal ends, and so 50 points.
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
      // Holds the points to the page declared in the viewBox, 800 by 400. A coordinate that is not
      // a number fails as well, since comparisons with it are false. The ordering check after the
      // loop compares x alone, so the two points of a merged bucket may share one.
      ASSERT_TRUE(px >= 0 && px <= 800 && py >= 0 && py <= 400) << px << "," << py;
    }
    // Left to right, in the order of the rounds.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  }
  // Without any buckets the result must still be a document, unlike the text chart, which is then
  // empty.
  EXPECT_EQ(XmlFault(ChartSvg({})), "");
}

TEST(ChartSvg, LabelsTheEndsAndDrawsTheStartLineWhereItFallsInside) {
  std::vector<double> rising;
  for (int i = 1; i <= 1000; ++i) rising.push_back(i * 10.0);
  // Balances run from 10 to 10,000, so a start of 5,000 falls well inside and must be drawn as a
  // dashed line.
  const std::string svg = ChartSvg(Series(rising), 5000);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1,000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\xC2\xA3"
                     "10,000</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
  // A start past every balance widens the range to take it in (it was left out of the picture).
  const std::string above = ChartSvg(Series(rising), 50'000);
  EXPECT_NE(above.find("stroke-dasharray=\"4 3\""), std::string::npos);
  EXPECT_NE(above.find(">\xC2\xA3"
                       "50,000</text>"),
            std::string::npos);
}

// A text element of the SVG: where it is, its anchor and size, and its characters.
struct Label {
  // These defaults apply when the tag leaves out its anchor or size; start is also SVG's own
  // default anchor.
  double x = 0, y = 0, size = 12;
  std::string anchor = "start";
  std::string text;  // entities read back
  [[nodiscard]] double Width() const {
    std::size_t n = 0;
    // Counts characters by skipping UTF-8 continuation bytes, then allows 0.6 of the font size for
    // each. "£1,000" at size 12 is 6 characters, or 43.2 units.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return static_cast<double>(n) * 0.6 * size;
  }
  [[nodiscard]] double Left() const {
    // Turns the anchor into a left edge: x itself for start, half the width further left for
    // middle, and the full width further left for the remaining case, where the text ends at x.
    return anchor == "start" ? x : anchor == "middle" ? x - Width() / 2 : x - Width();
  }
  // Its box by the usual estimate of a sans-serif face: from 0.8 of the size above the
  // baseline to 0.25 below.
  [[nodiscard]] bool Meets(const Label& o) const {
    // Two boxes meet when they overlap both across and down. The comparisons are strict, so boxes
    // that merely share an edge do not count.
    return Left() < o.Left() + o.Width() && o.Left() < Left() + Width() &&
           y - 0.8 * size < o.y + 0.25 * o.size && o.y - 0.8 * o.size < y + 0.25 * size;
  }
};

std::string Attribute(const std::string& tag, const std::string& name) {
  // The leading space and the "=\"" keep a short name from matching within a longer one: looking
  // for x finds neither x2 nor an attribute that ends in x. Those three extra characters are the 3
  // added below.
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

std::vector<Label> Labels(const std::string& svg) {
  std::vector<Label> labels;
  // Finds text elements that have attributes, in document order; the heading tests rely on the
  // title coming first.
  for (std::size_t at = svg.find("<text "); at != std::string::npos;
       at = svg.find("<text ", at + 1)) {
    const std::size_t close = svg.find('>', at);
    const std::string tag = svg.substr(at, close - at);
    Label l;
    // Both coordinates must be present, since stod throws on the empty string that Attribute
    // returns for a missing one.
    l.x = std::stod(Attribute(tag, "x"));
    l.y = std::stod(Attribute(tag, "y"));
    if (const std::string a = Attribute(tag, "text-anchor"); !a.empty()) l.anchor = a;
    if (const std::string s = Attribute(tag, "font-size"); !s.empty()) l.size = std::stod(s);
    const std::string raw = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '&') {
        const std::size_t semi = raw.find(';', i);
        const std::string name = raw.substr(i + 1, semi - i - 1);
        // Reads entities back to single characters so that lengths and comparisons concern what a
        // reader sees. Any name other than these four becomes '&'.
        l.text += name == "lt"     ? '<'
                  : name == "gt"   ? '>'
                  : name == "quot" ? '"'
                  : name == "apos" ? '\''
                                   : '&';
        i = semi;
      } else {
        l.text += raw[i];
      }
    }
    labels.push_back(l);
  }
  return labels;
}

// The lines of the SVG with an attribute of this value, as their tags.
std::vector<std::string> Tags(const std::string& svg, const std::string& element,
                              const std::string& has) {
  std::vector<std::string> tags;
  for (std::size_t at = svg.find("<" + element + " "); at != std::string::npos;
       at = svg.find("<" + element + " ", at + 1)) {
    // The returned text runs from '<' up to but not including '>', which is what Attribute
    // searches. The filter is a plain substring, so callers pass an attribute with its quotes or
    // the beginning of one.
    const std::string tag = svg.substr(at, svg.find('>', at) - at);
    if (tag.find(has) != std::string::npos) tags.push_back(tag);
  }
  return tags;
}

// The picture of a log had no heading, no legend, the start outside the range when the
// balance never came back to it (not drawn at all), one round as a line of one point that
// shows nothing, and no line for the expected balance: each kind of log, checked by its
// structure (and looked at, rendered).
TEST(ChartSvg, HeadingLegendStartInsideAPointForOneRoundAndTheExpectedLine) {
  struct Case {
    const char* name;
    std::vector<double> balances;
    double start;
    bool coach;  // an expected line given
  };
  std::vector<double> losing;
  // Falls from 975 to 0, so the balance never returns to the start of 1,000 and the range has to
  // be widened to show it.
  for (int i = 1; i <= 40; ++i) losing.push_back(1000 - 25.0 * i);
  const Case cases[] = {
      {"short", Walk(20), 1000, false},
      {"long", Walk(100'000), 1000, false},
      {"one round", {1025}, 1000, false},
      {"with the coach's fields", Walk(300), 1000, true},
      {"never leaves the start", std::vector<double>(50, 1000), 1000, false},
      {"only loses", losing, 1000, false},
      {"one round with the coach's fields", {975}, 1000, true},
      {"balances of millions", Walk(2000, 9'000'000, 100'000), 9'000'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BalanceBucket> buckets = Series(c.balances);
    std::vector<double> expectedBalances;
    // A slow, steady climb of 0.30 a round, with as many rounds as the balance so that both lines
    // cover the same stretch.
    for (std::size_t i = 0; i < c.balances.size(); ++i)
      expectedBalances.push_back(c.start + 0.3 * static_cast<double>(i + 1));
    const std::vector<BalanceBucket> expected =
        c.coach ? Series(expectedBalances) : std::vector<BalanceBucket>{};
    SvgHeading heading;
    heading.files = {"monday.log", "tuesday.log"};
    heading.rounds = c.balances.size();
    heading.net = c.balances.back() - c.start;
    // A fraction of the wager; the heading must show it as -1.25 %.
    heading.netPerWager = -0.0125;
    const std::string svg = ChartSvg(buckets, c.start, heading, expected);
    ASSERT_EQ(XmlFault(svg), "");
    const std::vector<Label> labels = Labels(svg);
    const auto has = [&](const std::string& text) {
      return std::any_of(labels.begin(), labels.end(),
                         [&](const Label& l) { return l.text == text; });
    };
    // The heading: the files, then the rounds, the net and the net per round.
    EXPECT_TRUE(has("monday.log, tuesday.log"));
    const std::string rounds = c.balances.size() == 1 ? "1 round" : "";
    bool headed = false;
    for (const Label& l : labels) {
      // All three parts must be in the same label, so finding them scattered over the picture is
      // not enough.
      headed = headed || (l.text.find(" round") != std::string::npos &&
                          l.text.find(", net ") != std::string::npos &&
                          l.text.find("net per round -1.25 % of the wagers") != std::string::npos);
    }
    EXPECT_TRUE(headed);
    if (!rounds.empty()) {
      EXPECT_NE(svg.find(">1 round, net "), std::string::npos);
    }
    // The legend, the expected line's only with it.
    EXPECT_TRUE(has("balance"));
    EXPECT_TRUE(has("start \xC2\xA3" + Grouped(static_cast<std::int64_t>(c.start))));
    EXPECT_TRUE(has("above the start"));
    EXPECT_TRUE(has("below the start"));
    EXPECT_EQ(has(std::string(EXPECTED_LEGEND)), c.coach);
    EXPECT_EQ(Tags(svg, "polyline", "id=\"expected\"").size(), c.coach ? 1u : 0u);
    ASSERT_EQ(Tags(svg, "polyline", "id=\"balance\"").size(), 1u);
    // The start: across the plot, inside the range of the axis, marked with its pounds.
    const std::vector<std::string> across = Tags(svg, "line", "x2=\"780.0\"");
    std::vector<double> startY;
    // Lines that end at the right edge of the plot may include others, so the dash pattern picks
    // out the start line. Exactly one is required.
    for (const std::string& tag : across)
      if (tag.find("stroke-dasharray=\"4 3\"") != std::string::npos)
        startY.push_back(std::stod(Attribute(tag, "y1")));
    ASSERT_EQ(startY.size(), 1u);
    const std::vector<std::string> axis = Tags(svg, "line", "stroke=\"black\"");
    // Begin as an impossible range, top below bottom. If no y axis is found below, the start
    // cannot lie between them and the checks fail.
    double top = 400, bottom = 0;
    for (const std::string& tag : axis) {
      if (Attribute(tag, "x1") != Attribute(tag, "x2")) continue;  // the y axis: upright
      // Short upright lines are passed over; the axis is the one at least 100 units tall.
      if (std::stod(Attribute(tag, "y2")) - std::stod(Attribute(tag, "y1")) < 100) continue;
      top = std::stod(Attribute(tag, "y1"));
      bottom = std::stod(Attribute(tag, "y2"));
    }
    EXPECT_LT(top, startY[0]);
    EXPECT_LT(startY[0], bottom);
    const std::string startLabel = "\xC2\xA3" + Grouped(static_cast<std::int64_t>(c.start));
    // The text's baseline is expected 4 units below the line, which sets the label beside it. The
    // tolerance of 0.2 allows for rounded coordinates. The legend also names the start, but with a
    // word before the amount, so it does not match.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const Label& l) {
      return l.text == startLabel && std::fabs(l.y - 4 - startY[0]) < 0.2;
    })) << "no pounds at the start line";
    // Above the start and below it in two tints meeting at the line.
    const std::string atStart = "y=\"" + Attribute(across.front(), "y1") + "\"";
    std::vector<std::string> tints = Tags(svg, "rect", "fill=\"#");
    std::string above, below;
    for (const std::string& tag : tints) {
      const double y0 = std::stod(Attribute(tag, "y")), h = std::stod(Attribute(tag, "height"));
      // A tint counts as the upper one if it reaches from the top of the axis to the start line,
      // and as the lower one if it reaches from there to the bottom. Other filled rectangles fit
      // neither and are ignored.
      if (std::fabs(y0 + h - startY[0]) < 0.2 && std::fabs(y0 - top) < 0.2)
        above = Attribute(tag, "fill");
      if (std::fabs(y0 - startY[0]) < 0.2 && std::fabs(y0 + h - bottom) < 0.2)
        below = Attribute(tag, "fill");
    }
    EXPECT_FALSE(above.empty());
    EXPECT_FALSE(below.empty());
    EXPECT_NE(above, below);
    // Every point inside the plot; one round a dot.
    for (const auto& [px, py] : Points(svg)) {
      EXPECT_GE(py, top);
      EXPECT_LE(py, bottom);
    }
    EXPECT_EQ(Tags(svg, "circle", "id=\"balance-point\"").size(), c.balances.size() == 1 ? 1u : 0u);
    // No label touches another, and each is on the page.
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const Label& a = labels[i];
      // Uses the estimated box of the label, not just its anchor point, so text that starts on the
      // page but runs over its edge is caught. The inner loop starts at i + 1 so that each pair is
      // compared once and no label with itself.
      EXPECT_TRUE(a.Left() >= 0 && a.Left() + a.Width() <= 800 && a.y - 0.8 * a.size >= 0 &&
                  a.y + 0.25 * a.size <= 400)
          << "'" << a.text << "' off the page";
      for (std::size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_FALSE(a.Meets(labels[j])) << "'" << a.text << "' touches '" << labels[j].text << "'";
    }
  }
}

TEST(ChartSvg, ManyFilesFitTheHeadingAndTheirNamesAreEscaped) {
  SvgHeading heading;
  for (int i = 0; i < 40; ++i)
    heading.files.push_back("/home/player/logs/a-rather-long-name-" + std::to_string(i) + ".log");
  // Holds every character that needs escaping here: angle brackets, an ampersand and quotes. The
  // name is put first so that it is still shown when later names are dropped.
  heading.files[0] = "<one> & \"two\"";
  heading.rounds = 3;
  const std::string svg = ChartSvg(Series({10, 20, 30}), 0, heading, {});
  ASSERT_EQ(XmlFault(svg), "");
  const Label title = Labels(svg).front();
  // 15 is the length of the first name with its comma and space, after the entities have been read
  // back.
  EXPECT_EQ(title.text.substr(0, 15), "<one> & \"two\", ") << title.text;
  EXPECT_NE(title.text.find(" more"), std::string::npos) << title.text;
  EXPECT_LE(title.Left() + title.Width(), 800) << title.text;
  // A single name cannot be made to fit by leaving others out, so it has to be cut and end in
  // dots.
  heading.files = {std::string(300, 'x') + ".log"};
  const Label one = Labels(ChartSvg(Series({10, 20, 30}), 0, heading, {})).front();
  EXPECT_LE(one.Left() + one.Width(), 800) << one.text;
  EXPECT_EQ(one.text.substr(one.text.size() - 3), "...");
}

// The terminal chart was 80 columns whatever the terminal: it takes the terminal's width now,
// from 40 columns up, and 80 on a pipe.
TEST(ChartWidth, TheTerminalsColumnsFrom40UpAnd80OnAPipe) {
  struct Case {
    bool terminal;
    std::optional<int> columns;
    const char* variable;
    int width;
  };
  // A measured width wins over the variable, as 40 against "100" shows, and small widths are
  // raised to 40. The variable counts when nothing was measured, and text that is no positive
  // number falls back to 80. Without a terminal the answer is 80 even if both are given.
  const Case cases[] = {
      {true, 132, nullptr, 132}, {true, 40, "100", 40},    {true, 30, nullptr, 40},
      {true, 1, "200", 40},      {true, {}, "100", 100},   {true, {}, "oops", 80},
      {true, {}, "-5", 80},      {true, {}, nullptr, 80},  {true, 0, "20", 40},
      {false, 132, "100", 80},   {false, {}, nullptr, 80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartWidth(c.terminal, c.columns, c.variable), c.width)
        << c.terminal << " " << c.columns.value_or(-1) << " " << (c.variable ? c.variable : "-");
  }
  // And the chart fits each width from there.
  const std::vector<BalanceBucket> buckets = Series(Walk(5000, 1'000'000, 1000));
  for (int width : {40, 41, 57, 80, 133, 250}) {
    for (const bool unicode : {true, false}) {
      const ChartStyle style{.unicode = unicode, .width = width};
      const std::string chart = ChartText(buckets, style);
      std::size_t widest = 0;
      for (const std::string& line : Lines(chart)) widest = std::max(widest, Cells(line).size());
      EXPECT_LE(widest, static_cast<std::size_t>(width)) << chart;
      // The chart must also use the room it is given: its widest line may fall short by two
      // columns at most. Without this a chart stuck at 40 columns would pass at every width.
      EXPECT_GE(widest, static_cast<std::size_t>(width) - 2) << chart;
    }
  }
}

// ---- balances at the ends of what a double holds ----

TEST(ChartText, TicksEndForBalancesPast2To53AFewPoundsApart) {
  // Past 2^53 a counter of ticks one pound apart stopped moving, and the chart grew without
  // end. Two doubles apart there are 2 pounds.
  const std::vector<BalanceBucket> buckets =
      Series({9007199254740992.0, 9007199254740996.0, 9007199254740994.0});
  // A height of 3 leaves a single row for the plot above the two lines below it, and 40 gives far
  // more rows than there are distinct balances.
  for (const ChartStyle& style :
       {ChartStyle{}, ChartStyle{.unicode = false, .height = 3}, ChartStyle{.height = 40}}) {
    const std::string chart = ChartText(buckets, style);
    ASSERT_EQ(Lines(chart).size(), static_cast<std::size_t>(style.height)) << chart;
    // The three balances share these leading digits and differ in the last one, so the check holds
    // whichever of them is labelled.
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
  // In SVG y grows downwards, so the higher balance has the smaller y. The third point, the
  // largest double, must come out above both others.
  EXPECT_LT(points[0].second, points[1].second);  // 1e308 above -1e308
  EXPECT_LT(points[2].second, points[0].second);
  // The text chart of the same: its size, the top and bottom rows drawn.
  const ChartStyle style{.unicode = false};
  const std::string chart = ChartText(buckets, style);
  const std::vector<std::string> lines = Lines(chart);
  ASSERT_EQ(lines.size(), 16u) << chart;
  EXPECT_NE(lines[0].find('*'), std::string::npos) << chart;
  // Of the 16 lines the last two are below the plot, so 13 is its bottom row, where -1e308
  // belongs; the largest balance belongs in row 0.
  EXPECT_NE(lines[13].find('*'), std::string::npos) << chart;
  for (const char* word : {"nan", "inf", "INF"})
    EXPECT_EQ(chart.find(word), std::string::npos) << chart;
}

}  // namespace
}  // namespace dd
