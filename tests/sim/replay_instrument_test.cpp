// A replay on the virtual clock: it waits for the host's open, plays each
// burst at its time (faster with a speed), tells what the host sends, and
// refuses a log it cannot read.
#include "sim/replay_instrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd::sim {
namespace {

const char kLog[] =
    "2026-12-25T10:00:00.000000+00:00 5.000000 OPEN COM1:9600,E,7,1,CS,DS,CD\n"
    "2026-12-25T10:00:00.500000+00:00 5.500000 RX 3 | 41 42 0D | AB.\n"
    "2026-12-25T10:00:00.700000+00:00 5.700000 TX 1 | 50 | P\n"
    "2026-12-25T10:00:01.500000+00:00 6.500000 RX 2 | 7C FF | |.\n";

TEST(ReplayInstrument, PlaysEachBurstAtItsTimeFromTheHostsOpen) {
  struct Case {
    double speed;
    double secondAt;  // after the open
  };
  for (const Case c : {Case{1, 1.0}, Case{4, 0.25}}) {
    std::string error;
    auto bursts = ParseReplayLog(kLog, error);
    ASSERT_TRUE(bursts.has_value()) << error;
    std::vector<std::string> sent;
    ReplayInstrument replay(*bursts, c.speed, true,
                            [&sent](double, const std::string& line) { sent.push_back(line); });
    replay.SetLine(38400, 10);            // the line as the server found it
    EXPECT_EQ(replay.Transmit(3.0), "");  // nobody has opened the port yet
    replay.SetLine(9600, 10);             // the host opens it
    const double open = replay.NextTransmit(3.0);
    EXPECT_EQ(replay.Transmit(open), "AB\r");
    EXPECT_DOUBLE_EQ(replay.NextTransmit(open), open + c.secondAt);
    EXPECT_EQ(replay.Transmit(open + c.secondAt - 0.001), "");
    EXPECT_EQ(replay.Transmit(open + c.secondAt), "|\xFF");
    EXPECT_EQ(replay.NextTransmit(open + 10), kNever);
    replay.Receive(open + 11, "P\r\n");
    EXPECT_EQ(sent, std::vector<std::string>{"TX 3 | 50 0D 0A | P.."});
  }
}

TEST(ReplayInstrument, ALogWithAnRxLineCutShortOrOutOfTimeIsRefusedWithItsLineNumber) {
  const char* bad[] = {
      "x 1.0 RX 3 | 41 42 | AB\n",
      "x 1.0 OPEN COM1:\nx 1.5 RX 2 | 4G 42 | ?B\n",
      "x one RX 1 | 41 | A\n",
      // A time that is no finite number cannot be put in order.
      "x 1.0 RX 1 | 41 | A\nx 5e5000 RX 1 | 42 | B\n",
      "x nan RX 1 | 41 | A\n",
  };
  const char* lines[] = {"line 1", "line 2", "line 1", "line 2", "line 1"};
  for (int i = 0; i < 5; ++i) {
    std::string error;
    EXPECT_FALSE(ParseReplayLog(bad[i], error).has_value()) << bad[i];
    EXPECT_EQ(error.substr(0, 6), lines[i]) << bad[i];
  }
}

}  // namespace
}  // namespace sd::sim
