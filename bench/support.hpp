#pragma once
// What the benchmarks share: the monotonic clock, summaries of samples, a pseudo-terminal of
// our own and a thread that reads everything written to it.
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dd::bench {

// Seconds on CLOCK_MONOTONIC: the clock std::chrono::steady_clock reads on Linux, so times
// taken here compare with the game's own across processes.
[[nodiscard]] double Now();
void SleepFor(double seconds);

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};
[[nodiscard]] Spread SpreadOf(std::vector<double> samples);

// One result line for bench/run.sh: "key value".
void Report(std::FILE* out, std::string_view key, double value);
void Report(std::FILE* out, std::string_view key, const Spread& spread, double scale);

// A pseudo-terminal pair with an 80 x 25 window; throws std::runtime_error.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slaveName;
};
[[nodiscard]] Pty OpenPty(int rows, int cols);

// Everything the slave side writes, read from the master as it arrives, so that the writer
// never blocks on a full pty.
class MasterReader {
 public:
  explicit MasterReader(int master);
  ~MasterReader();
  MasterReader(const MasterReader&) = delete;
  MasterReader& operator=(const MasterReader&) = delete;

  // Waits until the bytes read so far contain text; false after timeout seconds.
  bool WaitFor(std::string_view text, double timeout);
  [[nodiscard]] std::string Bytes();

 private:
  void Run();

  int master_;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string bytes_;
  bool ended_ = false;
  std::thread thread_;
};

// Writes all of bytes to fd by the ground's WriteAll, or throws.
void WriteAll(int fd, std::string_view bytes);

// The benchmark's own pty as standard input and output (TERM xterm-256color, a UTF-8 locale),
// its master read by a thread; the figures go to the standard output the process started with.
class OnPty {
 public:
  OnPty();
  // A mark in the output stream right after what was written so far: bytes between two marks
  // are what one step sent. No real terminal sees it; the master here is ours.
  void Mark();
  // Bytes before the first mark, then between each mark and the next.
  [[nodiscard]] std::vector<std::size_t> Segments();

  Pty pty;
  std::FILE* report = nullptr;
  std::unique_ptr<MasterReader> reader;

 private:
  int marks_ = 0;
};

}  // namespace dd::bench
