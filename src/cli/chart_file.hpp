#pragma once
// The chart file of --stats --plot: written whole beside the old one and put in its place, so
// that a failed write leaves the old chart as it was; never one of the hand logs read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dd {

// The first of `inputs` that is the very file `output` names, by its identity (device and
// inode, links followed): "./a.log", "a.log" and a hard link of it are one file. None when
// `output` names no file yet, or one none of them is.
[[nodiscard]] std::optional<std::string> SameFileAmong(const std::string& output,
                                                       const std::vector<std::string>& inputs);

// Writes `bytes` as the file `path` names, by the planted-link rule (PlantedLink): into a new
// file beside it (".NAME.tmp-PID-N", 0666 less the umask), synced, then renamed over it, the
// new file removed when any step fails. A chart there already keeps its permission bits. A
// FIFO or a device in its place is written to as it is, as it keeps no old chart. FatalError
// "cannot write the chart PATH: REASON".
void WriteChartFile(const std::string& path, std::string_view bytes);

}  // namespace dd
