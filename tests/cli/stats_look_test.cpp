// How --stats draws its chart: Unicode only in a UTF-8 locale, colour only on a terminal and
// when NO_COLOR is unset or empty.
#include <gtest/gtest.h>

#include <vector>

#include "cli/command.hpp"

namespace dd {
namespace {

TEST(ChartLook, ByCodesetTerminalAndNoColor) {
  struct Case {
    const char* codeset;
    bool terminal;
    const char* noColor;
    bool unicode, colour;
  };
  const std::vector<Case> cases = {
      {"UTF-8", true, nullptr, true, true},
      {"UTF-8", true, "", true, true},
      {"UTF-8", true, "1", true, false},
      {"UTF-8", false, nullptr, true, false},
      {"ANSI_X3.4-1968", true, nullptr, false, true},
      {"ISO-8859-1", false, "1", false, false},
      {nullptr, false, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset ? c.codeset : "(none)") + (c.terminal ? " tty" : "") +
                 " NO_COLOR=" + (c.noColor ? c.noColor : "(unset)"));
    const ChartLook look = ChartLookOf(c.codeset, c.terminal, c.noColor);
    EXPECT_EQ(look.unicode, c.unicode);
    EXPECT_EQ(look.colour, c.colour);
  }
}

}  // namespace
}  // namespace dd
