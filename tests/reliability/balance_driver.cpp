// balance_driver: the balance file's own functions, one operation per run, for the crash and
// fault harnesses beside it. They kill it, trace it and fail its system calls; what it prints
// is what the harness may rely on.
//
//   balance_driver save-loop PATH FIRST [SAVER]  saves FIRST, FIRST+1, ... and prints each value
//                                                once its save has returned
//   balance_driver save PATH VALUE [SAVER]       one save
//   balance_driver append PATH                   the start's two marker lines
//   balance_driver start PATH [hold]             what the game does at start: the folder's lock
//                                                taken, every temporary removed, markers
//                                                appended, balance read; prints the balance, and
//                                                with "hold" then waits to be killed, like a game
//                                                in play (the lock held)
//   balance_driver play PATH                     the start, then a game's rounds from stdin: each
//                                                line a whole number of pounds won (or lost, when
//                                                negative), the balance printed after each; at
//                                                the end of input the balance saved, as the exit
//                                                does, and "saved" printed
//   balance_driver read PATH                     the balance as the next start would read it
//
// SAVER is "real" (the game's SaveBalance, the default) or one of the broken savers that the
// harnesses must catch: "delete-create" (delete, then write a new file), "truncate" (rewrite
// in place), "nosync" (temporary and rename, never synced), "nodirsync" (everything but the
// sync of the directory).
//
// With DEALERDUEL_DRIVER_NO_LOCK=1 the start takes no lock and removes only the temporaries of
// processes that are gone, as the game did before it had one: the build without the lock that
// the two-copies checks must catch.
//
// A failure is said on stderr as the game says it ("dealerduel: " and the message) and ends the
// run with status 1. The operation runs between two look-ups of names that exist nowhere, so
// that a trace shows exactly which system calls belong to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "store/balance.hpp"
#include "store/balance_text.hpp"
#include "store/numbers.hpp"

namespace {

constexpr const char* BEGIN_MARK = "/dealerduel-driver:begin";
constexpr const char* END_MARK = "/dealerduel-driver:end";

[[noreturn]] void Usage() {
  std::fputs(
      "usage: balance_driver save-loop PATH FIRST [SAVER] | save PATH VALUE [SAVER] |"
      " append PATH | start PATH [hold] | play PATH | read PATH\n",
      stderr);
  std::exit(2);
}

// The whole line, so that a reader of the pipe never sees half of one.
void Say(const std::string& line) {
  const std::string text = line + "\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::exit(3);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void Broke(const std::string& path, const char* step) {
  throw dd::FatalError(dd::ErrnoCode(errno), "cannot save " + path + ": " + step);
}

void WriteAll(int fd, const std::string& path, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Broke(path, "write");
}

// The save as the old game did it: the file is gone until the new one is written.
void DeleteThenCreate(const std::string& path, double value) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Broke(path, "delete");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Broke(path, "create");
  WriteAll(fd, path, dd::CleanExitText(value));
  ::close(fd);
}

// The file emptied and written again where it is.
void TruncateInPlace(const std::string& path, double value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Broke(path, "open");
  WriteAll(fd, path, dd::CleanExitText(value));
  ::close(fd);
}

// The atomic replacement, with the file's sync and the directory's left out (syncFile false)
// or only the directory's.
void RenameOver(const std::string& path, double value, bool syncFile) {
  const std::string temporary =
      path.substr(0, path.rfind('/') + 1) + ".VELMOR.DAT.tmp-" + std::to_string(::getpid()) + "-0";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Broke(path, "create");
  WriteAll(fd, path, dd::CleanExitText(value));
  if (syncFile && ::fsync(fd) != 0) Broke(path, "fsync");
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) Broke(path, "rename");
}

using Saver = void (*)(const std::string&, double);

// The game's save; what it could not do once the balance was saved is said as the game says it.
void SaveAndSay(const std::string& path, double value) {
  const std::string notice = dd::SaveBalance(path, value);
  if (!notice.empty()) std::fprintf(stderr, "dealerduel: %s\n", notice.c_str());
}

Saver SaverNamed(std::string_view name) {
  if (name == "real") return SaveAndSay;
  if (name == "delete-create") return DeleteThenCreate;
  if (name == "truncate") return TruncateInPlace;
  if (name == "nosync") return [](const std::string& p, double v) { RenameOver(p, v, false); };
  if (name == "nodirsync") return [](const std::string& p, double v) { RenameOver(p, v, true); };
  Usage();
}

double Number(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') Usage();
  return v;
}

// The game's start: the lock (unless the control build is asked for), the temporaries, the
// markers and the balance. The lock is held by `lock` from then on.
double Start(const std::string& path, std::optional<dd::BalanceLock>& lock) {
  const char* noLock = std::getenv("DEALERDUEL_DRIVER_NO_LOCK");
  if (noLock != nullptr && std::string_view(noLock) == "1") {
    dd::RemoveStaleTemporaries(path);
  } else {
    lock.emplace(path);
    dd::RemoveTemporaries(*lock);
  }
  return dd::LoadBalance(path);
}

// A look-up that fails at once, seen in a trace as the edge of the operation.
void Mark(const char* name) {
  (void)::access(name, F_OK);
}

int Run(int argc, char** argv) {
  if (argc < 3) Usage();
  const std::string_view mode = argv[1];
  const std::string path = argv[2];

  if (mode == "save-loop") {
    if (argc < 4 || argc > 5) Usage();
    const Saver save = SaverNamed(argc == 5 ? argv[4] : "real");
    for (long long v = static_cast<long long>(Number(argv[3]));; ++v) {
      save(path, static_cast<double>(v));
      Say(std::to_string(v));
    }
  }
  if (mode == "save") {
    if (argc < 4 || argc > 5) Usage();
    const Saver save = SaverNamed(argc == 5 ? argv[4] : "real");
    const double value = Number(argv[3]);
    Mark(BEGIN_MARK);
    save(path, value);
    Mark(END_MARK);
    return 0;
  }
  if (mode == "append") {
    if (argc != 3) Usage();
    Mark(BEGIN_MARK);
    dd::AppendMarkers(path);
    Mark(END_MARK);
    return 0;
  }
  if (mode == "start") {
    if (argc > 4 || (argc == 4 && std::string_view(argv[3]) != "hold")) Usage();
    std::optional<dd::BalanceLock> lock;
    const double balance = Start(path, lock);
    Say(dd::FormatNumber(balance));
    if (argc == 4) {
      for (;;) ::pause();
    }
    return 0;
  }
  if (mode == "play") {
    if (argc != 3) Usage();
    std::optional<dd::BalanceLock> lock;
    double balance = Start(path, lock);
    Say(dd::FormatNumber(balance));
    for (std::string line; std::getline(std::cin, line);) {
      balance += Number(line.c_str());
      Say(dd::FormatNumber(balance));
    }
    SaveAndSay(path, balance);
    Say("saved");
    return 0;
  }
  if (mode == "read") {
    if (argc != 3) Usage();
    Say(dd::FormatNumber(dd::ReadBalance(path)));
    return 0;
  }
  Usage();
}

}  // namespace

int main(int argc, char** argv) {
  // The heap is grown before the operation, so that its trace holds only the file's calls.
  { std::vector<char> warm(1 << 16, 1); }
  try {
    return Run(argc, argv);
  } catch (const dd::FatalError& e) {
    std::fprintf(stderr, "dealerduel: %s\n", e.what());
    return 1;
  } catch (const std::runtime_error& e) {  // in use, a planted link
    std::fprintf(stderr, "dealerduel: %s\n", e.what());
    return 1;
  }
}
