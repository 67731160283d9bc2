#pragma once
// Where every line of the line-by-line game goes: one place, so that a second output (speech)
// can take the same lines.
#include <string_view>

namespace dd::plain {

class PlainOutput {
 public:
  virtual ~PlainOutput() = default;
  // One whole line, UTF-8, without its newline.
  virtual void Line(std::string_view text) = 0;
  // The wager typed so far grew by a character or lost its last one: `typed` is what stands
  // now. It is typed on a line of its own, which the next Line ends.
  virtual void Typed(std::string_view /*typed*/, bool /*erased*/) {}
  // A key reached the game: an output that is still saying the line before may stop.
  virtual void KeyPressed() {}
};

}  // namespace dd::plain
