// A traffic log written by the program, read back for a replay: the bursts
// received, their bytes whole (0xFF and "|" among them) and their times.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/traffic_log_file.h"
#include "sim/replay_instrument.h"

namespace sd::platform {
namespace {

TEST(ReplayLog, TheReceivedBurstsOfALogTheProgramWroteComeBackWithTheirTimes) {
  const std::string path = ::testing::TempDir() + "/replay-" + std::to_string(::getpid()) + ".log";
  std::remove(path.c_str());
  {
    std::string error;
    auto log = TrafficLogFile::Open(path, error);
    ASSERT_NE(log, nullptr) << error;
    log->Opened(10.0, "COM1:9600,E,7,1,CS,DS,CD");
    log->Received(10.5,
                  "\x02"
                  "4 | 0012\xFF\r");
    log->Sent(10.7, "P");
    log->Received(11.25, std::string(40, 'x'));  // two lines of 32 and 8
    log->Note(11.3, "RX 3 | 41 42 43 | a note is no RX line");
    log->Received(12.0, "A");
    log->Closed(12.5);
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(path.c_str());
  std::string error;
  const auto bursts = sim::ParseReplayLog(text.str(), error);
  ASSERT_TRUE(bursts.has_value()) << error;
  ASSERT_EQ(bursts->size(), 4u) << text.str();
  EXPECT_EQ((*bursts)[0].bytes,
            "\x02"
            "4 | 0012\xFF\r");
  EXPECT_DOUBLE_EQ((*bursts)[0].at, 0);
  EXPECT_EQ((*bursts)[1].bytes + (*bursts)[2].bytes, std::string(40, 'x'));
  EXPECT_NEAR((*bursts)[1].at, 0.75, 1e-6);
  EXPECT_EQ((*bursts)[3].bytes, "A");
  EXPECT_NEAR((*bursts)[3].at, 1.5, 1e-6);
}

}  // namespace
}  // namespace sd::platform
