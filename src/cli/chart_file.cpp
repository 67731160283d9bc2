/*
 * Replaces a chart in one step: the bytes go to a new file in the target's folder, are synced, and
 * a rename puts them in place, so a failure before the rename leaves the old chart as it was.
 * Links are resolved first, and a pipe or device at the end of them is written directly instead. A
 * separate check finds an output that is also an input.
 */
#include "cli/chart_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "base/posix_file.hpp"

namespace dd {
namespace {

constexpr std::string_view WRITE_FAILED = "cannot write the chart";
// Names tried for the new file before giving up on a crowded folder.
constexpr int TEMPORARY_ATTEMPTS = 1000;

[[noreturn]] void Fail(const std::string& path, int error) {
  throw FatalError(ErrnoCode(error), std::string(WRITE_FAILED) + " " + path);
}

// Removes the new file unless it was renamed into place.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!path_.empty()) (void)RetryEintr([&] { return ::unlink(path_.c_str()); });
  }
  void Made(std::string path) { path_ = std::move(path); }
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

// Compares device and inode, not names, so a link or another spelling of the path still matches.
// An output that cannot be looked up matches nothing.
std::optional<std::string> SameFileAmong(const std::string& output,
                                         const std::vector<std::string>& inputs) {
  struct stat out {};
  if (RetryEintr([&] { return ::stat(output.c_str(), &out); }) != 0) return std::nullopt;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (RetryEintr([&] { return ::stat(input.c_str(), &in); }) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      return input;
    }
  }
  return std::nullopt;
}

void WriteChartFile(const std::string& path, std::string_view bytes) {
  const std::string file = ResolveLinks(WRITE_FAILED, path);
  struct stat old {};
  const bool there = RetryEintr([&] { return ::lstat(file.c_str(), &old); }) == 0;
  if (!there && errno != ENOENT) Fail(path, errno);
  // A rename would put a regular file where the pipe or device was.
  if ((there && !S_ISREG(old.st_mode)) || (!there && NamelessProcFile(file))) {
    // A directory is refused by the open itself (EISDIR).
    const UniqueFd fd(OpenResolved(path, file, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd.Open()) Fail(path, errno);
    if (const int error = WriteAll(fd.Get(), bytes)) Fail(path, error);
    return;
  }

  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  // The same folder keeps the rename within one directory: "out/a.txt" in process 123 first tries
  // "out/.a.txt.tmp-123-0".
  const std::string prefix = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-";
  NewFile made;
  UniqueFd fd;
  std::string temporary;
  for (int n = 0; n < TEMPORARY_ATTEMPTS && !fd.Open(); ++n) {
    temporary = prefix + std::to_string(n);
    fd = UniqueFd(RetryEintr([&] {
      // O_EXCL refuses a name already taken, and the loop then tries the next number.
      return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd.Open() && errno != EEXIST) Fail(path, errno);
  }
  if (!fd.Open()) Fail(path, EEXIST);
  // Told only once the open has succeeded, so the destructor never unlinks a file this call did
  // not create.
  made.Made(temporary);
  // The old chart's permission bits, as a rewrite in place would have kept them; a file system
  // that cannot set them leaves the new file's.
  if (there) (void)RetryEintr([&] { return ::fchmod(fd.Get(), old.st_mode & 07777); });
  if (const int error = WriteAll(fd.Get(), bytes)) Fail(path, error);
  // Sync and close come before the rename, so an error from either still leaves the old chart in
  // place.
  if (RetryEintr([&] { return ::fsync(fd.Get()); }) != 0) Fail(path, errno);
  if (const int error = fd.Close()) Fail(path, error);
  if (RetryEintr([&] { return ::rename(temporary.c_str(), file.c_str()); }) != 0) Fail(path, errno);
  made.Renamed();
}

}  // namespace dd
