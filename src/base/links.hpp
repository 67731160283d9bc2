#pragma once
// The rule every file the game writes is opened by: a symbolic link in its place is followed
// (a player's own link to a balance kept elsewhere), unless someone else may have planted it.
#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace dd {

// A symbolic link in a file's place that someone else may have planted: one owned by neither
// the user running the game nor the folder's owner, in a folder that others (its group, or
// everyone) may write to. Followed, it would have the game (run by root, say, in a shared
// folder) write to and read whatever file the link names; it is refused before anything is
// written. The kernel's protected_symlinks applies the same rule to sticky folders only.
class PlantedLink : public std::runtime_error {
 public:
  explicit PlantedLink(const std::string& path)
      : std::runtime_error(path +
                           " is a symbolic link made by another user in a folder others can "
                           "write to, and is not followed; remove it, or make the link yourself") {}
};

// "dir/" of "dir/VELMOR.DAT", "." for a name without a folder, "/" for "/name".
[[nodiscard]] std::string DirectoryOf(const std::string& path);

// The file that `path` names once every link in its place is followed, each by the rule above
// in the folder it lies in (PlantedLink for one that breaks it); a path with no link in its
// place is given back as it is. A link that names nothing gives the name it points at, so that
// an open with O_CREAT makes the file the link names, as the kernel's own open through the link
// would. The file is then to be opened with O_NOFOLLOW, so that a link planted after this look
// is refused too. Any other failure (a loop of links, a folder that cannot be searched) throws
// FatalError naming `op` and `path`.
[[nodiscard]] std::string ResolveLinks(std::string_view op, const std::string& path);

// Opens `file`, what ResolveLinks gave for `path`, with `flags` and O_NOFOLLOW; -1 with errno
// for a failure. A link of /proc/PID/fd that names a pipe, a socket or the like (/dev/stdout
// into a pipe, /dev/fd/N, the shell's >(...)) ends in a name that is no file ("pipe:[N]"): such
// a file, never made, is opened through `path` as the kernel follows it, each link of the way
// having passed the rule above.
[[nodiscard]] int OpenResolved(const std::string& path, const std::string& file, int flags,
                               mode_t mode = 0);

// Whether `file`, what ResolveLinks gave, is such a name of /proc that is no file.
[[nodiscard]] bool NamelessProcFile(const std::string& file);

}  // namespace dd
