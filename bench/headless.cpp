#include "headless.hpp"

#include <stdexcept>
#include <string_view>

#include "game/startup.hpp"
#include "rules/actions.hpp"
#include "support/scratch.hpp"

namespace dd::bench {

void AutoPlayer::Answer(KeySink& sink) {
  static constexpr std::string_view WAGER_KEYS = "10\r";
  switch (asking) {
    case test::Asking::Wager:
      sink.Key(WAGER_KEYS.substr(nextWagerKey_, 1));
      nextWagerKey_ = (nextWagerKey_ + 1) % WAGER_KEYS.size();
      return;
    case test::Asking::Action: {
      const char stand = KeyOfAction(PlayerAction::Stand).key;
      sink.Key(std::string_view(&stand, 1));
      return;
    }
    case test::Asking::Insurance:
    case test::Asking::Nothing:
      break;
  }
  sink.Key("\r");  // declines insurance, as every key but Y does, and passes any other wait
}

HeadlessTable::HeadlessTable(std::uint64_t seed) : random(seed) {
  game.balancePath = dir.File("VELMOR.DAT");
  untilNextRound_ = [this](Step step) {
    player.asking = test::AskedAt(step);
    return !(step == Step::StartRound && ++startsSeen_ == 2);
  };
  StartUp(game);
}

void HeadlessTable::PlayRound() {
  startsSeen_ = 0;
  RunChain(game, untilNextRound_);
  ++rounds;
}

namespace {

struct Captured {};

}  // namespace

Console FirstFrame() {
  sim::VirtualClock clock;
  AutoPlayer player;
  sim::HeadlessTerminal terminal(clock, player);
  Console frame;
  // Keeps the first presented screen and stops the start-up there.
  terminal.onPresent = [&frame](const Console& console) {
    frame = console;
    throw Captured{};
  };
  sim::NullSpeaker speaker;
  SeededRandom random(1);
  Game game{Services{terminal, clock, speaker, random}};
  // The start-up refuses a folder no balance could be saved in before it draws anything; the
  // file itself is not there yet when the first screen is shown.
  const test::TempDir folder("dealerduel-frame");
  game.balancePath = folder.File("VELMOR.DAT");
  try {
    StartUp(game);
  } catch (const Captured&) {
    return frame;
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
