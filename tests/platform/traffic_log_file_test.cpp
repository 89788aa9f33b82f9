#include "platform/traffic_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    log->Closed(3.0);
  }
  EXPECT_EQ(Read(path),
            "earlier session\n"
            "1.500000 OPEN COM1:9600,E,7,1,CS,DS,CD\n"
            "1.750000 TX 5 | 02 32 55 43 0D | .2UC.\n"
            "2.000000 RX 12 | 1B 5D 30 3B 6F 77 6E 65 64 07 41 FF | .]0;owned.A.\n"
            "2.250000 FAULT 68 Permission denied\n"
            "3.000000 CLOSE\n");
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

}  // namespace
}  // namespace sd::platform
