#include "game/intro.hpp"

#include "game/cues.hpp"
#include "game/game.hpp"
#include "screen/title.hpp"

namespace dd {

void DrawTitlePanel(Game& game) {
  Console& con = game.console;
  DrawPanel(con, game.state.houseLimit);
  game.keyboard.CheckHotkeys();
  PlayIntroAnimation(game);
  con.SetColor(GREEN, BLACK);
  DrawSideLabels(con);
}

void PlayIntroAnimation(Game& game) {
  int c = 0;                      // the colour step carries on from the run down to the run up
  game.Told("HOUSE vs. PLAYER");  // the banner's words, once: its runs are the picture
  auto step = [&](int row, int col, void (*tone)(Game&)) {
    if (++c > 7) c = 1;
    DrawBanner(game.console, row, col, c);
    tone(game);
    game.keyboard.Tick();
  };
  for (int i = 0; i <= 22; ++i) step(i + 2, i + 2, ToneHigh);
  for (int i = 0; i <= 12; ++i) step(23 - i, i + 25, ToneLow);
  game.keyboard.Pause();
  WipeBanner(game.console);
}

}  // namespace dd
