#include "base/links.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/errors.hpp"
#include "base/posix_file.hpp"

namespace dd {

namespace {

[[noreturn]] void Fail(std::string_view op, const std::string& path, int error) {
  throw FatalError(ErrnoCode(error), std::string(op) + " " + path);
}

// Whether a link may be followed: false when nothing, or no link, is in the file's place; a
// link someone else may have planted throws PlantedLink.
bool FollowedLink(std::string_view op, const std::string& path) {
  struct stat here {};
  if (RetryEintr([&] { return ::lstat(path.c_str(), &here); }) != 0) {
    if (errno != ENOENT) Fail(op, path, errno);
    return false;
  }
  if (!S_ISLNK(here.st_mode)) return false;
  struct stat folder {};
  if (RetryEintr([&] { return ::stat(DirectoryOf(path).c_str(), &folder); }) != 0)
    Fail(op, path, errno);
  const bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && here.st_uid != ::geteuid() && here.st_uid != folder.st_uid)
    throw PlantedLink(path);
  return true;
}

// Links in a chain followed before it is taken for a loop: the kernel's own limit (ELOOP).
constexpr int MAX_LINKS = 40;

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

std::string ResolveLinks(std::string_view op, const std::string& path) {
  std::string here = path;
  for (int hops = 0;; ++hops) {
    if (!FollowedLink(op, here)) return here;
    if (hops == MAX_LINKS) Fail(op, path, ELOOP);
    char target[PATH_MAX];
    const ssize_t n = RetryEintr([&] { return ::readlink(here.c_str(), target, sizeof target); });
    if (n < 0) Fail(op, path, errno);
    if (static_cast<std::size_t>(n) == sizeof target) Fail(op, path, ENAMETOOLONG);
    const std::string named(target, static_cast<std::size_t>(n));
    if (!named.empty() && named.front() == '/') {
      here = named;
      continue;
    }
    // A relative link is taken from the folder it lies in as the kernel finds that folder
    // (its own links followed), so that a ".." in it goes where the kernel's would.
    char folder[PATH_MAX];
    if (::realpath(DirectoryOf(here).c_str(), folder) == nullptr) Fail(op, path, errno);
    here = std::string(folder) + (std::string_view(folder) == "/" ? "" : "/") + named;
  }
}

bool NamelessProcFile(const std::string& file) {
  if (file.rfind("/proc/", 0) != 0) return false;
  struct stat st {};
  return RetryEintr([&] { return ::lstat(file.c_str(), &st); }) != 0 && errno == ENOENT;
}

int OpenResolved(const std::string& path, const std::string& file, int flags, mode_t mode) {
  const int fd = RetryEintr([&] { return ::open(file.c_str(), flags | O_NOFOLLOW, mode); });
  if (fd >= 0 || file == path) return fd;
  const int error = errno;
  if (!NamelessProcFile(file)) {
    errno = error;
    return -1;
  }
  return RetryEintr([&] { return ::open(path.c_str(), flags & ~(O_CREAT | O_EXCL), mode); });
}

}  // namespace dd
