// The player's actions: the keys the prompt takes, and the names the log and the coach show.
#include "rules/actions.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "rules/hand.hpp"

namespace dd {
namespace {

// Checks the links between a typed key, a PlayerAction and the action's names, in both directions.
// ActionOfKey turns a character into an action or nullopt, KeyOfAction gives the record holding an
// action's key and names, and ActionOfName leads from a name back to the action. Letters count in
// either case when typed, while names must match exactly.
TEST(ActionKeys, EachKeyInEitherCaseAndNoOther) {
  struct Case {
    char key;
    std::optional<PlayerAction> action;
  };
  const Case cases[] = {
      {'0', PlayerAction::Stand},  {'h', PlayerAction::Hit},    {'H', PlayerAction::Hit},
      {'d', PlayerAction::Double}, {'D', PlayerAction::Double}, {'s', PlayerAction::Split},
      {'S', PlayerAction::Split},  {'x', std::nullopt},         {'1', std::nullopt},
      {'\r', std::nullopt},        {'\0', std::nullopt},        {'Y', std::nullopt},
  };
  // The key is printed as a number because two of the cases, '\r' and '\0', would not be readable
  // as characters in a failure message.
  for (const Case& c : cases) EXPECT_EQ(ActionOfKey(c.key), c.action) << int{c.key};
}

TEST(ActionKeys, TheLogsAndTheCoachsNamesOfEachAction) {
  struct Case {
    PlayerAction action;
    char key;
    std::string_view name, display;
  };
  const Case cases[] = {
      {PlayerAction::Stand, '0', "stand", "STAND"},
      {PlayerAction::Hit, 'H', "hit", "HIT"},
      {PlayerAction::Double, 'D', "double", "DOUBLE"},
      {PlayerAction::Split, 'S', "split", "SPLIT"},
  };
  for (const Case& c : cases) {
    const ActionKey& k = KeyOfAction(c.action);
    EXPECT_EQ(k.action, c.action) << c.name;
    EXPECT_EQ(k.key, c.key) << c.name;
    EXPECT_EQ(k.name, c.name);
    EXPECT_EQ(k.display, c.display);
    EXPECT_EQ(ActionOfName(c.name), c.action) << c.name;
    // Only the lower-case name reads back: "stand" gives Stand, but the display form "STAND" gives
    // nullopt, so the two spellings are not interchangeable.
    EXPECT_EQ(ActionOfName(c.display), std::nullopt) << c.display;
  }
  EXPECT_EQ(ActionOfName(""), std::nullopt);
  EXPECT_EQ(ActionOfName("stands"), std::nullopt);
}

// A failing comparison names what it compares: "Hit", not "1" or a byte.
TEST(ActionKeys, TestsPrintTheSmallEnumsByName) {
  EXPECT_EQ(::testing::PrintToString(PlayerAction::Hit), "Hit");
  EXPECT_EQ(::testing::PrintToString(PlayerAction::Split), "Split");
  EXPECT_EQ(::testing::PrintToString(AfterCard::FiveCards), "FiveCards");
  EXPECT_EQ(::testing::PrintToString(DealerMove::SoftenAce), "SoftenAce");
}

}  // namespace
}  // namespace dd
