#include "store/balance.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "store/balance_text.hpp"
#include "store/numbers.hpp"
#include "support/scratch.hpp"

namespace dd {
namespace {

const std::string MARKERS =
    "BAD NEWS!!!!!!!!!!!\r\nTHAT LAST POKER GAME WAS TERMINATED UNNATURALLY.\r\n";
const std::string FIRST_LINE =
    "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n";

// Every test works in a directory of its own, removed with all it holds afterwards.
class BalanceFile : public ::testing::Test {
 protected:
  [[nodiscard]] std::set<std::string> Entries() const { return EntriesOf(dir); }
  [[nodiscard]] static std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }

  // The message of the FatalError that `run` throws, or a note that it threw none.
  static std::string FatalMessage(const std::function<void()>& run) {
    try {
      run();
    } catch (const FatalError& e) {
      return e.what();
    }
    return "(no FatalError)";
  }

  // The error code the FatalError that `run` throws carries; none when it throws none.
  static std::error_code FatalCode(const std::function<void()>& run) {
    try {
      run();
    } catch (const FatalError& e) {
      return e.code();
    }
    return {};
  }

  test::TempDir scratch{"dealerduel-store"};
  std::string dir = scratch.path();
  std::string path = scratch.File(BALANCE_FILE);
};

// The outcome of `run` in a child process with the given user and group ids (and the groups
// `member` of, where given): "" when it returned, else the message of what it threw.
std::string AsUser(uid_t uid, gid_t gid, const std::function<void()>& run,
                   std::vector<gid_t> member = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string outcome;
    if (setgroups(member.size(), member.data()) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      outcome = "(cannot become the user)";
    } else {
      try {
        run();
      } catch (const std::exception& e) {
        outcome = e.what();
      }
    }
    (void)!write(pipeFds[1], outcome.data(), outcome.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string outcome;
  char chunk[512];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
    outcome.append(chunk, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? outcome : "(the child died)";
}

// The temporary that a save rewriting `file` in place with `text` leaves once it is complete:
// the text and the record of `old`, the file's text before the rewrite, and of the file itself.
std::string RecordedTemporary(const std::string& file, const std::string& old,
                              const std::string& text) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return "(no file)";
  RewriteRecord record;
  record.text = text;
  record.device = st.st_dev;
  record.inode = st.st_ino;
  record.oldSize = old.size();
  record.oldHead = old.substr(0, std::min(old.size(), text.size()));
  record.oldTailHash = TextHash(
      TEXT_HASH_START, old.size() > text.size() ? std::string_view(old).substr(text.size()) : "");
  return RewriteTemporaryText(record);
}

TEST_F(BalanceFile, FirstRunStartsAtZeroWithTheTwoMarkerLines) {
  EXPECT_EQ(LoadBalance(path), 0.0);
  EXPECT_EQ(test::ReadFile(path), MARKERS);
  EXPECT_EQ(LoadBalance(path), 0.0);
  EXPECT_EQ(test::ReadFile(path), MARKERS + MARKERS);
}

TEST_F(BalanceFile, SaveWritesTheNinetyEightBytesOfTheThreeLines) {
  (void)LoadBalance(path);
  EXPECT_EQ(SaveBalance(path, 250), "");
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes.size(), 98u);
  EXPECT_EQ(bytes, FIRST_LINE + "Balance# =  250 \r\n\r\n");
  const std::string tail =
      "\x42\x61\x6C\x61\x6E\x63\x65\x23\x20\x3D\x20\x20\x32\x35\x30\x20\x0D\x0A\x0D\x0A";
  EXPECT_EQ(bytes.substr(78), tail);
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"}) << "no temporary file is left";
}

TEST_F(BalanceFile, MarkedFileStillLoadsTheLastSavedBalance) {
  for (const double saved : {250.0, -37.5, 0.5, 0.0, 10000000000000.5, -1234567.5, 1e15}) {
    SCOPED_TRACE(testing::Message() << "a balance of " << std::setprecision(17) << saved);
    EXPECT_EQ(SaveBalance(path, saved), "");
    const std::string clean = test::ReadFile(path);
    // A clean start, a killed run, and the start after it.
    EXPECT_EQ(LoadBalance(path), saved);
    EXPECT_EQ(LoadBalance(path), saved);
    EXPECT_EQ(test::ReadFile(path), clean + MARKERS + MARKERS);
  }
}

TEST_F(BalanceFile, AFileEditedWithLfLineEndsLoadsItsBalanceAtEveryStart) {
  const std::string first = FIRST_LINE.substr(0, FIRST_LINE.size() - 2);
  const struct {
    const char* name;
    std::string edited;
  } cases[] = {
      {"LF only", first + "\nBalance# = 4321\n\n"},
      {"LF only, two lines", first + "\nBalance# = 4321\n"},
      {"CR LF and LF", first + "\r\nBalance# = 4321\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, c.edited);
    // The start after the edit, and one after a run that was killed.
    EXPECT_EQ(LoadBalance(path), 4321);
    EXPECT_EQ(LoadBalance(path), 4321);
    EXPECT_EQ(test::ReadFile(path), c.edited + MARKERS + MARKERS);
  }
}

// Line 2 keeps its number in characters 12 to 31, so a text longer than 20 characters would come
// back cut: 1e999 (an infinity) as £2 from " 1.797693134862316D+308". What is saved is rounded
// half up to the digits that fit, and the next run reads exactly the number the text says.
TEST_F(BalanceFile, SavedNumberFitsTheTwentyCharactersAndReadsBackAsItsText) {
  constexpr double MAX = std::numeric_limits<double>::max();
  constexpr double INF = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double balance;
    std::string text;  // characters 12 on of line 2, without the closing space
  } cases[] = {
      // FormatNumber's own text wherever it fits
      {"just under 10^16, plain", 9999999999999998.0, " 9999999999999998"},
      {"a half just under 10^15", 999999999999999.5, " 999999999999999.5"},
      {"-10^16 + 2", -9999999999999998.0, "-9999999999999998"},
      {"10^16", 1e16, " 1D+16"},
      {"10^308", 1e308, " 1D+308"},
      {"a short mantissa", 1.5e300, " 1.5D+300"},
      // rounded to 14 digits with a two-digit exponent, 13 with a three-digit one
      {"18 digits", 123456789012345678.0, " 1.2345678901235D+17"},
      {"16 digits at 10^20", 1.234567890123456e20, " 1.2345678901235D+20"},
      {"a rounding up to the next power", 9.999999999999999e20, " 1D+21"},
      {"negative at 10^300", -9.87654321098765e300, "-9.876543210988D+300"},
      {"a small value", 1.234567890123456e-20, " 1.2345678901235D-20"},
      {"the largest double", MAX, " 1.797693134862D+308"},
      {"the largest negative double", -MAX, "-1.797693134862D+308"},
      {"1e999, an infinity", INF, " 1.797693134862D+308"},
      {"minus infinity", -INF, "-1.797693134862D+308"},
      // no play makes one; it is saved as 0 rather than as a text that reads as anything
      {"not a number", std::numeric_limits<double>::quiet_NaN(), " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaveBalance(path, c.balance), "");
    const std::string bytes = test::ReadFile(path);
    ASSERT_EQ(bytes.substr(0, FIRST_LINE.size() + 11), FIRST_LINE + "Balance# = ");
    const std::size_t start = FIRST_LINE.size() + 11;
    const std::size_t end = bytes.find(" \r\n", start + 1);
    ASSERT_NE(end, std::string::npos);
    const std::string text = bytes.substr(start, end - start);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), 20u) << "the whole number is within characters 12 to 31";
    EXPECT_EQ(bytes, FIRST_LINE + "Balance# = " + text + " \r\n\r\n");
    if (FormatNumber(c.balance).size() <= 21) {
      EXPECT_EQ(text + " ", FormatNumber(c.balance)) << "a text that fits is kept as it is";
    }

    // The text's value, read apart from the game's reader: a D exponent is C's e.
    std::string asC = text;
    std::replace(asC.begin(), asC.end(), 'D', 'e');
    errno = 0;
    const double written = std::strtod(asC.c_str(), nullptr);
    EXPECT_EQ(errno, 0) << "the text is a double's, no overflow";
    EXPECT_TRUE(std::isfinite(written));
    EXPECT_EQ(ReadBalance(path), written);
    EXPECT_EQ(LoadBalance(path), written) << "with the markers after it too";
  }
}

TEST_F(BalanceFile, ReadsOnlyCharactersTwelveToThirtyOneOfLineTwo) {
  const std::string longLine(4095, 'x');
  const struct {
    const char* name;
    std::string bytes;
    double value;
  } cases[] = {
      {"a balance with a half", FIRST_LINE + "Balance# = 1234.5\r\n\r\n", 1234.5},
      {"a space inside the number", FIRST_LINE + "Balance# = 12 34\r\n\r\n", 1234},
      {"a negative number, no line 3", FIRST_LINE + "Balance# = -37.5 \r\n", -37.5},
      {"line 2 shorter than the label", FIRST_LINE + "Balance#\r\n\r\n", 0},
      {"the label alone", FIRST_LINE + "Balance# = \r\n", 0},
      {"an empty line 2", FIRST_LINE + "\r\n", 0},
      {"letters before the digits", FIRST_LINE + "Balance# = abc 250\r\n", 0},
      // the label itself is never looked at
      {"another label", FIRST_LINE + "Balance# XY7\r\n", 7},
      // only 20 characters: the exponent of a long number text is cut off
      {"an exponent past character 31", FIRST_LINE + "Balance# =  1.234567890123457D+17 \r\n",
       1.234567890123457},
      {"digits past character 31", FIRST_LINE + "Balance# = 123456789012345678901234\r\n",
       12345678901234567890.0},
      // line ends: CR LF, a lone CR, a lone LF, or the end of the file
      {"an empty line 1", "\r\nBalance# = 5\r\n", 5},
      {"CR line ends", "anything at all\rBalance# = 6\r", 6},
      {"LF line ends", "anything at all\nBalance# = 7\n8", 7},
      {"CR CR LF", "x\r\r\nBalance# = 9\r\n", 0},  // the second CR ends an empty line 2
      {"line 2 ended by the file", "x\r\nBalance# = 8", 8},
      // a 0x1A byte ends the file
      {"0x1A in line 2",
       "x\r\nBalance# = 7\x1A"
       "9\r\n",
       7},
      // a CR LF that straddles two reads
      {"CR LF at the end of the first read", longLine + "\r\nBalance# = 11\r\n", 11},
      {"CR LF across two reads", longLine + "x\r\nBalance# = 12\r\n", 12},
      {"CR LF at the start of the second read", longLine + "xx\r\nBalance# = 13\r\n", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(path, c.bytes);
    EXPECT_EQ(ReadBalance(path), c.value);
    EXPECT_EQ(test::ReadFile(path), c.bytes) << "the read leaves the file as it was";
  }
}

TEST_F(BalanceFile, FewerThanTwoLinesIsInputPastEndOfFile) {
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"an empty file", ""},
      {"one line with no end", "no line end"},
      {"the first line alone", FIRST_LINE},
      {"one line ended by CR", "x\r"},
      {"0x1A alone", "\x1A"},
      {"0x1A after line 1",
       "x\r\n\x1A"
       "Balance# = 5\r\n"},
      {"0x1A in line 1", "x\x1A\r\nBalance# = 5\r\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    test::WriteFile(path, file.bytes);
    EXPECT_EQ(FatalMessage([&] { (void)ReadBalance(path); }),
              "cannot read " + path + ": Input past end of file");
    EXPECT_EQ(FatalCode([&] { (void)ReadBalance(path); }),
              std::error_code(FileFault::PastEndOfFile));
  }
}

TEST_F(BalanceFile, HugeFirstLineIsPassedOverAndNothingAfterLineTwoIsRead) {
  const std::string line1(10 << 20, 'z');
  test::WriteFile(path, line1 + "\r\nBalance# = 42\r\n\r\n");
  EXPECT_EQ(ReadBalance(path), 42);

  // The bytes this process reads, as the kernel counts them.
  const auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
      if (key == "rchar:") return value;
    }
    return -1LL;
  };
  test::WriteFile(path, FIRST_LINE + "Balance# = 43\r\n" + std::string(10 << 20, 'y'));
  const long long before = bytesRead();
  if (before < 0) GTEST_SKIP() << "no /proc/self/io here to count the bytes read";
  EXPECT_EQ(ReadBalance(path), 43);
  EXPECT_LT(bytesRead() - before, 64 << 10);
}

// Line 1 is passed over however long it is, and that must not hold up the start: a sparse file
// of 200 GB was read to its end for a quarter of an hour, and a gigabyte of junk for seconds
// with no way to stop. The holes are passed over unread, the junk is searched quickly, and
// the caller's check is called as the read goes on.
TEST_F(BalanceFile, LongFirstLinesAreReadQuicklyAndTheCallersCheckCanEndTheRead) {
  constexpr off_t GB = off_t{1} << 30;
  const auto sizeOf = [](const std::string& at) {
    struct stat st {};
    return stat(at.c_str(), &st) == 0 ? st.st_size : off_t{-1};
  };
  const auto sparse = [&](off_t size, const std::string& head, const std::string& tail) {
    test::WriteFile(path, head);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    if (tail.empty()) return;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
    close(fd);
  };
  const std::string line2 = "\r\nBalance# = 42\r\n\r\n";
  int checks = 0;
  const std::function<void()> count = [&] { ++checks; };

  {
    SCOPED_TRACE("200 GB of nothing: line 1 runs to the end of the file");
    sparse(200 * GB, "", "");
    EXPECT_EQ(FatalCode([&] { (void)ReadBalance(path, count); }),
              std::error_code(FileFault::PastEndOfFile));
    // The markers appended after it end line 1, and the second of them is line 2.
    EXPECT_EQ(LoadBalance(path, count), 0.0);
    EXPECT_EQ(sizeOf(path), 200 * GB + static_cast<off_t>(MARKERS.size()));
  }
  {
    SCOPED_TRACE("junk, 200 GB of nothing, then line 2");
    sparse(200 * GB, "junk", line2);
    EXPECT_EQ(ReadBalance(path, count), 42);
    EXPECT_EQ(LoadBalance(path, count), 42) << "with the markers after it";
  }
  {
    SCOPED_TRACE("a NUL block in the data of line 1 is read as it is");
    test::WriteFile(path, std::string(8192, '\0') + "zz" + line2);
    EXPECT_EQ(ReadBalance(path, count), 42);
  }
  const int sparseChecks = checks;
  EXPECT_LE(sparseChecks, 2) << "a hole is not read, so it calls no check";

  // A gigabyte of junk that has no line end, then line 2.
  {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 20, 'z');
    for (int i = 0; i < 1024; ++i) {
      ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    ASSERT_EQ(write(fd, line2.data(), line2.size()), static_cast<ssize_t>(line2.size()));
    close(fd);
  }
  {
    SCOPED_TRACE("1 GB of junk in line 1");
    checks = 0;
    EXPECT_EQ(ReadBalance(path, count), 42);
    EXPECT_GE(checks, 1000) << "the check is called after every megabyte";
    EXPECT_EQ(ReadBalance(path), 42) << "and no check is needed";
  }
  {
    SCOPED_TRACE("a check that throws ends the read");
    checks = 0;
    struct Stop {};
    EXPECT_THROW((void)ReadBalance(path,
                                   [&] {
                                     if (++checks == 3) throw Stop{};
                                   }),
                 Stop);
    EXPECT_EQ(checks, 3) << "the read ended at the check that threw";
    EXPECT_EQ(sizeOf(path), GB + static_cast<off_t>(line2.size())) << "the file is left as it was";
  }
}

TEST_F(BalanceFile, ReadOfAMissingFileNamesTheReason) {
  EXPECT_EQ(FatalMessage([&] { (void)ReadBalance(path); }),
            "cannot read " + path + ": No such file or directory");
}

TEST_F(BalanceFile, DirectoryNamedLikeTheFileIsRefusedAndLeftAlone) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(FatalMessage([&] { (void)LoadBalance(path); }),
            "cannot append to " + path + ": Is a directory");
  EXPECT_EQ(FatalMessage([&] { (void)ReadBalance(path); }),
            "cannot read " + path + ": Is a directory");
  EXPECT_EQ(FatalMessage([&] { (void)SaveBalance(path, 5); }),
            "cannot save " + path + ": Is a directory");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
}

TEST_F(BalanceFile, FifoNamedLikeTheFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // Without a reader, and then with one waiting for anything written to it.
  EXPECT_EQ(FatalMessage([&] { (void)LoadBalance(path); }),
            "cannot append to " + path + ": Is a FIFO");
  EXPECT_EQ(FatalMessage([&] { (void)ReadBalance(path); }), "cannot read " + path + ": Is a FIFO");
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(FatalMessage([&] { AppendMarkers(path); }), "cannot append to " + path + ": Is a FIFO");
  EXPECT_EQ(FatalMessage([&] { (void)SaveBalance(path, 5); }),
            "cannot save " + path + ": Is a FIFO");
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
  close(reader);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
}

// The reason is the file's kind, carried as EISDIR for a directory (the errno that says it) and
// as the game's own code for the kinds the system has no errno for.
TEST_F(BalanceFile, EachKindOfFileThatIsNoRegularFileIsNamedWithItsCode) {
  const auto makeSocket = [](const std::string& at) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.size(), sizeof address.sun_path);
    at.copy(address.sun_path, at.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
  };
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;  // empty: the path is there already
    std::string path;
    const char* reason;
    std::error_code code;
  } kinds[] = {
      {"a directory", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); },
       dir + "/d", "Is a directory", std::make_error_code(std::errc::is_a_directory)},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, dir + "/f",
       "Is a FIFO", FileFault::IsAFifo},
      {"a socket", makeSocket, dir + "/s", "Is a socket", FileFault::IsASocket},
      {"a device", nullptr, "/dev/null", "Is a device", FileFault::IsADevice},
  };
  const struct {
    const char* name;
    const char* operation;  // as the message says it
    std::function<void(const std::string&)> run;
  } operations[] = {
      {"AppendMarkers", "cannot append to", [](const std::string& at) { AppendMarkers(at); }},
      {"ReadBalance", "cannot read", [](const std::string& at) { (void)ReadBalance(at); }},
      {"LoadBalance", "cannot append to", [](const std::string& at) { (void)LoadBalance(at); }},
      {"SaveBalance", "cannot save", [](const std::string& at) { (void)SaveBalance(at, 5); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    if (kind.make) kind.make(kind.path);
    for (const auto& op : operations) {
      SCOPED_TRACE(op.name);
      EXPECT_EQ(FatalMessage([&] { op.run(kind.path); }),
                std::string(op.operation) + " " + kind.path + ": " + kind.reason);
      EXPECT_EQ(FatalCode([&] { op.run(kind.path); }), kind.code);
    }
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"d", "f", "s"})) << "nothing was made beside them";
}

TEST_F(BalanceFile, FailuresOfTheSystemCarryItsErrno) {
  EXPECT_EQ(FatalCode([&] { (void)ReadBalance(path); }),
            std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(FatalCode([&] { (void)SaveBalance(dir + "/gone/VELMOR.DAT", 1); }),
            std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST_F(BalanceFile, SaveKeepsTheModeOfTheOldFileAndGivesANewOneTheUmasks) {
  for (const mode_t mode : {0640, 0600, 0664, 0444}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
    EXPECT_EQ(SaveBalance(path, 1), "");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(SaveBalance(path, 2), "");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    ASSERT_EQ(unlink(path.c_str()), 0);
    const mode_t previous = umask(mask);
    EXPECT_EQ(SaveBalance(path, 3), "");
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(BalanceFile, FileDeletedDuringTheRunIsWrittenAgain) {
  EXPECT_EQ(LoadBalance(path), 0.0);
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(SaveBalance(path, -37.5), "");
  EXPECT_EQ(test::ReadFile(path), FIRST_LINE + "Balance# = -37.5 \r\n\r\n");
}

TEST_F(BalanceFile, FailedWriteKeepsTheOldBytesAndLeavesNoTemporaryFile) {
  EXPECT_EQ(SaveBalance(path, 250), "");
  AppendMarkers(path);
  const std::string old = test::ReadFile(path);

  // A file size limit makes the temporary file's write stop short and then fail, as a full
  // disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 50;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = FatalMessage([&] { (void)SaveBalance(path, 1000); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(message, "cannot save " + path + ": write: File too large");
  EXPECT_EQ(test::ReadFile(path), old);
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
}

// A file size limit a few bytes past the file: the markers' write stops short and fails. The
// piece it wrote was left at the file's end ("BAD"), where the next start took it for line 1 or
// 2; the markers go in whole or not at all.
TEST_F(BalanceFile, AMarkerAppendCutShortByAFileSizeLimitLeavesNoPieceOfIt) {
  EXPECT_EQ(SaveBalance(path, 250), "");
  const std::string old = test::ReadFile(path);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = old.size() + 3;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = FatalMessage([&] { AppendMarkers(path); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(message, "cannot append to " + path + ": File too large");
  EXPECT_EQ(test::ReadFile(path), old);
}

TEST_F(BalanceFile, SaveIntoAMissingDirectoryNamesTheStep) {
  const std::string nowhere = dir + "/gone/VELMOR.DAT";
  EXPECT_EQ(FatalMessage([&] { (void)SaveBalance(nowhere, 1); }),
            "cannot save " + nowhere + ": create: No such file or directory");
  EXPECT_EQ(Entries(), std::set<std::string>{});
}

TEST_F(BalanceFile, ReadOnlyDirectoryKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  EXPECT_EQ(SaveBalance(path, 250), "");
  const std::string old = test::ReadFile(path);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  const std::string message = FatalMessage([&] { (void)SaveBalance(path, 1000); });
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(message, "cannot save " + path + ": create: Permission denied");
  EXPECT_EQ(test::ReadFile(path), old);
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
}

TEST_F(BalanceFile, StaleTemporariesAreRemovedAndNothingElse) {
  const std::string own = std::to_string(getpid());
  const std::string live = std::to_string(getppid());
  const std::string dead = std::to_string(INT_MAX);  // above any pid_max
  const std::set<std::string> stale = {".VELMOR.DAT.tmp-" + own + "-0",
                                       ".VELMOR.DAT.tmp-" + dead + "-3",
                                       ".VELMOR.DAT.tmp-99999999999999999999-1"};
  const std::set<std::string> kept = {
      "VELMOR.DAT",           ".VELMOR.DAT.tmp-" + live + "-0",  // a save in progress elsewhere
      ".VELMOR.DAT.tmp-",     ".VELMOR.DAT.tmp-12",
      ".VELMOR.DAT.tmp-12-",  ".VELMOR.DAT.tmp-12-3x",
      ".VELMOR.DAT.tmp--3",   ".VELMOR.DAT.tmp-x-3",
      ".OTHER.DAT.tmp-5-1",   "VELMOR.DAT.tmp-5-1",
      ".VELMOR.DAT.tmp-5-1~", "notes.txt"};
  for (const std::string& name : stale) test::WriteFile(dir + "/" + name, "x");
  for (const std::string& name : kept) test::WriteFile(dir + "/" + name, "x");
  const std::string directoryLookalike = ".VELMOR.DAT.tmp-" + dead + "-4";
  ASSERT_EQ(mkdir((dir + "/" + directoryLookalike).c_str(), 0755), 0);

  RemoveStaleTemporaries(path);
  std::set<std::string> expected = kept;
  expected.insert(directoryLookalike);
  EXPECT_EQ(Entries(), expected);
}

TEST_F(BalanceFile, WorksOnTheBareNameInTheCurrentDirectory) {
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string name(BALANCE_FILE);
  test::WriteFile("." + name + ".tmp-" + std::to_string(getpid()) + "-7", "left by a killed save");
  RemoveStaleTemporaries(name);
  const double first = LoadBalance(name);
  EXPECT_EQ(SaveBalance(name, 12.5), "");
  const double second = LoadBalance(name);
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(first, 0.0);
  EXPECT_EQ(second, 12.5);
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
}

// One game to a folder: the lock on the folder. A second lock taken in this process counts as
// another game, as flock locks belong to the open file. Whatever the balance file is (missing,
// by hand, saved), a second game is refused, nothing is made and nothing changes.
// The first lock of a missing file makes it, empty, as the markers would; a second lock is
// refused and touches nothing, and once the first is gone the next one takes it.
TEST_F(BalanceFile, ASecondLockInTheFolderIsRefusedAndTouchesNothing) {
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: no balance file
  };
  for (const Case c : {Case{"no file", nullptr}, Case{"by hand", "by hand\r\nBalance# = 77\r\n"},
                       Case{"marked", "x\r\nBalance# = 5\r\nBAD NEWS!!!!!!!!!!!\r\n"}}) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.bytes) test::WriteFile(path, c.bytes);
    const std::string before = c.bytes ? c.bytes : "";
    {
      const BalanceLock first(path);
      EXPECT_EQ(test::ReadFile(path), before);
      const std::set<std::string> names = Entries();
      EXPECT_EQ(names, std::set<std::string>{"VELMOR.DAT"});
      std::string message = "(no BalanceInUse)";
      try {
        const BalanceLock second(path);
      } catch (const BalanceInUse& e) {
        message = e.what();
      }
      EXPECT_EQ(message, path + " is in use by another dealerduel");
      EXPECT_EQ(Entries(), names);
      EXPECT_EQ(test::ReadFile(path), before);
    }
    EXPECT_NO_THROW({ const BalanceLock again(path); });
    EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});
  }
}

// One balance file, one game, under whatever name it is reached: a symbolic link to it from
// another folder, a hard link in a third, a bind mount of its folder. The lock was the folder's
// the game started in, so each name played on its own and the last to quit overwrote the rest.
TEST_F(BalanceFile, EveryNameOfOneFileMeetsTheSameLock) {
  const std::string home = dir + "/a1";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  const std::string file = home + "/VELMOR.DAT";
  test::WriteFile(file, FIRST_LINE + "Balance# = 150\r\n");
  std::vector<std::pair<std::string, std::string>> names = {{"the name itself", file}};
  ASSERT_EQ(mkdir((dir + "/a2").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../a1/VELMOR.DAT", (dir + "/a2/VELMOR.DAT").c_str()), 0);
  names.emplace_back("a symbolic link in another folder", dir + "/a2/VELMOR.DAT");
  ASSERT_EQ(mkdir((dir + "/a3").c_str(), 0755), 0);
  ASSERT_EQ(link(file.c_str(), (dir + "/a3/VELMOR.DAT").c_str()), 0);
  names.emplace_back("a hard link in a third folder", dir + "/a3/VELMOR.DAT");
  const std::string mounted = dir + "/a4";
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  const bool bound =
      geteuid() == 0 && mount(home.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
  struct Unmount {
    std::string at;
    bool bound;
    ~Unmount() {
      if (bound) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{mounted, bound};
  if (bound) names.emplace_back("the folder bind-mounted elsewhere", mounted + "/VELMOR.DAT");

  for (const auto& [heldName, held] : names) {
    const BalanceLock first(held);
    for (const auto& [otherName, other] : names) {
      SCOPED_TRACE(heldName + ", then " + otherName);
      EXPECT_THROW({ const BalanceLock second(other); }, BalanceInUse);
    }
  }
  EXPECT_EQ(test::ReadFile(file), FIRST_LINE + "Balance# = 150\r\n");
  if (!bound) GTEST_SKIP() << "the bind mount needs root and a mount namespace that allows it";
}

// Two FUSE mounts of one folder are two file systems to the kernel: a lock through one is not
// seen through the other, and both games played. The claim beside the file, which only a file's
// making decides, keeps out a second game wherever it comes from while its process lives; one
// left by a game that is gone is taken over. Here the other mount is a new file under the name,
// which the first game's lock does not cover.
TEST_F(BalanceFile, TheClaimKeepsOutAGameTheLockCannotSeeUntilItsProcessIsGone) {
  const std::string claim = dir + "/.VELMOR.DAT.in-use";
  test::WriteFile(path, FIRST_LINE + "Balance# = 5\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const auto newFileUnderTheName = [&] {
    test::WriteFile(path + ".new", FIRST_LINE + "Balance# = 5\r\n");
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
  };
  {
    const BalanceLock first(path, BalanceLock::Way::FileAndClaim);
    EXPECT_EQ(test::ReadFile(claim).rfind("dealerduel " + std::to_string(getpid()) + " ", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(claim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    newFileUnderTheName();
    // Another process (this one's own pid in a claim is a claim of a process that is gone), on
    // the file system's own lock: it makes no claim, but honours this one.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      try {
        const BalanceLock second(path);
      } catch (const BalanceInUse&) {
        _exit(0);
      } catch (...) {
      }
      _exit(1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second game was not kept out";
  }
  EXPECT_NE(access(claim.c_str(), F_OK), 0) << "the claim outlived its game";

  // A game killed with its claim made: gone, so the next one takes the claim over.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const BalanceLock held(path, BalanceLock::Way::FileAndClaim);
    _exit(0);  // no destructor, as after a SIGKILL
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  ASSERT_EQ(access(claim.c_str(), F_OK), 0);
  EXPECT_NO_THROW({ const BalanceLock next(path, BalanceLock::Way::FileAndClaim); });

  // What cannot be proved gone keeps the game out: a claim of another boot (another machine),
  // one just made and not yet written; one that names nothing goes once it is old.
  struct Case {
    const char* name;
    std::string line;
    bool old;
    bool inUse;
  };
  const Case cases[] = {
      {"another machine's", "dealerduel 99999999 1 another-boot pid:[1]\n", false, true},
      {"just made, not yet written", "", false, true},
      {"made long ago and never written", "", true, false},
      {"junk, long ago", "not a claim\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(claim, c.line);
    if (c.old) {
      const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, claim.c_str(), longAgo, 0), 0);
    }
    if (c.inUse) {
      EXPECT_THROW({ const BalanceLock lock(path, BalanceLock::Way::FileAndClaim); }, BalanceInUse);
      EXPECT_EQ(test::ReadFile(claim), c.line);
    } else {
      EXPECT_NO_THROW({ const BalanceLock lock(path, BalanceLock::Way::FileAndClaim); });
    }
    ::unlink(claim.c_str());
  }
}

// Where the file system locks no file, a lock file beside the balance file stands in for it.
// Made under the player's umask (0644) it kept out the other members of the file's group, who
// then played with no lock at all: it takes the balance file's group and read and write bits,
// one that a player may only read is still locked, and where no lock can be had the game does
// not play.
TEST_F(BalanceFile, TheLockFileLetsEveryoneWhoMaySaveTheBalanceTakeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "a group of other users needs root";
  constexpr uid_t MEMBER = 23131;
  constexpr gid_t GROUP = 23130;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string folder = dir + "/shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
  ASSERT_EQ(chown(folder.c_str(), 0, GROUP), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02330), 0);  // the group may write and search, not list
  const std::string file = folder + "/VELMOR.DAT";
  const std::string lockFile = folder + "/.VELMOR.DAT.lock";
  test::WriteFile(file, FIRST_LINE + "Balance# = 5\r\n");
  ASSERT_EQ(chown(file.c_str(), 0, GROUP), 0);
  ASSERT_EQ(chmod(file.c_str(), 0660), 0);
  const std::string inUse = file + " is in use by another dealerduel";
  const auto memberTakes = [&](BalanceLock::Way way) {
    return AsUser(MEMBER, MEMBER, [&] { const BalanceLock lock(file, way); }, {GROUP});
  };

  const mode_t umaskWas = umask(022);
  {
    // The file itself is locked, whatever the folder lets the group see.
    const BalanceLock first(file);
    EXPECT_EQ(memberTakes(BalanceLock::Way::File), inUse);
  }
  {
    const BalanceLock first(file, BalanceLock::Way::LockFileOnly);
    struct stat st {};
    ASSERT_EQ(stat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, GROUP);
    EXPECT_EQ(memberTakes(BalanceLock::Way::LockFileOnly), inUse);
    // One left by a player's older game, 0644: the member may only read it, and still meets
    // the lock.
    ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
    EXPECT_EQ(memberTakes(BalanceLock::Way::LockFileOnly), inUse);
  }
  EXPECT_EQ(memberTakes(BalanceLock::Way::LockFileOnly), "");
  umask(umaskWas);

  // No lock to be had: a lock file that is no file. The game says so and does not play.
  ASSERT_EQ(mkdir(lockFile.c_str(), 0755), 0);
  EXPECT_EQ(FatalMessage([&] { const BalanceLock none(file, BalanceLock::Way::LockFileOnly); }),
            "cannot lock " + file + " (nor make .VELMOR.DAT.lock beside it): Is a directory");
}

// A balance kept under another name and in another folder (--balance, DEALERDUEL_BALANCE) gets
// all that VELMOR.DAT gets: the markers, the load, the lock and its lock file and claim named
// after it and made beside it, the save and its temporaries there, and nothing in any other
// folder. A lock file or a claim named after VELMOR.DAT, or made in the folder the game was
// started in, would keep out games of other files and let in a second game of this one.
TEST_F(BalanceFile, AnotherNameInAnotherFolderGetsItsOwnLockMarkersAndSave) {
  struct Case {
    const char* folder;  // under the scratch folder
    const char* name;
  };
  for (const Case c :
       {Case{"", "VELMOR.DAT"}, Case{"keep/here", "my balance.dat"}, Case{"dotted.d", ".b"}}) {
    const std::string folder = c.folder[0] == '\0' ? dir : dir + "/" + c.folder;
    const std::string file = folder + "/" + c.name;
    SCOPED_TRACE(file);
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::set<std::string> around = Entries();
    const std::string hidden = "." + std::string(c.name);
    {
      const BalanceLock lock(file);
      EXPECT_THROW({ const BalanceLock second(file); }, BalanceInUse);
      test::WriteFile(folder + "/" + hidden + ".tmp-1-0", "left by a killed save");
      test::WriteFile(folder + "/.VELMOR.DAT.tmp-1-0", "another file's");
      RemoveTemporaries(lock);
      EXPECT_EQ(LoadBalance(file), 0.0);
      EXPECT_EQ(test::ReadFile(file), MARKERS);
      EXPECT_EQ(SaveBalance(file, 12.5), "");
      EXPECT_EQ(LoadBalance(file), 12.5);
      EXPECT_EQ(SaveBalance(file, 7), "");
    }
    std::set<std::string> kept = {c.name};
    if (folder != dir) kept.insert(".VELMOR.DAT.tmp-1-0");
    EXPECT_EQ(EntriesOf(folder), kept);
    if (folder != dir) {
      EXPECT_EQ(Entries(), around);
    }
    ::unlink((folder + "/.VELMOR.DAT.tmp-1-0").c_str());
    {
      const BalanceLock beside(file, BalanceLock::Way::LockFileOnly);
      EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{c.name, hidden + ".lock"}));
      EXPECT_THROW({ const BalanceLock second(file, BalanceLock::Way::LockFileOnly); },
                   BalanceInUse);
    }
    {
      const BalanceLock claimed(file, BalanceLock::Way::FileAndClaim);
      EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{c.name, hidden + ".in-use"}));
    }
    EXPECT_EQ(EntriesOf(folder), std::set<std::string>{c.name});
    if (folder != dir) {
      EXPECT_EQ(Entries(), around);
    }
  }
}

// A player who may not write the folder (the installed game run from /, a read-only share,
// another user's folder), with no balance file there yet, played the welcome before the lock's
// making of the file refused: "cannot append to VELMOR.DAT: Permission denied". With a file
// there, the save's temporary still needs the folder. The check names the folder the balance is
// saved in (a link's target's), the current one by its full name, and touches nothing.
TEST_F(BalanceFile, AFolderNoBalanceCouldBeSavedInIsRefusedNamingIt) {
  constexpr uid_t PLAYER = 23141;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string open = dir + "/open";
  const std::string shut = dir + "/shut";
  const std::string elsewhere = dir + "/elsewhere";
  for (const std::string& folder : {open, shut, elsewhere})
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
  test::WriteFile(shut + "/VELMOR.DAT", FIRST_LINE + "Balance# = 5\r\n");
  ASSERT_EQ(chmod((shut + "/VELMOR.DAT").c_str(), 0666), 0);
  ASSERT_EQ(symlink("../shut/VELMOR.DAT", (open + "/to-shut").c_str()), 0);
  ASSERT_EQ(symlink("../open/new", (elsewhere + "/to-open").c_str()), 0);
  test::WriteFile(dir + "/plain", "");
  const std::string rofs = dir + "/rofs";
  ASSERT_EQ(mkdir(rofs.c_str(), 0777), 0);
  const bool readOnlyMount =
      geteuid() == 0 && mount(open.c_str(), rofs.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
      mount(nullptr, rofs.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{rofs};
  const std::string denied = ": Permission denied";
  struct Case {
    std::string path;
    bool asPlayer;        // as a user who is not root, who may not write 0555 folders
    std::string message;  // empty: no refusal
  };
  std::vector<Case> cases = {
      {open + "/VELMOR.DAT", true, ""},
      {open + "/to-shut", false, ""},
      {elsewhere + "/to-open", true, ""},
      {shut + "/VELMOR.DAT", true, "cannot keep the balance in " + shut + denied},
      {shut + "/missing", true, "cannot keep the balance in " + shut + denied},
      {open + "/to-shut", true, "cannot keep the balance in " + open + "/../shut" + denied},
      {dir + "/gone/deeper/VELMOR.DAT", false,
       "cannot keep the balance in " + dir + "/gone/deeper: No such file or directory"},
      {dir + "/plain/VELMOR.DAT", false,
       "cannot keep the balance in " + dir + "/plain: Not a directory"},
  };
  if (readOnlyMount) {
    cases.push_back({rofs + "/VELMOR.DAT", false,
                     "cannot keep the balance in " + rofs + ": Read-only file system"});
  }
  const auto entries = [&] {
    std::vector<std::set<std::string>> all;
    for (const std::string& folder : {dir, open, shut, elsewhere}) all.push_back(EntriesOf(folder));
    return all;
  };
  const auto before = entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.asPlayer ? ", as another user" : ""));
    if (c.asPlayer && geteuid() != 0) continue;  // becoming another user needs root
    const auto check = [&] { CheckBalanceFolder(c.path); };
    const std::string outcome = c.asPlayer ? AsUser(PLAYER, PLAYER, check) : [&] {
      try {
        check();
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
      return std::string();
    }();
    EXPECT_EQ(outcome, c.message);
  }
  // A bare name: the folder the game was started in, by its full name.
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(shut.c_str()), 0);
  const std::string bare =
      geteuid() == 0 ? AsUser(PLAYER, PLAYER, [] { CheckBalanceFolder("VELMOR.DAT"); }) : "";
  ASSERT_EQ(chdir(previous), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(bare, "cannot keep the balance in " + shut + denied);
  }
  EXPECT_EQ(FatalCode([&] { CheckBalanceFolder(dir + "/gone/VELMOR.DAT"); }),
            std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(entries(), before);
  chmod(shut.c_str(), 0755);
  if (!readOnlyMount) GTEST_SKIP() << "the read-only bind mount needs root";
}

// Another folder is another game's: its lock is its own.
TEST_F(BalanceFile, AGameInAnotherFolderIsNotKeptOut) {
  const test::TempDir other;
  const BalanceLock here(path);
  EXPECT_NO_THROW({ const BalanceLock there(other.File(BALANCE_FILE)); });
}

// A game that died leaves no lock to clear: the kernel let go of it with the process.
TEST_F(BalanceFile, TheLockOfADeadGameIsTakenAgain) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const BalanceLock held(path);
    _exit(0);  // no destructor, as after a SIGKILL
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Entries(), std::set<std::string>{"VELMOR.DAT"});  // made empty to be locked
  EXPECT_EQ(test::ReadFile(path), "");
  EXPECT_NO_THROW({ const BalanceLock next(path); });
}

// Under the lock every temporary of ours goes, a live process's name too (pid 1, the parent);
// the names that are not ours, and what is no regular file, stay.
TEST_F(BalanceFile, UnderTheLockEveryTemporaryIsRemoved) {
  const std::string live = std::to_string(getppid());
  const std::set<std::string> stale = {".VELMOR.DAT.tmp-" + std::to_string(getpid()) + "-0",
                                       ".VELMOR.DAT.tmp-" + live + "-0", ".VELMOR.DAT.tmp-1-2",
                                       ".VELMOR.DAT.tmp-99999999999999999999-1"};
  const std::set<std::string> kept = {
      "VELMOR.DAT",         ".VELMOR.DAT.tmp-",   ".VELMOR.DAT.tmp-12",   ".VELMOR.DAT.tmp-12-3x",
      ".OTHER.DAT.tmp-5-1", "VELMOR.DAT.tmp-5-1", ".VELMOR.DAT.tmp-5-1~", "notes.txt"};
  for (const std::string& name : stale) test::WriteFile(dir + "/" + name, "x");
  for (const std::string& name : kept) test::WriteFile(dir + "/" + name, "x");
  const std::string directoryLookalike = ".VELMOR.DAT.tmp-1-4";
  ASSERT_EQ(mkdir((dir + "/" + directoryLookalike).c_str(), 0755), 0);

  const BalanceLock lock(path);
  RemoveTemporaries(lock);
  std::set<std::string> expected = kept;
  expected.insert(directoryLookalike);
  EXPECT_EQ(Entries(), expected);
}

// A link in the file's place, and whose it is: followed only when its owner is the user
// running the game (here root) or the folder's, or when no one else may write to the folder.
// The target is a file of root's outside the folder, as a planted link would name.
TEST_F(BalanceFile, ALinkSomeoneElseMayHavePlantedIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the link and the folder other owners needs root";
  constexpr uid_t STRANGER = 23111;
  constexpr uid_t FOLDER_OWNER = 23112;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool dangling;
    bool followed;
  };
  const Case cases[] = {
      {"sticky folder for everyone, a stranger's link", 01777, 0, STRANGER, false, false},
      {"sticky folder for everyone, a stranger's dangling link", 01777, 0, STRANGER, true, false},
      {"folder everyone may write to, a stranger's link", 0777, 0, STRANGER, false, false},
      {"folder its group may write to, a stranger's link", 0775, 0, STRANGER, false, false},
      {"sticky folder for everyone, the runner's own link", 01777, 0, 0, false, true},
      {"sticky folder for everyone, the folder owner's link", 01777, FOLDER_OWNER, FOLDER_OWNER,
       false, true},
      {"folder only its owner may write to, a stranger's link", 0755, 0, STRANGER, false, true},
  };
  const std::string original = "root's own\r\nBalance# = 5\r\n";
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/folder" + std::to_string(index);
    const std::string target = dir + "/target" + std::to_string(index++);
    const std::string link = folder + "/VELMOR.DAT";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (!c.dangling) test::WriteFile(target, original);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    std::string refused = "(followed)";
    try {
      AppendMarkers(link);
    } catch (const PlantedLink& e) {
      refused = e.what();
    }
    // The read that follows the markers by the same rule.
    if (!c.dangling) {
      std::string read = "(followed)";
      try {
        (void)ReadBalance(link);
      } catch (const PlantedLink&) {
        read = "(refused)";
      }
      EXPECT_EQ(read, c.followed ? "(followed)" : "(refused)");
    }
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    if (c.followed) {
      EXPECT_EQ(refused, "(followed)");
      EXPECT_EQ(test::ReadFile(target), original + MARKERS);
    } else {
      EXPECT_EQ(refused, link +
                             " is a symbolic link made by another user in a folder others can "
                             "write to, and is not followed; remove it, or make the link "
                             "yourself");
      EXPECT_EQ(access(target.c_str(), F_OK) == 0, !c.dangling) << "the target was made";
      if (!c.dangling) {
        EXPECT_EQ(test::ReadFile(target), original);
      }
    }
  }
}

// The start refuses such a link before it writes anything: the load throws, the target unread.
TEST_F(BalanceFile, TheLoadRefusesAPlantedLinkBeforeTheMarkers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the link another owner needs root";
  const std::string target = dir + "/target";
  test::WriteFile(target, "x\r\nBalance# = 5\r\n");
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  ASSERT_EQ(lchown(path.c_str(), 23111, 23111), 0);
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  EXPECT_THROW((void)LoadBalance(path), PlantedLink);
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(test::ReadFile(target), "x\r\nBalance# = 5\r\n");
}

// The names in `folder`, "." and ".." aside.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

// The save the game made before it followed links: its new file written beside the name and
// renamed over the name itself, so that a link in the file's place becomes a plain file.
void SaveOverTheName(const std::string& name, double balance) {
  const std::string temporary = name.substr(0, name.rfind('/') + 1) + ".VELMOR.DAT.tmp-old";
  test::WriteFile(temporary, CleanExitText(balance));
  if (rename(temporary.c_str(), name.c_str()) != 0)
    throw std::runtime_error("rename: " + std::string(std::strerror(errno)));
}

// A balance file reached through links, laid out in a folder of the game's ("game") and one
// elsewhere ("other").
struct LinkCase {
  const char* name;
  // Each link: where it is (under the scratch folder) and what it holds; "@" in what it holds
  // stands for the scratch folder, to make an absolute link. The first is the game's file.
  std::vector<std::pair<std::string, std::string>> links;
  std::string target;  // the file they end at, under the scratch folder
  bool dangling;       // the target is missing at the start
};

const LinkCase LINK_CASES[] = {
    {"a relative link in the same folder",
     {{"game/VELMOR.DAT", "real.dat"}},
     "game/real.dat",
     false},
    {"an absolute link in the same folder",
     {{"game/VELMOR.DAT", "@/game/real.dat"}},
     "game/real.dat",
     false},
    {"a relative link to another folder",
     {{"game/VELMOR.DAT", "../other/real.dat"}},
     "other/real.dat",
     false},
    {"an absolute link to another folder",
     {{"game/VELMOR.DAT", "@/other/real.dat"}},
     "other/real.dat",
     false},
    {"a chain of two links",
     {{"game/VELMOR.DAT", "@/other/middle"}, {"other/middle", "../game/real.dat"}},
     "game/real.dat",
     false},
    {"a dangling link to another folder",
     {{"game/VELMOR.DAT", "../other/real.dat"}},
     "other/real.dat",
     true},
};

// What is wrong after a start and a save of 42 through the links of `c` by `save`: each link
// still a link holding what it held, the target the clean three lines with no markers, and no
// temporary file in either folder. Empty when all is well.
std::string CheckSaveThroughLinks(const std::string& root, const LinkCase& c,
                                  const std::function<void(const std::string&, double)>& save) {
  const std::string original = FIRST_LINE + "Balance# = 5\r\n";
  const auto place = [&](const std::string& held) {
    return held.front() == '@' ? root + held.substr(1) : held;
  };
  if (mkdir((root + "/game").c_str(), 0755) != 0 || mkdir((root + "/other").c_str(), 0755) != 0)
    return "mkdir: " + std::string(std::strerror(errno));
  for (const auto& [where, held] : c.links) {
    if (symlink(place(held).c_str(), (root + "/" + where).c_str()) != 0)
      return "symlink: " + std::string(std::strerror(errno));
  }
  const std::string target = root + "/" + c.target;
  if (!c.dangling) test::WriteFile(target, original);
  const std::string game = root + "/game/VELMOR.DAT";

  std::string problems;
  const double loaded = LoadBalance(game);
  if (loaded != (c.dangling ? 0.0 : 5.0)) problems += "loaded " + std::to_string(loaded) + "; ";
  if (test::ReadFile(target) != (c.dangling ? "" : original) + MARKERS)
    problems += "the markers are not in the target; ";
  try {
    save(game, 42);
  } catch (const std::exception& e) {
    return problems + "the save failed: " + e.what();
  }
  for (const auto& [where, held] : c.links) {
    struct stat st {};
    char buffer[PATH_MAX] = {};
    if (lstat((root + "/" + where).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      problems += where + " is no longer a link; ";
    } else if (readlink((root + "/" + where).c_str(), buffer, sizeof buffer - 1) < 0 ||
               buffer != place(held)) {
      problems += where + " points elsewhere; ";
    }
  }
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problems += "the target is gone; ";
  } else if (const std::string bytes = test::ReadFile(target); bytes != CleanExitText(42)) {
    problems += bytes.find(MARKERS) != std::string::npos ? "the target keeps the markers; "
                                                         : "the target is not the clean text; ";
  }
  for (const char* folder : {"/game", "/other"}) {
    for (const std::string& name : NamesIn(root + folder)) {
      if (name.rfind(".VELMOR.DAT", 0) == 0 || name.rfind(".real.dat", 0) == 0)
        problems += "a temporary is left: " + std::string(folder + 1) + "/" + name + "; ";
    }
  }
  return problems;
}

// A link in the file's place, wherever it leads, is followed by the save as by the markers: the
// new file is renamed over the target in the target's folder and the link stays a link.
TEST_F(BalanceFile, TheSaveGoesToWhatALinkPointsAtAndKeepsTheLink) {
  int index = 0;
  for (const LinkCase& c : LINK_CASES) {
    SCOPED_TRACE(c.name);
    const std::string root = dir + "/case" + std::to_string(index++);
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    EXPECT_EQ(CheckSaveThroughLinks(root, c, SaveBalance), "");
  }
}

// The negative control: the same check catches the old save, which renamed over the link.
TEST_F(BalanceFile, TheLinkCheckCatchesASaveThatRenamesOverTheLink) {
  int index = 0;
  for (const LinkCase& c : LINK_CASES) {
    SCOPED_TRACE(c.name);
    const std::string root = dir + "/case" + std::to_string(index++);
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    const std::string problems = CheckSaveThroughLinks(root, c, SaveOverTheName);
    EXPECT_NE(problems.find("game/VELMOR.DAT is no longer a link"), std::string::npos) << problems;
    EXPECT_NE(problems.find("the target keeps the markers"), std::string::npos) << problems;
  }
}

// A chain that comes back on itself is refused as the kernel refuses it, and nothing is made.
TEST_F(BalanceFile, ALoopOfLinksIsRefusedAndNothingIsMade) {
  ASSERT_EQ(symlink("other", path.c_str()), 0);
  ASSERT_EQ(symlink("VELMOR.DAT", (dir + "/other").c_str()), 0);
  EXPECT_EQ(FatalCode([&] { AppendMarkers(path); }),
            std::error_code(ELOOP, std::generic_category()));
  EXPECT_EQ(FatalCode([&] { (void)SaveBalance(path, 1); }),
            std::error_code(ELOOP, std::generic_category()));
  EXPECT_EQ(Entries(), (std::set<std::string>{"VELMOR.DAT", "other"}));
}

// Extended attributes of the old file (user.* here; an access control list is one too) are
// given to the new one, on a plain file and through a link alike.
TEST_F(BalanceFile, TheSaveKeepsTheExtendedAttributesOfTheOldFile) {
  const std::string value = "kept by the save";
  struct Case {
    const char* name;
    bool throughLink;
  };
  for (const Case c : {Case{"the file itself", false}, Case{"through a link", true}}) {
    SCOPED_TRACE(c.name);
    const std::string target = c.throughLink ? dir + "/real.dat" : path;
    unlink(path.c_str());
    unlink(target.c_str());
    test::WriteFile(target, FIRST_LINE + "Balance# = 5\r\n");
    if (c.throughLink) {
      ASSERT_EQ(symlink("real.dat", path.c_str()), 0);
    }
    if (setxattr(target.c_str(), "user.dealerduel", value.data(), value.size(), 0) != 0) {
      if (errno == ENOTSUP) GTEST_SKIP() << "no user.* attributes on this file system";
      FAIL() << "setxattr: " << std::strerror(errno);
    }
    (void)LoadBalance(path);
    EXPECT_EQ(SaveBalance(path, 7), "");
    EXPECT_EQ(test::ReadFile(target), CleanExitText(7));
    char got[64] = {};
    const ssize_t n = getxattr(target.c_str(), "user.dealerduel", got, sizeof got);
    ASSERT_GE(n, 0) << std::strerror(errno);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)), value);
  }
}

// A file with other names (hard links, here one beside it and one in another folder) is
// rewritten in place, so every name still gives the one file and its new text; nothing else is
// left behind.
TEST_F(BalanceFile, AFileWithHardLinksIsRewrittenInPlaceUnderEveryName) {
  const std::string other = dir + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  test::WriteFile(path, FIRST_LINE + "Balance# = 5\r\n");
  const std::vector<std::string> names = {path, dir + "/copy.dat", other + "/VELMOR.DAT"};
  ASSERT_EQ(link(path.c_str(), names[1].c_str()), 0);
  ASSERT_EQ(link(path.c_str(), names[2].c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  EXPECT_EQ(LoadBalance(path), 5);
  EXPECT_EQ(SaveBalance(path, 42), "");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino) << "the file was split from its other names";
    EXPECT_EQ(st.st_nlink, 3U);
    EXPECT_EQ(test::ReadFile(name), CleanExitText(42));
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"VELMOR.DAT", "copy.dat", "other"}));
  EXPECT_EQ(NamesIn(other), (std::set<std::string>{"VELMOR.DAT"}));
}

// A file bind-mounted over its own name cannot be renamed over (EBUSY): the save rewrites it in
// place, so the session is kept; and a start finishes such a rewrite cut short, as for a file
// with other names.
TEST_F(BalanceFile, AFileMountedOverItsNameIsRewrittenInPlaceAndRecovered) {
  const std::string source = dir + "/elsewhere.dat";
  test::WriteFile(source, FIRST_LINE + "Balance# = 5\r\n");
  test::WriteFile(path, "");
  if (geteuid() != 0 || mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a bind mount needs root and a mount namespace that allows it";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{path};

  EXPECT_EQ(LoadBalance(path), 5);
  EXPECT_EQ(SaveBalance(path, 42), "");
  EXPECT_EQ(test::ReadFile(path), CleanExitText(42));
  EXPECT_EQ(test::ReadFile(source), CleanExitText(42)) << "the mounted file itself holds it";
  EXPECT_EQ(Entries(), (std::set<std::string>{"VELMOR.DAT", "elsewhere.dat"}));

  // A rewrite killed half-way: the file torn, the synced temporary complete with its record.
  const std::string text = CleanExitText(7);
  const std::string torn = text.substr(0, 95) + CleanExitText(42).substr(95);
  const std::string temporary = dir + "/.VELMOR.DAT.tmp-1-0";
  test::WriteFile(temporary, RecordedTemporary(path, CleanExitText(42), text));
  test::WriteFile(path, torn);
  const BalanceLock lock(path);
  RemoveTemporaries(lock);
  EXPECT_EQ(test::ReadFile(path), text);
  EXPECT_NE(access(temporary.c_str(), F_OK), 0) << "the temporary is left";
}

// Sets or clears inode flags (FS_APPEND_FL, ...) as chattr does; false where the file system
// has none.
bool SetInodeFlags(const std::string& file, int flags) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// A file that a rename cannot replace, as the player finds it at the start: rewritten in place
// at the exit where it can be written (another user's file, writable to all, in a sticky folder
// such as /tmp), else refused before the markers, the file as it was: an append-only file, and
// a folder no new file can be made in. Run by root, or by a user of its own in a child.
TEST_F(BalanceFile, AFileThatCannotBeRenamedOverIsRewrittenOrRefusedAtTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "other owners and the append-only flag need root";
  constexpr uid_t OWNER = 23121;
  constexpr uid_t PLAYER = 23122;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string old = FIRST_LINE + "Balance# = 5\r\n";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner, fileOwner, player;
    mode_t fileMode;
    bool appendOnly;
    bool protectedRegular;  // the kernel's fs.protected_regular = 1, as systemd sets it
    const char* refusal;    // "" where the save is rewritten in place
  };
  const Case cases[] = {
      {"sticky folder, another's file", 01777, 0, OWNER, PLAYER, 0666, false, false, ""},
      {"the same, protected_regular", 01777, 0, OWNER, PLAYER, 0666, false, true, ""},
      {"append-only file", 0755, 0, 0, 0, 0644, true, false,
       "it can be neither replaced nor rewritten: Operation not permitted"},
      {"folder no file can be made in", 0555, PLAYER, PLAYER, PLAYER, 0644, false, false,
       "no file can be made in its folder: Permission denied"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/case" + std::to_string(index++);
    const std::string file = folder + "/VELMOR.DAT";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    test::WriteFile(file, old);
    ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    struct Restore {
      std::string file, folder;
      std::string sysctl;
      ~Restore() {
        SetInodeFlags(file, 0);
        chmod(folder.c_str(), 0755);
        if (!sysctl.empty()) test::WriteFile("/proc/sys/fs/protected_regular", sysctl);
      }
    } restore{file, folder, ""};
    if (c.appendOnly && !SetInodeFlags(file, FS_APPEND_FL)) {
      GTEST_SKIP() << "this file system has no append-only flag";
    }
    if (c.protectedRegular) {
      const std::string was = test::ReadFile("/proc/sys/fs/protected_regular");
      std::ofstream set("/proc/sys/fs/protected_regular");
      if (!(set << "1\n" << std::flush)) {
        ADD_FAILURE() << "fs.protected_regular cannot be set here; case not run";
        continue;
      }
      restore.sysctl = was;
    }
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    const std::string outcome = AsUser(c.player, c.player, [&] {
      if (LoadBalance(file) != 5) throw std::runtime_error("loaded the wrong balance");
      EXPECT_EQ(SaveBalance(file, 42), "");
    });
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    if (*c.refusal == '\0') {
      EXPECT_EQ(outcome, "");
      EXPECT_EQ(test::ReadFile(file), CleanExitText(42));
      EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten";
      EXPECT_EQ(after.st_uid, c.fileOwner);
    } else {
      EXPECT_EQ(outcome, "cannot save " + file + ": " + c.refusal);
      EXPECT_EQ(test::ReadFile(file), old) << "touched before the refusal";
    }
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"VELMOR.DAT"});
  }
}

// A folder the player may write to but not list (0333): the new file is renamed into place, and
// only the folder cannot be opened to be synced. That was a failed save, status 1, though the
// balance was on disk; it is a save, with a notice of what could not be done.
TEST_F(BalanceFile, ASaveInAFolderThatCannotBeListedIsASaveWithANotice) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder root cannot read around needs another user";
  constexpr uid_t PLAYER = 23141;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string folder = dir + "/unlisted";
  const std::string file = folder + "/VELMOR.DAT";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  test::WriteFile(file, FIRST_LINE + "Balance# = 5\r\n" + MARKERS);
  ASSERT_EQ(chown(file.c_str(), PLAYER, PLAYER), 0);
  ASSERT_EQ(chown(folder.c_str(), PLAYER, PLAYER), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0333), 0);
  EXPECT_EQ(AsUser(PLAYER, PLAYER, [&] { throw std::runtime_error(SaveBalance(file, 42)); }),
            file +
                " is saved, but its folder could not be synced (open directory: Permission "
                "denied): the save may not outlast a power cut");
  EXPECT_EQ(test::ReadFile(file), CleanExitText(42));
}

// A group's shared file (another member's, 0660, in a folder the group may write) saved by a
// member: renamed over, it became the saver's. It is rewritten in place instead, the same file
// with its owner, group and mode.
TEST_F(BalanceFile, AGroupFileSavedByAnotherMemberKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "a group of other users needs root";
  constexpr uid_t OWNER = 23151;
  constexpr uid_t MEMBER = 23152;
  constexpr gid_t GROUP = 23150;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string folder = dir + "/group";
  const std::string file = folder + "/VELMOR.DAT";
  ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
  ASSERT_EQ(chown(folder.c_str(), 0, GROUP), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
  test::WriteFile(file, FIRST_LINE + "Balance# = 5\r\n" + MARKERS);
  ASSERT_EQ(chown(file.c_str(), OWNER, GROUP), 0);
  ASSERT_EQ(chmod(file.c_str(), 0660), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  const std::string outcome = AsUser(MEMBER, MEMBER,
                                     [&] {
                                       const BalanceLock lock(file);
                                       RemoveTemporaries(lock);
                                       const std::string notice = SaveBalance(file, 42);
                                       if (!notice.empty()) throw std::runtime_error(notice);
                                     },
                                     {GROUP});
  EXPECT_EQ(outcome, "");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, OWNER);
  EXPECT_EQ(after.st_gid, GROUP);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test::ReadFile(file), CleanExitText(42));
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"VELMOR.DAT"});
}

// A save into another user's file in a sticky folder killed during its rewrite: the player's
// next start finishes it from the complete temporary, as for a file with other names.
TEST_F(BalanceFile, ARewriteOfAnotherUsersFileInAStickyFolderIsFinished) {
  if (geteuid() != 0) GTEST_SKIP() << "other owners need root";
  constexpr uid_t OWNER = 23123;
  constexpr uid_t PLAYER = 23124;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string folder = dir + "/shared";
  const std::string file = folder + "/VELMOR.DAT";
  const std::string temporary = folder + "/.VELMOR.DAT.tmp-1-0";
  ASSERT_EQ(mkdir(folder.c_str(), 01777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  const std::string text = CleanExitText(7);
  test::WriteFile(file, text.substr(0, 95) + CleanExitText(42).substr(95));
  test::WriteFile(temporary, RecordedTemporary(file, CleanExitText(42), text));
  ASSERT_EQ(chown(file.c_str(), OWNER, OWNER), 0);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chown(temporary.c_str(), PLAYER, PLAYER), 0);

  EXPECT_EQ(AsUser(PLAYER, PLAYER,
                   [&] {
                     const BalanceLock lock(file);
                     RemoveTemporaries(lock);
                   }),
            "");
  EXPECT_EQ(test::ReadFile(file), text);
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"VELMOR.DAT"});
}

// What a start under the lock makes of a save's temporary beside the file: a rewrite in place is
// finished only where the file is the one its record names and holds the text it replaced or a
// torn form of it. A file saved since under another of its names (a hard link elsewhere, whose
// start never saw this temporary) was rewritten with the killed run's balance, bringing it back
// over the newer save.
TEST_F(BalanceFile, AStartFinishesARewriteInPlaceCutShortAndNothingElse) {
  const std::string old = FIRST_LINE + "Balance# = 5\r\n" + MARKERS;
  const std::string text = CleanExitText(42);
  const std::string torn = text.substr(0, 95) + old.substr(95);
  const std::string written = text + old.substr(text.size());  // not yet cut to length
  const std::string savedSince = CleanExitText(99);
  const std::string startedSince = old + MARKERS;
  ASSERT_NE(torn, old);
  struct Case {
    const char* name;
    std::string file;       // what the file holds at the start
    std::string temporary;  // "record": the complete temporary of a rewrite of `old`
    bool otherFile;         // the record names another file (the name was replaced since)
    std::string after;
  };
  const std::string record = "record";
  const Case cases[] = {
      {"torn in the middle of the new text", torn, record, false, text},
      {"written but not cut to length", written, record, false, text},
      {"not yet rewritten: the save is finished", old, record, false, text},
      {"rewritten and cut, not synced", text, record, false, text},
      {"saved since under another name", savedSince, record, false, savedSince},
      {"started since under another name: its markers", startedSince, record, false, startedSince},
      {"torn, but the record names another file", torn, record, true, torn},
      {"torn, the temporary cut short", torn, record.substr(0, 0) + text.substr(0, 60), false,
       torn},
      {"torn, a rename's temporary (no record)", torn, text, false, torn},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/case" + std::to_string(index++);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/VELMOR.DAT";
    const std::string temporary = folder + "/.VELMOR.DAT.tmp-1-0";
    test::WriteFile(file, old);
    ASSERT_EQ(link(file.c_str(), (folder + "/copy.dat").c_str()), 0);
    std::string made = c.temporary == record ? RecordedTemporary(file, old, text) : c.temporary;
    if (c.otherFile) {
      // The file's name now gives a new file, with the same bytes (the old one kept under a
      // third name, so that its inode number is not given to the new one).
      ASSERT_EQ(link(file.c_str(), (folder + "/kept.dat").c_str()), 0);
      test::WriteFile(file + ".new", old);
      ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
      ASSERT_EQ(unlink((folder + "/copy.dat").c_str()), 0);
      ASSERT_EQ(link(file.c_str(), (folder + "/copy.dat").c_str()), 0);
    }
    test::WriteFile(temporary, made);
    // Written over in place, as the rewrite and the other saves do, so the file stays the same.
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.file.data(), c.file.size()), static_cast<ssize_t>(c.file.size()));
    close(fd);

    const BalanceLock lock(file);
    RemoveTemporaries(lock);
    EXPECT_EQ(test::ReadFile(file), c.after);
    EXPECT_EQ(test::ReadFile(folder + "/copy.dat"), c.after);
    EXPECT_NE(access(temporary.c_str(), F_OK), 0) << "the temporary is left";
  }
}

// A link's saves are made in its target's folder, so a save killed there leaves its temporary
// there: under the lock on the file, every game of it is kept out, and all of them go, a live
// process's name too. Beside the link itself only those of processes that are gone go.
TEST_F(BalanceFile, TheStartClearsLeftoversBesideALinksTargetInAnotherFolder) {
  const std::string other = dir + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  test::WriteFile(other + "/real.dat", FIRST_LINE + "Balance# = 5\r\n");
  ASSERT_EQ(symlink("other/real.dat", path.c_str()), 0);
  const std::string live = std::to_string(getppid());
  for (const std::string& name :
       {std::string(".real.dat.tmp-99999999999999999999-0"), ".real.dat.tmp-" + live + "-0"}) {
    test::WriteFile(other + "/" + name, "x");
  }
  const std::string besideLinkLive = ".VELMOR.DAT.tmp-" + live + "-0";
  test::WriteFile(dir + "/" + besideLinkLive, "x");
  test::WriteFile(dir + "/.VELMOR.DAT.tmp-99999999999999999999-0", "x");

  const BalanceLock lock(path);
  RemoveTemporaries(lock);
  EXPECT_EQ(NamesIn(other), (std::set<std::string>{"real.dat"}));
  EXPECT_EQ(Entries(), (std::set<std::string>{"VELMOR.DAT", "other", besideLinkLive}));
}

// Each link of a chain is held to the planted-link rule in the folder it lies in: the game's
// own link to a folder others may write to, where a stranger's link waits, goes no further.
TEST_F(BalanceFile, AStrangersLinkFurtherDownAChainIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the link another owner needs root";
  const std::string shared = dir + "/shared";
  const std::string target = dir + "/roots.dat";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  test::WriteFile(target, "root's own\r\nBalance# = 5\r\n");
  ASSERT_EQ(symlink(target.c_str(), (shared + "/planted").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/planted").c_str(), 23111, 23111), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(symlink("shared/planted", path.c_str()), 0);
  EXPECT_THROW(AppendMarkers(path), PlantedLink);
  EXPECT_THROW((void)SaveBalance(path, 1), PlantedLink);
  chmod(shared.c_str(), 0755);
  EXPECT_EQ(test::ReadFile(target), "root's own\r\nBalance# = 5\r\n");
}

}  // namespace
}  // namespace dd
