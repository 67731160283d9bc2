#include "cli/command.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "cli/chart_file.hpp"
#include "cli/odds.hpp"
#include "ledger/stats.hpp"
#include "log/handlog.hpp"
#include "sim/report.hpp"
#include "sim/simulate.hpp"

namespace dd {
namespace {

// A bar on one line of a terminal, redrawn in place and wiped at the end.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err) : err_(err) {}
  void Show(std::uint64_t done, std::uint64_t total) {
    constexpr int WIDTH = 40;
    const double part = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(part * WIDTH);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(WIDTH, '.');
    std::fprintf(err_, "\r[%s] %3d %%  %llu / %llu rounds", bar.c_str(),
                 static_cast<int>(part * 100.0), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total));
    std::fflush(err_);
    shown_ = true;
  }
  void Wipe() {
    if (!shown_) return;
    std::fprintf(err_, "\r%*s\r", 100, "");
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  bool shown_ = false;
};

int Simulate(const Options& o, std::uint64_t clockSeed, std::FILE* out, std::FILE* err) {
  sim::Config config;
  config.rounds = o.rounds;
  config.strategy = o.strategy;
  config.wager = o.wager;
  config.seed = o.seed.value_or(clockSeed);
  config.threads = o.threads;
  config.freshDeck = o.freshDeck;
  config.logPath = o.logPath;
  config.appendLog = o.appendLog;
  config.roundValues = o.roundValues;

  ProgressBar bar(err);
  sim::Progress progress;
  if (isatty(fileno(err))) {
    progress = [&bar](std::uint64_t done, std::uint64_t total) {
      if (done < total) bar.Show(done, total);
    };
  }
  sim::Report report;
  try {
    report = sim::Simulate(config, progress);
  } catch (const FatalError& e) {
    // A hand log that cannot be opened, as the game says it: before any round is played.
    bar.Wipe();
    std::fprintf(err, "dealerduel: %s\n", e.what());
    return EXIT_USAGE;
  } catch (const PlantedLink& e) {
    bar.Wipe();
    std::fprintf(err, "dealerduel: %s\n", e.what());
    return EXIT_USAGE;
  } catch (const LogsShareAFile& e) {
    bar.Wipe();
    std::fprintf(err, "dealerduel: %s\n", e.what());
    return EXIT_USAGE;
  } catch (const LogNotEmpty& e) {
    bar.Wipe();
    std::fprintf(err, "dealerduel: %s; --append adds this run's after them, or name another file\n",
                 e.what());
    return EXIT_USAGE;
  } catch (const std::exception& e) {
    bar.Wipe();
    std::fprintf(err, "dealerduel: the simulation failed: %s\n", e.what());
    return 1;
  }
  bar.Wipe();
  const std::string text = o.json ? sim::FormatJson(report) : sim::FormatText(report);
  std::fputs(text.c_str(), out);
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  for (const std::string& notice : report.logNotices) {
    std::fprintf(err, "dealerduel: %s\n", notice.c_str());
  }
  return written && report.logNotices.empty() ? 0 : 1;
}

int Odds(const Options& o, std::FILE* out, std::FILE* err) {
  std::string text;
  try {
    // One prompt affords the exact split; the round's table prices thousands of deals.
    text = o.up != 0 ? FormatOdds(PromptOddsOf(o, ExactEngine(true)), o.json)
                     : FormatOdds(RoundOddsOf(DeckOfOptions(o), ExactEngine(false)), o.json);
  } catch (const std::exception& e) {
    std::fprintf(err, "dealerduel: the odds failed: %s\n", e.what());
    return 1;
  }
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// The columns of the terminal on `fd`, when it says.
std::optional<int> TerminalColumns(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

int StatsOf(const Options& o, std::FILE* out, std::FILE* err) {
  ledger::Accumulator ledger;
  if (const std::string error = ledger::ReadLogs(o.statsFiles, o.since, ledger); !error.empty()) {
    std::fprintf(err, "dealerduel: cannot read the hand log %s\n",
                 ledger::Printable(error).c_str());
    return EXIT_ERROR;
  }
  const ledger::Figures figures = ledger.Report();
  std::string text;
  if (o.json) {
    text = ledger::FormatJson(figures);
  } else {
    text = ledger::FormatText(figures);
    if (!ledger.Series().Buckets().empty()) {
      std::setlocale(LC_ALL, "");
      const ChartLook look =
          ChartLookOf(nl_langinfo(CODESET), isatty(fileno(out)) != 0, std::getenv("NO_COLOR"));
      ChartStyle style;
      style.unicode = look.unicode;
      style.colour = look.colour;
      style.start = figures.start;
      style.width = ChartWidth(isatty(fileno(out)) != 0, TerminalColumns(fileno(out)),
                               std::getenv("COLUMNS"));
      text += '\n' + ChartText(ledger.Series().Buckets(), style);
    }
  }
  if (!o.plotPath.empty()) {
    if (const auto input = SameFileAmong(o.plotPath, o.statsFiles)) {
      std::fprintf(err, "dealerduel: --plot %s is the hand log %s that --stats reads\n",
                   o.plotPath.c_str(), input->c_str());
      return EXIT_USAGE;
    }
    try {
      SvgHeading heading;
      for (const std::string& file : o.statsFiles) heading.files.push_back(ledger::Printable(file));
      heading.rounds = figures.rounds;
      heading.net = figures.net;
      if (figures.wagered > 0) heading.netPerWager = figures.netPerWager;
      const std::vector<BalanceBucket> none;
      WriteChartFile(
          o.plotPath,
          ChartSvg(ledger.Series().Buckets(), figures.start, heading,
                   figures.expected.rounds > 0 ? ledger.ExpectedSeries().Buckets() : none));
    } catch (const std::exception& e) {
      std::fprintf(err, "dealerduel: %s\n", e.what());
      return 1;
    }
  }
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// The ledger holds a line and a few thousand buckets, however long the logs; should memory run
// out all the same, the run says so and ends as a failed one.
int Stats(const Options& o, std::FILE* out, std::FILE* err) {
  try {
    return StatsOf(o, out, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "dealerduel: out of memory for the ledger of the hand log\n");
    return EXIT_ERROR;
  }
}

}  // namespace

ChartLook ChartLookOf(const char* codeset, bool terminal, const char* noColor) {
  ChartLook look;
  look.unicode =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  look.colour = terminal && (!noColor || !*noColor);
  return look;
}

std::optional<int> RunWithoutTerminal(const ParsedOptions& parsed, std::uint64_t clockSeed,
                                      std::FILE* out, std::FILE* err) {
  if (!parsed.options) {
    std::fprintf(err, "dealerduel: %s\n", parsed.error.c_str());
    std::fputs(std::string(UsageText()).c_str(), err);
    return EXIT_USAGE;
  }
  const Options& o = *parsed.options;
  switch (o.mode) {
    case Mode::Help:
      std::fputs(std::string(UsageText()).c_str(), out);
      return 0;
    case Mode::Version:
      std::fprintf(out, "%s\n", std::string(VERSION_TEXT).c_str());
      return 0;
    case Mode::Simulate:
      return Simulate(o, clockSeed, out, err);
    case Mode::Odds:
      return Odds(o, out, err);
    case Mode::Stats:
      return Stats(o, out, err);
    case Mode::Play:
      break;
  }
  return std::nullopt;
}

}  // namespace dd
