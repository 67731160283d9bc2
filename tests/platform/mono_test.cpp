// The table without colour (NO_COLOR, --mono): each colour's meaning as an attribute, and the
// real curses display on a pseudo-terminal sending no colour at all.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curses_display.hpp"
#include "platform/terminal.hpp"
#include "screen/cards.hpp"
#include "screen/console.hpp"
#include "screen/layout.hpp"

namespace {

using dd::MonoLook;

constexpr std::uint8_t Attr(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 15) | (bg << 4) | (fg >= 16 ? 0x80 : 0));
}

// Every pair of colours the table and the pane write, by what it tells the player.
TEST(Mono, EveryColourOfTheTableKeepsItsMeaning) {
  struct Case {
    const char* meaning;
    std::uint8_t attr;
    MonoLook look;
  };
  const Case cases[] = {
      {"the table's text", Attr(dd::GREEN, dd::BLACK), {}},
      {"a warning (reshuffle, refusal, over the limit)",
       Attr(dd::LIGHT_RED, dd::BLACK),
       {.bold = true}},
      {"the prompt marker",
       Attr(dd::YELLOW + dd::BLINK, dd::BLACK),
       {.bold = true, .reverse = true, .blink = true}},
      {"the insurance question",
       Attr(dd::LIGHT_RED + dd::BLINK, dd::BLACK),
       {.bold = true, .reverse = true, .blink = true}},
      {"a red card", Attr(dd::RED, dd::WHITE), {.bold = true, .reverse = true}},
      {"a black card", Attr(dd::BLACK, dd::WHITE), {.reverse = true}},
      {"the card's back", Attr(dd::LIGHT_BLUE, dd::WHITE), {.reverse = true}},
      {"the title panel", Attr(dd::BLACK, dd::BROWN), {.reverse = true}},
      {"the frame and the pane's headings", Attr(dd::YELLOW, dd::BLACK), {.bold = true}},
      {"the pane's best choice", Attr(dd::LIGHT_GREEN, dd::BLACK), {.bold = true}},
      {"the pane's figures", Attr(dd::BRIGHT_WHITE, dd::BLACK), {}},
      {"the pane's figures still being worked out", Attr(dd::DARK_GREY, dd::BLACK), {.dim = true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dd::MonoLookOf(c.attr), c.look) << c.meaning;
  }
  // What colour alone told apart stays apart.
  EXPECT_NE(dd::MonoLookOf(Attr(dd::RED, dd::WHITE)), dd::MonoLookOf(Attr(dd::BLACK, dd::WHITE)));
  EXPECT_NE(dd::MonoLookOf(Attr(dd::LIGHT_RED, dd::BLACK)),
            dd::MonoLookOf(Attr(dd::GREEN, dd::BLACK)));
}

TEST(Mono, NoColorCountsWhenSetAndNotEmpty) {
  EXPECT_FALSE(dd::NoColorAsked(nullptr));
  EXPECT_FALSE(dd::NoColorAsked(""));
  EXPECT_TRUE(dd::NoColorAsked("1"));
  EXPECT_TRUE(dd::NoColorAsked("0"));
}

// One character as the terminal would show it: what the SGR sequences before it set.
struct Shown {
  bool colour = false;  // an ink or a ground other than the terminal's own
  std::set<int> attrs;  // 1 bold, 2 dim, 5 blink, 7 reverse
};

// The printable bytes of a stream in the order sent, each with the SGR state it was sent in.
// Cursor moves and other escapes are passed over: the texts below are unique on the screen.
void Replay(const std::string& bytes, std::string& text, std::vector<Shown>& shown,
            bool& anyColour) {
  Shown now;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
      if (end >= bytes.size()) break;
      if (bytes[end] == 'm') {
        const std::string params = bytes.substr(i + 2, end - i - 2);
        std::vector<int> codes;
        std::size_t at = 0;
        for (;;) {
          const std::size_t semi = params.find(';', at);
          const std::string one = params.substr(at, semi == std::string::npos ? semi : semi - at);
          codes.push_back(one.empty() ? 0 : std::atoi(one.c_str()));
          if (semi == std::string::npos) break;
          at = semi + 1;
        }
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const int n = codes[k];
          if (n == 0) {
            now = Shown{};
          } else if (n == 22) {
            now.attrs.erase(1), now.attrs.erase(2);
          } else if (n == 27) {
            now.attrs.erase(7);
          } else if (n == 25) {
            now.attrs.erase(5);
          } else if (n < 10) {
            now.attrs.insert(n);
          } else if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) ||
                     (n >= 100 && n <= 107)) {
            now.colour = true;
            anyColour = true;
            if (n == 38 || n == 48) k = codes.size();  // its own parameters follow
          } else if (n == 39 || n == 49) {
            // The terminal's own ink or ground, which is what mono asks for.
          }
        }
      }
      i = end;
      continue;
    }
    if (c == '\x1b') {
      // Two- and three-byte escapes: charset choices (ESC ( B), keypad modes.
      i += (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) ? 2 : 1;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      text.push_back(c);
      shown.push_back(now);
    }
  }
}

// The display's bytes for a table of every meaning, as a child on a pseudo-terminal sends them.
std::string DrawOnPty(bool mono) {
  dd::Console con;
  dd::DrawFrame(con);
  dd::DrawCardFace(con, 30, 1, 3, 3);   // the ace of hearts
  dd::DrawCardFace(con, 5, 13, 3, 12);  // the king of spades
  con.SetColor(dd::YELLOW + dd::BLINK, dd::BLACK);
  con.MoveCursor(12, 20);
  con.Write("<-- PLAY ");
  con.SetColor(dd::LIGHT_RED, dd::BLACK);
  con.MoveCursor(21, 18);
  con.Write("ABOVE LIMIT");
  con.SetColor(dd::GREEN, dd::BLACK);
  con.MoveCursor(23, 3);
  con.Write("WAGER");

  int master = -1;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    dd::CursesDisplay display;
    display.Open("xterm-256color", false, mono);
    display.Present(con);
    display.Close();
    _exit(0);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has gone
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// The attributes each of a text's characters was sent with, or "missing".
std::string AttrsOf(const std::string& text, const std::vector<Shown>& shown,
                    std::string_view wanted) {
  const std::size_t at = text.find(wanted);
  if (at == std::string::npos) return "missing";
  const auto of = [&](std::size_t i) {
    std::string one;
    for (const int a : shown[i].attrs) one += std::to_string(a);
    if (shown[i].colour) one += "c";
    return one;
  };
  for (std::size_t i = at + 1; i < at + wanted.size(); ++i) {
    if (of(i) != of(at)) return "mixed";
  }
  return of(at);
}

// The suits in ASCII look-alikes: "H" the ace of hearts' pips, "S" the king of spades', the only
// of those letters on the table drawn.
TEST(Mono, TheRealDisplaySendsNoColourAndKeepsEachMeaning) {
  std::string text;
  std::vector<Shown> shown;
  bool anyColour = false;
  Replay(DrawOnPty(true), text, shown, anyColour);
  EXPECT_FALSE(anyColour) << "a colour escape went out with mono";
  EXPECT_EQ(AttrsOf(text, shown, "PLAY"), "157");
  EXPECT_EQ(AttrsOf(text, shown, "ABOVE LIMIT"), "1");
  EXPECT_EQ(AttrsOf(text, shown, "WAGER"), "");
  // A red suit's pips bold on the card's reverse ground; a black one's only reverse.
  bool sawHeart = false, sawSpade = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'H') {
      sawHeart = true;
      EXPECT_EQ(shown[i].attrs, (std::set<int>{1, 7})) << "a heart at " << i;
    } else if (text[i] == 'S') {
      sawSpade = true;
      EXPECT_EQ(shown[i].attrs, (std::set<int>{7})) << "a spade at " << i;
    }
  }
  EXPECT_TRUE(sawHeart);
  EXPECT_TRUE(sawSpade);

  // The same table in colour does send colours: the replay above would have seen them.
  std::string colourText;
  std::vector<Shown> colourShown;
  bool colour = false;
  Replay(DrawOnPty(false), colourText, colourShown, colour);
  EXPECT_TRUE(colour);
  EXPECT_EQ(AttrsOf(colourText, colourShown, "PLAY"), "5c");
}

}  // namespace
