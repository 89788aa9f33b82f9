// Read Weight: gross, tare and net, one exchange each, shown as the 3160 sent them.
#include <gtest/gtest.h>

#include <array>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

const std::array<std::string, 3> kBodies = {"UC", "UD", "UE"};
const std::array<std::string, 3> kReplies = {Answer("C  125.50"), Answer("D   25.50"),
                                             Answer("E  100.00")};

struct WeightCase {
  const char* name;
  std::array<bool, 3> answered;
  double delay;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const WeightCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadWeight : public HostBench, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(ReadWeight, EachRequestAfterThePreviousAnswerAndAPause) {
  const WeightCase& c = GetParam();
  for (size_t k = 0; k < 3; ++k)
    if (c.answered[k]) peer.OnRequest(Request(kBodies[k]), kReplies[k], c.delay);
  const double chosen = StartAction(1);
  b.RunProgram();

  std::vector<std::string> requests;
  std::vector<double> times;
  double t = chosen;
  for (size_t k = 0; k < 3; ++k) {
    requests.push_back(Request(kBodies[k]));
    times.push_back(t);
    t = (c.answered[k] ? ReplyDone(t, c.delay, kReplies[k]) : t + 1.0) + 0.2;
  }
  ExpectRequests(0, requests, times);
  EXPECT_NEAR(b.now(), t, kTimeTolerance);

  if (c.answered == std::array<bool, 3>{true, true, true}) {
    ExpectRow(16, 29, Top(23));
    ExpectRow(17, 29, Body("   125.50 Gross Weight "));
    ExpectRow(18, 29, Body("    25.50 Tare Weight  "));
    ExpectRow(19, 29, Body("   100.00 Net Weight   "));
    ExpectRow(20, 29, Bottom(23));
    ExpectBlankRows(21, 24);
  } else {
    // Not even the weights that did arrive are shown.
    ExpectRow(16, 27, kTimeOut);
    ExpectBlankRows(17, 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadWeight,
                         ::testing::Values(WeightCase{"Prompt", {true, true, true}, 0.0},
                                           WeightCase{
                                               "AfterAThirdOfASecond", {true, true, true}, 0.3},
                                           WeightCase{"GrossSilent", {false, true, true}, 0.01},
                                           WeightCase{"TareSilent", {true, false, true}, 0.01},
                                           WeightCase{"NetSilent", {true, true, false}, 0.01}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostBench, ShortWeightIsShownWholeAndItsRowCentredByItself) {
  peer.OnRequest(Request("UC"), kReplies[0]);
  peer.OnRequest(Request("UD"), "25.5\r");
  peer.OnRequest(Request("UE"), kReplies[2]);
  StartAction(1);
  b.RunProgram();
  ExpectRow(17, 29, Body("   125.50 Gross Weight "));
  ExpectRow(18, 31, Body(" 25.5 Tare Weight  "));
  ExpectRow(19, 29, Body("   100.00 Net Weight   "));
}

// An LF after a response's CR is dropped with the rest of what waits before
// the next request, so it never starts the next response line.
TEST_F(HostBench, LineFeedAfterTheCrDoesNotStartTheNextWeight) {
  peer.OnRequest(Request("UC"), "125.5\r\n");
  peer.OnRequest(Request("UD"), "25.5\r\n");
  peer.OnRequest(Request("UE"), "100.0\r\n");
  StartAction(1);
  b.RunProgram();
  ExpectRow(17, 30, Body(" 125.5 Gross Weight "));
  ExpectRow(18, 31, Body(" 25.5 Tare Weight  "));
  ExpectRow(19, 30, Body(" 100.0 Net Weight   "));
}

// A gross weight that comes after its time-out, during the pause that
// follows it, is dropped before the tare request goes out: the tare
// request's wait takes the tare's own answer.
TEST_F(HostBench, LateGrossAnswerIsDroppedBeforeTheTareRequest) {
  peer.OnRequest(Request("UC"), kReplies[0], 1.05);
  peer.OnRequest(Request("UD"), kReplies[1], 0.1);
  peer.OnRequest(Request("UE"), kReplies[2], 0.1);
  const double chosen = StartAction(1);
  b.RunProgram();
  const double tare = chosen + 1.0 + 0.2;
  const double net = ReplyDone(tare, 0.1, kReplies[1]) + 0.2;
  ExpectRequests(0, {Request("UC"), Request("UD"), Request("UE")}, {chosen, tare, net});
  ExpectRow(16, 27, kTimeOut);
}

}  // namespace
}  // namespace sd::hosttest
