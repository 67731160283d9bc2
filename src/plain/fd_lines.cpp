#include "plain/fd_lines.hpp"

#include "base/posix_file.hpp"

namespace dd::plain {

void FdLines::Line(std::string_view text) {
  std::string line;
  if (typing_) line += '\n';
  typing_ = false;
  line.append(text);
  line += '\n';
  (void)WriteAll(fd_, line);
  if (also_ != nullptr) also_->Line(text);
}

void FdLines::Typed(std::string_view typed, bool erased) {
  if (also_ != nullptr) also_->Typed(typed, erased);
  if (!echo_) return;
  std::string echo;
  if (!typing_) {
    // A line came between (a situation read out): the amount starts again on a line of its own.
    echo = typed;
  } else if (erased) {
    echo = "\b \b";  // as the tty's own erase echoes it
  } else if (!typed.empty()) {
    echo = typed.back();
  }
  if (echo.empty()) return;
  // All of it erased: the cursor is back where the line began, and the next line starts there.
  typing_ = !typed.empty();
  (void)WriteAll(fd_, echo);
}

void FdLines::KeyPressed() {
  if (also_ != nullptr) also_->KeyPressed();
}

}  // namespace dd::plain
