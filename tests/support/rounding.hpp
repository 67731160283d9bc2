#pragma once
// An exact reference for the balance file's number writer: a double rounded half up to 16
// significant digits, worked out from its exact decimal expansion ("%.780e" prints every digit
// a double has), as a text strtod reads. Shared by the unit tests and the fuzz target.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dd::test {

inline std::string Rounded16(double value) {
  char buffer[1000];
  std::snprintf(buffer, sizeof buffer, "%.780e", std::fabs(value));
  std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 15);
  int power = std::atoi(std::strchr(buffer, 'e') + 1);
  if (buffer[17] >= '5') {
    int k = 15;
    while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') {
      digits[static_cast<std::size_t>(k--)] = '0';
    }
    if (k < 0) {
      digits = "1000000000000000";
      ++power;
    } else {
      ++digits[static_cast<std::size_t>(k)];
    }
  }
  return std::string(value < 0 ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "e" +
         std::to_string(power);
}

}  // namespace dd::test
