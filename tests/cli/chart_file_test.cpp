// The chart file of --plot: never one of the logs read, written whole or not at all, by the
// planted-link rule.
#include "cli/chart_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/links.hpp"
#include "base/posix_file.hpp"
#include "support/scratch.hpp"

namespace dd {
namespace {

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The same file by any name: the name given, another spelling of it, a hard link, a link; a
// chart not there yet, or another file, is none of the logs.
TEST(ChartFile, AnOutputThatIsOneOfTheInputsIsFoundByIdentity) {
  const test::TempDir dir;
  const std::string log = dir.File("a.log");
  test::WriteFile(log, "round=1\n");
  test::WriteFile(dir.File("b.log"), "round=1\n");  // the same bytes, another file
  ASSERT_EQ(::link(log.c_str(), dir.File("hard.log").c_str()), 0);
  ASSERT_EQ(::symlink("a.log", dir.File("soft.log").c_str()), 0);
  ASSERT_EQ(::symlink("none.svg", dir.File("dangling.svg").c_str()), 0);
  const std::vector<std::string> inputs = {dir.File("b.log"), log};
  const struct {
    std::string output;
    std::optional<std::string> found;
  } cases[] = {
      {log, log},
      {dir.path() + "/./a.log", log},
      {dir.File("hard.log"), log},
      {dir.File("soft.log"), log},
      {dir.File("b.log"), dir.File("b.log")},
      {dir.File("chart.svg"), std::nullopt},
      {dir.File("dangling.svg"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFileAmong(c.output, inputs), c.found) << c.output;
  }
}

// A chart that does not fit (a file size limit) leaves the old chart as it was and nothing
// beside it; one that fits replaces it whole and keeps its mode; a new one is 0666 less the
// umask.
TEST(ChartFile, AFailedWriteLeavesTheOldChartAndAGoodOneKeepsItsMode) {
  const test::TempDir dir;
  const std::string chart = dir.File("chart.svg");
  test::WriteFile(chart, "the old chart\n");
  ASSERT_EQ(::chmod(chart.c_str(), 0600), 0);
  const std::string svg(4000, 'x');
  try {
    const test::FileSizeLimit limit(1000);
    WriteChartFile(chart, svg);
    ADD_FAILURE() << "written";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write the chart " + chart + ": File too large");
  }
  EXPECT_EQ(test::ReadFile(chart), "the old chart\n");
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"chart.svg"});

  WriteChartFile(chart, svg);
  EXPECT_EQ(test::ReadFile(chart), svg);
  EXPECT_EQ(ModeOf(chart), 0600u);

  const mode_t umask = ::umask(027);
  WriteChartFile(dir.File("new.svg"), svg);
  ::umask(umask);
  EXPECT_EQ(ModeOf(dir.File("new.svg")), 0640u);
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"chart.svg", "new.svg"}));
}

// A device in the chart's place is written to as it is: nothing is made beside it, nor renamed
// over it.
TEST(ChartFile, ADeviceIsWrittenInPlace) {
  WriteChartFile("/dev/null", "<svg/>");
  try {
    WriteChartFile("/dev/full", "<svg/>");
    ADD_FAILURE() << "written";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write the chart /dev/full: No space left on device");
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A pipe named by its link in /proc, as `--plot /dev/stdout | ...` names it: written into.
TEST(ChartFile, APipeNamedByItsLinkInProcIsWrittenTo) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const UniqueFd reader(ends[0]), writer(ends[1]);
  WriteChartFile("/dev/fd/" + std::to_string(ends[1]), "<svg/>");
  char got[16] = {};
  EXPECT_EQ(::read(reader.Get(), got, sizeof got - 1), 6);
  EXPECT_STREQ(got, "<svg/>");
}

// Root's chart through another user's link in a folder everyone may write to: refused, the
// file untouched; the runner's own link there is followed, and the link stays a link.
TEST(ChartFile, ALinkAnotherUserPlantedIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the link another owner needs root";
  const test::TempDir dir;
  const std::string shared = dir.File("pub");
  const std::string target = dir.File("roots-file");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  test::WriteFile(target, "root's own\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const std::string planted = shared + "/chart.svg";
  ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 23111, 23111), 0);
  EXPECT_THROW(WriteChartFile(planted, "<svg/>"), PlantedLink);
  EXPECT_EQ(test::ReadFile(target), "root's own\n");
  EXPECT_EQ(NamesIn(shared), std::set<std::string>{"chart.svg"});

  const std::string mine = shared + "/mine.svg";
  ASSERT_EQ(::symlink(target.c_str(), mine.c_str()), 0);
  WriteChartFile(mine, "<svg/>");
  EXPECT_EQ(test::ReadFile(target), "<svg/>");
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(mine));
}

}  // namespace
}  // namespace dd
