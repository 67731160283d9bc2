#pragma once
// The balance file: the player's balance carried from one run to the next, and the marker
// lines that record a run which ended without the orderly exit. Its text is balance_text.hpp's;
// this is the file's durability.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/links.hpp"
#include "base/posix_file.hpp"

namespace dd {

// Its name; the game keeps it in the directory it is started in, unless it is given another
// path (`--balance FILE`, or DEALERDUEL_BALANCE). Every function below takes the path, and the
// files made beside it (the lock file, the claim, a save's temporaries) follow its own name.
inline constexpr std::string_view BALANCE_FILE = "VELMOR.DAT";

// Every failure below throws FatalError with a message naming the operation, the file (as
// given by `path`) and the reason, e.g. "cannot read VELMOR.DAT: Is a directory". Its code is
// the errno where the system gave one, else a FileFault (a FIFO, a file with no line 2).

// A symbolic link in the file's place (or a chain of them, each by base/links.hpp's rule) is
// followed by every function below alike: the markers, the read and the save all go to the file it
// names, and the link stays a link. A link that names no file has the markers make that file, as an
// open through the link would, and the save then replaces it in its own folder.

// Appends the two marker lines, each ended by CR LF, in one write; creates the file when it is
// missing. Refuses a path that is not a regular file (a FIFO never blocks it), and throws
// PlantedLink for a link of that kind, touching nothing.
void AppendMarkers(const std::string& path);

// The number on line 2 (its characters 12 to 31), as BalanceReader reads it, from 4096-byte
// reads that stop once it needs no more. A file with fewer than two lines is "Input past end
// of file". Line 1 may be of any length: the holes of a sparse file are passed over without
// reading them (200 GB of nothing take one read and one seek), and `check`, when given, is called
// after every megabyte read, so that a caller can end a long read of junk by throwing from it; the
// file is left as it was.
// A link someone else may have planted is refused as by AppendMarkers.
[[nodiscard]] double ReadBalance(const std::string& path, const std::function<void()>& check = {});

// Makes sure, touching nothing, that SaveBalance can be done at the end of the run: a new file
// can be made in the folder the file is saved in, and a file that cannot be renamed over (see
// SaveBalance) can be opened to be rewritten; an append-only or immutable file cannot be
// saved either way. Throws FatalError ("cannot save VELMOR.DAT: ...", with the system's reason)
// where no save can be done, so that a player learns it before a session is played. A missing
// or odd file is left to AppendMarkers, which makes or refuses it.
void CheckSaveable(const std::string& path);

// Makes sure, touching nothing, that the folder the balance at `path` is kept in (a link's
// target's folder, where its saves go) is there and may be written: every save makes its new
// text in that folder first, a rewrite in place included, and a first run makes the file there.
// Asked of the kernel with the effective ids (faccessat, AT_EACCESS), which answers EROFS for a
// read-only file system as the create would. Throws FatalError "cannot keep the balance in
// FOLDER" with the reason: the folder as the path gives it, the current folder by its full
// name for a bare name. A missing folder is not made: a mistyped path would be made whole. A
// link someone else may have planted is left to the lock, which names it.
void CheckBalanceFolder(const std::string& path);

// The start's load: the check above, the markers, then the balance they follow, read as
// ReadBalance reads it.
[[nodiscard]] double LoadBalance(const std::string& path, const std::function<void()>& check = {});

// Replaces the file with the three lines of a clean exit. The new file is written and synced
// beside the old one (beside a link's target, in the target's folder) and then renamed over
// it, so a failure at any step up to the rename leaves the old file as it was and no temporary
// file behind; the old file's mode and group are kept, and its owner where the saver may give
// it (root), and its extended attributes (an access control list among them) where the file
// system has them.
// A file that a rename would not replace as a whole, or not keep as it was, is instead
// rewritten in place once the temporary holds the new text and the record of what it replaces
// (RewriteRecord), synced: one with other names (hard links), which a rename would split from
// them; one mounted over its own name (a single-file bind mount); another user's in a sticky
// folder, which only its owner may replace; another user's that the saver may write but not
// give back to its owner (a group's shared file), which keeps its owner only as the same file.
// The temporary is removed only after the file is synced, and RemoveTemporaries finishes a
// rewrite that was cut short.
// Once the new text is in place the balance is saved: only the sync of the folder comes after
// it, and what that could not do (a folder that can be written but not read cannot be opened to
// be synced) is given back as a notice for the player, "VELMOR.DAT is saved, but ..."; empty
// when all went well.
[[nodiscard]] std::string SaveBalance(const std::string& path, double balance);

// Removes the temporary files that a save killed half-way left beside `path`; nothing else.
// Without the lock below it cannot tell a leftover from a save in progress in another copy, so
// it keeps a temporary named after a live process.
void RemoveStaleTemporaries(const std::string& path);

// A second game started on a balance file while one plays it, under any of its names: it says
// so and touches nothing.
class BalanceInUse : public std::runtime_error {
 public:
  explicit BalanceInUse(const std::string& path)
      : std::runtime_error(path + " is in use by another dealerduel") {}
};

// The one game of a balance file, whatever names it has: an exclusive flock on the file itself,
// its links followed as the load follows them, so that a symbolic link, a hard link in another
// folder and a bind mount of its folder all meet the same lock. Taken before anything is
// written and held until the run is over; a missing file is made (empty, as the markers would
// make it) so that there is a file to lock. A save that renames a new file over the name leaves
// the lock on the old one, which is the last thing the run does; a lock taken on a file that the
// name no longer gives is taken again on the file it gives. The kernel lets it go when the
// process dies in any way, so a killed run never keeps the next one out.
// A file system that locks no file (some network file systems lock only files open for writing)
// gets ".VELMOR.DAT.lock" beside the file instead, made with the balance file's group and the
// read and write bits of its mode, so that everyone who may save the balance may take it too.
// Where no lock can be had at all, the game does not play: FatalError "cannot lock VELMOR.DAT".
// On a FUSE file system two mounts of one folder (bindfs, say) are two file systems to the
// kernel, and a lock through one is not seen through the other; what every mount passes on is
// the making of a file. There the game also claims the file: ".VELMOR.DAT.in-use" beside it,
// made only if it is not there, names the process that plays (its pid, start time, boot and
// pid namespace). One whose process is provably gone (killed, on this machine) is taken over;
// any other keeps the game out. It is removed at the end of the run. A game on any other file
// system makes no claim but honours one, so that a game through the folder itself is kept out
// too; one started there first is not seen through a FUSE mount that passes on no lock.
class BalanceLock {
 public:
  // How the lock is had: on the file, and a lock file where that fails, with the claim on a FUSE
  // file system; or, for the tests of other file systems, the file and the claim wherever it
  // is, or only the lock file.
  enum class Way : std::uint8_t { File, FileAndClaim, LockFileOnly };
  // Throws BalanceInUse when another process holds it, FatalError where none can be had or the
  // file cannot be made or opened (named as the load would name it).
  explicit BalanceLock(std::string path, Way way = Way::File);
  BalanceLock(const BalanceLock&) = delete;
  BalanceLock& operator=(const BalanceLock&) = delete;
  // A lock file and a claim are removed while still held, so that an orderly run leaves only the
  // balance file; a run that dies leaves them, for the next one to take.
  ~BalanceLock();

  [[nodiscard]] const std::string& BalancePath() const { return path_; }

 private:
  bool LockTheFile(const std::string& file);
  void LockBeside(const std::string& file);
  void Claim(const std::string& file);
  void HonourClaim(const std::string& file) const;

  std::string path_;
  std::string lockPath_;   // empty when the file itself is locked
  std::string claimPath_;  // empty where the file is not claimed
  UniqueFd fd_;
};

// Removes every temporary file of a save beside the balance file (beside a link's target, where
// its saves are made), whatever process it names: with the lock held no other game of this file
// can be saving (a leftover named after a live process, such as pid 1 in a container, goes too).
// Beside a link itself, in another folder, only those of processes that are gone go. A
// temporary whose record shows a rewrite in place of this very file cut short, the file still
// holding the text it replaced or a torn form of it, first finishes that rewrite.
void RemoveTemporaries(const BalanceLock& lock);

}  // namespace dd
