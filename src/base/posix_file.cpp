#include "base/posix_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace dd {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Close() {
  // Emptied before the close, so the destructor cannot close the same number again, even after a
  // failure.
  const int fd = std::exchange(fd_, -1);
  if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int WriteAll(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop) {
  while (!bytes.empty()) {
    // A signal that came before the write began would not cut it short.
    if (stop != nullptr && *stop != 0) return EINTR;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted with the flag set, the write falls to the next line, which returns EINTR.
    if (n < 0 && errno == EINTR && (stop == nullptr || *stop == 0)) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int AppendWhole(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop) {
  // Without the size it had, a failed write could not be taken back: nothing is written.
  struct stat before {};
  if (RetryEintr([&] { return ::fstat(fd, &before); }) != 0) return errno;
  const int error = WriteAll(fd, bytes, stop);
  if (error == 0) return error;
  // What the failed write left: at most a piece of these bytes at the end. The file is cut back
  // only when nothing but that piece came after `before`.
  struct stat after {};
  if (RetryEintr([&] { return ::fstat(fd, &after); }) == 0 && after.st_size > before.st_size &&
      after.st_size - before.st_size < static_cast<off_t>(bytes.size())) {
    (void)RetryEintr([&] { return ::ftruncate(fd, before.st_size); });
  }
  return error;
}

}  // namespace dd
