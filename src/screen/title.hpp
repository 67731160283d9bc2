#pragma once

namespace dd {

class Game;

// The title panel on the right, the opening animation and the side labels.
void DrawTitlePanel(Game& game);

}  // namespace dd
