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
  // A key reached the game: an output that is still saying the line before may stop.
  virtual void KeyPressed() {}
};

}  // namespace dd::plain
