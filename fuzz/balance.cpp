// The balance loader on whole files: the input is written as VELMOR.DAT in a directory of this
// process's own, then read as it is (ReadBalance) and loaded as at a start (LoadBalance: the
// marker lines appended, then the balance read).
//
// Each read gives the number in characters 12 to 31 of line 2, or fails with "Input past end of
// file" when there is no line 2, and nothing else; it leaves the file as it was (the load adds
// exactly the marker lines); and it reads no more of the file than one block past the byte where
// the reading has to stop (0x1A, the end of line 2, or line 2's 31st character), counted by the
// kernel as this thread's bytes read.
#include "store/balance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "base/errors.hpp"
#include "store/numbers.hpp"

namespace {

using dd::fuzz::Broken;
using dd::fuzz::Printable;

constexpr std::string_view MARKERS =
    "BAD NEWS!!!!!!!!!!!\r\n"
    "THAT LAST POKER GAME WAS TERMINATED UNNATURALLY.\r\n";
constexpr std::string_view PAST_END = "Input past end of file";
// A reader reads the file in blocks: this much may come in beyond the last byte it needs.
constexpr std::size_t READ_AHEAD = 4096;

// What reading `file` has to come to.
struct Expected {
  bool secondLine = false;  // false: "Input past end of file"
  std::string number;       // characters 12 to 31 of line 2
  std::size_t needed = 0;   // bytes up to and including the one that ends the reading
};

Expected Model(std::string_view file) {
  Expected e;
  std::string second;
  bool inFirst = true;
  bool afterCr = false;
  std::size_t i = 0;
  for (; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '\x1A') break;
    if (afterCr) {
      afterCr = false;
      if (c == '\n') continue;
    }
    if (inFirst) {
      if (c == '\r' || c == '\n') {
        inFirst = false;
        afterCr = c == '\r';
      }
      continue;
    }
    e.secondLine = true;
    if (c == '\r' || c == '\n') break;
    second += c;
    if (second.size() == 31) break;
  }
  e.needed = i < file.size() ? i + 1 : file.size();
  if (second.size() > 11) e.number = second.substr(11, 20);
  return e;
}

// The kernel's count of bytes this thread has read (rchar), or -1 where it keeps none. A sample
// is itself a read: `own` is set to the bytes it took, which the next sample counts.
long long BytesRead(long long& own) {
  own = 0;
  const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  own = n;
  text[n] = '\0';
  const char* rchar = std::strstr(text, "rchar:");
  if (rchar == nullptr) return -1;
  return std::atoll(rchar + 6);
}

// Counts the bytes `call` reads, or returns -1 where they cannot be counted.
template <typename Call>
long long CountReads(Call call) {
  long long own = 0;
  const long long before = BytesRead(own);
  call();
  long long unused = 0;
  const long long after = BytesRead(unused);
  if (before < 0 || after < 0) return -1;
  return after - before - own;
}

struct Place {
  std::string dir;
  std::string path;
  bool counting = false;  // whether bytes read can be counted here
};

void RemovePlace();

const Place& ThePlace() {
  static const Place place = [] {
    Place p;
    // TMPDIR where it is set, else memory (no disk traffic whatever the fuzzer writes).
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = "/tmp";
    std::string pattern = base + "/dealerduel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      Broken("cannot make a directory in " + base + ": " + std::strerror(errno));
    }
    p.dir = pattern;
    p.path = p.dir + "/" + std::string(dd::BALANCE_FILE);
    // Two samples with nothing between them must differ by exactly the first one's own read.
    p.counting = CountReads([] {}) == 0;
    if (!p.counting) {
      std::fprintf(stderr, "balance fuzz: no per-thread read count here; bytes read unchecked\n");
    }
    return p;
  }();
  static const bool registered = std::atexit(RemovePlace) == 0;
  (void)registered;
  return place;
}

void RemovePlace() {
  const Place& p = ThePlace();
  ::unlink(p.path.c_str());
  ::rmdir(p.dir.c_str());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Broken("cannot write " + path + ": " + std::strerror(errno));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) Broken("cannot write " + path + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Broken("cannot read back " + path + ": " + std::strerror(errno));
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) Broken("cannot read back " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads (or loads) the file, whose bytes once any markers are added are `file`, and checks
// the outcome, the bytes read and the time taken.
template <typename Read>
void Check(const char* what, Read read, std::string_view file) {
  const Place& place = ThePlace();
  const Expected expected = Model(file);
  std::string failure;
  double value = 0;
  const double start = dd::fuzz::ThreadSeconds();
  const long long bytesRead = CountReads([&] {
    try {
      value = read(place.path);
    } catch (const dd::FatalError& e) {
      failure = e.what();
    }
  });
  dd::fuzz::WithinTimeLimit(dd::fuzz::ThreadSeconds() - start, what);

  const auto context = [&] { return std::string(what) + " of \"" + Printable(file, 120) + "\""; };
  if (expected.secondLine) {
    if (!failure.empty()) Broken(context() + " failed: " + failure);
    const double number = dd::ReadNumber(expected.number);
    if (!(value == number)) {
      Broken(context() + " gave " + std::to_string(value) + ", line 2 has \"" +
             Printable(expected.number, 120) + "\", " + std::to_string(number));
    }
  } else if (failure != "cannot read " + place.path + ": " + std::string(PAST_END)) {
    Broken(context() + " has no line 2, but gave " +
           (failure.empty() ? std::to_string(value) : "\"" + failure + "\""));
  }

  if (place.counting) {
    const std::size_t allowed = std::min(file.size(), expected.needed + READ_AHEAD);
    if (bytesRead < 0 || static_cast<unsigned long long>(bytesRead) > allowed) {
      Broken(context() + " read " + std::to_string(bytesRead) + " bytes; it needs " +
             std::to_string(expected.needed) + ", and no more than " + std::to_string(allowed) +
             " may be read");
    }
  }
  if (ReadFile(place.path) != file) Broken(context() + " changed the file beyond the markers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Place& place = ThePlace();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto read = [](const std::string& path) { return dd::ReadBalance(path); };
  const auto load = [](const std::string& path) { return dd::LoadBalance(path); };
  WriteFile(place.path, input);
  Check("ReadBalance", read, input);
  Check("LoadBalance", load, std::string(input) + std::string(MARKERS));
  return 0;
}
