#include "cli/options.hpp"

#include <charconv>
#include <limits>

#include "game/rules.hpp"

namespace dd {

constinit const std::string_view VERSION_TEXT = "dealerduel " DEALERDUEL_VERSION;

namespace {

constexpr std::string_view USAGE =
    "usage: dealerduel [--seed N] [--log FILE] [--coach]\n"
    "       dealerduel --simulate ROUNDS [--strategy basic|stand|dealer] [--wager W]\n"
    "                  [--seed N] [--threads T] [--fresh-deck] [--json]\n"
    "       dealerduel --help | --version\n"
    "\n"
    "Blackjack for the terminal: one player against the house. With no options, the game.\n"
    "\n"
    "  --seed N           deal from a random source seeded with N (0 to 2^64-1) instead of\n"
    "                     the clock: the same seed and the same keys give the same deals\n"
    "  --log FILE         append one line per settled round to FILE\n"
    "  --coach            show the coach beside the table: the cards left, and the exact value\n"
    "                     of every choice on them (needs a terminal of 110 x 25 or 80 x 33)\n"
    "  --simulate ROUNDS  play ROUNDS rounds of the game with no terminal and report them\n"
    "  --strategy NAME    the simulated player: basic (the default), stand, or dealer\n"
    "  --wager W          the simulated wager, 1 to 100000 pounds (default 10)\n"
    "  --threads T        play T independent games at once and add up their counts (default 1)\n"
    "  --fresh-deck       start every simulated round from a full deck\n"
    "  --json             print the simulation's report as one JSON object\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n";

constexpr std::uint64_t MAX_ROUNDS = 1'000'000'000'000ULL;

// A whole decimal number in [low, high], digits only.
std::optional<std::uint64_t> Whole(std::string_view text, std::uint64_t low, std::uint64_t high) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

ParsedOptions Fail(std::string message) {
  return ParsedOptions{std::nullopt, std::move(message)};
}

// Help and version: the rest of the line is not looked at.
ParsedOptions Only(Mode mode) {
  Options o;
  o.mode = mode;
  return ParsedOptions{o, {}};
}

std::string Quoted(std::string_view text) {
  // Built up in place: GCC 12 warns (-Wrestrict, falsely) on the concatenation of literals.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string_view>& args) {
  Options o;
  bool simulate = false;
  std::string simulationOnly;  // the first option given that only the simulator takes
  bool endOfOptions = false;
  bool playOnly = false;  // an option only the game takes

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
      return Fail("unexpected argument " + Quoted(arg));
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return Only(Mode::Help);
    if (arg == "--version") return Only(Mode::Version);

    // --name, --name=value or --name value
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const auto flag = [&](bool& field) -> std::optional<ParsedOptions> {
      if (inlineValue) return Fail("option " + Quoted(name) + " takes no value");
      field = true;
      return std::nullopt;
    };
    std::string_view value;
    const auto takeValue = [&]() -> bool {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    const auto invalid = [&](std::string_view expected) {
      return Fail("invalid value " + Quoted(value) + " for " + std::string(name) + ": " +
                  std::string(expected));
    };
    const auto onlyWithSimulate = [&] {
      if (simulationOnly.empty()) simulationOnly = std::string(name);
    };

    const bool takesValue = name == "--seed" || name == "--log" || name == "--simulate" ||
                            name == "--strategy" || name == "--wager" || name == "--threads";
    if (takesValue && !takeValue()) return Fail("option " + Quoted(name) + " needs a value");

    if (name == "--seed") {
      const auto n = Whole(value, 0, std::numeric_limits<std::uint64_t>::max());
      if (!n) return invalid("a whole number from 0 to 18446744073709551615");
      o.seed = *n;
    } else if (name == "--log") {
      if (value.empty()) return invalid("the name of a file");
      o.logPath = std::string(value);
    } else if (name == "--simulate") {
      const auto n = Whole(value, 1, MAX_ROUNDS);
      if (!n) return invalid("a whole number of rounds from 1 to 1000000000000");
      o.rounds = *n;
      simulate = true;
    } else if (name == "--strategy") {
      const auto s = sim::StrategyFromName(value);
      if (!s) return invalid("basic, stand or dealer");
      o.strategy = *s;
      onlyWithSimulate();
    } else if (name == "--wager") {
      // The usage and this message name the house limit as it stands.
      static_assert(HOUSE_LIMIT == 100000);
      const auto n = Whole(value, 1, HOUSE_LIMIT);
      if (!n) return invalid("a whole number of pounds from 1 to 100000");
      o.wager = static_cast<std::int32_t>(*n);
      onlyWithSimulate();
    } else if (name == "--threads") {
      const auto n = Whole(value, 1, MAX_THREADS);
      if (!n) return invalid("a whole number from 1 to " + std::to_string(MAX_THREADS));
      o.threads = static_cast<int>(*n);
      onlyWithSimulate();
    } else if (name == "--coach") {
      if (auto failed = flag(o.coach)) return *failed;
      playOnly = true;
    } else if (name == "--fresh-deck") {
      if (auto failed = flag(o.freshDeck)) return *failed;
      onlyWithSimulate();
    } else if (name == "--json") {
      if (auto failed = flag(o.json)) return *failed;
      onlyWithSimulate();
    } else {
      return Fail("unknown option " + Quoted(name));
    }
  }

  if (simulate) {
    if (!o.logPath.empty()) return Fail("--log is for the game: the simulator writes no files");
    if (playOnly) return Fail("--coach is for the game: the simulator has no screen");
    o.mode = Mode::Simulate;
  } else if (!simulationOnly.empty()) {
    return Fail(simulationOnly + " goes with --simulate");
  }
  return ParsedOptions{o, {}};
}

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseOptions(args);
}

std::string_view UsageText() {
  return USAGE;
}

}  // namespace dd
