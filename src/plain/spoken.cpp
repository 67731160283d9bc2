/*
 * Rewrites one line in a single pass from left to right, building a separate output string. At
 * each position the multi-byte signs are tried first, then stars and lone key signs; whatever
 * matches nothing is copied byte by byte, so other UTF-8 characters come through intact.
 */
#include "plain/spoken.hpp"

#include <cctype>

namespace dd::plain {
namespace {

constexpr std::string_view POUND = "\u00A3";
constexpr std::string_view ABOUT = "\u2248";

// The cast matters: isdigit is undefined for negative values, which UTF-8 bytes can be where char
// is signed.
bool Digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A sign standing alone: at the line's start or after a blank, before a blank, the end or a
// comma or full stop.
bool Alone(std::string_view line, std::size_t at) {
  const bool before = at == 0 || line[at - 1] == ' ';
  const std::size_t next = at + 1;
  const bool after =
      next == line.size() || line[next] == ' ' || line[next] == ',' || line[next] == '.';
  return before && after;
}

}  // namespace

std::string SpokenText(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line.substr(i).starts_with(POUND)) {
      std::size_t end = i + POUND.size();
      std::size_t pence = std::string_view::npos;
      while (end < line.size() && (Digit(line[end]) || line[end] == ',')) ++end;
      const std::string_view whole = line.substr(i + POUND.size(), end - i - POUND.size());
      // Pence count only as a full stop with two digits after it: "£1.50" gives "1 pound 50",
      // while the stop in "£20." stays as punctuation.
      if (end + 2 < line.size() && line[end] == '.' && Digit(line[end + 1]) &&
          Digit(line[end + 2])) {
        pence = end + 1;
      }
      if (whole.empty()) {
        out += "pounds";
        i = end;
        continue;
      }
      out += whole;
      out += whole == "1" ? " pound" : " pounds";
      if (pence != std::string_view::npos) {
        out += ' ';
        // "£7.05" as "7 pounds 5"
        out += line.substr(line[pence] == '0' ? pence + 1 : pence, line[pence] == '0' ? 1 : 2);
        end = pence + 2;
      }
      i = end;
      continue;
    }
    if (line.substr(i).starts_with(ABOUT)) {
      out += "about ";
      i += ABOUT.size();
      continue;
    }
    const char c = line[i];
    if (c == '*') {
      ++i;
      continue;
    }
    if ((c == '?' || c == '=') && Alone(line, i)) {
      out += c == '?' ? "question mark" : "equals";
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  // The stars dropped leave blanks at the ends.
  const std::size_t first = out.find_first_not_of(' ');
  // A line of nothing but stars or blanks ends here as an empty string, before npos could reach
  // substr.
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace dd::plain
