#include "store/balance.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "base/posix_file.hpp"
#include "store/balance_text.hpp"

namespace dd {

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// How many bytes a long line 1 is read in between two calls of the caller's check: 256 reads,
// so that a stop asked for during a gigabyte of junk is served after a megabyte more at most.
constexpr std::size_t CHECK_EVERY = std::size_t{1} << 20;
// Names tried for a save's temporary file before giving up on a crowded directory.
constexpr int TEMPORARY_ATTEMPTS = 1000;

// Why a file that is there but no regular file is refused.
std::error_code NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return ErrnoCode(EISDIR);
  if (S_ISFIFO(mode)) return FileFault::IsAFifo;
  if (S_ISSOCK(mode)) return FileFault::IsASocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileFault::IsADevice;
  return FileFault::NotARegularFile;
}

// Why `path` could not be opened: its kind when it is there but no regular file (a FIFO with
// no reader refuses a non-blocking writer with the unhelpful ENXIO), else the system's reason.
std::error_code ReasonFor(int error, const std::string& path) {
  struct stat st {};
  if (RetryEintr([&] { return ::stat(path.c_str(), &st); }) == 0 && !S_ISREG(st.st_mode)) {
    return NotRegular(st.st_mode);
  }
  return ErrnoCode(error);
}

[[noreturn]] void Fail(std::string_view operation, const std::string& path,
                       std::error_code reason) {
  throw FatalError(reason, std::string(operation) + " " + path);
}

// Opens `file` for `operation` and makes sure it is a regular file; O_NONBLOCK keeps a FIFO
// from blocking the open. A failure names `shown`, the name the file was asked for by.
UniqueFd OpenRegular(std::string_view operation, const std::string& file, const std::string& shown,
                     int flags) {
  UniqueFd fd(
      RetryEintr([&] { return ::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666); }));
  if (!fd.Open()) Fail(operation, shown, ReasonFor(errno, file));
  struct stat st {};
  if (RetryEintr([&] { return ::fstat(fd.Get(), &st); }) != 0)
    Fail(operation, shown, ErrnoCode(errno));
  if (!S_ISREG(st.st_mode)) Fail(operation, shown, NotRegular(st.st_mode));
  return fd;
}

// "dir/" of "dir/VELMOR.DAT" (empty for a name in the current directory) and the name.
struct Place {
  std::string prefix;
  std::string name;
  [[nodiscard]] std::string Directory() const { return prefix.empty() ? "." : prefix; }
};

Place Locate(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A save writes ".VELMOR.DAT.tmp-<pid>-<n>" beside the file: hidden, and marked with the
// process that made it so that a later start can tell a leftover from a save in progress.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".tmp-";
}

std::string TemporaryName(const std::string& name, long pid, int n) {
  return TemporaryPrefix(name) + std::to_string(pid) + "-" + std::to_string(n);
}

// The pid in a temporary name of ours, or -1 for any other name.
long TemporaryOwner(std::string_view entry, const std::string& name) {
  const std::string prefix = TemporaryPrefix(name);
  if (entry.substr(0, prefix.size()) != prefix) return -1;
  entry.remove_prefix(prefix.size());
  const std::size_t dash = entry.find('-');
  if (dash == std::string_view::npos) return -1;
  const std::string_view pid = entry.substr(0, dash);
  const std::string_view n = entry.substr(dash + 1);
  const auto allDigits = [](std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!allDigits(pid) || !allDigits(n)) return -1;
  long value = 0;
  for (const char c : pid) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return LONG_MAX;  // no process has it
  }
  return value;
}

// Whether the process that made a temporary file may still be writing it. This process has
// made none yet when the start clears leftovers, so a file with its pid is an old run's.
bool OwnerAlive(long pid) {
  if (pid <= 0 || pid > INT_MAX || pid == static_cast<long>(::getpid())) return false;
  return RetryEintr([&] { return ::kill(static_cast<pid_t>(pid), 0); }) == 0 || errno != ESRCH;
}

// Removes the temporary file unless the save got as far as renaming it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) RetryEintr([&] { return ::unlink(path_.c_str()); });
  }
  [[nodiscard]] const std::string& Path() const { return path_; }
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

namespace {

// Gives the new file of a save the extended attributes of the old one (among them its access
// control list, system.posix_acl_access), read through `file`, which is no link. A file system
// without them (ENOTSUP) and an attribute the saver may not set (EPERM: trusted.*, or a
// security label) leave the new file without it, as a plain copy would.
void CopyAttributes(const std::string& file, int to, const std::function<void(int)>& fail) {
  const auto ignorable = [](int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
  };
  std::vector<char> names;
  for (;;) {
    const ssize_t size = RetryEintr([&] { return ::llistxattr(file.c_str(), nullptr, 0); });
    if (size < 0) {
      if (ignorable(errno)) return;
      fail(errno);
    }
    if (size == 0) return;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        RetryEintr([&] { return ::llistxattr(file.c_str(), names.data(), names.size()); });
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) fail(errno);  // ERANGE: the list grew between the two calls
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    ssize_t got = -1;
    do {
      const ssize_t size =
          RetryEintr([&] { return ::lgetxattr(file.c_str(), name.c_str(), nullptr, 0); });
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = RetryEintr(
          [&] { return ::lgetxattr(file.c_str(), name.c_str(), value.data(), value.size()); });
    } while (got < 0 && errno == ERANGE);
    if (got < 0) {
      if (errno == ENODATA || ignorable(errno)) continue;  // ENODATA: removed meanwhile
      fail(errno);
    }
    if (RetryEintr([&] {
          return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
        }) != 0 &&
        !ignorable(errno)) {
      fail(errno);
    }
  }
}

// Whether this process may remove or rename over others' files in a sticky folder (root's
// CAP_FOWNER), as the kernel asks before it lets a rename replace such a file.
bool MayOverrideSticky() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// A file of another user in a sticky folder (such as /tmp) that is not this user's either:
// the kernel lets no one else rename over it, though it may be writable to all.
bool KeptBySticky(const std::string& file, const struct stat& st) {
  struct stat folder {};
  const std::string directory = Locate(file).Directory();
  if (RetryEintr([&] { return ::stat(directory.c_str(), &folder); }) != 0) return false;
  const uid_t me = ::geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && st.st_uid != me && folder.st_uid != me &&
         !MayOverrideSticky();
}

// The attributes statx reports of `file` itself (no link followed) that the kernel sets, or 0.
std::uint64_t FileAttributes(const std::string& file) {
  struct statx x {};
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) != 0) return 0;
  return x.stx_attributes & x.stx_attributes_mask;
}

// A file that a rename would not replace as a whole: one with other names (hard links), which
// a rename would split from them; one mounted over its own name (a single-file bind mount),
// which the kernel refuses to rename over; another user's in a sticky folder, which the kernel
// lets only its owner replace. A save rewrites such a file in place, so a start may find that
// rewrite cut short.
bool RewrittenInPlace(const std::string& file, const struct stat& st) {
  return st.st_nlink > 1 || (FileAttributes(file) & STATX_ATTR_MOUNT_ROOT) != 0 ||
         KeptBySticky(file, st);
}

// Writes `text` over the start of the file, cuts it to the text's length and syncs it; 0, or
// the errno of the step that failed.
int RewriteInPlace(const std::string& file, std::string_view text) {
  UniqueFd fd(RetryEintr(
      [&] { return ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!fd.Open()) return errno;
  struct stat st {};
  if (RetryEintr([&] { return ::fstat(fd.Get(), &st); }) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;  // swapped for something else since the look
  if (const int error = WriteAll(fd.Get(), text)) return error;
  if (RetryEintr([&] { return ::ftruncate(fd.Get(), static_cast<off_t>(text.size())); }) != 0)
    return errno;
  if (RetryEintr([&] { return ::fsync(fd.Get()); }) != 0) return errno;
  return fd.Close();
}

std::optional<std::string> ReadAllOf(int dirFd, const char* name) {
  UniqueFd fd(RetryEintr(
      [&] { return ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!fd.Open()) return std::nullopt;
  std::string bytes;
  char chunk[READ_CHUNK];
  for (;;) {
    const ssize_t n = RetryEintr([&] { return ::read(fd.Get(), chunk, sizeof chunk); });
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > 2 * READ_CHUNK) return std::nullopt;  // no save's temporary is this long
  }
}

// What the open file holds, as a rewrite's record sees it: its identity and size, its first
// `headSize` bytes and the hash of the rest. Nothing when it cannot be read.
struct FileShape {
  struct stat st {};
  std::string head;
  std::uint64_t tailHash = TEXT_HASH_START;
};

std::optional<FileShape> ShapeOf(int fd, std::size_t headSize) {
  FileShape shape;
  if (RetryEintr([&] { return ::fstat(fd, &shape.st); }) != 0 || !S_ISREG(shape.st.st_mode))
    return std::nullopt;
  char chunk[READ_CHUNK];
  for (off_t at = 0;;) {
    const ssize_t n = RetryEintr([&] { return ::pread(fd, chunk, sizeof chunk, at); });
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    const std::size_t toHead = std::min(got.size(), headSize - shape.head.size());
    shape.head.append(got.substr(0, toHead));
    shape.tailHash = TextHash(shape.tailHash, got.substr(toHead));
    at += n;
  }
  return shape;
}

// The record a rewrite in place of `file` with `text` leaves in its temporary: the file as it
// is now, before the rewrite.
std::optional<RewriteRecord> RecordFor(const std::string& file, const std::string& text) {
  UniqueFd fd(RetryEintr(
      [&] { return ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!fd.Open()) return std::nullopt;
  const std::optional<FileShape> shape = ShapeOf(fd.Get(), text.size());
  if (!shape) return std::nullopt;
  RewriteRecord record;
  record.text = text;
  record.device = shape->st.st_dev;
  record.inode = shape->st.st_ino;
  record.oldSize = static_cast<std::uint64_t>(shape->st.st_size);
  record.oldHead = shape->head;
  record.oldTailHash = shape->tailHash;
  return record;
}

// A save that rewrites in place and is killed during the rewrite leaves the file torn (part new
// text, part old) beside its temporary, which holds the new text and the record of what it
// replaces, synced before the rewrite began. The rewrite is finished only when the file is the
// very one the record names and still holds the text it replaces or a torn form of it: a file
// saved since under another of its names (a hard link in another folder, whose start never saw
// this temporary) is left as that save made it. A temporary with no record (a rename's, or
// one cut short) never touched the file.
void RecoverTornRewrite(int dirFd, const char* temporary, const std::string& file) {
  const std::optional<std::string> bytes = ReadAllOf(dirFd, temporary);
  if (!bytes) return;
  const std::optional<RewriteRecord> record = ReadRewriteTemporary(*bytes);
  if (!record) return;
  UniqueFd fd(RetryEintr(
      [&] { return ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!fd.Open()) return;
  struct stat st {};
  if (RetryEintr([&] { return ::fstat(fd.Get(), &st); }) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_dev) != record->device ||
      static_cast<std::uint64_t>(st.st_ino) != record->inode) {
    return;
  }
  // A torn file is never longer than the new text or the old one: a longer one is not read.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > std::max<std::uint64_t>(record->oldSize, record->text.size())) return;
  const std::optional<FileShape> shape = ShapeOf(fd.Get(), record->text.size());
  if (!shape || !HoldsThisRewrite(*record, shape->head,
                                  static_cast<std::uint64_t>(shape->st.st_size), shape->tailHash)) {
    return;
  }
  if (shape->head == record->text && size == record->text.size()) return;  // the rewrite was done
  (void)RewriteInPlace(file,
                       record->text);  // a failure leaves the file to the load, which names it
}

}  // namespace

void AppendMarkers(const std::string& path) {
  constexpr std::string_view op = "cannot append to";
  const std::string file = ResolveLinks(op, path);
  // A file that is there is opened without O_CREAT, which the kernel's protected_regular
  // refuses for another user's file in a sticky folder even when it is writable to all; only
  // a missing one is made (and one made meanwhile by someone else is then opened as it is).
  UniqueFd fd;
  for (;;) {
    fd = UniqueFd(RetryEintr([&] {
      return ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }));
    if (fd.Open() || errno != ENOENT) break;
    fd = UniqueFd(RetryEintr([&] {
      return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC,
                    0666);
    }));
    if (fd.Open() || errno != EEXIST) break;
  }
  if (!fd.Open()) Fail(op, path, ReasonFor(errno, file));
  struct stat st {};
  if (RetryEintr([&] { return ::fstat(fd.Get(), &st); }) != 0) Fail(op, path, ErrnoCode(errno));
  if (!S_ISREG(st.st_mode)) Fail(op, path, NotRegular(st.st_mode));
  if (const int error = AppendWhole(fd.Get(), MARKER_LINES)) Fail(op, path, ErrnoCode(error));
  if (const int error = fd.Close()) Fail(op, path, ErrnoCode(error));
}

namespace {

bool AllNul(const char* bytes, std::size_t n) {
  return n > 0 && bytes[0] == '\0' && std::memcmp(bytes, bytes + 1, n - 1) == 0;
}

// After a read of nothing but NUL bytes in line 1, which may be a hole of a sparse file: moves
// the file's offset to the next data, as the bytes of a hole are NUL and pass over unread.
// False when no data follows, so that line 1 runs to the end of the file. A file system that
// cannot tell (EINVAL) is simply read on.
bool SkipHole(int fd) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return true;
  return ::lseek(fd, at, SEEK_DATA) >= 0 || errno != ENXIO;
}

}  // namespace

double ReadBalance(const std::string& path, const std::function<void()>& check) {
  constexpr std::string_view op = "cannot read";
  const std::string file = ResolveLinks(op, path);
  UniqueFd fd = OpenRegular(op, file, path, O_RDONLY | O_NOFOLLOW);
  BalanceReader reader;
  char chunk[READ_CHUNK];
  std::size_t sinceCheck = 0;
  while (!reader.Done()) {
    const ssize_t n = RetryEintr([&] { return ::read(fd.Get(), chunk, sizeof chunk); });
    if (n < 0) Fail(op, path, ErrnoCode(errno));
    if (n == 0) break;
    const auto size = static_cast<std::size_t>(n);
    (void)reader.Feed(std::string_view(chunk, size));
    if (reader.InFirstLine() && AllNul(chunk, size) && !SkipHole(fd.Get())) break;
    sinceCheck += size;
    if (check && sinceCheck >= CHECK_EVERY) {
      sinceCheck = 0;
      check();
    }
  }
  const std::optional<double> balance = reader.Balance();
  if (!balance) Fail(op, path, FileFault::PastEndOfFile);
  return *balance;
}

void CheckSaveable(const std::string& path) {
  const std::string file = ResolveLinks("cannot save", path);
  struct stat st {};
  if (RetryEintr([&] { return ::lstat(file.c_str(), &st); }) != 0) {
    if (errno == ENOENT) return;  // the markers make it, where a save can make it too
    Fail("cannot save", path, ErrnoCode(errno));
  }
  if (!S_ISREG(st.st_mode)) return;  // refused by the markers, which name it
  const auto refuse = [&](const char* why, int error) {
    throw FatalError(ErrnoCode(error), "cannot save " + path + ": " + why);
  };
  // Every save writes its new text to a temporary file in the file's folder first.
  const std::string directory = Locate(file).Directory();
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    refuse("no file can be made in its folder", errno);
  // One that cannot be renamed over must be open to a rewrite in place; an append-only or
  // immutable file is neither, and refuses the open.
  if (RewrittenInPlace(file, st) ||
      (FileAttributes(file) & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
    UniqueFd fd(RetryEintr(
        [&] { return ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Open()) refuse("it can be neither replaced nor rewritten", errno);
  }
}

void CheckBalanceFolder(const std::string& path) {
  // A link that cannot be followed (a loop, a folder on the way that cannot be searched)
  // leaves the path's own folder to look at; a planted one is the lock's to name.
  std::string file = path;
  try {
    file = ResolveLinks("cannot read", path);
  } catch (const PlantedLink&) {
    return;
  } catch (const FatalError&) {
  }
  const std::string directory = DirectoryOf(file);
  const auto refuse = [&](int error) {
    std::string shown = directory;
    if (shown == ".") {
      char here[PATH_MAX];
      shown = ::getcwd(here, sizeof here) != nullptr ? std::string(here) : "the current folder";
    } else if (shown.size() > 1 && shown.back() == '/') {
      shown.pop_back();
    }
    throw FatalError(ErrnoCode(error), "cannot keep the balance in " + shown);
  };
  struct stat st {};
  if (RetryEintr([&] { return ::stat(directory.c_str(), &st); }) != 0) refuse(errno);
  if (!S_ISDIR(st.st_mode)) refuse(ENOTDIR);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) refuse(errno);
}

double LoadBalance(const std::string& path, const std::function<void()>& check) {
  CheckSaveable(path);
  AppendMarkers(path);
  return ReadBalance(path, check);
}

std::string SaveBalance(const std::string& path, double balance) {
  constexpr std::string_view op = "cannot save";
  const auto fail = [&](std::string_view step, int error) {
    throw FatalError(ErrnoCode(error), std::string(op) + " " + path + ": " + std::string(step));
  };
  const std::string text = CleanExitText(balance);
  // What the name points at, by the rule the markers were appended by.
  const std::string file = ResolveLinks(op, path);

  struct stat old {};
  const bool hadOld = RetryEintr([&] { return ::lstat(file.c_str(), &old); }) == 0;
  if (!hadOld && errno != ENOENT) fail("stat", errno);
  if (hadOld && !S_ISREG(old.st_mode)) Fail(op, path, NotRegular(old.st_mode));

  // A file deleted during the run is simply made again, with the mode a new file gets here
  // (0666 less the umask); a file that is there keeps its mode.
  const Place place = Locate(file);
  const long pid = static_cast<long>(::getpid());
  int created = -1;
  std::string temporaryPath;
  for (int attempt = 0; created < 0; ++attempt) {
    temporaryPath = place.prefix + TemporaryName(place.name, pid, attempt);
    created = RetryEintr([&] {
      return ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    hadOld ? 0600 : 0666);
    });
    if (created < 0 && (errno != EEXIST || attempt + 1 == TEMPORARY_ATTEMPTS))
      fail("create", errno);
  }
  TemporaryFile temporary(temporaryPath);
  UniqueFd fd(created);

  // A file whose owner this save cannot give the new file (another user's, in a folder the
  // saver may write to) keeps it only where it stays the same file: it is rewritten in place.
  bool ownerKept = true;
  if (hadOld) {
    // Kept when allowed: a save by root must not leave the player a file they cannot open,
    // and a save by another member of the file's group must leave it in that group, or the
    // owner (who may write it only through the group) is locked out. Only root may give the
    // file its old owner; any member of the group may give it the group, on its own, when the
    // owner cannot be had. Ownership goes first, as a change of owner may clear mode bits.
    ownerKept = old.st_uid == ::geteuid() ||
                RetryEintr([&] { return ::fchown(fd.Get(), old.st_uid, old.st_gid); }) == 0;
    if (!ownerKept || old.st_uid == ::geteuid()) {
      // The new file's group is the saver's, or the folder's where that is passed on.
      struct stat made {};
      if (RetryEintr([&] { return ::fstat(fd.Get(), &made); }) != 0) fail("fstat", errno);
      // EPERM: a group the saver is no member of, which only root could give.
      if (made.st_gid != old.st_gid &&
          RetryEintr([&] { return ::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid); }) != 0 &&
          errno != EPERM) {
        fail("fchown", errno);
      }
    }
    // After the owner, whose change drops a file capability; before the mode, which an access
    // control list's mask would otherwise be left to set.
    CopyAttributes(file, fd.Get(), [&](int error) { fail("copy attributes", error); });
    if (RetryEintr([&] { return ::fchmod(fd.Get(), old.st_mode & 07777); }) != 0)
      fail("fchmod", errno);
  }
  if (const int error = WriteAll(fd.Get(), text)) fail("write", error);
  // A file with other names (hard links) would be split by a rename: the new file would have
  // this name only and the others would keep the markers; one mounted over its name (EBUSY) or
  // another user's in a sticky folder (EPERM) cannot be renamed over at all; one whose owner
  // the new file could not be given would pass to the saver. Each is rewritten in place
  // instead, once the synced temporary holds the new text and the record of what it replaces,
  // so that a start after a rewrite cut short can finish it (RecoverTornRewrite).
  if (RetryEintr([&] { return ::fsync(fd.Get()); }) != 0) fail("fsync", errno);
  if (const int error = fd.Close()) fail("close", error);
  const auto rewrite = [&] {
    const std::optional<RewriteRecord> record = RecordFor(file, text);
    if (!record) fail("read", errno != 0 ? errno : EIO);
    UniqueFd more(RetryEintr([&] {
      return ::open(temporary.Path().c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!more.Open()) fail("open", errno);
    if (const int error = WriteAll(more.Get(), RewriteTemporaryText(*record).substr(text.size())))
      fail("write", error);
    if (RetryEintr([&] { return ::fsync(more.Get()); }) != 0) fail("fsync", errno);
    if (const int error = more.Close()) fail("close", error);
    if (const int error = RewriteInPlace(file, text)) fail("rewrite", error);
  };
  const bool ownerLost = !ownerKept && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
  if (hadOld && (old.st_nlink > 1 || ownerLost)) {
    rewrite();
  } else if (RetryEintr([&] { return ::rename(temporary.Path().c_str(), file.c_str()); }) == 0) {
    temporary.Renamed();
  } else if ((errno == EBUSY || errno == EPERM) && hadOld) {
    rewrite();
  } else {
    fail("rename", errno);
  }

  // The rename lasts through a power cut only once the directory is synced. The balance is
  // saved by now: what cannot be done from here on is said, and the save stands.
  const std::string directory = place.Directory();
  const auto unsynced = [&](std::string_view step, int error) {
    return path + " is saved, but its folder could not be synced (" + std::string(step) + ": " +
           std::strerror(error) + "): the save may not outlast a power cut";
  };
  UniqueFd dir(
      RetryEintr([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  // A folder that may be written to but not read (mode 0333) cannot be opened to be synced.
  if (!dir.Open()) return unsynced("open directory", errno);
  // Some file systems cannot sync a directory (EINVAL); their renames are as safe as they get.
  if (RetryEintr([&] { return ::fsync(dir.Get()); }) != 0 && errno != EINVAL)
    return unsynced("fsync directory", errno);
  (void)dir.Close();
  return {};
}

namespace {

// Every temporary of ours in the directory of `path` that `stale` says is no save in progress.
// `recoverInto`, when not empty, is the file (the balance file, its links followed) that a
// temporary may finish a torn rewrite of before it goes.
template <typename Stale>
void RemoveTemporariesIf(const std::string& path, Stale stale,
                         const std::string& recoverInto = std::string()) {
  const Place place = Locate(path);
  const std::string directory = place.Directory();
  // A directory that cannot be listed is left to the load that follows, which names the fault.
  DIR* dir = nullptr;
  do {
    dir = ::opendir(directory.c_str());
  } while (dir == nullptr && errno == EINTR);
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      break;
    }
    const long owner = TemporaryOwner(entry->d_name, place.name);
    if (owner < 0 || !stale(owner)) continue;
    struct stat st {};
    if (RetryEintr([&] { return ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW); }) != 0)
      continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (!recoverInto.empty()) RecoverTornRewrite(dirFd, entry->d_name, recoverInto);
    (void)RetryEintr([&] { return ::unlinkat(dirFd, entry->d_name, 0); });
  }
  ::closedir(dir);
}

// The lock on an open file: true when taken, false when another open file holds it.
bool TryLock(int fd) {
  return RetryEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
  RemoveTemporariesIf(path, [](long owner) { return !OwnerAlive(owner); });
}

namespace {

// Tries of a lock whose file a save renamed over (or a player removed) between the open and the
// flock, before the name is taken to be changing under us all the time.
constexpr int LOCK_ATTEMPTS = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Whether `file` lies on a FUSE file system, where each mount is a file system of its own.
bool OnFuse(const std::string& file) {
  constexpr long FUSE_MAGIC = 0x65735546;
  struct statfs fs {};
  return RetryEintr([&] { return ::statfs(file.c_str(), &fs); }) == 0 &&
         static_cast<long>(fs.f_type) == FUSE_MAGIC;
}

BalanceLock::BalanceLock(std::string path, Way way) : path_(std::move(path)) {
  const std::string file = ResolveLinks("cannot read", path_);
  if (way != Way::LockFileOnly && LockTheFile(file)) {
    if (way == Way::FileAndClaim || (fd_.Open() && OnFuse(file))) {
      Claim(file);
    } else if (fd_.Open()) {
      // Elsewhere no claim is made, but one that a game through a FUSE mount of this folder
      // holds is honoured.
      HonourClaim(file);
    }
    return;
  }
  LockBeside(file);
}

namespace {

// What names a process beyond its pid, which is used again once it is gone: the clock ticks
// after boot when it started (field 22 of /proc/PID/stat), this boot, and its pid namespace,
// where its pid means what it says. Empty where /proc cannot tell.
std::string FirstLineOf(const std::string& file) {
  UniqueFd fd(RetryEintr([&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.Open()) return {};
  char bytes[1024];
  const ssize_t n = RetryEintr([&] { return ::read(fd.Get(), bytes, sizeof bytes); });
  if (n <= 0) return {};
  const std::string_view text(bytes, static_cast<std::size_t>(n));
  return std::string(text.substr(0, text.find('\n')));
}

std::string StartTimeOf(long pid) {
  const std::string stat = FirstLineOf("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return {};
  // After the name: the state (field 3), then fields 4 to 21, then the start time.
  std::size_t at = name + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  return stat.substr(at, stat.find(' ', at) - at);
}

std::string PidNamespace() {
  char link[128];
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// The claim's line: "dealerduel PID START BOOT PIDNS".
std::string ClaimLine(long pid) {
  return "dealerduel " + std::to_string(pid) + " " + StartTimeOf(pid) + " " +
         FirstLineOf("/proc/sys/kernel/random/boot_id") + " " + PidNamespace() + "\n";
}

// Whether the claim `line` names a process that is provably gone: one of this boot and this pid
// namespace whose pid no process has, or another process has since. A claim of another machine
// or container keeps its file; one that names no process at all (made by a start killed before
// it wrote its line, or not ours) goes once it is `old`.
bool ClaimGone(const std::string& line, bool old) {
  std::istringstream in(line);
  std::string mark, start, boot, space;
  long pid = 0;
  if (!(in >> mark >> pid >> start >> boot >> space) || mark != "dealerduel" || pid <= 0) {
    return old;
  }
  const std::string now = ClaimLine(static_cast<long>(::getpid()));
  std::istringstream mine(now);
  std::string myMark, myPid, myStart, myBoot, mySpace;
  mine >> myMark >> myPid >> myStart >> myBoot >> mySpace;
  if (boot != myBoot || space != mySpace || boot.empty() || space.empty()) return false;
  return !OwnerAlive(pid) || StartTimeOf(pid) != start;
}

// A claim made but not yet written by a start that is this old is taken for one killed there.
constexpr int EMPTY_CLAIM_SECONDS = 10;

std::string ClaimBeside(const std::string& file) {
  const Place place = Locate(file);
  return place.prefix + "." + place.name + ".in-use";
}

// Whether the claim file is old enough that one with no line is taken for a start killed
// before it wrote it.
bool OldClaim(const std::string& claim) {
  struct stat st {};
  return RetryEintr([&] { return ::stat(claim.c_str(), &st); }) == 0 &&
         ::time(nullptr) - st.st_mtime > EMPTY_CLAIM_SECONDS;
}

}  // namespace

void BalanceLock::HonourClaim(const std::string& file) const {
  const std::string claim = ClaimBeside(file);
  if (::access(claim.c_str(), F_OK) != 0) return;
  if (!ClaimGone(FirstLineOf(claim), OldClaim(claim))) throw BalanceInUse(path_);
  (void)RetryEintr([&] { return ::unlink(claim.c_str()); });
}

void BalanceLock::Claim(const std::string& file) {
  struct stat balance {};
  const bool known = RetryEintr([&] { return ::stat(file.c_str(), &balance); }) == 0;
  const std::string claim = ClaimBeside(file);
  const std::string line = ClaimLine(static_cast<long>(::getpid()));
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    UniqueFd fd(RetryEintr([&] {
      return ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (fd.Open()) {
      if (known) {
        (void)RetryEintr(
            [&] { return ::fchown(fd.Get(), static_cast<uid_t>(-1), balance.st_gid); });
        (void)RetryEintr([&] { return ::fchmod(fd.Get(), balance.st_mode & 0666); });
      }
      claimPath_ = claim;
      if (const int error = WriteAll(fd.Get(), line)) Fail("cannot lock", path_, ErrnoCode(error));
      if (const int error = fd.Close()) Fail("cannot lock", path_, ErrnoCode(error));
      return;
    }
    if (errno != EEXIST) Fail("cannot lock", path_, ErrnoCode(errno));
    if (!ClaimGone(FirstLineOf(claim), OldClaim(claim))) throw BalanceInUse(path_);
    if (RetryEintr([&] { return ::unlink(claim.c_str()); }) != 0 && errno != ENOENT)
      Fail("cannot lock", path_, ErrnoCode(errno));
  }
  Fail("cannot lock", path_, ErrnoCode(EAGAIN));
}

// True once the file is locked; false where the file system locks no file.
bool BalanceLock::LockTheFile(const std::string& file) {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    // Read only: a lock needs no more, and no file is held open for writing (a remount
    // read-only waits for none). O_NONBLOCK: a FIFO in its place must not block the open.
    UniqueFd fd(RetryEintr(
        [&] { return ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Open() && errno == EACCES) {
      // A file the player may write but not read: the load names that, after the lock.
      fd = UniqueFd(RetryEintr(
          [&] { return ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    }
    if (!fd.Open() && errno == ENOENT) {
      // The first run: the file is made as the markers would make it, so that it can be locked.
      fd = UniqueFd(RetryEintr([&] {
        return ::open(file.c_str(),
                      O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
      }));
      if (!fd.Open() && errno == EEXIST) continue;  // made meanwhile by another start
      if (!fd.Open()) Fail("cannot append to", path_, ReasonFor(errno, file));
    }
    if (!fd.Open()) Fail("cannot read", path_, ReasonFor(errno, file));
    struct stat held {};
    if (RetryEintr([&] { return ::fstat(fd.Get(), &held); }) != 0)
      Fail("cannot read", path_, ErrnoCode(errno));
    // Anything but a regular file is refused by the markers, which name it, before any play.
    if (!S_ISREG(held.st_mode)) return true;
    if (!TryLock(fd.Get())) {
      if (errno == EWOULDBLOCK) throw BalanceInUse(path_);
      return false;
    }
    struct stat named {};
    if (RetryEintr([&] { return ::stat(file.c_str(), &named); }) == 0 && SameFile(named, held)) {
      fd_ = std::move(fd);
      return true;
    }
  }
  Fail("cannot lock", path_, ErrnoCode(EAGAIN));
}

void BalanceLock::LockBeside(const std::string& file) {
  struct stat balance {};
  const bool known = RetryEintr([&] { return ::stat(file.c_str(), &balance); }) == 0;
  const Place place = Locate(file);
  const std::string lockPath = place.prefix + "." + place.name + ".lock";
  int error = 0;
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    UniqueFd fd(RetryEintr([&] {
      return ::open(lockPath.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    }));
    if (fd.Open() && known) {
      // Whoever may save the balance may take the lock: the balance file's group, and its read
      // and write bits (the umask of whoever made the lock file first does not decide).
      (void)RetryEintr([&] { return ::fchown(fd.Get(), static_cast<uid_t>(-1), balance.st_gid); });
      (void)RetryEintr([&] { return ::fchmod(fd.Get(), balance.st_mode & 0666); });
    }
    if (!fd.Open() && errno == EEXIST) {
      fd = UniqueFd(RetryEintr(
          [&] { return ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
      // One that this player may only read still takes an exclusive flock where flock works.
      if (!fd.Open() && errno == EACCES) {
        fd = UniqueFd(RetryEintr([&] {
          return ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }));
      }
      if (!fd.Open() && errno == ENOENT) continue;  // removed meanwhile by the game that held it
    }
    if (!fd.Open()) {
      error = errno;
      break;
    }
    struct stat held {};
    if (RetryEintr([&] { return ::fstat(fd.Get(), &held); }) != 0) {
      error = errno;
      break;
    }
    if (!S_ISREG(held.st_mode)) {
      error = EINVAL;
      break;
    }
    if (!TryLock(fd.Get())) {
      if (errno == EWOULDBLOCK) throw BalanceInUse(path_);
      error = errno;
      break;
    }
    // One removed by the game that held it between this open and the flock is no longer the
    // one the next game opens: the lock counts only on the file the name still gives.
    struct stat named {};
    if (RetryEintr([&] { return ::stat(lockPath.c_str(), &named); }) == 0 &&
        SameFile(named, held)) {
      lockPath_ = lockPath;
      fd_ = std::move(fd);
      return;
    }
  }
  // Never played unlocked: another game could be playing the same balance.
  throw FatalError(ErrnoCode(error != 0 ? error : EAGAIN),
                   "cannot lock " + path_ + " (nor make ." + place.name + ".lock beside it)");
}

BalanceLock::~BalanceLock() {
  if (!claimPath_.empty()) (void)RetryEintr([&] { return ::unlink(claimPath_.c_str()); });
  if (!lockPath_.empty()) (void)RetryEintr([&] { return ::unlink(lockPath_.c_str()); });
  (void)fd_.Close();
}

void RemoveTemporaries(const BalanceLock& lock) {
  const std::string& path = lock.BalancePath();
  std::string file;
  try {
    file = ResolveLinks("cannot read", path);
  } catch (const std::exception&) {
    return;  // left to the load that follows, which names the fault
  }
  // Every save of this file, under any name that leads here, is made beside it: the lock on the
  // file keeps every other game of it out.
  RemoveTemporariesIf(
      file, [](long) { return true; }, file);
  // Beside the link itself only a game that once had a file of that name there saved: those
  // of processes that are gone go.
  if (file != path) RemoveTemporariesIf(path, [](long owner) { return !OwnerAlive(owner); });
}

}  // namespace dd
