#include "screen/title.hpp"

#include "game/game.hpp"

namespace dd {

void DrawTitlePanel(Game& /*game*/) {
  // The panel and the intro animation come with the sound.
}

}  // namespace dd
