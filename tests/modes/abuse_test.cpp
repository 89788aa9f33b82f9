// Garbage on the line in every mode that reads it: a seeded stream of random
// bytes and escape sequences at the line's full speed on COM1 for 45 s of
// virtual time, with the user going through the mode's items meanwhile. The
// program must not restart, must not stall (the run reaches its planned end:
// a loop that waits without time moving on ends the bench early), must keep
// its title and status rows, and must still send what the user asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "sim/noise_instrument.h"
#include "tests/bench/bench.h"
#include "tests/shell/menu_test_util.h"

namespace sd {
namespace {

using bench::Bench;
using keys::kDown;
using keys::kEnter;
using keys::kEsc;
using keys::kUp;

constexpr double kEnd = 45.0;
const std::string kTitle = " BALVOR SCALE COMMUNICATION DEMO PROGRAM ";
const std::string kStatus = "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ";

struct Step {
  double at;
  std::vector<std::string> keys;  // 0.05 s apart
};

struct Case {
  const char* name;
  int mainItem;  // 1 to 5
  std::vector<Step> steps;
  // What must have gone out, in this order (other bytes may come between).
  std::vector<std::string> sends;
  // True where the steps surely end at the main menu with the channel closed:
  // its item is highlighted again.
  bool endsAtMainMenu;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Host(const std::string& body) {
  return "\x02"
         "2" +
         body + "\r";
}

const Case kCases[] = {
    {"TerminalMode",
     1,
     {{1, {"A"}},
      {3, {kEnter}},
      {5, {"\x01"}},
      {7, {kUp}},
      {30, {kEsc}},
      {32, {kEnter}},
      {36, {"z"}},
      {40, {kEsc}}},
     {"A", "\r", "\x01", kUp, "z"},
     true},
    {"RemoteDisplay",
     2,
     {{1, {"A"}},
      {3, {kEnter}},
      {5, {"\x01"}},
      {7, {kUp}},
      {30, {kEsc}},
      {32, {kEnter}},
      {36, {"z"}},
      {40, {kEsc}}},
     {"A", "\r", "\x01", kUp, "z"},
     true},
    {"IndicatorDemand",
     3,
     // Clear Tare, AutoTare, Zero Scale, then Request Print: its capture may
     // end by itself (no STX first) or run on until Esc, so the last keys
     // leave the mode or the capture, whichever is there.
     {{1, {kEnter}},
      {3, {kDown, kEnter}},
      {5, {kDown, kDown, kEnter}},
      {7, {kUp, kEnter}},
      {12, {kEsc}},
      {15, {kEsc}}},
     {"C", "T", "Z", "P"},
     false},
    {"PartsCounterDemand",
     4,
     // Every item: the three entries get digits, the host print runs until
     // Esc (the line never pauses), the print request comes last.
     {{1, {kEnter}},
      {3, {kDown, kEnter}},
      {5, {kDown, kEnter}},
      {5.5, {"1", "2", kEnter}},
      {7, {kDown, kEnter}},
      {7.5, {"3", "4", kEnter}},
      {9, {kDown, kEnter}},
      {9.5, {"5", kEnter}},
      {11, {kDown, kDown, kDown, kEnter}},
      {13, {kUp, kEnter}},
      {16, {kEsc}},
      {18, {kUp, kEnter}},
      {22, {kEsc}},
      {25, {kEsc}}},
     {"C\r", "T\r", "T00012\r", "A34\r", "S0005\r", "Z\r", "P\r", "P\r"},
     false},
    {"HostDemo",
     5,
     // Read Weight, a control byte, Read Status Bytes, Read Setpoints, the
     // monitor until Esc; then the two downloads, whose entries are there
     // only when a line came back in time.
     {{1, {kEnter}},
      {6, {kDown, kDown, kEnter}},
      {6.5, {kEnter}},
      {7, {kEsc}},
      {8, {kDown, kEnter}},
      {11, {kDown, kEnter}},
      {17, {kDown, kDown, kEnter}},
      {22, {kEsc}},
      {27, {kUp, kUp, kUp, kUp, kUp, kEnter}},
      {30, {"2", "5", kEnter}},
      {34, {kDown, kDown, kDown, kDown, kEnter}},
      {35, {kEnter}},
      {38, {"7", kEnter}},
      {42, {kEsc}}},
     {Host("UC"), Host("UD"), Host("UE"), Host("DK\x50\x7e"), Host("UI"), Host("UL") + "\r",
      Host("UO") + "\r", Host("UB"), Host("UI"), Host("UD")},
     false},
};

class Abuse : public ::testing::TestWithParam<Case> {};

TEST_P(Abuse, NoiseOnTheLineNeitherRestartsNorStallsTheMode) {
  const Case& c = GetParam();
  for (uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Bench b;
    sim::NoiseInstrument noise({seed, 0});
    b.Attach(&noise);
    std::vector<std::string> enter(static_cast<size_t>(c.mainItem - 1), kDown);
    enter.push_back(kEnter);
    b.Keys(0.1, enter);
    for (const Step& step : c.steps) b.Keys(step.at, step.keys);
    b.StopAt(kEnd);

    EXPECT_FALSE(b.RunProgram().has_value());
    EXPECT_TRUE(b.traps().empty()) << "restarted with code " << b.traps().front();
    // Back at the main menu the channel is closed and the bench goes idle
    // after the last key; anywhere else the noise keeps it going to the end.
    const double planned = c.endsAtMainMenu ? c.steps.back().at : kEnd - 0.01;
    EXPECT_GE(b.now(), planned) << "the run stalled";
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(1, 21, 41), kTitle);
    EXPECT_EQ(s.Colours(1), std::string(20, 'n') + std::string(41, 'r') + std::string(19, 'n'));
    EXPECT_EQ(s.Text(25, 15, 55), kStatus);
    EXPECT_EQ(s.Colours(25), std::string(14, 'n') + std::string(55, 'r') + std::string(11, 'n'));

    const std::string sent = b.SentBytes();
    size_t from = 0;
    for (const std::string& want : c.sends) {
      const size_t at = sent.find(want, from);
      ASSERT_NE(at, std::string::npos) << "never sent after byte " << from << ": " << want;
      from = at + want.size();
    }
    if (c.endsAtMainMenu) {
      EXPECT_EQ(testing_util::HighlightedItem(s, 2, 30, 6), c.mainItem) << s.Dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryModeThatReads, Abuse, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that sends NUL bytes without end (a receive line stuck low on a port
// without parity reads as a stream of them) after a frame start or a
// request: a line read drops NULs, but they must count towards its bound, or
// the read never ends and the mode never looks at the keyboard again.
TEST(AbuseNul, AStreamOfNulBytesDoesNotHoldTheModeAwayFromTheKeyboard) {
  struct NulCase {
    const char* name;
    int mainItem;
    std::vector<std::pair<double, std::string>> keys;  // in the mode
    double leaveBy;                                    // the main menu is back by then
  };
  const NulCase cases[] = {
      // Esc at 1.0 is taken after the frame read gives up.
      {"remote display", 2, {{1.0, kEsc}}, 3.5},
      // Read Weight at 0.4: three requests, each read giving up; then Esc.
      {"host demo", 5, {{0.4, kEnter}, {1.0, kEsc}}, 5.0},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    bench::ScriptedPeer peer;
    peer.At(0.45, "\x02" + std::string(6000, '\0'));  // 6.25 s of NULs after an STX
    b.Attach(&peer);
    std::vector<std::string> enter(static_cast<size_t>(c.mainItem - 1), kDown);
    enter.push_back(kEnter);
    b.Keys(0.1, enter);
    for (const auto& [at, key] : c.keys) b.Key(at, key);
    b.StopAt(c.leaveBy);
    b.RunProgram();
    EXPECT_TRUE(b.traps().empty());
    EXPECT_EQ(testing_util::HighlightedItem(b.screen(), 2, 30, 6), c.mainItem) << b.screen().Dump();
  }
}

}  // namespace
}  // namespace sd
