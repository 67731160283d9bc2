#pragma once
// The balance file: the player's balance carried from one run to the next, and the marker
// lines that record a run which ended without the orderly exit. Its text is balance_text.hpp's;
// this is the file's durability.
#include <functional>
#include <string>
#include <string_view>

namespace dd {

// Its name; the game keeps it in the directory it is started in.
inline constexpr std::string_view BALANCE_FILE = "VELMOR.DAT";

// Every failure below throws FatalError with a message naming the operation, the file (as
// given by `path`) and the reason, e.g. "cannot read VELMOR.DAT: Is a directory". Its code is
// the errno where the system gave one, else a FileFault (a FIFO, a file with no line 2).

// Appends the two marker lines, each ended by CR LF, in one write; creates the file when it is
// missing. Refuses a path that is not a regular file (a FIFO never blocks it).
void AppendMarkers(const std::string& path);

// The number on line 2 (its characters 12 to 31), as BalanceReader reads it, from 4096-byte
// reads that stop once it needs no more. A file with fewer than two lines is "Input past end
// of file". Line 1 may be of any length: the holes of a sparse file are passed over without
// reading them (200 GB of nothing take one read and one seek), and `check`, when given, is called
// after every megabyte read, so that a caller can end a long read of junk by throwing from it; the
// file is left as it was.
[[nodiscard]] double ReadBalance(const std::string& path, const std::function<void()>& check = {});

// The start's load: the markers, then the balance they follow, read as ReadBalance reads it.
[[nodiscard]] double LoadBalance(const std::string& path, const std::function<void()>& check = {});

// Replaces the file with the three lines of a clean exit. The new file is written and synced
// beside the old one and then renamed over it, so a failure at any step up to the rename leaves
// the old file as it was and no temporary file behind; the old file's mode is kept. Only the
// sync of the directory comes after the rename: when it fails, the new file is in place but
// may not outlast a power cut, and that is reported too.
void SaveBalance(const std::string& path, double balance);

// Removes the temporary files that a save killed half-way left beside `path`; nothing else.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace dd
