// When a host action's answer reaches the screen: the program waits for the
// host pause after it, so the display is brought up to date at once, not held
// for the redraw interval that bounds a streaming line.
#include <gtest/gtest.h>

#include <optional>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

constexpr double kShownWithin = 0.002;
constexpr double kAnswerDelay = 0.003;

class ShowTiming : public HostBench {
 protected:
  void SetUp() override {
    HostBench::SetUp();
    b.OnShow([this](double now, const Screen& screen) { shows_.push_back({now, screen.Dump()}); });
  }
  // The time of the first show at or after `from` whose screen holds `text`.
  std::optional<double> FirstShowWith(const std::string& text, double from) const {
    for (const auto& [time, dump] : shows_) {
      if (time >= from && dump.find(text) != std::string::npos) return time;
    }
    return std::nullopt;
  }
  // When the CR of the answer to the `index`th request is in.
  double AnswerIn(std::size_t index, const std::string& answer) const {
    return ReplyDone(b.sent().at(index).time, kAnswerDelay, answer);
  }
  std::vector<std::pair<double, std::string>> shows_;
};

TEST_F(ShowTiming, AStatusAnswerIsOnScreenAtOnce) {
  const std::string answer = Answer("UI@E");
  peer.OnRequest(Request("UI"), answer, kAnswerDelay);
  StartAction(4);
  b.StopAt(1.5);
  b.RunProgram();
  ASSERT_FALSE(b.sent().empty());
  const double in = AnswerIn(b.sent().size() - 1, answer);
  const auto shown = FirstShowWith("[NO MOTION]", in);
  ASSERT_TRUE(shown.has_value());
  EXPECT_LT(*shown - in, kShownWithin);
}

TEST_F(ShowTiming, TheMonitorsWeightAndStatusAreOnScreenAtOnce) {
  const std::string weight = Answer("B   12.34");
  const std::string status = Answer("UI@E");
  peer.OnRequest(Request("UB"), weight, kAnswerDelay);
  peer.OnRequest(Request("UI"), status, kAnswerDelay);
  StartAction(7);
  b.StopAt(1.5);
  b.RunProgram();
  // The first cycle: the weight request, then the status request.
  const auto& sent = b.sent();
  ASSERT_GE(sent.size(), 2u);
  ASSERT_EQ(sent[0].bytes, Request("UB"));
  ASSERT_EQ(sent[1].bytes, Request("UI"));
  const auto weightShown = FirstShowWith("Displayed Weight:    12.34", AnswerIn(0, weight));
  ASSERT_TRUE(weightShown.has_value());
  EXPECT_LT(*weightShown - AnswerIn(0, weight), kShownWithin);
  const auto statusShown = FirstShowWith("[NO MOTION]", AnswerIn(1, status));
  ASSERT_TRUE(statusShown.has_value());
  EXPECT_LT(*statusShown - AnswerIn(1, status), kShownWithin);
}

}  // namespace
}  // namespace sd::hosttest
