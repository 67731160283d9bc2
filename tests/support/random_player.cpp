/*
 * Gives each request for a key a weighted random answer: the question named in asking picks the
 * branch, and the key goes to the sink and into lastKey, where the checks read it.
 */
#include "support/random_player.hpp"

#include <algorithm>

namespace dd::test {

void RandomPlayer::Answer(KeySink& sink) {
  lastKey = Next();
  sink.Key(lastKey);
}

std::string RandomPlayer::Next() {
  switch (asking) {
    case Asking::Wager:
      return NextWagerKey();
    case Asking::Insurance:
      return Pick({"Y", "y", "Y", "y", "N", "n", "\r", "\r", "x", "0", std::string_view("\0K", 2)});
    case Asking::Action: {
      // Half the time a look at the table decides: a pair is split, a hand under 13 hit. Anything
      // else falls through to the weights below.
      if (table && table->playerSecondCard && Roll(2) == 0) {
        const GameState& t = *table;
        if (t.cardRank[t.playerFirstCard] == t.cardRank[t.playerSecondCard])
          return Pick({"S", "s"});
        if (t.handTotal[t.currentHand] < 13) return Pick({"H", "h"});
      }
      const int r = Roll(100);
      if (r < 40) return Pick({"H", "h"});
      if (r < 62) return Pick({"\r", "0"});
      if (r < 74) return Pick({"D", "d"});
      if (r < 88) return Pick({"S", "s"});
      return Pick({"x", "Y", "5", " ", std::string_view("\0K", 2), std::string_view("\0H", 2)});
    }
    case Asking::Nothing:
      break;
  }
  waitedOutOfTurn = true;  // the caller fails on it; keep the game going meanwhile
  return "\r";
}

std::string RandomPlayer::NextWagerKey() {
  // A wager is made whole and handed out one key per call: "250" takes four calls, the last giving
  // RETURN, and only then is a new one made.
  if (wager_.empty()) {
    std::string text;
    const int r = Roll(100);
    if (r < 88) {
      const int digits = 1 + Roll(r < 80 ? 3 : 5);
      for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + Roll(10));
    } else if (r < 92) {
      text = Pick({"", "0", "-", "000"});
    } else if (r < 96) {
      text = "-" + std::to_string(1 + Roll(500));
    } else {
      text = std::to_string(100001 + Roll(900000));
    }
    for (char c : text) wager_.emplace_back(1, c);
    wager_.emplace_back("\r");
  }
  std::string key = wager_.front();
  wager_.pop_front();
  return key;
}

}  // namespace dd::test
