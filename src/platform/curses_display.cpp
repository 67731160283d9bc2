#include "platform/curses_display.hpp"

// Function forms only: the macro forms of clear(), erase() and timeout() would swallow the
// standard library's members of the same names.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string_view>
#include <vector>

#include "base/posix_file.hpp"
#include "platform/cp437.hpp"
#include "platform/startup_error.hpp"
#include "screen/console.hpp"
#include "screen/surface.hpp"

// Last: it defines a macro for every terminfo capability name (lines, columns, bell, ...).
#include <term.h>

namespace dd {
namespace {

// A terminfo string capability, or "" when the terminal lacks it.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// Bytes of our own, beside what curses sends.
void Send(std::string_view bytes) {
  // A failed write means the terminal is gone; the next read says so.
  static_cast<void>(WriteAll(STDOUT_FILENO, bytes));
}

// PC colour numbers 0-7 in curses' order (the PC puts blue first, curses red).
constexpr std::array<short, 8> CURSES_COLOR = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                               COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                               COLOR_YELLOW, COLOR_WHITE};

// DECSCUSR shapes: steady block and steady underline.
constexpr int DECSCUSR_BLOCK = 2;
constexpr int DECSCUSR_UNDERLINE = 4;

// The most rows or columns the table is drawn in. Curses keeps several cells of about 30 bytes
// for every cell of the terminal and counts them in shorts in places: 32768 rows crash it and
// 5000 x 5000 takes gigabytes. Beyond this the terminal is "too large", with the notice.
constexpr int MAX_SIDE = 1000;

struct Style {
  attr_t attrs = A_NORMAL;
  short pair = 0;
};

}  // namespace

bool TtySize(int& rows, int& cols) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

MonoLook MonoLookOf(std::uint8_t attr) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  const bool blinking = (attr & 0x80) != 0;
  MonoLook look;
  look.bold = fg == RED || fg == LIGHT_RED || fg == YELLOW || fg == LIGHT_GREEN;
  look.dim = fg == DARK_GREY;
  look.reverse = bg != BLACK || blinking;
  look.blink = blinking;
  return look;
}

struct CursesDisplay::Impl {
  SCREEN* screen = nullptr;
  bool utf8 = false;

  std::array<wchar_t, 256> glyph{};
  bool colour = false;
  bool sixteenColours = false;
  int pairLimit = 0;
  int nextPair = 1;
  std::array<short, 16 * 8> pairOf{};  // curses fg * 8 + bg -> pair; 0 not made yet
  std::array<Style, 256> styleOf{};
  std::array<bool, 256> styleKnown{};

  Console last;
  bool haveLast = false;
  std::array<Cell, SCREEN_ROWS * SCREEN_COLS> shadow{};
  bool shadowValid = false;
  bool drawn = false;         // something has been presented since the terminal was set up
  bool freshScreen = false;   // the terminal switched to an alternate screen of its own
  bool tooSmall = false;      // the notice instead of the table: too small, or too large
  bool tooLarge = false;      // beyond MAX_SIDE: curses is left at the last size it could take
  bool resizeFailed = false;  // curses refused the last size: nothing is drawn until one works
  int realRows = 0;           // the terminal's size as the tty gives it, which the notice reports
  int realCols = 0;
  bool inTmux = false;  // the notice adds how tmux's status line counts
  int top = 0;          // screen row of console row 1
  int left = 0;         // screen column of console column 1

  bool paneWanted = false;
  PaneRoom room = PaneRoom::None;
  Surface pane;
  bool havePane = false;
  std::vector<Cell> paneShadow;
  bool paneShadowValid = false;
  int paneTop = 0;  // screen row and column of the pane's first cell
  int paneLeft = 0;
  std::uint64_t bellsSeen = 0;

  // The cursor as last shown: -1 unknown, else the curs_set() visibility.
  int cursorMode = -1;
  int cursorRow = 0;
  int cursorCol = 0;
  int shapeSent = 0;       // DECSCUSR parameter last sent, 0 for none since the last reset
  std::string setShape;    // terminfo Ss
  std::string resetShape;  // terminfo Se
  // rxvt draws its block cursor in its default foreground, black unless set, whatever the
  // cell's colours: on the black table it does not show. There the block is the cell under it
  // drawn in reverse, the terminal's own cursor hidden.
  bool drawBlock = false;
  int blockCell = -1;  // the index of the cell drawn as the block, -1 for none

  void BuildGlyphs();
  Style StyleFor(std::uint8_t attr);
  short PairFor(short fg, short bg);
  bool DrawChangedCells();
  void DrawNotice();
  bool DrawChangedPaneCells();
  void DrawPaneSizeLine();
  [[nodiscard]] bool PaneFits() const {
    return havePane && room != PaneRoom::None &&
           pane.Cols() == (room == PaneRoom::Beside ? PANE_BESIDE_COLS : PANE_BELOW_COLS) &&
           pane.Rows() == (room == PaneRoom::Beside ? PANE_BESIDE_ROWS : PANE_BELOW_ROWS);
  }
  [[nodiscard]] int WantedBlockCell() const;
  bool PlaceCursor(bool beforeUpdate);
  void Update(bool cellsChanged);
  void Redraw();
  void SetBlank();
  void CheckSize();
  void ResetCursorShape();
  void ClearForExit();
};

void CursesDisplay::Impl::BuildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    wchar_t wc = static_cast<unsigned char>(Cp437ToAscii(byte));
    if (utf8) {
      const auto code = static_cast<wchar_t>(Cp437ToUnicode(byte));
      // A glyph the locale counts as other than one column would shift the rest of the row.
      if (wcwidth(code) == 1) wc = code;
    }
    glyph[b] = wc;
  }
}

short CursesDisplay::Impl::PairFor(short fg, short bg) {
  short& pair = pairOf[fg * 8 + bg];
  if (pair != 0) return pair;
  if (nextPair < pairLimit && init_pair(static_cast<short>(nextPair), fg, bg) == OK) {
    pair = static_cast<short>(nextPair++);
  } else {
    // Out of pairs: the terminal's own colours rather than a wrong colour.
    pair = -1;
  }
  return pair;
}

Style CursesDisplay::Impl::StyleFor(std::uint8_t attr) {
  if (styleKnown[attr]) return styleOf[attr];
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  Style style;
  if (!colour) {
    const MonoLook look = MonoLookOf(attr);
    if (look.bold) style.attrs |= A_BOLD;
    if (look.dim) style.attrs |= A_DIM;
    if (look.reverse) style.attrs |= A_REVERSE;
    if (look.blink) style.attrs |= A_BLINK;
  } else {
    if ((attr & 0x80) != 0) style.attrs |= A_BLINK;
    short cfg = CURSES_COLOR[fg & 7];
    if (fg >= 8) {
      if (sixteenColours) {
        cfg = static_cast<short>(cfg + 8);
      } else {
        style.attrs |= A_BOLD;
      }
    }
    const short pair = PairFor(cfg, CURSES_COLOR[bg]);
    style.pair = pair > 0 ? pair : 0;
  }
  styleOf[attr] = style;
  styleKnown[attr] = true;
  return style;
}

int CursesDisplay::Impl::WantedBlockCell() const {
  if (!drawBlock || !haveLast || tooSmall || !last.CursorVisible() ||
      last.Shape() != CursorShape::Block) {
    return -1;
  }
  const int row = last.CursorRow();
  const int col = last.CursorCol();
  if (row < 1 || row > SCREEN_ROWS || col < 1 || col > SCREEN_COLS) return -1;
  return (row - 1) * SCREEN_COLS + (col - 1);
}

bool CursesDisplay::Impl::DrawChangedCells() {
  bool any = false;
  const int block = WantedBlockCell();
  const int wasBlock = blockCell;
  blockCell = block;
  // A cell is drawn again when it changed, or the block came to it or left it.
  const auto same = [&](int i, const Cell& cell) {
    return shadowValid && shadow[i] == cell && (block == wasBlock || (i != block && i != wasBlock));
  };
  std::array<cchar_t, SCREEN_COLS> run{};
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    int col = 1;
    while (col <= SCREEN_COLS) {
      const int index = (row - 1) * SCREEN_COLS + (col - 1);
      if (same(index, last.At(row, col))) {
        ++col;
        continue;
      }
      // A run of changed cells goes out in one call.
      const int start = col;
      int n = 0;
      while (col <= SCREEN_COLS) {
        const int i = (row - 1) * SCREEN_COLS + (col - 1);
        const Cell& cell = last.At(row, col);
        if (same(i, cell)) break;
        Style style = StyleFor(cell.attr);
        if (i == block) style.attrs ^= A_REVERSE;
        const wchar_t text[2] = {glyph[cell.ch], L'\0'};
        setcchar(&run[n], text, style.attrs, style.pair, nullptr);
        shadow[i] = cell;
        ++n;
        ++col;
      }
      mvwadd_wchnstr(stdscr, top + row - 1, left + start - 1, run.data(), n);
      any = true;
    }
  }
  shadowValid = true;
  return any;
}

bool CursesDisplay::Impl::DrawChangedPaneCells() {
  if (!PaneFits()) return false;
  const std::size_t size = static_cast<std::size_t>(pane.Rows() * pane.Cols());
  if (paneShadow.size() != size) {
    paneShadow.assign(size, Cell{});
    paneShadowValid = false;
  }
  bool any = false;
  std::vector<cchar_t> run(static_cast<std::size_t>(pane.Cols()));
  for (int row = 1; row <= pane.Rows(); ++row) {
    int col = 1;
    while (col <= pane.Cols()) {
      const auto index = [&](int c) {
        return static_cast<std::size_t>((row - 1) * pane.Cols() + (c - 1));
      };
      if (paneShadowValid && paneShadow[index(col)] == pane.At(row, col)) {
        ++col;
        continue;
      }
      const int start = col;
      int n = 0;
      while (col <= pane.Cols()) {
        const Cell& cell = pane.At(row, col);
        if (paneShadowValid && paneShadow[index(col)] == cell) break;
        const Style style = StyleFor(cell.attr);
        const wchar_t text[2] = {glyph[cell.ch], L'\0'};
        setcchar(&run[static_cast<std::size_t>(n)], text, style.attrs, style.pair, nullptr);
        paneShadow[index(col)] = cell;
        ++n;
        ++col;
      }
      mvwadd_wchnstr(stdscr, paneTop + row - 1, paneLeft + start - 1, run.data(), n);
      any = true;
    }
  }
  paneShadowValid = true;
  return any;
}

void CursesDisplay::Impl::DrawPaneSizeLine() {
  // Only where there is a row below the table: at 80 x 25 the table is all there is.
  const int row = top + SCREEN_ROWS;
  if (!paneWanted || room != PaneRoom::None || row >= LINES) return;
  const std::string line = "The coach needs " + std::to_string(SCREEN_COLS + PANE_BESIDE_COLS) +
                           " x " + std::to_string(SCREEN_ROWS) + " or " +
                           std::to_string(SCREEN_COLS) + " x " +
                           std::to_string(SCREEN_ROWS + PANE_BELOW_ROWS) + ".";
  const int width = std::min(static_cast<int>(line.size()), COLS);
  wattrset(stdscr, A_NORMAL);
  mvwaddnstr(stdscr, row, std::max(0, (COLS - width) / 2), line.c_str(), width);
}

void CursesDisplay::Impl::DrawNotice() {
  // Phrases, joined on one row where the terminal is wide enough.
  std::vector<std::string> phrases = {"dealerduel needs a terminal of " +
                                      std::to_string(SCREEN_COLS) + " x " +
                                      std::to_string(SCREEN_ROWS) + ";"};
  const std::string has =
      "this one is " + std::to_string(realCols) + " x " + std::to_string(realRows);
  if (tooLarge) {
    phrases.push_back(has + "; that is too large to draw.");
    phrases.push_back("Make it at most " + std::to_string(MAX_SIDE) + " x " +
                      std::to_string(MAX_SIDE) + ".");
  } else {
    phrases.push_back(has + ".");
    // What is missing, as the player would fix it.
    const auto count = [](int n, const char* one, const char* many) {
      return n == 1 ? std::string("one ") + one : std::to_string(n) + " " + many;
    };
    const int rowsShort = std::max(0, SCREEN_ROWS - realRows);
    const int colsShort = std::max(0, SCREEN_COLS - realCols);
    std::string fix = "Make the window ";
    if (colsShort > 0) fix += count(colsShort, "column", "columns") + " wider";
    if (colsShort > 0 && rowsShort > 0) fix += " and ";
    if (rowsShort > 0) fix += count(rowsShort, "row", "rows") + " taller";
    phrases.push_back(fix + ".");
    // tmux's status line takes a row of the window: the pane is one row less.
    if (inTmux && rowsShort > 0) {
      phrases.push_back("In tmux, with its status line, the window needs " +
                        std::to_string(SCREEN_ROWS + 1) + " rows.");
    }
  }
  std::vector<std::string> rows;
  for (const std::string& phrase : phrases) {
    if (!rows.empty() && static_cast<int>(rows.back().size() + 1 + phrase.size()) <= COLS &&
        rows.back().back() == ';') {
      rows.back() += " " + phrase;
    } else {
      rows.push_back(phrase);
    }
  }
  const int first = std::max(0, (LINES - static_cast<int>(rows.size())) / 2);
  wattrset(stdscr, A_NORMAL);
  for (std::size_t i = 0; i < rows.size() && first + static_cast<int>(i) < LINES; ++i) {
    const int width = std::min(static_cast<int>(rows[i].size()), COLS);
    mvwaddnstr(stdscr, first + static_cast<int>(i), std::max(0, (COLS - width) / 2),
               rows[i].c_str(), width);
  }
}

// Returns true when the cursor's state or place differs from what the terminal shows.
bool CursesDisplay::Impl::PlaceCursor(bool beforeUpdate) {
  const bool visible = haveLast && !tooSmall && last.CursorVisible() && blockCell < 0;
  if (!visible) {
    if (beforeUpdate) {
      leaveok(stdscr, TRUE);
      if (cursorMode != 0) {
        curs_set(0);
        cursorMode = 0;
        return true;
      }
    }
    return false;
  }
  const bool block = last.Shape() == CursorShape::Block;
  if (beforeUpdate) {
    leaveok(stdscr, FALSE);
    const int row = top + last.CursorRow() - 1;
    const int col = left + last.CursorCol() - 1;
    wmove(stdscr, row, col);
    const bool moved = row != cursorRow || col != cursorCol;
    cursorRow = row;
    cursorCol = col;
    return moved || cursorMode <= 0;
  }
  // Shown only once the screen is drawn and the cursor is in its place.
  const int mode = block ? 2 : 1;
  if (cursorMode != mode) {
    // Normal visibility first: some terminals' "very visible" string (tmux's among them) only
    // changes how a cursor that is already on shows, and would leave it hidden.
    curs_set(1);
    if (mode == 2) curs_set(2);
    cursorMode = mode;
    shapeSent = 0;  // the terminal's "very visible" form may have changed the shape
  }
  const int shape = block ? DECSCUSR_BLOCK : DECSCUSR_UNDERLINE;
  if (!setShape.empty() && shapeSent != shape) {
    const char* bytes = tiparm(setShape.c_str(), shape);
    if (bytes != nullptr) Send(bytes);
    shapeSent = shape;
  }
  return false;
}

void CursesDisplay::Impl::Update(bool cellsChanged) {
  const bool cursorChanged = PlaceCursor(true);
  if (!cellsChanged && !cursorChanged) return;
  wnoutrefresh(stdscr);
  doupdate();
  PlaceCursor(false);
}

void CursesDisplay::Impl::ResetCursorShape() {
  if (shapeSent != 0 && !resetShape.empty()) Send(resetShape);
  shapeSent = 0;
}

// Where the terminal has no alternate screen (GNU screen's default, the Linux console), or has
// it turned off, what is on the screen stays there at the shell: the farewell or the report
// that follows would be printed below the table's lower rows, over its bottom border. So the
// screen is cleared, in the terminal's own colours, before it is given back. With an alternate
// screen this clears only that one, and the shell's screen comes back as it was.
void CursesDisplay::Impl::ClearForExit() {
  // Colour pair 0 is white on black to curses until told otherwise, and a terminal that erases
  // in colour would be left painted black.
  if (colour) assume_default_colors(-1, -1);
  wattrset(stdscr, A_NORMAL);
  cchar_t blank;
  const wchar_t space[2] = {L' ', L'\0'};
  setcchar(&blank, space, A_NORMAL, 0, nullptr);
  wbkgrndset(stdscr, &blank);
  werase(stdscr);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesDisplay::Impl::CheckSize() {
  int rows = LINES;
  int cols = COLS;
  TtySize(rows, cols);
  realRows = rows;
  realCols = cols;
  tooLarge = rows > MAX_SIDE || cols > MAX_SIDE;
  if (!tooLarge && (rows != LINES || cols != COLS)) {
    resizeFailed = resizeterm(rows, cols) != OK;
  } else if (!tooLarge) {
    resizeFailed = false;
  }
  tooSmall = tooLarge || LINES < SCREEN_ROWS || COLS < SCREEN_COLS;
  top = tooSmall ? 0 : (LINES - SCREEN_ROWS) / 2;
  left = tooSmall ? 0 : (COLS - SCREEN_COLS) / 2;
  const PaneRoom was = room;
  room = PaneRoom::None;
  if (paneWanted && !tooSmall) {
    // The table and the pane are centred as one.
    if (COLS >= SCREEN_COLS + PANE_BESIDE_COLS) {
      room = PaneRoom::Beside;
      left = (COLS - SCREEN_COLS - PANE_BESIDE_COLS) / 2;
      paneTop = top;
      paneLeft = left + SCREEN_COLS;
    } else if (LINES >= SCREEN_ROWS + PANE_BELOW_ROWS) {
      room = PaneRoom::Below;
      top = (LINES - SCREEN_ROWS - PANE_BELOW_ROWS) / 2;
      paneTop = top + SCREEN_ROWS;
      paneLeft = left;
    }
  }
  if (room != was) paneShadowValid = false;
}

// The screen is cleared in the colours of the table's most common blank cell, so that curses
// sends only the cells that differ from it (and the margins around a centred table match it).
// Only its colour pair: curses adds the background's attributes to every cell drawn, so a
// blank of bright ink on an 8-colour terminal (bold) would make the whole table bold.
void CursesDisplay::Impl::SetBlank() {
  // The notice is white on black in colours of its own, never in the terminal's defaults: those
  // would show at start, where the fresh screen is not cleared, and not after a shrink.
  Style style = StyleFor(static_cast<std::uint8_t>(BLACK << 4 | WHITE));
  if (!tooSmall && haveLast) {
    std::array<int, 256> count{};
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        const Cell& cell = last.At(row, col);
        if (cell.ch == ' ') ++count[cell.attr];
      }
    }
    const auto most = std::max_element(count.begin(), count.end()) - count.begin();
    style = StyleFor(static_cast<std::uint8_t>(most));
  }
  cchar_t blank;
  const wchar_t space[2] = {L' ', L'\0'};
  setcchar(&blank, space, A_NORMAL, style.pair, nullptr);
  wbkgrndset(stdscr, &blank);
}

void CursesDisplay::Impl::Redraw() {
  CheckSize();
  if (resizeFailed) return;
  wattrset(stdscr, A_NORMAL);
  SetBlank();
  werase(stdscr);
  // What the terminal shows is unknown (resized, or written over while we were stopped),
  // except on the first draw into a freshly entered alternate screen, which starts blank: a
  // clear there would only send every cell twice where the terminal cannot erase in colour.
  // The notice's colours are not the fresh screen's, so it is cleared for the notice too.
  const bool unknown = drawn || !freshScreen || tooSmall;
  clearok(curscr, unknown ? TRUE : FALSE);
  clearok(newscr, unknown ? TRUE : FALSE);
  clearok(stdscr, unknown ? TRUE : FALSE);
  shadowValid = false;
  cursorRow = cursorCol = -1;
  paneShadowValid = false;
  if (tooSmall) {
    DrawNotice();
  } else if (haveLast) {
    DrawChangedCells();
    DrawChangedPaneCells();
    DrawPaneSizeLine();
  }
  PlaceCursor(true);
  wnoutrefresh(stdscr);
  doupdate();
  PlaceCursor(false);
}

CursesDisplay::CursesDisplay() : impl_(std::make_unique<Impl>()) {}

CursesDisplay::~CursesDisplay() {
  Close();
}

void CursesDisplay::CheckType(const std::string& term) {
  // Asked here so that an unknown TERM is reported by us rather than by ncurses on its way
  // out of the process.
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
    if (status == -1) {
      throw StartupError("cannot find the terminfo database to look up TERM=" + term);
    }
    throw StartupError("unknown terminal type \"" + term + "\" (TERM)");
  }
  const bool canPlaceCursor = !Capability("cup").empty();
  del_curterm(cur_term);
  if (!canPlaceCursor) {
    throw StartupError("the terminal \"" + term + "\" cannot place the cursor");
  }
}

void CursesDisplay::Open(const std::string& term, bool utf8, bool mono) {
  Impl& d = *impl_;
  // Curses sizes its screen from the tty unless told not to: for an absurd size it starts
  // from terminfo's instead, and the notice takes over at the first look at the size.
  if (int rows = 0, cols = 0; TtySize(rows, cols) && (rows > MAX_SIDE || cols > MAX_SIDE)) {
    use_env(FALSE);
  }
  d.screen = newterm(nullptr, stdout, stdin);
  if (d.screen == nullptr) throw StartupError("cannot set up the terminal \"" + term + "\"");
  set_term(d.screen);
  d.utf8 = utf8;
  const char* tmux = std::getenv("TMUX");
  d.inTmux = tmux != nullptr && *tmux != '\0';

  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // No output flow control: Ctrl-S, a slip away from S for split, would freeze the table until
  // a Ctrl-Q. Curses keeps this as the program's mode, and gives the shell its own back.
  if (struct termios modes{}; tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  // Bytes are read from the tty and decoded by us, never by curses.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  // Keys waiting in the tty must not make curses cut an update short: they are ours to read
  // after the screen is drawn.
  typeahead(-1);
  leaveok(stdscr, TRUE);
  curs_set(0);
  d.cursorMode = 0;
  // Without start_color() curses sends no colour at all, not even its pair 0's.
  if (has_colors() && !mono) {
    start_color();
    d.colour = true;
    d.sixteenColours = COLORS >= 16;
    d.pairLimit = std::min(COLOR_PAIRS, 32767);
  }
  d.BuildGlyphs();

  d.setShape = Capability("Ss");
  d.resetShape = Capability("Se");
  d.freshScreen = !Capability("smcup").empty();
  d.drawBlock = term.rfind("rxvt", 0) == 0;
}

std::string CursesDisplay::CrashRestoreBytes() const {
  std::string restore = Capability("sgr0");
  if (!impl_->setShape.empty()) restore += impl_->resetShape;
  restore += Capability("cnorm");
  restore += Capability("rmcup");
  return restore;
}

void CursesDisplay::CheckSize() {
  impl_->CheckSize();
}

bool CursesDisplay::TooSmall() const {
  return impl_->tooSmall || impl_->resizeFailed;
}

void CursesDisplay::Close() {
  Impl& d = *impl_;
  if (d.screen == nullptr) return;
  d.ResetCursorShape();
  d.ClearForExit();
  curs_set(1);
  endwin();
  delscreen(d.screen);
  d.screen = nullptr;
}

void CursesDisplay::Present(const Console& console) {
  Impl& d = *impl_;
  if (d.screen == nullptr) return;
  d.last = console;
  d.haveLast = true;
  if (d.resizeFailed) {
    // Curses' idea of the screen is not to be trusted: the next good resize redraws it all.
  } else if (!d.drawn) {
    d.Redraw();  // the table, or the notice when the terminal is too small
    d.drawn = true;
  } else if (!d.tooSmall) {
    // While the terminal is too small the notice stays; the table comes back whole on resize.
    d.Update(d.DrawChangedCells());
  }
  if (console.Bells() > d.bellsSeen) beep();
  d.bellsSeen = console.Bells();
}

void CursesDisplay::Redraw() {
  impl_->Redraw();
}

void CursesDisplay::WantPane() {
  Impl& d = *impl_;
  if (d.paneWanted) return;
  d.paneWanted = true;
  if (d.screen == nullptr) return;
  // The table moves over to make room: everything is drawn again where it now goes.
  if (d.drawn) {
    d.Redraw();
  } else {
    d.CheckSize();
  }
}

PaneRoom CursesDisplay::Room() const {
  return impl_->room;
}

void CursesDisplay::PresentPane(const Surface& pane) {
  Impl& d = *impl_;
  if (d.screen == nullptr) return;
  d.pane = pane;
  d.havePane = true;
  if (d.resizeFailed || !d.drawn || d.tooSmall) return;  // drawn with the table
  d.Update(d.DrawChangedPaneCells());
}

void CursesDisplay::Bell() {
  if (impl_->screen != nullptr) beep();
}

void CursesDisplay::Leave() {
  impl_->ResetCursorShape();
  endwin();
}

void CursesDisplay::Resume() {
  Impl& d = *impl_;
  // The first update after endwin puts the tty modes and the screen back.
  if (!d.resizeFailed) doupdate();
  d.cursorMode = -1;
  d.Redraw();
}

}  // namespace dd
