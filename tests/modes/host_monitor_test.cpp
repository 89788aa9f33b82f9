// Read Weight/Status: the displayed weight and the status bytes, polled until Esc.
#include <gtest/gtest.h>

#include "modes/host/monitor_weight_status.h"
#include "modes/setup/setup_mode.h"
#include "tests/bench/flood.h"
#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

using keys::kEsc;

const std::string kWeight = "B   12.34";  // shown as its last 8 characters
const std::string kStatus = "UI@E";

// What the 3160 answers in one cycle; "" for no answer.
struct Cycle {
  std::string weight;
  std::string status;
};

// Schedules the answers of `cycles`, the first weight request going out at
// `start`; returns the times of the weight requests. An answer comes 0.01 s
// after its request, well within the 0.2 s pause; a time-out is followed by
// the pause for a late answer.
std::vector<double> Schedule(ScriptedPeer& peer, double start, const std::vector<Cycle>& cycles) {
  std::vector<double> weightTimes;
  double t = start;
  for (const Cycle& c : cycles) {
    weightTimes.push_back(t);
    double status = t + 1.0 + kLateAnswerPause;
    if (!c.weight.empty()) {
      peer.At(t + 0.01, Answer(c.weight));
      status = t + 0.2;
    }
    t = status + 1.0 + kLateAnswerPause;
    if (!c.status.empty()) {
      peer.At(status + 0.01, Answer(c.status));
      t = status + 0.2;
    }
  }
  return weightTimes;
}

class Monitor : public HostBench {
 protected:
  void SetUp() override {
    HostBench::SetUp();
    start = StartAction(7);
  }
  void ExpectWeightFrame() {
    ExpectRow(16, 25, Top(30));
    ExpectRow(17, 25, Body("  Displayed Weight:    12.34  "));
    ExpectRow(18, 25, Bottom(30));
  }
  void ExpectMark(int code) {
    EXPECT_EQ(b.screen().Text(19), Blank(40) + static_cast<char>(code) + Blank(39));
  }
  double start = 0;
};

TEST_F(Monitor, RequestsEachAPauseAfterThePreviousWaitBegan) {
  peer.OnRequest(Request("UB"), Answer(kWeight), 0.01);
  peer.OnRequest(Request("UI"), Answer(kStatus), 0.01);
  b.StopAt(start + 0.9);
  b.RunProgram();
  ExpectRequests(0, {Request("UB"), Request("UI"), Request("UB"), Request("UI"), Request("UB")},
                 {start, start + 0.2, start + 0.4, start + 0.6, start + 0.8});
  ExpectWeightFrame();
  ExpectMark(178);
  ExpectRow(20, 7, Top(67));
  ExpectRow(23, 7, Body("   Setpoints  One: [ON ]  Two: [OFF]  Three: [ON ]  Four: [OFF]    "));
  ExpectRow(24, 7, Bottom(67));
}

struct MarkCase {
  const char* name;
  std::vector<Cycle> cycles;
  size_t stopIn;  // the run stops 0.1 s after this cycle's weight is in or timed out
  int mark;       // 0: row 19 blank
};
// The case as test output names it: short and the same on every run.
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class ActivityMark : public Monitor, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ActivityMark, MovesOnWithEveryWeightReceived) {
  const MarkCase& c = GetParam();
  const std::vector<double> weightTimes = Schedule(peer, start, c.cycles);
  const bool silent = c.cycles[c.stopIn].weight.empty();
  b.StopAt(weightTimes[c.stopIn] + (silent ? 1.0 + kLateAnswerPause + 0.1 : 0.1));
  b.RunProgram();
  if (c.mark == 0) {
    // The status still came: its description stands below.
    ExpectRow(16, 27, kTimeOut);
    ExpectBlankRows(17, 19);
    ExpectRow(20, 7, Top(67));
  } else {
    ExpectWeightFrame();
    ExpectMark(c.mark);
  }
}

const Cycle kGood{kWeight, kStatus};
const Cycle kNoWeight{"", kStatus};

INSTANTIATE_TEST_SUITE_P(
    Cycles, ActivityMark,
    ::testing::Values(MarkCase{"First", {kGood}, 0, 176},
                      MarkCase{"Second", {kGood, kGood}, 1, 177},
                      MarkCase{"Third", {kGood, kGood, kGood}, 2, 178},
                      MarkCase{"FourthWraps", {kGood, kGood, kGood, kGood}, 3, 176},
                      MarkCase{"WeightTimedOut", {kGood, kNoWeight}, 1, 0},
                      MarkCase{"UnchangedOverATimeOut", {kGood, kNoWeight, kGood}, 2, 177}),
    [](const auto& info) { return std::string(info.param.name); });

struct EscCase {
  const char* name;
  bool connected;
  std::vector<std::pair<double, std::string>> keys;  // offsets from the choice
  int cycles;
  double end;  // offset of the cycle start that reads Esc
};
// The case as test output names it: short and the same on every run.
void PrintTo(const EscCase& c, std::ostream* os) {
  *os << c.name;
}

class MonitorEsc : public Monitor, public ::testing::WithParamInterface<EscCase> {};

TEST_P(MonitorEsc, NoticedAtTheStartOfACycleOneKeyACycle) {
  const EscCase& c = GetParam();
  if (c.connected) {
    peer.OnRequest(Request("UB"), Answer(kWeight), 0.01);
    peer.OnRequest(Request("UI"), Answer(kStatus), 0.01);
  }
  for (const auto& [offset, key] : c.keys) b.Key(start + offset, key);
  b.RunProgram();
  const double cycle = c.connected ? 0.4 : 2.0 + 2 * kLateAnswerPause;
  std::vector<std::string> requests;
  std::vector<double> times;
  for (int k = 0; k < c.cycles; ++k) {
    requests.insert(requests.end(), {Request("UB"), Request("UI")});
    times.insert(times.end(), {start + k * cycle, start + k * cycle + cycle / 2});
  }
  ExpectRequests(0, requests, times);
  EXPECT_NEAR(b.now(), start + c.end, kTimeTolerance);
  ExpectBlankRows(14, 24);
  ExpectHostHighlight(7);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MonitorEsc,
    ::testing::Values(EscCase{"Prompt", true, {{0.5, kEsc}}, 2, 0.8},
                      EscCase{
                          "TwoKeysFirst", true, {{0.05, "a"}, {0.06, "b"}, {0.07, kEsc}}, 3, 1.2},
                      // Nothing connected: two time-outs a cycle, each with its pause.
                      EscCase{"NothingConnected", false, {{5.5, kEsc}}, 3, 7.2}),
    [](const auto& info) { return std::string(info.param.name); });

struct SnapshotCase {
  const char* name;
  double at;  // from the choice
  bool frame;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const SnapshotCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusSilent : public Monitor, public ::testing::WithParamInterface<SnapshotCase> {};

// The weight is answered, the status not: the frame stands while the status
// request waits, then only the time-out until the next weight comes in.
TEST_P(StatusSilent, FrameThenTimeOutThenFrameAgain) {
  const SnapshotCase& c = GetParam();
  peer.OnRequest(Request("UB"), Answer(kWeight), 0.01);
  b.StopAt(start + c.at);
  b.RunProgram();
  if (c.frame) {
    ExpectWeightFrame();
  } else {
    ExpectRow(16, 27, kTimeOut);
    ExpectBlankRows(17, 19);
  }
  ExpectBlankRows(20, 24);
}

INSTANTIATE_TEST_SUITE_P(Times, StatusSilent,
                         ::testing::Values(SnapshotCase{"WhileStatusWaits", 1.1, true},
                                           SnapshotCase{"AfterItsTimeOut", 1.205, false},
                                           SnapshotCase{"NextWeight", 1.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A status answer too short for both bytes: its message replaces the
// description of the cycle before, and the monitor goes on.
TEST_F(Monitor, ShortStatusAnswerIsReportedAndTheMonitorGoesOn) {
  const std::vector<double> weightTimes =
      Schedule(peer, start, {kGood, {kWeight, "UI@"}, kGood, {kWeight, "UI@"}});
  b.StopAt(weightTimes[3] + 0.3);
  b.RunProgram();
  ASSERT_EQ(b.sent().size(), 8u);
  EXPECT_NEAR(b.sent()[7].time, weightTimes[3] + 0.2, kTimeTolerance);
  ExpectWeightFrame();
  ExpectMark(176);
  ExpectRow(20, 29, "Invalid Status Response");
  ExpectBlankRows(21, 24);
  EXPECT_EQ(b.opens().size(), 1u);  // the channel of the choice: no restart
}

// A stream of 0xFF that never stops, faster than the monitor can take it:
// every request is answered by no line at all, and the Esc typed meanwhile
// ends the monitor at the start of a cycle, as it would with nothing connected.
TEST_F(Monitor, AStreamThatNeverPausesStillLetsEscEndIt) {
  bench::Flood flood(start + 0.1, '\xFF');
  b.Attach(&flood);
  const double escAt = start + 1.0;
  b.Key(escAt, kEsc);
  b.StopAt(start + 8.0);
  b.RunProgram();
  EXPECT_FALSE(flood.starved);
  ASSERT_FALSE(b.sent().empty());
  EXPECT_LT(b.sent().back().time, escAt + 3.0);
  ExpectBlankRows(14, 24);
  ExpectHostHighlight(7);
}

// Without the CR that ends a response, at any baud rate, the monitor's Esc
// acts within 3 s: a response read gives up after 64 bytes or a second.
TEST_F(HostBench, EscEndsTheMonitorWithinThreeSecondsUnderALineThatNeverEnds) {
  struct Case {
    const char* name;
    int baud;
    std::string stream;
  };
  std::string lfCr;
  while (lfCr.size() < 4000) lfCr += kStx + "2UB   12.34\n\r";
  const Case cases[] = {
      {"300 baud, no CR", 300, std::string(4000, 'A')},
      {"300 baud, LF CR line ends", 300, lfCr},
      {"1200 baud, no CR", 1200, std::string(4000, 'A')},
      {"9600 baud, LF CR line ends", 9600, lfCr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.SetLine(c.baud, 10);
    peer.At(0.0, c.stream);
    const double escAt = 0.5;
    b.Key(escAt, kEsc);
    b.StopAt(30.0);
    double leftAt = -1;
    b.Run([&](Program& p) {
      p.state.settings.baudRate = std::to_string(c.baud);
      BuildOpenSpec(p.state);
      p.port.Open(p.state.OpenSpec);
      MonitorWeightStatus(p);
      leftAt = b.now();
    });
    EXPECT_GT(leftAt, escAt);
    EXPECT_LT(leftAt, escAt + 3.0);
  }
}

// A 3160 whose answers come late. One just too late (1.05 s, 1.1 s) arrives
// in the host pause after its time-out and is dropped there; one later still
// (1.5 s) arrives in the wait of the other request, whose command letters are
// not the ones it echoes in its characters 3 and 4: no response, and the wait
// goes on for the answer of its own request. No late answer is ever shown.
struct LateCase {
  const char* name;
  double weightDelay, statusDelay;
  bool weightShown;  // at the end: the frame of the second weight, else the time-out alone
};
void PrintTo(const LateCase& c, std::ostream* os) {
  *os << c.name;
}

class LateAnswer : public Monitor, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateAnswer, NeverTakenForTheOtherRequest) {
  const LateCase& c = GetParam();
  peer.OnRequest(Request("UB"), Answer(kWeight), c.weightDelay);
  peer.OnRequest(Request("UI"), Answer(kStatus), c.statusDelay);
  // A weight taken ends its wait at the answer's CR; a time-out is followed
  // by the late-answer pause.
  const double weightWait =
      c.weightShown ? ReplyDone(0, c.weightDelay, Answer(kWeight)) : 1.0 + kLateAnswerPause;
  const double cycle = weightWait + 1.0 + kLateAnswerPause;
  const double secondWeight = start + cycle;
  b.StopAt(c.weightShown ? secondWeight + weightWait + 0.1 : start + 4 * cycle + 0.5);
  b.RunProgram();
  ASSERT_GE(b.sent().size(), 4u);
  const std::vector<double> times = {start, start + weightWait, secondWeight,
                                     secondWeight + weightWait};
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(b.sent()[i].bytes, Request(i % 2 == 0 ? "UB" : "UI")) << i;
    EXPECT_NEAR(b.sent()[i].time, times[i], kTimeTolerance) << i;
  }
  if (c.weightShown) {
    ExpectWeightFrame();
    ExpectMark(177);  // the second weight
  } else {
    ExpectRow(16, 27, kTimeOut);
    ExpectBlankRows(17, 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, LateAnswer,
                         ::testing::Values(LateCase{"BothJustTooLate", 1.05, 1.05, false},
                                           LateCase{"Weight1100msStatus1500ms", 1.1, 1.5, false},
                                           LateCase{"Status1500msWeightHalfASecond", 0.5, 1.5,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Late answers that never stop coming neither restart nor stretch the wait:
// it ends at its second.
TEST_F(Monitor, AStreamOfLateAnswersEndsTheWaitAtItsSecond) {
  std::string stream;
  for (int i = 0; i < 3000; ++i) stream += Answer(kStatus);  // about 22 s at 9600
  peer.OnRequest(Request("UB"), stream, 0.01);
  b.StopAt(start + 2.0);
  b.RunProgram();
  ASSERT_GE(b.sent().size(), 2u);
  EXPECT_EQ(b.sent()[1].bytes, Request("UI"));
  // The time-out at the end of the line under way at the second, then the pause.
  EXPECT_GE(b.sent()[1].time, start + 1.0 + kLateAnswerPause);
  EXPECT_LE(b.sent()[1].time, start + 1.0 + kLateAnswerPause + Answer(kStatus).size() * kChar);
}

}  // namespace
}  // namespace sd::hosttest
