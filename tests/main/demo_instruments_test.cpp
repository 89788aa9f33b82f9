#include "main/demo_instruments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sim/scale.h"
#include "sim/weight_format.h"
#include "tests/sim/drive.h"

namespace sd {
namespace {

using sim::test::Bytes;
using sim::test::Drive;

// What the simulated line holds, on a clock the test moves.
struct Line {
  double now = 0;
  std::unique_ptr<sim::Instrument> instrument;
  DemoInstruments demos{[this](std::unique_ptr<sim::Instrument> i) { instrument = std::move(i); },
                        [this] { return now; }};

  // Connects the mode's instrument at `at` on the run's clock, sends `request`
  // 1 s later on its own clock and gives what it answers within the next 2 s.
  std::string Ask(double at, Demo demo, const std::string& request) {
    now = at;
    demos.Connect(demo);
    EXPECT_NE(instrument, nullptr);
    instrument->Transmit(1.0);
    instrument->Receive(1.0, request);
    return Bytes(Drive(*instrument, 1.0, 3.0));
  }
};

TEST(DemoInstruments, ATareSetInOneModeIsStillThereInTheNext) {
  Line line;
  EXPECT_EQ(line.Ask(5, Demo::kPartsCounter, "T0001.5\r"), "");
  const std::string printout = line.Ask(20, Demo::kIndicator, "P");
  EXPECT_NE(printout.find("TARE       1.50 lb"), std::string::npos) << printout;
  EXPECT_EQ(line.Ask(40, Demo::kHost,
                     "\x02"
                     "2UD\r"),
            "2 UD    1.50\r");
  // Cleared in the indicator demand, it is gone in the host demo.
  line.Ask(60, Demo::kIndicator, "C");
  EXPECT_EQ(line.Ask(80, Demo::kHost,
                     "\x02"
                     "2UD\r"),
            "2 UD    0.00\r");
}

TEST(DemoInstruments, TheLoadCycleRunsOnTheRunsClockWhateverModeIsOnTheLine) {
  Line line;
  sim::Scale reference;  // the same scale, read on the run's clock
  for (double at : {3.0, 17.5, 42.25, 90.0}) {
    const std::string answer = line.Ask(at, Demo::kHost,
                                        "\x02"
                                        "2UC\r");
    char expected[32];
    std::snprintf(expected, sizeof expected, "2 UC%8s\r",
                  sim::DecimalText(reference.Read(at + 1.0).gross, 2).c_str());
    EXPECT_EQ(answer, expected) << "connected at " << at;
  }
}

}  // namespace
}  // namespace sd
