// The long soak: rounds by the million through the real chain of steps on the fakes, with
// random keys and seeded cards, every rule of play checked between every two steps, and the heap
// in use compared early and late in the run.
//
//   dealerduel_soak --rounds N [--seeds 1,2] [--scan-every N] [--memory-at N]
//                   [--plant-every N --expect-violations]
//                   [--long-rounds N] [--long-seeds 1,2,3]  (taken when DEALERDUEL_LONG=1)
//
// Exits 0 when no rule was broken and the heap did not grow (or, with --expect-violations, when
// the planted fault was seen), 1 otherwise, 2 on a bad command line.
#include <malloc.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "support/fakes.hpp"
#include "support/random_player.hpp"
#include "support/rule_checker.hpp"
#include "support/scratch.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define DEALERDUEL_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEALERDUEL_SOAK_ASAN 1
#endif
#endif

#ifdef DEALERDUEL_SOAK_ASAN
// The sanitizer's allocator keeps its own books; glibc's would read zero.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace dd::soak {
namespace {

using test::CheckOptions;
using test::Coverage;
using test::Rule;
using test::RULE_COUNT;
using test::RuleName;

struct Args {
  CheckOptions options;
  std::vector<std::uint64_t> seeds{1};
  std::uint64_t longRounds = 0;
  std::vector<std::uint64_t> longSeeds;
  std::uint64_t memoryAt = 0;
  // Growth of the heap in use allowed between the two samples, in bytes.
  std::int64_t memorySlack = 64 << 10;
  bool expectViolations = false;
};

// Bytes the program has allocated and not freed.
std::int64_t HeapInUse() {
#ifdef DEALERDUEL_SOAK_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
#endif
}

// A "Vm...:" line of /proc/self/status, in kB; -1 where there is none.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return -1;
}

struct Memory {
  std::int64_t heap = 0;
  long rssKb = 0, hwmKb = 0;
};

Memory Sample() {
  return {HeapInUse(), StatusKb("VmRSS:"), StatusKb("VmHWM:")};
}

bool ParseCount(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  out = v;
  return true;
}

bool ParseSeeds(const char* text, std::vector<std::uint64_t>& out) {
  out.clear();
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    std::uint64_t seed = 0;
    if (!ParseCount(item.c_str(), seed)) return false;
    out.push_back(seed);
  }
  return !out.empty();
}

bool Parse(int argc, char** argv, Args& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--expect-violations") {
      args.expectViolations = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    std::uint64_t n = 0;
    bool ok = true;
    if (flag == "--rounds") {
      ok = ParseCount(value, args.options.rounds);
    } else if (flag == "--seeds") {
      ok = ParseSeeds(value, args.seeds);
    } else if (flag == "--long-rounds") {
      ok = ParseCount(value, args.longRounds);
    } else if (flag == "--long-seeds") {
      ok = ParseSeeds(value, args.longSeeds);
    } else if (flag == "--scan-every") {
      ok = ParseCount(value, args.options.scanEvery);
    } else if (flag == "--plant-every") {
      ok = ParseCount(value, args.options.plantEvery);
    } else if (flag == "--memory-at") {
      ok = ParseCount(value, args.memoryAt);
    } else if (flag == "--memory-slack") {
      ok = ParseCount(value, n);
      args.memorySlack = static_cast<std::int64_t>(n);
    } else {
      return false;
    }
    if (!ok) return false;
  }
  return args.options.rounds > 0;
}

struct Run {
  std::uint64_t seed = 0;
  double seconds = 0;
  std::string error;
  Memory early, late;
  bool sampledEarly = false;
  std::array<std::uint64_t, RULE_COUNT> violations{};
  std::vector<std::string> reports;
  Coverage covered;
  std::uint64_t plants = 0;
};

// One game from start-up to the last round wanted.
Run Play(std::uint64_t seed, const Args& args) {
  Run run;
  run.seed = seed;
  test::TempDir dir;
  test::VirtualClock clock;
  test::RandomPlayer keys(seed);
  sim::HeadlessTerminal terminal(clock, keys);
  sim::NullSpeaker speaker;
  test::StackedDeck cards({}, seed * 7919 + 1);
  Game game{Services{terminal, clock, speaker, cards}};
  keys.table = &game.state;
  game.balancePath = dir.File("VELMOR.DAT");
  test::RuleChecker checker(game, keys, args.options);
  game.observers.push_back(&checker);
  // Both samples at the same point of a round's end, so that they compare like with like.
  checker.onRoundEnded = [&](std::uint64_t ended) {
    if (ended == args.memoryAt) {
      run.early = Sample();
      run.sampledEarly = true;
    }
    if (ended == args.options.rounds) run.late = Sample();
  };
  const auto start = std::chrono::steady_clock::now();
  try {
    StartUp(game);
    checker.Begin();
    RunChain(game, [&](Step step) { return checker.Before(step); });
    if (checker.Rounds() != args.options.rounds) run.error = "the chain stopped early";
  } catch (const ExitRequest&) {
    run.error = "the game asked to exit";
  } catch (const std::exception& e) {
    run.error = e.what();
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.reports = checker.Reports();
  for (int r = 0; r < RULE_COUNT; ++r) {
    run.violations[static_cast<std::size_t>(r)] = checker.Violations(static_cast<Rule>(r));
  }
  run.covered = checker.Covered();
  run.plants = checker.Plants();
  return run;
}

// Says what the run found; true when it passed.
bool Report(const Run& run, const Args& args) {
  const std::uint64_t rounds = args.options.rounds;
  std::uint64_t violations = 0;
  for (std::uint64_t v : run.violations) violations += v;
  std::cout << "soak seed " << run.seed << ": " << rounds << " rounds in " << std::fixed
            << std::setprecision(2) << run.seconds << " s (" << std::setprecision(0)
            << (run.seconds > 0 ? static_cast<double>(rounds) / run.seconds : 0.0)
            << " rounds/s), violations=" << violations << "\n";
  for (int r = 0; r < RULE_COUNT; ++r) {
    const std::uint64_t v = run.violations[static_cast<std::size_t>(r)];
    if (v) std::cout << "  " << RuleName(static_cast<Rule>(r)) << ": " << v << " rounds\n";
  }
  for (const std::string& report : run.reports) std::cout << "  " << report << "\n";
  const Coverage& cov = run.covered;
  std::cout << "  covered:";
  const char* sep = " ";
  for (const auto& [kind, count] : test::Kinds(cov)) {
    std::cout << sep << count << " " << kind;
    sep = ", ";
  }
  std::cout << "; longest hands " << cov.longestDealerHand << " cards (dealer), "
            << cov.longestPlayerHand << " (player)\n";
  if (!run.error.empty()) {
    std::cout << "  FAILED: " << run.error << "\n";
    return false;
  }

  if (args.expectViolations) {
    // The planted reshuffle returns the table's cards to the deck in mid-round: the marks must
    // disagree with the table, and some card must come out a second time.
    const std::uint64_t marks = run.violations[static_cast<std::size_t>(Rule::DeckMarks)];
    const std::uint64_t twice = run.violations[static_cast<std::size_t>(Rule::CardTwice)];
    const bool seen = marks > 0 && twice > 0;
    std::cout << "  negative control: " << run.plants << " reshuffles planted mid-round; " << marks
              << " rounds with the deck marks off, " << twice
              << " with a card twice: " << (seen ? "seen" : "NOT SEEN") << "\n";
    return seen;
  }

  bool pass = violations == 0;
  for (const auto& [kind, count] : test::Kinds(cov)) {
    if (count != 0) continue;
    std::cout << "  FAILED: no " << kind << " came up, so their rules went unchecked\n";
    pass = false;
  }
  if (args.memoryAt != 0 && args.memoryAt < rounds) {
    const std::int64_t growth = run.late.heap - run.early.heap;
    const bool flat = run.sampledEarly && growth <= args.memorySlack;
    std::cout << "  memory: heap in use " << run.early.heap << " B at round " << args.memoryAt
              << ", " << run.late.heap << " B at round " << rounds << " (growth " << growth
              << " B, allowed " << args.memorySlack << " B): " << (flat ? "ok" : "GREW") << "\n";
    std::cout << "  memory: VmRSS " << run.early.rssKb << " kB then " << run.late.rssKb
              << " kB, VmHWM " << run.early.hwmKb << " kB then " << run.late.hwmKb << " kB\n";
    pass = pass && flat;
  }
  return pass;
}

int Main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, args)) {
    std::cerr << "usage: dealerduel_soak --rounds N [--seeds A,B] [--scan-every N] "
                 "[--memory-at N] [--memory-slack BYTES] [--plant-every N --expect-violations] "
                 "[--long-rounds N] [--long-seeds A,B]\n";
    return 2;
  }
  if (const char* v = std::getenv("DEALERDUEL_LONG"); v && std::strcmp(v, "1") == 0) {
    if (args.longRounds) args.options.rounds = args.longRounds;
    if (!args.longSeeds.empty()) args.seeds = args.longSeeds;
  }
  bool pass = true;
  for (std::uint64_t seed : args.seeds) {
    // Each seed reports as soon as it is done: a long run shows its progress.
    pass = Report(Play(seed, args), args) && pass;
    std::cout.flush();
  }
  std::cout << "soak: " << (pass ? "PASS" : "FAIL") << std::endl;
  return pass ? 0 : 1;
}

}  // namespace
}  // namespace dd::soak

int main(int argc, char** argv) {
  return dd::soak::Main(argc, argv);
}
