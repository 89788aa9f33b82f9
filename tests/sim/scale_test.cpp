/*
 * Exercises the scale by itself, without a line or a protocol: loads are put on, actions are taken
 * at given times, and Read() at a later time tells the outcome. Weights in a reading are whole
 * hundredths of the current unit, in steps of 2. Time comes in as an argument, so a test decides
 * whether it meets the scale swinging or settled. The table covers what tare, zero and units do to
 * a settled weight, and the other tests cover motion, the automatic cycle, the seed and the
 * setpoints.
 */
#include "sim/scale.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

// A scale without its cycle and without a zero residual: tests put loads on.
ScaleOptions Still(double zeroOffsetLb = 0) {
  ScaleOptions o;
  o.cycle = false;
  o.zeroOffsetLb = zeroOffsetLb;
  return o;
}

TEST(Scale, PlacedLoadSwingsAsMotionThenSettlesOnTheDivision) {
  Scale s(Still());
  s.PutLoad(1.0, 12.345);
  // Only 0.2 s after the load went on, so the reading is still off its final value and flagged as
  // motion; 2.5 s after, both have ended.
  const Reading swinging = s.Read(1.2);
  EXPECT_TRUE(swinging.motion);
  EXPECT_NE(swinging.gross, 1234);
  const Reading settled = s.Read(3.5);
  EXPECT_FALSE(settled.motion);
  EXPECT_EQ(settled.gross, 1234);  // 12.345 lb to the nearest 0.02
  EXPECT_EQ(settled.gross % 2, 0);
}

// Samples a full minute and counts the settled changes between empty and loaded. The loaded state
// is remembered across the swings, so one load that is read many times counts once.
TEST(Scale, CycleBringsLoadsAndTakesThemOffWithMotionAtEachChange) {
  ScaleOptions o;
  o.seed = 7;
  o.zeroOffsetLb = 0;
  Scale s(o);
  int loads = 0, empties = 0, changes = 0;
  bool wasLoaded = false, wasMoving = false;
  for (int i = 0; i <= 600; ++i) {  // one minute, every 0.1 s
    const Reading r = s.Read(i * 0.1);
    // Readings in motion are left out because a swinging value says nothing firm about whether a
    // load is on.
    if (!r.motion) {
      const bool loaded = r.gross > 0;
      EXPECT_TRUE(loaded || r.gross == 0) << i;
      if (loaded && !wasLoaded) ++loads;
      if (!loaded && wasLoaded) ++empties;
      EXPECT_LE(r.gross, 8000) << i;  // at most 80 % of capacity
      wasLoaded = loaded;
    }
    if (r.motion && !wasMoving) ++changes;
    wasMoving = r.motion;
  }
  EXPECT_GE(loads, 4);
  EXPECT_GE(empties, 4);
  // Each load put on or taken off has to pass through a swing of its own, so there can be no fewer
  // starts of motion than changes of state.
  EXPECT_GE(changes, loads + empties);
}

TEST(Scale, SameSeedSameReadingsOtherSeedOtherLoads) {
  ScaleOptions a, b, c;
  a.seed = b.seed = 11;
  c.seed = 12;
  Scale sa(a), sb(b), sc(c);
  bool differs = false;
  for (int i = 0; i < 400; ++i) {
    const double t = i * 0.137;
    const Reading ra = sa.Read(t), rb = sb.Read(t), rc = sc.Read(t);
    EXPECT_EQ(ra.gross, rb.gross);
    EXPECT_EQ(ra.motion, rb.motion);
    // One difference anywhere is enough: two seeds can well agree at moments, for instance while
    // both platforms are empty.
    differs = differs || ra.gross != rc.gross;
  }
  EXPECT_TRUE(differs);
}

// The expected weights are hundredths of the unit in force after the action, and displayed is the
// net in net mode, otherwise the gross. The action holds its own check of whether the scale
// accepted it.
struct Case {
  const char* name;
  double zeroOffsetLb;
  double loadLb;
  std::function<void(Scale&)> act;  // at t = 5, the load settled
  long gross, tare, net, displayed;
  bool netMode, negative, over, kg, zeroCaptured;
};

const Case kCases[] = {
    {"plain gross", 0, 12.34, [](Scale&) {}, 1234, 0, 1234, 1234, false, false, false, false,
     false},
    {"autotare takes the gross", 0, 12.34, [](Scale& s) { EXPECT_TRUE(s.AutoTare(5)); }, 1234, 1234,
     0, 0, true, false, false, false, false},
    {"autotare refused on an empty scale", 0, 0, [](Scale& s) { EXPECT_FALSE(s.AutoTare(5)); }, 0,
     0, 0, 0, false, false, false, false, true},
    {"tare value", 0, 12.34, [](Scale& s) { EXPECT_TRUE(s.SetTare(200, true)); }, 1234, 200, 1034,
     1034, true, false, false, false, false},
    {"tare off the division refused", 0, 12.34,
     [](Scale& s) { EXPECT_FALSE(s.SetTare(201, true)); }, 1234, 0, 1234, 1234, false, false, false,
     false, false},
    {"tare off the division rounded", 0, 12.34,
     [](Scale& s) { EXPECT_TRUE(s.SetTare(201, false)); }, 1234, 202, 1032, 1032, true, false,
     false, false, false},
    {"chain tare added", 0, 12.34,
     [](Scale& s) {
       // The chain tare comes on top of the one set here: 200 + 300 = 500, leaving 1234 - 500 =
       // 734.
       s.SetTare(200, true);
       EXPECT_TRUE(s.AddTare(150 + 150, true));
     },
     1234, 500, 734, 734, true, false, false, false, false},
    {"clear tare back to gross", 0, 12.34,
     [](Scale& s) {
       s.AutoTare(5);
       s.ClearTare();
     },
     1234, 0, 1234, 1234, false, false, false, false, false},
    {"net below zero", 0, 1.00, [](Scale& s) { s.SetTare(300, true); }, 100, 300, -200, -200, true,
     true, false, false, false},
    {"kg converts weight and tare", 0, 12.34,
     [](Scale& s) {
       // Set before the change of units, so 200 means 2.00 lb. It then becomes 0.907 kg, shown as
       // 90, and the net is 560 - 90 = 470.
       s.SetTare(200, true);
       s.SetKg(true);
     },
     560, 90, 470, 470, true, false, false, true, false},  // 5.597 kg, 0.907 kg
    {"over capacity", 0, 100.5, [](Scale&) {}, 10050, 0, 10050, 10050, false, false, true, false,
     false},
    {"capacity itself is not over", 0, 100.0, [](Scale&) {}, 10000, 0, 10000, 10000, false, false,
     false, false, false},
    {"residual on the empty platform", 0.06, 0, [](Scale&) {}, 6, 0, 6, 6, false, false, false,
     false, false},
    {"zero captures the residual", 0.06, 0, [](Scale& s) { EXPECT_TRUE(s.Zero(5)); }, 0, 0, 0, 0,
     false, false, false, false, true},
    {"zero refused beyond 2 % of capacity", 0, 5.0, [](Scale& s) { EXPECT_FALSE(s.Zero(5)); }, 500,
     0, 500, 500, false, false, false, false, false},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ScaleCase : public testing::TestWithParam<Case> {};

TEST_P(ScaleCase, ReadingAfterTheAction) {
  const Case& c = GetParam();
  Scale s(Still(c.zeroOffsetLb));
  s.PutLoad(0, c.loadLb);
  // The load has been on for five seconds by the time of the action, so refusals in the table come
  // from weight or division and not from motion.
  c.act(s);
  const Reading r = s.Read(5.1);
  EXPECT_FALSE(r.motion);
  EXPECT_EQ(r.gross, c.gross);
  EXPECT_EQ(r.tare, c.tare);
  EXPECT_EQ(r.net, c.net);
  EXPECT_EQ(r.displayed, c.displayed);
  EXPECT_EQ(r.netMode, c.netMode);
  EXPECT_EQ(r.negative, c.negative);
  EXPECT_EQ(r.overCapacity, c.over);
  EXPECT_EQ(r.kg, c.kg);
  EXPECT_EQ(r.zeroCaptured, c.zeroCaptured);
}

INSTANTIATE_TEST_SUITE_P(Actions, ScaleCase, testing::ValuesIn(kCases), test::CaseName());

// The platform ends up with just its 0.06 lb residual, an amount the scale does zero when settled.
// At 3.1 it is still swinging from the unloading, so motion alone is the reason to refuse, and the
// 6 is still there later.
TEST(Scale, ZeroRefusedWhileInMotion) {
  Scale s(Still(0.06));
  s.PutLoad(1.0, 1.0);
  s.PutLoad(3.0, 0.0);
  EXPECT_FALSE(s.Zero(3.1));
  EXPECT_EQ(s.Read(5).gross, 6);
}

// A setpoint compares with the net, so a tare can switch an output off while the load stays: 30 lb
// turns on 10 and 25, and after a tare of 10.00 the net of 20 keeps only the first.
TEST(Scale, SetpointOutputsFollowTheNetWeight) {
  Scale s(Still());  // setpoints 10, 25, 50, 75 lb
  s.PutLoad(0, 30);
  Reading r = s.Read(5);
  EXPECT_TRUE(r.setpointOn[0]);
  EXPECT_TRUE(r.setpointOn[1]);
  EXPECT_FALSE(r.setpointOn[2]);
  EXPECT_FALSE(r.setpointOn[3]);
  s.SetTare(1000, true);  // net 20: setpoint 2 drops out
  r = s.Read(5);
  EXPECT_TRUE(r.setpointOn[0]);
  EXPECT_FALSE(r.setpointOn[1]);
  // Indexes start at 0, so this is the fourth setpoint. Equality switches it on, and the refused
  // 2001 below must leave 2000 in place.
  EXPECT_TRUE(s.SetSetpoint(3, 2000, true));  // exactly the net
  EXPECT_TRUE(s.Read(5).setpointOn[3]);
  EXPECT_FALSE(s.SetSetpoint(3, 2001, true));
  EXPECT_EQ(s.Setpoint(3), 2000);
}

}  // namespace
}  // namespace sd::sim
