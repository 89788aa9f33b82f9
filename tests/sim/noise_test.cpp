// Whatever arrives on the line, a model answers only what it was asked, in
// whole replies, and never stalls the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "sim/continuous_indicator.h"
#include "sim/host_port.h"
#include "sim/parts_counter.h"
#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;

// Bytes biased towards the ones the parsers look at.
std::string Noise(uint64_t& state, size_t n) {
  static constexpr char kAlphabet[] = "\002\r\n2345UDKCEIBLMNOPTASZ0123456789.~\x7f@`HA";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto r = static_cast<unsigned>(state >> 33);
    out += r % 8 == 0 ? static_cast<char>(r >> 8) : kAlphabet[(r >> 8) % (sizeof kAlphabet - 1)];
  }
  return out;
}

// Feeds 20 s of noise in small pieces, every third piece a request the
// instrument knows, and returns everything sent back.
std::string Feed(Instrument& instrument, uint64_t seed, std::initializer_list<const char*> known) {
  std::string back;
  double t = 0;
  for (size_t i = 0; i < 400; ++i) {
    const double next = t + 0.05;
    back += Bytes(Drive(instrument, t, next));
    instrument.Receive(next, i % 3 == 0 ? std::string(known.begin()[i / 3 % known.size()])
                                        : Noise(seed, 1 + i % 23));
    t = next;
  }
  return back + Bytes(Drive(instrument, t, t + 5));
}

TEST(Noise, HostPortAnswersOnlyWholeLinesForItsAddress) {
  HostPort port;
  const std::string back = Feed(port, 1,
                                {"\0022UC\r", "\0022UI\r", "\0022UL\r\r", "\0022DKP~\r",
                                 "\0022DD00000100\r", "\0023UC\r", "\0029UI\r"});
  ASSERT_FALSE(back.empty());
  size_t start = 0, lines = 0;
  while (start < back.size()) {
    const size_t cr = back.find('\r', start);
    ASSERT_NE(cr, std::string::npos);
    const std::string line = back.substr(start, cr - start);
    EXPECT_EQ(line.substr(0, 2), "2 ") << line;
    EXPECT_TRUE(line.size() == 6 || line.size() == 11 || line.size() == 12) << line;
    start = cr + 1;
    ++lines;
  }
  EXPECT_GT(lines, 5u);
}

TEST(Noise, PartsCounterSendsOnlyWholePrintouts) {
  PartsCounter pc;
  const std::string back = Feed(pc, 2, {"P\r", "T\r", "A0.25\r\n", "S0010\r", "P\r\n", "C\r"});
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.size() % 102, 0u);
  for (size_t i = 0; i < back.size(); i += 102) {
    EXPECT_EQ(back.substr(i, 7), "\002GROSS ");
    EXPECT_EQ(back.substr(i + 96, 6), " pcs\r\n");
  }
}

TEST(Noise, IndicatorKeepsItsFramesWhole) {
  ContinuousIndicator ind;
  const std::string back = Feed(ind, 3, {"P", "T", "C", "Z"});
  size_t frames = 0;
  for (size_t i = 0; i < back.size();) {
    ASSERT_EQ(back[i], '\002') << i;
    if (back.compare(i + 1, 5, "GROSS") == 0) {
      i += 61;  // a printout
      continue;
    }
    ASSERT_EQ(back[i + 16], '\r') << i;
    i += 17;
    ++frames;
  }
  EXPECT_GE(frames, 150u);
}

}  // namespace
}  // namespace sd::sim
