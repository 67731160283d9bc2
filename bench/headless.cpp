#include "headless.hpp"

#include <unistd.h>

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "game/startup.hpp"
#include "game/steps.hpp"

namespace dd::bench {

void AutoPlayer::Present(const Console& console) {
  shown_ = &console;
  if (onPresent) onPresent(console);
}

void AutoPlayer::WaitForInput(double deadline, KeySink& sink) {
  if (!std::isinf(deadline)) {
    clock_.now = std::max(clock_.now, deadline);
    return;
  }
  static constexpr std::string_view WAGER_KEYS = "10\r";
  if (shown_ != nullptr && shown_->CursorVisible()) {
    sink.Key(WAGER_KEYS.substr(nextWagerKey_, 1));
    nextWagerKey_ = (nextWagerKey_ + 1) % WAGER_KEYS.size();
  } else {
    sink.Key("\r");
  }
}

HeadlessTable::HeadlessTable(std::uint64_t seed) : random(seed) {
  char pattern[] = "/tmp/dealerduel-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  game.balancePath = dir_ + "/VELMOR.DAT";
  untilNextRound_ = [this](Step step) { return !(step == Step::StartRound && ++startsSeen_ == 2); };
  StartUp(game);
}

HeadlessTable::~HeadlessTable() {
  // The start-up leaves the balance file with its markers in it, and nothing here saves.
  unlink(game.balancePath.c_str());
  rmdir(dir_.c_str());
}

void HeadlessTable::PlayRound() {
  startsSeen_ = 0;
  RunChain(game, untilNextRound_);
  ++rounds;
}

namespace {

struct Captured {};

// Keeps the first presented screen and stops the start-up there.
class FirstPresent final : public Terminal {
 public:
  void Present(const Console& console) override {
    frame = console;
    throw Captured{};
  }
  void WaitForInput(double /*deadline*/, KeySink& /*sink*/) override {}
  Console frame;
};

}  // namespace

Console FirstFrame() {
  JumpClock clock;
  FirstPresent terminal;
  QuietSpeaker speaker;
  SeededRandom random(1);
  Game game{Services{terminal, clock, speaker, random}};
  game.balancePath = "/nonexistent/VELMOR.DAT";  // the first screen comes before any file
  try {
    StartUp(game);
  } catch (const Captured&) {
    return terminal.frame;
  }
  throw std::runtime_error("the start-up presented nothing");
}

std::vector<Console> ScreensOfOneRound() {
  std::vector<Console> screens;
  HeadlessTable table(7);
  // The start-up ends on the welcome screen it last presented: the round starts from it.
  screens.push_back(table.game.console);
  table.terminal.onPresent = [&](const Console& c) { screens.push_back(c); };
  table.PlayRound();
  table.terminal.onPresent = nullptr;
  return screens;
}

}  // namespace dd::bench
