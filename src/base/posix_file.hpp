#pragma once
// The few POSIX file calls everyone makes, made once: an owning descriptor, a call retried while
// a signal interrupts it, and a write of every byte.
#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>

namespace dd {

// Every call that a signal can interrupt is made again until it is not.
template <typename Call>
auto RetryEintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Owns a descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Open() const { return fd_ >= 0; }
  // 0, or the errno of a failed close. Linux releases the descriptor even when close reports
  // EINTR, so that is a close like any other and never repeated (a repeat could close a
  // descriptor another thread has just opened); what was written stays written.
  [[nodiscard]] int Close();

 private:
  int fd_ = -1;
};

// 0, or the errno of the write that failed (EIO for a write that wrote nothing); short writes
// are continued and interrupted ones made again, unless *stop (when given) is set by then: a
// write to a reader that stopped reading blocks, and the signal that asks the run to end must
// end it (EINTR).
[[nodiscard]] int WriteAll(int fd, std::string_view bytes,
                           const volatile std::sig_atomic_t* stop = nullptr);

// WriteAll to a descriptor opened with O_APPEND, whole or not at all: a write cut short (a full
// disk, a file size limit, a stop) is taken back by cutting the file to the size it had, so that
// no piece of a line is left for a reader to take for a line. A file that grew by more than this
// write meanwhile (another process appending too) is left as it is. 0, or the errno of the
// write (or of the look at the file's size, before anything is written).
[[nodiscard]] int AppendWhole(int fd, std::string_view bytes,
                              const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace dd
