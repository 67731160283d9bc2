/*
 * Makes temporary directories, reads and writes whole files, caps file growth through the
 * process's resource limit, and writes ALSA configurations that fail, record or block. The
 * configurations go into the scratch's own directory, and Setting turns a returned path into an
 * environment entry. Both hanging devices are the capture configuration aimed at a FIFO; they
 * differ in whether a reading end is held open.
 */
#include "support/scratch.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dd::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so pattern then holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
  if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) {
    throw std::runtime_error(std::string("getrlimit: ") + std::strerror(errno));
  }
  rlimit limit = previous_;
  // Only the soft limit drops; the hard limit stays, so the destructor can raise it again without
  // privileges.
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
  }
}

FileSizeLimit::~FileSizeLimit() {
  (void)::setrlimit(RLIMIT_FSIZE, &previous_);
  // Restored after the limit, so no write meets the low limit with the signal's old action back.
  std::signal(SIGXFSZ, signal_);
}

std::string AlsaScratch::Setting(const std::string& config) {
  return "ALSA_CONFIG_PATH=" + config;
}

std::string AlsaScratch::NoDevice() {
  const std::string config = dir_.File("empty.conf");
  std::ofstream{config};
  return config;
}

std::string AlsaScratch::Capture(const std::string& file, std::string_view name) {
  const std::string config = dir_.File(std::string(name) + ".conf");
  std::ofstream(config) << "pcm.!default {\n"
                        << "  type file\n"
                        << "  slave.pcm { type null }\n"
                        << "  file \"" << file << "\"\n"
                        << "  format \"wav\"\n"
                        << "}\n";
  return config;
}

std::string AlsaScratch::Fifo(std::string_view name) {
  const std::string fifo = dir_.File(name);
  // mkfifo fails if the name exists, so each hanging device can be made once per scratch.
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo " + fifo + ": " + std::strerror(errno));
  }
  return fifo;
}

std::string AlsaScratch::HungOnOpen() {
  return Capture(Fifo("unopened"), "unopened");
}

std::string AlsaScratch::HungWhilePlaying() {
  const std::string fifo = Fifo("unread");
  // Non-blocking, so that opening the reading end does not wait for a writer.
  reader_ = UniqueFd(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // Holding this end in reader_ lets the writer's open succeed and keeps its writes from failing
  // with EPIPE.
  if (!reader_.Open()) throw std::runtime_error("open " + fifo + ": " + std::strerror(errno));
  return Capture(fifo, "unread");
}

}  // namespace dd::test
