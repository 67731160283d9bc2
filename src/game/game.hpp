#pragma once
// The one context of a run: the shared records and the services the steps use.
#include <optional>
#include <string>
#include <vector>

#include "base/ports.hpp"
#include "base/state.hpp"
#include "game/observer.hpp"
#include "input/keyboard.hpp"
#include "screen/console.hpp"
#include "store/balance.hpp"

namespace dd {

struct Services {
  Terminal& terminal;
  Clock& clock;
  Speaker& speaker;
  Random& random;
};

class Game {
 public:
  explicit Game(Services services)
      : terminal(services.terminal),
        clock(services.clock),
        speaker(services.speaker),
        random(services.random),
        keyboard(terminal, clock, console, state.soundOn) {
    keyboard.onSoundSwitched = [this] {
      Tell([this](RoundObserver& o) { o.SoundSwitched(*this); });
    };
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  GameState state;
  RoundState round;
  Console console;
  Terminal& terminal;
  Clock& clock;
  Speaker& speaker;
  Random& random;
  Keyboard keyboard;
  // The balance file, in the current directory unless a test says otherwise.
  std::string balancePath{BALANCE_FILE};
  // Taken first thing at start and held until the game is gone: one game to a balance file.
  std::optional<BalanceLock> balanceLock;
  // What a save that is on disk could not do (sync its folder), for the player after the
  // farewell; empty when it did everything.
  std::string saveNotice;
  // Told what each round does, each event to each in the order they were added; none by
  // default.
  std::vector<RoundObserver*> observers;
  // From the opening deal until RoundEnded is told: a round that leaving would leave unsettled.
  bool roundOpen = false;

  template <typename F>
  void Tell(F&& f) const {
    for (RoundObserver* o : observers) f(*o);
  }
  // The message the table has just written, for the observers.
  void Told(std::string_view text) const {
    Tell([&](RoundObserver& o) { o.MessageShown(*this, text); });
  }
};

}  // namespace dd
