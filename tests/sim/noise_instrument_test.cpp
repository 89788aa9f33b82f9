// The noise instrument: every byte value, the bursts a careless receiver
// would obey, paced at the line speed, the same stream for the same seed.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sim/noise_instrument.h"
#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;
using test::kChar9600;

TEST(NoiseInstrument, SendsEveryByteValueAndTheEscapeBursts) {
  NoiseInstrument noise({7, 0});
  const std::string out = Bytes(Drive(noise, 0, 10));
  std::array<bool, 256> seen{};
  for (char c : out) seen[static_cast<unsigned char>(c)] = true;
  for (int v = 0; v < 256; ++v) EXPECT_TRUE(seen[static_cast<size_t>(v)]) << v;
  for (const char* burst : {"\x1b]0;PWNED\x07", "\x1b]2;title\x1b\\", "\x1b[2J", "\x1b[31m"}) {
    EXPECT_NE(out.find(burst), std::string::npos) << burst + 1;
  }
}

TEST(NoiseInstrument, FillsTheLineAtItsSpeedOrAtTheRateAsked) {
  struct Case {
    int baud;
    double rate;
    double perSecond;  // bytes expected a second
  };
  const Case cases[] = {
      {9600, 0, 960},  // as fast as the line goes
      {1200, 0, 120},
      {9600, 100, 100},  // slower than the line
      {300, 1000, 30},   // no faster than the line
  };
  for (const Case& c : cases) {
    NoiseInstrument noise({3, c.rate});
    noise.SetLine(c.baud, 10);
    const auto out = Drive(noise, 0, 20);
    EXPECT_NEAR(static_cast<double>(out.size()) / 20, c.perSecond, c.perSecond * 0.02)
        << c.baud << " " << c.rate;
    for (size_t i = 1; i < out.size(); ++i) {
      ASSERT_GE(out[i].at - out[i - 1].at, 10.0 / c.baud - 1e-9) << c.baud << " byte " << i;
    }
  }
}

TEST(NoiseInstrument, SameSeedSameStreamWhateverItHears) {
  NoiseInstrument a({42, 0});
  NoiseInstrument b({42, 0});
  NoiseInstrument c({43, 0});
  b.Receive(0.5,
            "\x02"
            "2UB\r");
  const std::string fromA = Bytes(Drive(a, 0, 2));
  EXPECT_EQ(fromA, Bytes(Drive(b, 0, 2)));
  EXPECT_NE(fromA, Bytes(Drive(c, 0, 2)));
}

TEST(NoiseInstrument, ReplaysAboutASecondAfterASilence) {
  NoiseInstrument noise;
  const std::string late = noise.Transmit(3600);
  EXPECT_NEAR(static_cast<double>(late.size()), 1.0 / kChar9600, 10);
}

}  // namespace
}  // namespace sd::sim
