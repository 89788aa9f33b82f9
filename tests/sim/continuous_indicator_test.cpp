/*
 * Checks the bytes a simulated indicator sends and the time at which each one goes out. A test
 * puts a load on the scale, lets Drive collect the output up to some moment, sends command bytes
 * with Receive, and drives on from there. Time has to move forward through these calls, since the
 * frames depend on what was driven before. Frames repeat every 0.1 s, and a printout asked for
 * with P is fitted in between them.
 */
#include "sim/continuous_indicator.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;
using test::kChar9600;

// 61 bytes: the STX and three lines of 20. The octal escape ends after three digits, so the text
// behind it is not swallowed, which also matters for the frames below, where "\0024" is STX and a
// "4".
constexpr char kPrintout[] =
    "\002GROSS     12.34 lb\r\n"
    "TARE       2.00 lb\r\n"
    "NET       10.34 lb\r\n";

// With the cycle off the load changes only when a test calls PutLoad, so the expected bytes can be
// written out in full.
ContinuousOptions Still(double zeroOffsetLb = 0, bool quiet = false) {
  ContinuousOptions o;
  o.scale.cycle = false;
  o.scale.zeroOffsetLb = zeroOffsetLb;
  o.quiet = quiet;
  return o;
}

// Everything from the last STX on, which is a cut-off frame if the output stops in the middle of
// one; empty when there is no STX.
std::string LastFrame(const std::string& bytes) {
  const size_t stx = bytes.rfind('\x02');
  return stx == std::string::npos ? "" : bytes.substr(stx);
}

struct FrameCase {
  const char* name;
  double zeroOffsetLb;
  double loadLb;
  std::function<void(Scale&)> setUp;
  const char* commands;  // demand bytes sent at 5.0
  // 17 bytes: STX, three status characters, six digits of weight, six of tare, CR. Weights are in
  // hundredths: 12.34 lb with a tare of 2.00 lb gives 001034 and 000200. A negative net shows its
  // size in the digits and its sign in the status.
  const char* frame;     // the frame that starts at 5.1
};

const FrameCase kFrames[] = {
    {"gross lb", 0, 12.34, nullptr, "", "\0024  001234000000\r"},
    {"net with a tare", 0, 12.34, [](Scale& s) { s.SetTare(200, true); }, "",
     "\0024! 001034000200\r"},
    {"net negative", 0, 1.00, [](Scale& s) { s.SetTare(300, true); }, "", "\0024# 000200000300\r"},
    {"kg", 0, 12.34, [](Scale& s) { s.SetKg(true); }, "", "\00240 000560000000\r"},
    {"kg net negative", 0, 1.00,
     [](Scale& s) {
       s.SetTare(300, true);
       s.SetKg(true);
     },
     "", "\00243 000090000136\r"},
    {"over capacity", 0, 100.5, nullptr, "", "\0024$ 010050000000\r"},
    {"T autotares", 0, 12.34, nullptr, "T", "\0024! 000000001234\r"},
    {"C clears the tare", 0, 12.34, [](Scale& s) { s.SetTare(200, true); }, "C",
     "\0024  001234000000\r"},
    {"residual before a zero", 0.06, 0, nullptr, "", "\0024  000006000000\r"},
    {"Z zeroes", 0.06, 0, nullptr, "Z", "\0024  000000000000\r"},
    {"lower case and other bytes ignored", 0, 12.34, nullptr, "tcpz\rX", "\0024  001234000000\r"},
};

// GoogleTest finds this by the type's namespace and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class IndicatorFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(IndicatorFrame, FrameAfterTheCommands) {
  const FrameCase& c = GetParam();
  ContinuousIndicator ind(Still(c.zeroOffsetLb));
  ind.scale().PutLoad(0, c.loadLb);
  if (c.setUp) c.setUp(ind.scale());
  // Five seconds let the load settle, so the motion bit is off in the frame checked.
  Drive(ind, 0, 5.0);
  ind.Receive(5.0, c.commands);
  // The frame of 5.1 is complete by 5.118 and the next one starts at 5.2, so the last frame is the
  // one wanted.
  const auto out = Drive(ind, 5.0, 5.15);
  EXPECT_EQ(LastFrame(Bytes(out)), c.frame);
  EXPECT_NEAR(out.back().at, 5.1 + 17 * kChar9600, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(States, IndicatorFrame, testing::ValuesIn(kFrames), test::CaseName());

TEST(Indicator, MotionBitWhileTheLoadSettles) {
  ContinuousIndicator ind(Still());
  Drive(ind, 0, 5.0);
  ind.scale().PutLoad(5.0, 20);
  const std::string moving = LastFrame(Bytes(Drive(ind, 5.0, 5.25)));
  ASSERT_EQ(moving.size(), 17u);
  // A blank, 0x20, with the bit 0x08 added.
  EXPECT_EQ(moving[2], 0x28);  // motion
  const std::string still = LastFrame(Bytes(Drive(ind, 5.25, 8.15)));
  EXPECT_EQ(still, "\0024  002000000000\r");
}

TEST(Indicator, FramesPacedAtTheCharacterTimeTenASecond) {
  ContinuousIndicator ind(Still());
  ind.SetLine(9600, 10);
  const auto out = Drive(ind, 0, 0.35);
  // Frames start at 0, 0.1, 0.2 and 0.3 s; the last is out by 0.318.
  ASSERT_EQ(out.size(), 4u * 17);
  for (size_t i = 0; i < out.size(); ++i) {
    const double start = static_cast<double>(i / 17) * 0.1;
    // A byte counts as sent when its last bit is out, hence the + 1.
    EXPECT_NEAR(out[i].at, start + static_cast<double>(i % 17 + 1) * kChar9600, 1e-9) << i;
  }
}

TEST(Indicator, FrameLongerThanThePeriodGoesOutBackToBack) {
  ContinuousIndicator ind(Still());
  const double ct = 10.0 / 1200;  // 17 bytes: 0.142 s, longer than the 0.1 s period
  ind.SetLine(1200, 10);
  const auto out = Drive(ind, 0, 0.999);
  // Byte 119 goes out at 0.992 s and byte 120 would follow at 1.0, just past the end.
  ASSERT_EQ(out.size(), 119u);  // 7 frames, one after the other
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i].at, static_cast<double>(i + 1) * ct, 1e-9) << i;
  }
  EXPECT_EQ(Bytes(out).substr(0, 17), "\0024  000000000000\r");
}

TEST(Indicator, PrintFinishesTheFrameSendsThePrintoutThenAFrameWithThePrintBit) {
  ContinuousIndicator ind(Still());
  ind.scale().PutLoad(0, 12.34);
  ind.scale().SetTare(200, true);
  // Thirteen bytes of that frame are left and must go out before the printout.
  Drive(ind, 0, 5.105);  // the frame of 5.1 is four bytes out
  ind.Receive(5.105, "P");
  const auto out = Drive(ind, 5.105, 5.35);
  EXPECT_EQ(Bytes(out), std::string("001034000200\r") + kPrintout +
                            "\0024!(001034000200\r"
                            "\0024! 001034000200\r");
  ASSERT_GT(out.size(), 13u + 61);
  EXPECT_NEAR(out[13].at, 5.125 + kChar9600, 1e-9);  // 20 ms after the P
  EXPECT_NEAR(out[13 + 60].at, 5.125 + 61 * kChar9600, 1e-9);
  // The printout ends at about 5.189, before the next frame is due, so the frames keep to their
  // tenths of a second.
  EXPECT_NEAR(out[13 + 61].at, 5.2 + kChar9600, 1e-9);
}

TEST(Indicator, FrameDueDuringThePrintoutWaitsForItsEnd) {
  ContinuousIndicator ind(Still());
  ind.scale().PutLoad(0, 12.34);
  ind.scale().SetTare(200, true);
  // The P comes 10 ms before the frame of 5.2. The printout starts only at 5.21, yet that frame is
  // already held back behind it.
  Drive(ind, 0, 5.19);
  ind.Receive(5.19, "P");
  const auto out = Drive(ind, 5.19, 5.4);
  EXPECT_EQ(Bytes(out), std::string(kPrintout) +
                            "\0024!(001034000200\r"
                            "\0024! 001034000200\r");
  const double printoutEnd = 5.21 + 61 * kChar9600;
  EXPECT_NEAR(out[60].at, printoutEnd, 1e-9);
  EXPECT_NEAR(out[61].at, printoutEnd + kChar9600, 1e-9);
  // The next frame follows 0.1 s after the start of the late one, not at 5.3: the rhythm shifts
  // with the delay.
  EXPECT_NEAR(out[78].at, printoutEnd + 0.1 + kChar9600, 1e-9);
}

TEST(Indicator, QuietSendsNothingButThePrintout) {
  ContinuousIndicator ind(Still(0, true));
  ind.scale().PutLoad(0, 12.34);
  EXPECT_EQ(ind.NextTransmit(0), kNever);
  EXPECT_TRUE(Drive(ind, 0, 5.0).empty());
  // T and C are taken without an answer, so nothing becomes due after them.
  ind.Receive(5.0, "T");
  ind.Receive(5.0, "C");
  ind.scale().SetTare(200, true);
  EXPECT_EQ(ind.NextTransmit(5.0), kNever);
  ind.Receive(5.0, "P");
  const auto out = Drive(ind, 5.0, 30);
  EXPECT_EQ(Bytes(out), kPrintout);
  EXPECT_NEAR(out.front().at, 5.02 + kChar9600, 1e-9);
  EXPECT_EQ(ind.NextTransmit(30), kNever);
}

TEST(Indicator, SameSeedSameBytesOtherSeedOtherBytes) {
  auto run = [](uint64_t seed) {
    ContinuousOptions o;
    o.scale.seed = seed;
    ContinuousIndicator ind(o);
    std::string all = Bytes(Drive(ind, 0, 10));
    ind.Receive(10, "T");
    all += Bytes(Drive(ind, 10, 30));
    return all;
  };
  const std::string a = run(3);
  // The frames starting from 0 to 29.9 s; the one of 30.0 has no byte out yet.
  EXPECT_EQ(a.size(), 300u * 17);
  EXPECT_EQ(a, run(3));
  EXPECT_NE(a, run(4));
}

TEST(Indicator, LongSilenceReplaysAtMostAMinuteOfFrames) {
  ContinuousIndicator ind(Still());
  // One call after a gap of 10000 s. A minute holds 600 frames, and the limits allow one more or
  // less.
  const std::string out = ind.Transmit(10000);
  EXPECT_LE(out.size(), 601u * 17);
  EXPECT_GE(out.size(), 599u * 17);
  // The next byte must lie ahead, by no more than a frame period and one character, or a caller
  // jumping to it would stall or work through the old backlog.
  EXPECT_GT(ind.NextTransmit(10000), 10000);
  EXPECT_LT(ind.NextTransmit(10000), 10000.1 + kChar9600);
}

}  // namespace
}  // namespace sd::sim
