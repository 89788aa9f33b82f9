/*
 * Makes instruments by name and tells them apart by what they send, since the factory's result is
 * used through the common instrument interface. The table passes options along with the name and
 * checks the first bytes on the line, which shows that an option reached the model it was meant
 * for. Two further tests cover the seed, which must decide the loads, and a scale shared by two
 * models.
 */
#include "sim/instrument_factory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/continuous_indicator.h"
#include "sim/host_port.h"
#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;

TEST(InstrumentFactory, EveryListedNameMakesItsInstrumentAndNoOtherName) {
  // Checked before the loop because an empty list would let the loop pass without testing
  // anything.
  ASSERT_EQ(InstrumentKinds().size(), 4u);
  for (const InstrumentKind& kind : InstrumentKinds()) {
    EXPECT_NE(MakeInstrument(kind.name, {}), nullptr) << kind.name;
    EXPECT_FALSE(kind.description.empty());
  }
  // Near misses: the match is exact, so another case or a trailing space gives null.
  for (const char* name : {"", "Continuous", "host ", "3160", "parts"}) {
    EXPECT_EQ(MakeInstrument(name, {}), nullptr) << name;
  }
}

struct Case {
  const char* name;
  const char* instrument;
  InstrumentOptions options;
  const char* sent;      // at 1.0
  const char* expected;  // the first bytes on the line after 1.0, up to 18
};

// The character after the STX of a continuous frame carries the decimal code, '4' by default and
// '3' or '1' when asked. For the host, code 3 turns 10.00 into 10.0 in a field of the same width.
const Case kCases[] = {
    {"continuous streams frames", "continuous", {}, "", "\0024  "},
    {"decimal code 3 in status A", "continuous", {.decimalCode = 3}, "", "\0023  "},
    {"decimal code 1 in status A", "continuous", {.decimalCode = 1}, "", "\0021  "},
    {"indicator quiet until a print", "indicator", {}, "P", "\002GROSS "},
    {"parts counter prints on P CR", "parts-counter", {}, "P\r", "\002GROSS "},
    {"host at address 2", "host", {}, "\0022UD\r", "2 UD    0.00\r"},
    {"host at address 5", "host", {.address = 5}, "\0025UD\r", "5 UD    0.00\r"},
    {"host at address 5 ignores 2", "host", {.address = 5}, "\0022UD\r", ""},
    {"host with one decimal", "host", {.decimalCode = 3}, "\0022UL\r", "2 UL   10.0\r"},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FactoryCase : public testing::TestWithParam<Case> {};

TEST_P(FactoryCase, FirstBytesAfterTheRequest) {
  const Case& c = GetParam();
  auto instrument = MakeInstrument(c.instrument, c.options);
  ASSERT_NE(instrument, nullptr);
  // Takes and drops whatever was due up to 1.0, so that the output compared below starts after
  // that moment.
  instrument->Transmit(1.0);
  instrument->Receive(1.0, c.sent);
  const std::string expected = c.expected;
  const std::string out = Bytes(Drive(*instrument, 1.0, 1.5));
  // At least one byte is compared even when nothing is expected. A length of 0 would cut any
  // output down to an empty string, and a wrong answer would pass as silence.
  EXPECT_EQ(out.substr(0, std::max<size_t>(1, expected.size())), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, FactoryCase, testing::ValuesIn(kCases), test::CaseName());

TEST(InstrumentFactory, SeedChoosesTheLoads) {
  // Builds a new instrument on each call, so equal streams for seed 5 come from the seed and not
  // from shared state.
  auto frames = [](uint64_t seed) {
    auto ind = MakeInstrument("continuous", {.seed = seed});
    return Bytes(Drive(*ind, 0, 20));
  };
  EXPECT_EQ(frames(5), frames(5));
  EXPECT_NE(frames(5), frames(6));
}

// Both models hold the same Scale. The indicator's T takes 12.34 lb as tare, and the host, asked
// at the same instant but after it, must already report that value.
TEST(InstrumentFactory, ModelsSharingAScaleSeeEachOthersTare) {
  ScaleOptions still;
  still.cycle = false;
  still.zeroOffsetLb = 0;
  auto scale = std::make_shared<Scale>(still);
  scale->PutLoad(0, 12.34);
  ContinuousOptions quiet;
  // Keeps the indicator from streaming; here it serves just to pass the tare command on.
  quiet.quiet = true;
  ContinuousIndicator indicator(scale, quiet);
  HostPort host(scale, {});
  indicator.Receive(5.0, "T");
  host.Receive(5.0, "\0022UD\r");
  EXPECT_EQ(Bytes(Drive(host, 5.0, 6.0)), "2 UD   12.34\r");
}

}  // namespace
}  // namespace sd::sim
