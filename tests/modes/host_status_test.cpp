// Read Status Bytes: the 5th and 6th characters of the response, described in sentences.
#include <gtest/gtest.h>

#include "modes/host/host_exchange.h"
#include "modes/host/read_status_bytes.h"
#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

struct DescriptionCase {
  const char* name;
  char a;
  char b;
  std::string weight;     // frame line 2
  std::string units;      // frame line 3
  std::string setpoints;  // frame line 4
};
// The case as test output names it: short and the same on every run.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kNoMotionGross =
    Body("   [NO MOTION] condition, displaying [POSITIVE], [GROSS] weight.   ");
const std::string kLbInRange =
    Body(" [lb] weight units, [ IN RANGE ] and zero [HAS NOT] been captured. ");
const std::string kAllOff =
    Body("   Setpoints  One: [OFF]  Two: [OFF]  Three: [OFF]  Four: [OFF]    ");

const std::vector<DescriptionCase> kDescriptions = {
    {"OnlyBit6", 0x40, 0x40, kNoMotionGross, kLbInRange, kAllOff},
    {"AllOfA", 0x7F, 0x40,
     Body("   [ MOTION  ] condition, displaying [ MINUS  ], [ NET ] weight.   "),
     Body(" [kg] weight units, [OVER RANGE] and zero [  HAS  ] been captured. "), kAllOff},
    {"OneAndThree", 0x40, 0x45, kNoMotionGross, kLbInRange,
     Body("   Setpoints  One: [ON ]  Two: [OFF]  Three: [ON ]  Four: [OFF]    ")},
    // Bits 6 and 7 of A and 4 to 7 of B count for nothing.
    {"UnusedBits", '\xC0', '\xF0', kNoMotionGross, kLbInRange, kAllOff},
};

class Description : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(Description, FiveLinesFromCharactersFiveAndSix) {
  const DescriptionCase& c = GetParam();
  const auto lines = BuildStatusDescription((kStx + "2UI") + c.a + c.b);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ((*lines)[0], Top(67));
  EXPECT_EQ((*lines)[1], c.weight);
  EXPECT_EQ((*lines)[2], c.units);
  EXPECT_EQ((*lines)[3], c.setpoints);
  EXPECT_EQ((*lines)[4], Bottom(67));
  // Characters 1 to 4 and 7 onwards have no effect.
  EXPECT_EQ(BuildStatusDescription(std::string("wxyz") + c.a + c.b + "trailing"), lines);
}

INSTANTIATE_TEST_SUITE_P(Bits, Description, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptionWidth, EveryLineIs69CharactersWhateverTheBytes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto lines =
          BuildStatusDescription((kStx + "2UI") + static_cast<char>(a) + static_cast<char>(b));
      ASSERT_TRUE(lines.has_value());
      for (const std::string& line : *lines) {
        ASSERT_EQ(line.size(), 69u) << a << " " << b;
        ASSERT_TRUE(line.back() == '\xBA' || line.back() == '\xBB' || line.back() == '\xBC');
      }
    }
  }
}

TEST(DescriptionWidth, FewerThanSixCharactersHoldNoStatusBytes) {
  for (const std::string& line : std::vector<std::string>{"", kStx, kStx + "2UI", kStx + "2UI@"})
    EXPECT_FALSE(BuildStatusDescription(line).has_value()) << line.size();
  EXPECT_TRUE(BuildStatusDescription(kStx + "2UI@@").has_value());
}

TEST_F(HostBench, StatusFrameOnRows20To24UnderBlankRows) {
  peer.OnRequest(Request("UI"), Answer("UI@E"), 0.02);
  const double chosen = StartAction(4);
  b.RunProgram();
  ExpectRequests(0, {Request("UI")}, {chosen});
  ExpectBlankRows(14, 19);
  ExpectRow(20, 7, Top(67));
  ExpectRow(21, 7, kNoMotionGross);
  ExpectRow(22, 7, kLbInRange);
  ExpectRow(23, 7, Body("   Setpoints  One: [ON ]  Two: [OFF]  Three: [ON ]  Four: [OFF]    "));
  ExpectRow(24, 7, Bottom(67));
  for (int r = 20; r <= 24; ++r) EXPECT_NE(b.screen().At(r, 75).ch, ' ') << "row " << r;
  ExpectHostHighlight(4);
}

// A response too short for both status bytes is reported in the window and
// the demo goes on; the program does not restart.
TEST_F(HostBench, ShortStatusResponseIsReportedAndTheDemoGoesOn) {
  peer.OnRequest(Request("UI"), Answer("UI@"), 0.02);
  const double chosen = StartAction(4);
  b.Key(chosen + 1.0, keys::kEnter);  // and once more
  b.RunProgram();
  ExpectRequests(0, {Request("UI"), Request("UI")}, {chosen, chosen + 1.0});
  ExpectBlankRows(14, 19);
  ExpectRow(20, 29, "Invalid Status Response");
  ExpectBlankRows(21, 24);
  ExpectHostHighlight(4);
  EXPECT_EQ(b.screen().Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(b.opens().size(), 2u);  // one per choice: no restart between
}

// A line that stops before its CR is no response: the time-out path, and
// the last good response stays the one remembered. The line read gives up a
// second after the line's first byte.
TEST_F(HostBench, LineCutBeforeItsCrCountsAsNoResponse) {
  peer.OnRequest(Request("UI"), kStx + "2UI@@", 0.02);
  b.Run([&](Program& p) {
    p.state.ResponseLine = kStx + "2UI@E";
    p.state.responseReceived = 1;
    p.port.Open(p.state.OpenSpec);
    ReadStatusBytes(p);
    EXPECT_EQ(p.state.responseReceived, 0);
    EXPECT_EQ(p.state.ResponseLine, kStx + "2UI@E");
  });
  const double firstByte = ReplyDone(0.0, 0.02, kStx);
  EXPECT_NEAR(b.now(), firstByte + 1.0, kTimeTolerance);
  ExpectRow(16, 27, kTimeOut);
  ExpectBlankRows(17, 24);
}

TEST_F(HostBench, ByteArrivingAtTheLastMomentIsStillTaken) {
  const std::string reply = Answer("UI@@");
  // The first byte lands exactly one second after the wait began.
  peer.OnRequest(Request("UI"), reply, 1.0 - kChar);
  b.Run([&](Program& p) {
    p.port.Open(p.state.OpenSpec);
    ReadStatusBytes(p);
    EXPECT_EQ(p.state.responseReceived, 1);
  });
  EXPECT_NEAR(b.now(), ReplyDone(0.0, 1.0 - kChar, reply), kTimeTolerance);
  ExpectRow(20, 7, Top(67));
}

TEST_F(HostBench, KeysTypedDuringTheWaitStayQueued) {
  b.Key(0.5, "x");
  b.Run([&](Program& p) {
    p.port.Open(p.state.OpenSpec);
    AwaitHostResponse(p);
    EXPECT_NEAR(p.console.Now(), 1.0, kTimeTolerance);
    EXPECT_EQ(p.console.ReadKey(), "x");
  });
}

}  // namespace
}  // namespace sd::hosttest
