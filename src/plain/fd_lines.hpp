#pragma once
// The lines of the line-by-line game written to a file descriptor (stdout), each whole with its
// newline, and handed on to a second output (speech) where there is one.
#include <string>
#include <string_view>

#include "plain/output.hpp"

namespace dd::plain {

class FdLines final : public PlainOutput {
 public:
  // echoTyped: the wager typed is echoed as it is typed, for a player at a terminal (raw keys
  // are not echoed by the tty); a transcript in a file or a pipe keeps whole lines alone.
  // also: where each line and key goes as well; none by default.
  FdLines(int fd, bool echoTyped, PlainOutput* also = nullptr)
      : fd_(fd), echo_(echoTyped), also_(also) {}

  void Line(std::string_view text) override;
  void Typed(std::string_view typed, bool erased) override;
  void KeyPressed() override;

 private:
  int fd_;
  bool echo_;
  PlainOutput* also_;
  bool typing_ = false;  // a line of typed keys is open: the next Line ends it first
};

}  // namespace dd::plain
