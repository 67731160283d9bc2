#include "cli/command.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "base/text.hpp"
#include "cli/chart_file.hpp"
#include "cli/odds.hpp"
#include "ledger/stats.hpp"
#include "log/handlog.hpp"
#include "sim/report.hpp"
#include "sim/simulate.hpp"

namespace dd {
namespace {

// A bar on one line of a terminal, redrawn in place and wiped at the end, with the rate so far
// and the time left at that rate.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err) : err_(err), start_(std::chrono::steady_clock::now()) {}
  void Show(std::uint64_t done, std::uint64_t total) {
    const double part = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    std::string figures;
    AppendFormat(figures, " %3d %%  %llu / %llu rounds", static_cast<int>(part * 100.0),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (done > 0 && seconds > 0) {
      const double rate = static_cast<double>(done) / seconds;
      AppendFormat(figures, "  %.0f rounds/s  %s left", rate,
                   Duration(static_cast<double>(total - done) / rate).c_str());
    }
    // The bar takes what the figures leave of the terminal's width, short of its last column
    // (a line that reaches it wraps on some terminals, and "\r" would no longer redraw it).
    const std::size_t room = Columns() - 1 - std::min(Columns() - 1, figures.size() + 2);
    const std::size_t width = std::clamp<std::size_t>(room, 10, 40);
    const auto filled = static_cast<std::size_t>(part * static_cast<double>(width));
    std::string bar(filled, '#');
    bar.resize(width, '.');
    std::string line = "\r[" + bar + "]" + figures;
    // Wider than the line before: what is left of that one goes.
    const std::size_t shown = line.size();
    line.resize(std::max(shown, width_), ' ');
    width_ = shown;
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
  }
  void Wipe() {
    if (width_ == 0) return;
    std::fprintf(err_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(err_);
  }

 private:
  // The terminal's width, 80 when it says none.
  std::size_t Columns() const {
    struct winsize size {};
    if (::ioctl(fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
  }

  // h:mm:ss, or m:ss under an hour.
  static std::string Duration(double seconds) {
    const auto s = static_cast<unsigned long long>(std::max(0.0, std::ceil(seconds)));
    std::string text;
    if (s >= 3600) {
      AppendFormat(text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    } else {
      AppendFormat(text, "%llu:%02llu", s / 60, s % 60);
    }
    return text;
  }

  std::FILE* err_;
  std::chrono::steady_clock::time_point start_;
  std::size_t width_ = 0;  // of the line shown last, its "\r" included
};

int Simulate(const Options& o, std::uint64_t clockSeed, std::FILE* out, std::FILE* err,
             const std::atomic<bool>* interrupted) {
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
  config.stop = interrupted;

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
  // Stopped by Ctrl-C: the status of a run that SIGINT ended, its report printed first.
  if (report.partial) return 128 + SIGINT;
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
  }
  // A report of no round is no ledger: a log not yet written, or --since after its last round.
  if (figures.rounds == 0) {
    const std::string logs = o.statsFiles.size() == 1
                                 ? "the hand log " + ledger::Printable(o.statsFiles.front())
                                 : "the " + std::to_string(o.statsFiles.size()) + " hand logs";
    if (figures.before > 0) {
      std::fprintf(err, "dealerduel: no round in %s from the --since date on (%s before it)\n",
                   logs.c_str(), Grouped(figures.before).c_str());
    } else {
      std::fprintf(err, "dealerduel: no round in %s\n", logs.c_str());
    }
    return EXIT_ERROR;
  }
  if (!o.plotPath.empty()) {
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
  // Any text in NO_COLOR, even "0", turns colour off.
  look.colour = terminal && (!noColor || !*noColor);
  return look;
}

std::optional<int> RunWithoutTerminal(const ParsedOptions& parsed, std::uint64_t clockSeed,
                                      std::FILE* out, std::FILE* err,
                                      const std::atomic<bool>* interrupted) {
  if (!parsed.options) {
    std::fprintf(err, "dealerduel: %s\nTry 'dealerduel --help'.\n", parsed.error.c_str());
    return EXIT_USAGE;
  }
  const Options& o = *parsed.options;
  switch (o.mode) {
    case Mode::Help:
      std::fputs(std::string(UsageText()).c_str(), out);
      return 0;
    case Mode::Version:
      std::fputs(std::string(VersionPage()).c_str(), out);
      return 0;
    case Mode::Simulate:
      return Simulate(o, clockSeed, out, err, interrupted);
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
