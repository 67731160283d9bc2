#pragma once
// The player's actions at the prompt: the one table of their keys and their names.
#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "base/state.hpp"

namespace dd {

struct ActionKey {
  PlayerAction action;
  char key;                  // what the prompt takes, upper case (RETURN reads as '0')
  std::string_view name;     // as the hand log and --odds write it
  std::string_view display;  // as the coach shows it
};

inline constexpr std::array<ActionKey, 4> ACTION_KEYS = {{
    {PlayerAction::Stand, '0', "stand", "STAND"},
    {PlayerAction::Hit, 'H', "hit", "HIT"},
    {PlayerAction::Double, 'D', "double", "DOUBLE"},
    {PlayerAction::Split, 'S', "split", "SPLIT"},
}};

// The action of an answer key (either case), or none for a key that is no action.
[[nodiscard]] constexpr std::optional<PlayerAction> ActionOfKey(char key) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  for (const ActionKey& k : ACTION_KEYS) {
    if (k.key == key) return k.action;
  }
  return std::nullopt;
}

// The action the hand log names so, or none for a word that is no action.
[[nodiscard]] constexpr std::optional<PlayerAction> ActionOfName(std::string_view name) {
  for (const ActionKey& k : ACTION_KEYS) {
    if (k.name == name) return k.action;
  }
  return std::nullopt;
}

[[nodiscard]] constexpr const ActionKey& KeyOfAction(PlayerAction action) {
  for (const ActionKey& k : ACTION_KEYS) {
    if (k.action == action) return k;
  }
  return ACTION_KEYS[0];
}

// So that a failing test prints the action by name ("Hit"), not its number.
inline void PrintTo(PlayerAction action, std::ostream* out) {
  constexpr const char* NAMES[] = {"Stand", "Hit", "Double", "Split"};
  *out << NAMES[static_cast<int>(action)];
}

}  // namespace dd
