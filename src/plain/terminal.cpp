/*
 * Puts a filter between the key source and the game for the length of each wait: the presenter
 * answers two keys, the rest pass through.
 */
#include "plain/terminal.hpp"

#include <string_view>

namespace dd::plain {
namespace {

class Catcher final : public KeySink {
 public:
  Catcher(KeySink& game, Presenter& presenter) : game_(game), presenter_(presenter) {}
  void Key(std::string_view text) override {
    // The whole text must match, so a "?" arriving together with other characters goes to the
    // game.
    if (text == SITUATION_KEY) {
      presenter_.Situation();
      return;
    }
    if (text == FIGURES_KEY) {
      presenter_.Figures();
      return;
    }
    presenter_.KeyPressed();
    game_.Key(text);
  }
  void HotkeyPressed(Hotkey key) override {
    presenter_.KeyPressed();
    game_.HotkeyPressed(key);
  }

 private:
  KeySink& game_;
  Presenter& presenter_;
};

}  // namespace

void PlainTerminal::WaitForInput(double deadline, KeySink& sink) {
  Catcher catcher(sink, presenter_);
  keys_.WaitForInput(deadline, catcher);
}

}  // namespace dd::plain
