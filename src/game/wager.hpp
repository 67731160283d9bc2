#pragma once
#include <string>

namespace dd {

class Game;

inline constexpr int WAGER_COL = 62;  // first column of the typed amount on row 22
inline constexpr int WAGER_MAX_CHARS = 17;

// The one-line wager editor: returns the typed text (an optional leading "-" and digits,
// possibly empty) on RETURN; ESC leaves through the exit sequence.
[[nodiscard]] std::string ReadWager(Game& game);

}  // namespace dd
