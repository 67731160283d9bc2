#pragma once
// The player's actions at the prompt: the one table of their keys and their names.
#include <array>
#include <cstddef>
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

// In the order of PlayerAction's values: a PlayerAction indexes this table and any array of
// ACTION_COUNT.
inline constexpr std::size_t ACTION_COUNT = 4;
inline constexpr std::array<ActionKey, ACTION_COUNT> ACTION_KEYS = {{
    {PlayerAction::Stand, '0', "stand", "STAND"},
    {PlayerAction::Hit, 'H', "hit", "HIT"},
    {PlayerAction::Double, 'D', "double", "DOUBLE"},
    {PlayerAction::Split, 'S', "split", "SPLIT"},
}};

[[nodiscard]] constexpr std::size_t IndexOf(PlayerAction action) {
  return static_cast<std::size_t>(action);
}

static_assert([] {
  for (std::size_t i = 0; i < ACTION_COUNT; ++i) {
    if (IndexOf(ACTION_KEYS[i].action) != i) return false;
  }
  return true;
}());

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
  return IndexOf(action) < ACTION_COUNT ? ACTION_KEYS[IndexOf(action)] : ACTION_KEYS[0];
}

// So that a failing test prints the action by name ("Hit"), not its number: the log's name,
// capitalised.
inline void PrintTo(PlayerAction action, std::ostream* out) {
  if (IndexOf(action) >= ACTION_COUNT) {
    *out << "PlayerAction(" << IndexOf(action) << ")";
    return;
  }
  const std::string_view name = KeyOfAction(action).name;
  *out << static_cast<char>(name[0] - 'a' + 'A') << name.substr(1);
}

}  // namespace dd
