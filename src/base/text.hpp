#pragma once
// Text helpers every report shares: printf's formats into a string that grows to hold them (no
// figure is ever cut at a buffer's end), and numbers with their thousands grouped.
#include <cstdint>
#include <string>

namespace dd {

// A number's text with the digits of its whole part in groups of three: "1,234,567",
// "-1,234.50", "+12,000". A sign in front and a fraction after the point stay as they are.
[[nodiscard]] std::string Grouped(std::string number);
[[nodiscard]] std::string Grouped(std::int64_t n);
[[nodiscard]] std::string Grouped(std::uint64_t n);

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The noun for a count of n: "1 round", "0 rounds", "2 rounds".
[[nodiscard]] constexpr const char* Noun(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

}  // namespace dd
