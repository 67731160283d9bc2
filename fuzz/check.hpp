#pragma once
// What the fuzz targets share: how a broken property is reported, and the time limit of one
// input in the libFuzzer binaries.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace dd::fuzz {

// The message goes to stderr before the trap, so that libFuzzer's crash report (and a replay
// of the saved input) says which property broke and how.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "\nbroken: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// Bytes as text for a report: printable ASCII as it is, the rest as \xNN; cut after `limit`
// bytes, with the length said.
inline std::string Printable(std::string_view bytes, std::size_t limit = std::string_view::npos) {
  std::string out;
  for (const char c : bytes.substr(0, limit)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    }
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// CPU seconds of the calling thread: unlike the wall clock it does not count the time that
// other fuzzers on a busy machine take the core away.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// In the libFuzzer binaries a call slower than this is a crash (libFuzzer's own -timeout counts
// whole seconds), and the slowest one is reported at exit; the replay drivers report the slowest
// input themselves.
#ifdef DEALERDUEL_FUZZ_TIME_LIMIT_MS
struct Slowest {
  double seconds = 0;
  const char* what = "";
};
inline Slowest& SlowestCall();
inline void ReportSlowest() {
  std::fprintf(stderr, "slowest input: %.3f ms of CPU (%s)\n", SlowestCall().seconds * 1000,
               SlowestCall().what);
}
inline Slowest& SlowestCall() {
  static Slowest slowest;
  static const bool reported = std::atexit(ReportSlowest) == 0;
  (void)reported;
  return slowest;
}
inline void WithinTimeLimit(double seconds, const char* what) {
  Slowest& slowest = SlowestCall();
  if (seconds > slowest.seconds) slowest = {seconds, what};
  if (seconds * 1000 > DEALERDUEL_FUZZ_TIME_LIMIT_MS) {
    Broken(std::string(what) + " took " + std::to_string(seconds * 1000) + " ms of CPU, over " +
           std::to_string(DEALERDUEL_FUZZ_TIME_LIMIT_MS) + " ms");
  }
}
#else
inline void WithinTimeLimit(double /*seconds*/, const char* /*what*/) {}
#endif

}  // namespace dd::fuzz
