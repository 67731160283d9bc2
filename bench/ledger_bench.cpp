// The ledger on a million-line hand log: read and reported by --stats' streaming reader, beside
// a naive reader that loads the file whole, splits it into a vector of lines and each line into
// fields with a std::istringstream. Each reader runs in a child of its own, pinned to one core,
// so that its peak RSS is its own; the streaming one also on the first 100,000 lines, to show
// its memory flat in the length of the log.
//   bench_ledger [LINES]   prints "key value" lines for bench/run.sh (default 1,000,000 lines)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ledger/stats.hpp"
#include "support.hpp"

namespace dd::bench {
namespace {

// Lines in the game's format with varied fields: splits, doubles, insurance, the coach's
// fields on some, a time on most, and now and then a line that cannot be read.
void WriteLog(const std::string& path, std::uint64_t lines) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937_64 rng(14);
  const auto pick = [&rng](std::uint64_t n) { return static_cast<int>(rng() % n); };
  static constexpr char RANKS[] = "A23456789TJQK";
  static constexpr char SUITS[] = "SHDC";
  const auto cards = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ',';
      out += RANKS[pick(13)];
      out += SUITS[pick(4)];
    }
    return out;
  };
  static constexpr const char* RESULTS[] = {"win", "loss", "push", "natural", "five-cards"};
  double balance = 1000;
  std::string line;
  for (std::uint64_t round = 1; round <= lines; ++round) {
    if (round % 10007 == 0) {
      std::fputs("round=? this line is not a round\n", f);
      continue;
    }
    const int wager = 5 + 5 * pick(20);
    const bool split = pick(50) == 0, insured = pick(20) == 0, doubled = pick(10) == 0;
    const auto result = [&](int bet, double& net) {
      const char* r = RESULTS[pick(5)];
      const double amount = r[0] == 'w' ? bet : r[0] == 'l' ? -bet : r[0] == 'p' ? 0 : bet * 1.5;
      net += amount;
      char text[64];
      std::snprintf(text, sizeof text, "%s:%+g", r, amount);
      return std::string(amount == 0 ? std::string(r) + ":0" : std::string(text));
    };
    double net = 0;
    line = "round=" + std::to_string(round) + " wager=" + std::to_string(wager);
    line += " main=" + cards(2 + pick(3)) + " main-play=" + (doubled ? "double" : "hit,stand");
    if (split) line += " split=" + cards(2) + " split-play=stand";
    line += " dealer=" + cards(2 + pick(4));
    if (insured) {
      net -= wager / 2.0;
      line += " insurance=lost:-" + std::to_string(wager / 2);
    }
    line += " main-result=" + result(doubled ? 2 * wager : wager, net);
    if (split) line += " split-result=" + result(wager, net);
    balance += net;
    char text[64];
    std::snprintf(text, sizeof text, " balance=%g", balance);
    line += text;
    if (pick(2) == 0) {
      line += " main-values=stand:-0.1046/hit:-0.5115/double:-1.0231,stand:+0.4407/hit:-0.7543";
      line += " main-cost=" + std::to_string(pick(10)) + ".17,0 round-value=+0.0341";
    }
    if (pick(10) != 0) line += " time=2026-12-25T13:04:05+01:00";
    line += '\n';
    std::fputs(line.c_str(), f);
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// What the naive reader finds: rounds, net and wagered, to check it against the ledger.
struct Naive {
  std::uint64_t rounds = 0, unreadable = 0;
  double net = 0, wagered = 0;
};

Naive ReadNaively(const std::string& path) {
  std::ifstream in(path);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  Naive n;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::map<std::string, std::string> fields;
    for (std::string word; words >> word;) {
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    double wager = 0;
    std::istringstream w(fields["wager"]);
    if (!(w >> wager) || !fields.count("balance")) {
      ++n.unreadable;
      continue;
    }
    double net = 0;
    for (const char* name : {"main-result", "split-result", "insurance"}) {
      const auto it = fields.find(name);
      if (it == fields.end()) continue;
      std::istringstream amount(it->second.substr(it->second.find(':') + 1));
      double a = 0;
      amount >> a;
      net += a;
    }
    ++n.rounds;
    n.net += net;
    n.wagered += wager;
  }
  return n;
}

double PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss);
}

// Runs the reader in a child pinned to one core: its seconds, its peak RSS, and its counts.
template <typename Reader>
void Measure(const std::string& key, Reader&& reader) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    (void)sched_setaffinity(0, sizeof one, &one);
    const double start = Now();
    const std::string counts = reader();
    const double seconds = Now() - start;
    const std::string out = key + ".seconds " + std::to_string(seconds) + "\n" + key +
                            ".peak_rss_kB " + std::to_string(PeakRssKb()) + "\n" + counts;
    (void)!write(fds[1], out.data(), out.size());
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: the reader failed\n", key.c_str());
    std::exit(1);
  }
  std::fputs(got.c_str(), stdout);
}

std::string Ledger(const std::string& path, std::uint64_t lines) {
  ledger::Accumulator a;
  if (const std::string error = ledger::ReadLogs({path}, std::nullopt, a); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  const ledger::Figures f = a.Report();
  std::string report = ledger::FormatText(f);
  report += ChartText(a.Series().Buckets(), ChartStyle{});
  if (report.empty()) std::exit(1);
  const std::string key = "ledger." + std::to_string(lines);
  return key + ".rounds " + std::to_string(f.rounds) + "\n" + key + ".unreadable " +
         std::to_string(f.unreadable) + "\n" + key + ".net " + std::to_string(f.net) + "\n";
}

}  // namespace
}  // namespace dd::bench

int main(int argc, char** argv) {
  using namespace dd::bench;
  const std::uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const std::uint64_t small = lines / 10;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dealerduel-ledger-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string work = name.data();
  const std::string big = work + "/big.log", little = work + "/small.log";
  WriteLog(big, lines);
  WriteLog(little, small);
  std::FILE* f = std::fopen(big.c_str(), "r");
  std::fseek(f, 0, SEEK_END);
  Report(stdout, "ledger.lines", static_cast<double>(lines));
  Report(stdout, "ledger.file_MB", static_cast<double>(std::ftell(f)) / 1e6);
  std::fclose(f);

  Measure("ledger.small", [&] { return Ledger(little, small); });
  Measure("ledger.stream", [&] { return Ledger(big, lines); });
  Measure("ledger.naive", [&] {
    const Naive n = ReadNaively(big);
    return "ledger.naive.rounds " + std::to_string(n.rounds) + "\nledger.naive.net " +
           std::to_string(n.net) + "\n";
  });
  std::remove(big.c_str());
  std::remove(little.c_str());
  rmdir(work.c_str());
  return 0;
}
