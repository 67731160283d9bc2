/*
 * Groups digits by inserting commas in place, and appends printf output in two passes, one to
 * measure and one to write.
 */
#include "base/text.hpp"

#include <cstdarg>
#include <cstdio>

namespace dd {

std::string Grouped(std::string number) {
  std::size_t end = number.find('.');
  if (end == std::string::npos) end = number.size();
  std::size_t start = 0;
  while (start < number.size() && (number[start] == '+' || number[start] == '-')) ++start;
  // Goes from right to left, so a comma put in never shifts the places still to come: "1234567"
  // gets one at 4, then at 1.
  for (std::size_t at = end; at > start + 3; at -= 3) number.insert(at - 3, 1, ',');
  return number;
}

std::string Grouped(std::int64_t n) {
  return Grouped(std::to_string(n));
}

std::string Grouped(std::uint64_t n) {
  return Grouped(std::to_string(n));
}

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_list again;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
    out.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

}  // namespace dd
