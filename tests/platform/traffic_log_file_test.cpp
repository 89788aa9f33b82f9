#include "platform/traffic_log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "platform/monotonic_clock.h"
#include "platform/pty.h"
#include "platform/serial_opener.h"
#include "port/scale_port.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

namespace fs = std::filesystem;

class TrafficLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/scaledemo-log-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string dir_;
};

// The lines of a log with the wall-clock stamp taken off each; the stamp must
// be ISO 8601 local time with its offset and microseconds.
std::vector<std::string> WithoutWallClock(const std::string& text) {
  static const std::regex kStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d )");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch stamp;
    if (std::regex_search(line, stamp, kStamp)) {
      lines.push_back(line.substr(static_cast<std::size_t>(stamp.length())));
    } else {
      lines.push_back("(no wall-clock stamp) " + line);
    }
  }
  return lines;
}

TEST_F(TrafficLogFileTest, WritesOneLinePerEventAndAppends) {
  const std::string path = dir_ + "/traffic.log";
  { std::ofstream(path) << "earlier session\n"; }
  std::string error;
  {
    auto log = TrafficLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Opened(1.5, "COM1:9600,E,7,1,CS,DS,CD");
    log->Sent(1.75, std::string("\x02"
                                "2UC\r"));
    log->Received(2.0, std::string("\x1b]0;owned\x07"
                                   "A\xff",
                                   12));
    log->Fault(2.25, 68, "Permission denied");
    log->Note(2.5, "COM1 (/dev/pts/3): no lock file");
    log->Closed(3.0);
  }
  EXPECT_EQ(WithoutWallClock(Read(path)),
            (std::vector<std::string>{
                "(no wall-clock stamp) earlier session",
                "1.500000 OPEN COM1:9600,E,7,1,CS,DS,CD",
                "1.750000 TX 5 | 02 32 55 43 0D | .2UC.",
                "2.000000 RX 12 | 1B 5D 30 3B 6F 77 6E 65 64 07 41 FF | .]0;owned.A.",
                "2.250000 FAULT 68 Permission denied",
                "2.500000 NOTE COM1 (/dev/pts/3): no lock file",
                "3.000000 CLOSE",
            }));
}

TEST(TrafficLogWallStamp, IsLocalTimeWithItsOffsetAndMicroseconds) {
  struct Case {
    long gmtoff;
    long micros;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, "2026-03-14T09:26:53.000000+00:00"},
      {3600, 589793, "2026-03-14T09:26:53.589793+01:00"},
      {-16200, 999999, "2026-03-14T09:26:53.999999-04:30"},
      {20700, 42, "2026-03-14T09:26:53.000042+05:45"},
  };
  for (const Case& c : cases) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 9;
    local.tm_min = 26;
    local.tm_sec = 53;
    local.tm_gmtoff = c.gmtoff;
    EXPECT_EQ(TrafficLogFile::WallStamp(local, c.micros), c.expected);
  }
}

TEST_F(TrafficLogFileTest, TheWallClockStampIsTheTimeOfTheEvent) {
  const std::string path = dir_ + "/wall.log";
  std::string error;
  const std::time_t before = std::time(nullptr);
  {
    auto log = TrafficLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Closed(MonotonicSeconds());
    log->Closed(MonotonicSeconds() - 3600);  // an hour ago
  }
  std::istringstream in(Read(path));
  for (std::time_t expected : {before, before - 3600}) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::tm local{};
    ASSERT_NE(strptime(line.c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr) << line;
    local.tm_isdst = -1;
    EXPECT_NEAR(static_cast<double>(std::mktime(&local)), static_cast<double>(expected), 2.0)
        << line;
  }
}

// Bytes read 1 ms apart at 9600 baud 7E1 (a character is 1.04 ms) are one
// burst; a gap of two character times or more starts the next line; a line
// holds 32 bytes at most; anything else the channel does ends the burst.
TEST_F(TrafficLogFileTest, ReceivedBytesAreGroupedIntoBurstsOfAtMost32) {
  const std::string path = dir_ + "/bursts.log";
  std::string error;
  {
    auto log = TrafficLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Opened(1.0, "COM1:9600,E,7,1,CS,DS,CD");
    log->Received(1.1000, "0");
    log->Received(1.1010, "1");
    log->Received(1.1020, "2");
    log->Received(1.1050, "3");  // 3 ms later: the next burst
    log->Received(1.1060, std::string(40, 'x'));
    log->Sent(1.2, "T");
    log->Received(1.3, "A");
  }
  EXPECT_EQ(WithoutWallClock(Read(path)),
            (std::vector<std::string>{
                "1.000000 OPEN COM1:9600,E,7,1,CS,DS,CD",
                "1.100000 RX 3 | 30 31 32 | 012",
                "1.105000 RX 32 | 33 " +
                    [] {
                      std::string hex;
                      for (int i = 0; i < 31; ++i) hex += i == 0 ? "78" : " 78";
                      return hex;
                    }() +
                    " | 3" + std::string(31, 'x'),
                "1.106000 RX 9 | 78 78 78 78 78 78 78 78 78 | xxxxxxxxx",
                "1.200000 TX 1 | 54 | T",
                "1.300000 RX 1 | 41 | A",
            }));
}

TEST_F(TrafficLogFileTest, NewFileIsPrivateToItsOwner) {
  const std::string path = dir_ + "/new.log";
  std::string error;
  ASSERT_NE(TrafficLogFile::Open(path, error), nullptr) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TrafficLogFileTest, RefusesASymbolicLinkAndWhatIsNotAFile) {
  const std::string target = dir_ + "/target";
  { std::ofstream(target) << "keep\n"; }
  fs::create_symlink(target, dir_ + "/link.log");
  std::string error;
  EXPECT_EQ(TrafficLogFile::Open(dir_ + "/link.log", error), nullptr);
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(Read(target), "keep\n");
  error.clear();
  EXPECT_EQ(TrafficLogFile::Open(dir_, error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A FIFO is refused at once, whether or not anyone reads it (with no reader
// a blocking open would hold the start-up for ever), and so is a second name
// of a file, as a symbolic link is; neither is written to.
TEST_F(TrafficLogFileTest, RefusesAFifoAndAFileWithASecondHardLinkWithoutWriting) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_EQ(TrafficLogFile::Open(fifo, error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  error.clear();
  EXPECT_EQ(TrafficLogFile::Open(fifo, error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
  ::close(reader);

  const std::string original = dir_ + "/original";
  { std::ofstream(original) << "keep\n"; }
  fs::create_hard_link(original, dir_ + "/second.log");
  error.clear();
  EXPECT_EQ(TrafficLogFile::Open(dir_ + "/second.log", error), nullptr);
  EXPECT_NE(error.find("another hard link"), std::string::npos) << error;
  EXPECT_EQ(Read(original), "keep\n");
}

// Writes to the log file fail with ENOSPC from the `failAfter`th byte on.
class FullDisk : public System {
 public:
  std::size_t failAfter = 1 << 20;
  std::size_t written = 0;
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (written >= failAfter) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min(size, failAfter - written);
    const ssize_t done = System::Write(fd, buffer, n);
    if (done > 0) written += static_cast<std::size_t>(done);
    return done;
  }
};

TEST_F(TrafficLogFileTest, AFullDiskStopsTheLogAndIsKeptForTheEndWhileTheSessionGoesOn) {
  const std::string path = dir_ + "/full.log";
  FullDisk disk;
  std::string error;
  auto log = TrafficLogFile::Open(path, error, disk);
  ASSERT_NE(log, nullptr) << error;
  log->Opened(1.0, "COM1:9600,E,7,1,CS,DS,CD");
  EXPECT_TRUE(log->WriteFailure().empty());
  disk.failAfter = disk.written + 20;  // the disk fills in the middle of the next line
  log->Sent(2.0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_NE(log->WriteFailure().find("No space left on device"), std::string::npos)
      << log->WriteFailure();
  EXPECT_NE(log->WriteFailure().find(path), std::string::npos) << log->WriteFailure();
  const std::string failure = log->WriteFailure();
  const std::string before = Read(path);
  // Room again: the log stays stopped rather than go on after a cut line,
  // and the first failure is the one told.
  disk.failAfter = 1 << 20;
  log->Received(3.0, "more");
  log->Closed(4.0);
  log->Flush();
  EXPECT_EQ(Read(path), before);
  EXPECT_EQ(log->WriteFailure(), failure);
}

// A burst received while the program waits for a key, with nothing else
// happening, is in the file once it is over: the wait wakes for the end of
// the burst (two character times after its last byte), where it would
// otherwise sleep until the next event, so a run killed then loses nothing.
TEST_F(TrafficLogFileTest, ABurstIsWrittenOnceItIsOverWithoutAnotherEvent) {
  const std::string path = dir_ + "/burst.log";
  std::string error;
  auto log = TrafficLogFile::Open(path, error);
  ASSERT_NE(log, nullptr) << error;
  Pty pty;
  DeviceOpener opener(pty.slavePath(), "/dev/scaledemo-no-such-port");
  testing::PollIo io;
  Console console(io);
  ScalePort port(opener, console);
  port.SetLog(log.get());
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  ASSERT_EQ(::write(pty.master(), "HELLO", 5), 5);
  // A menu's wait, bounded here: without the burst's end it would last to the bound.
  const double bound = console.Now() + 10.0;
  while (Read(path).find(" RX 5 |") == std::string::npos && console.Now() < bound) {
    console.Wait(bound);
  }
  EXPECT_LT(console.Now(), bound - 5.0);
  const std::vector<std::string> lines = WithoutWallClock(Read(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" OPEN COM1:9600,E,7,1,CS,DS,CD"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" RX 5 | 48 45 4C 4C 4F | HELLO"), std::string::npos) << lines[1];
  console.SetReceiver(nullptr);
}

}  // namespace
}  // namespace sd::platform
