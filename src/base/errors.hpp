#pragma once
#include <string>
#include <system_error>
#include <type_traits>

namespace dd {

// The exit statuses of a run that did not end well; a signal that stops it gives 128 plus its
// number, and the orderly exit 0.
inline constexpr int EXIT_ERROR = 1;  // the run failed: a file, or anything else that ended it
inline constexpr int EXIT_USAGE = 2;  // a wrong command line; a hand log or terminal unusable

// Thrown by a hotkey check point (F1) or a prompt (ESC): the run's outermost frame catches it
// and runs the exit sequence once. Not a std::exception, so no other handler swallows it.
struct ExitRequest {};

// The run ends at once without the exit sequence and without saving: a signal that asks the
// program to stop (SIGTERM, SIGHUP, SIGQUIT) or a terminal that went away.
struct AbortRun {
  int exitStatus;
  std::string reason;  // empty for a signal; otherwise said on stderr after the terminal is back
};

// Reasons a file is refused that the system has no errno for. A directory is EISDIR.
enum class FileFault {
  PastEndOfFile = 1,  // the balance file has no line 2
  IsAFifo,
  IsASocket,
  IsADevice,
  NotARegularFile,  // anything else that is not a regular file
};

// The category of the FileFault codes: their messages are the texts the game reports. One
// instance, as error codes compare their categories by address.
[[nodiscard]] inline const std::error_category& FileFaultCategory() {
  class Category final : public std::error_category {
   public:
    [[nodiscard]] const char* name() const noexcept override { return "dealerduel file"; }
    [[nodiscard]] std::string message(int fault) const override {
      switch (static_cast<FileFault>(fault)) {
        case FileFault::PastEndOfFile:
          return "Input past end of file";
        case FileFault::IsAFifo:
          return "Is a FIFO";
        case FileFault::IsASocket:
          return "Is a socket";
        case FileFault::IsADevice:
          return "Is a device";
        case FileFault::NotARegularFile:
          return "Not a regular file";
      }
      return "Unknown file fault " + std::to_string(fault);
    }
  };
  static const Category category;
  return category;
}

// Found by argument-dependent lookup, so that a FileFault converts to a std::error_code.
[[nodiscard]] inline std::error_code make_error_code(FileFault fault) {
  return {static_cast<int>(fault), FileFaultCategory()};
}

// The error code of an errno.
[[nodiscard]] inline std::error_code ErrnoCode(int error) {
  return {error, std::generic_category()};
}

// A failure the game cannot go on from. The context names the operation and the file, and the
// step where a save has several ("cannot save VELMOR.DAT: fsync"); what() follows it with ": "
// and the code's message ("cannot save VELMOR.DAT: fsync: Input/output error").
class FatalError : public std::system_error {
 public:
  FatalError(std::error_code code, const std::string& context) : std::system_error(code, context) {}
};

}  // namespace dd

template <>
struct std::is_error_code_enum<dd::FileFault> : std::true_type {};
