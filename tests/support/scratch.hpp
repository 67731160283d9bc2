#pragma once
// Scratch space for tests and benchmarks: a temporary directory removed with everything in it,
// and ALSA configurations of our own in one (a capture file, no device, a device that hangs).
#include <sys/resource.h>

#include <string>
#include <string_view>

#include "base/posix_file.hpp"

namespace dd::test {

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "dealerduel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string File(std::string_view name) const;

 private:
  std::string path_;
};

[[nodiscard]] std::string ReadFile(const std::string& path);
// Throws std::runtime_error when the bytes cannot be written.
void WriteFile(const std::string& path, const std::string& bytes);

// While it lives, no file of this process grows past `bytes` (RLIMIT_FSIZE, as `ulimit -f`):
// a write that would is cut short, or fails with EFBIG, SIGXFSZ ignored as the game does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*signal_)(int) = nullptr;
};

// ALSA reads its configuration once a process, from ALSA_CONFIG_PATH: each configuration here is
// a file of its own, given as the setting to put in a child's environment.
class AlsaScratch {
 public:
  AlsaScratch() : dir_("dealerduel-alsa") {}

  // "ALSA_CONFIG_PATH=" and the file.
  [[nodiscard]] static std::string Setting(const std::string& config);

  // No pcm at all: opening "default" fails at once.
  [[nodiscard]] std::string NoDevice();
  // "default" writes everything played into `file` as a WAV file, paced by nothing but the
  // writer. `name` tells configurations of one scratch apart.
  [[nodiscard]] std::string Capture(const std::string& file, std::string_view name = "capture");
  // A device on a FIFO that nobody opens: opening it blocks for ever.
  [[nodiscard]] std::string HungOnOpen();
  // A device on a FIFO that is open but never read: it opens and takes notes until the pipe is
  // full, then blocks in a write for ever. The reading end stays open, and readable, until the
  // scratch goes.
  [[nodiscard]] std::string HungWhilePlaying();
  [[nodiscard]] int StuckReader() const { return reader_.Get(); }

  [[nodiscard]] const TempDir& Dir() const { return dir_; }

 private:
  [[nodiscard]] std::string Fifo(std::string_view name);

  TempDir dir_;
  UniqueFd reader_;
};

}  // namespace dd::test
