/*
 * Checks how received bytes are grouped into bursts by the silence between them, measured in
 * character times of the current line settings. Reads go into Add with their times; it returns the
 * bursts they completed, and Flush gives up the one still open. OverAt tells when the open burst
 * will count as ended, so that a waiting caller knows when to look again.
 */
#include "port/receive_bursts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sd {
namespace {

using Burst = ReceiveBursts::Burst;

struct Read {
  double time;
  std::string bytes;
};

struct Case {
  const char* name;
  LineSettings line;
  std::vector<Read> reads;
  std::vector<Burst> bursts;  // those completed by the reads, then the one flushed
};

TEST(ReceiveBursts, BytesLessThanTwoCharacterTimesApartShareALineOfAtMost32) {
  // A read's time is when its last byte was there, so its earlier bytes are counted back. At 9600
  // 7E1 a character takes 10/9600 s, or 1.04 ms, and the limit is 2.08 ms. "FGH" read at 1.005 had
  // its F complete by 1.0029, which is 2.9 ms after E, so a new burst starts; twelve bytes take
  // 12.5 ms and leave no gap. A burst carries the time of the read that began it.
  const Case cases[] = {
      {"9600 7E1: 1 ms apart is one burst (a character is 1.04 ms)",
       {9600, 'E', 7, 1},
       {{1.000, "A"}, {1.001, "B"}, {1.002, "C"}},
       {{1.000, "ABC"}}},
      {"9600 7E1: 2.1 ms is two character times: the next burst",
       {9600, 'E', 7, 1},
       {{1.000, "A"}, {1.0021, "B"}},
       {{1.000, "A"}, {1.0021, "B"}}},
      {"300 8N1: 60 ms apart is still one burst (a character is 33 ms)",
       {300, 'N', 8, 1},
       {{1.0, "A"}, {1.06, "B"}, {1.2, "C"}},
       {{1.0, "AB"}, {1.2, "C"}}},
      {"115200 8N2: 0.2 ms apart is two bursts",
       {115200, 'N', 8, 2},
       {{1.0, "A"}, {1.0002, "B"}},
       {{1.0, "A"}, {1.0002, "B"}}},
      {"a read of 70 bytes: lines of 32, 32 and 6",
       {9600, 'E', 7, 1},
       {{2.0, std::string(70, 'x')}},
       {{2.0, std::string(32, 'x')}, {2.0, std::string(32, 'x')}, {2.0, std::string(6, 'x')}}},
      {"a full line ends where the next read goes on",
       {9600, 'E', 7, 1},
       {{2.0, std::string(31, 'x')}, {2.001, "yz"}},
       {{2.0, std::string(31, 'x') + "y"}, {2.001, "z"}}},
      {"a read of 12 bytes 5 ms after the last: they took 12.5 ms on the line, so one burst",
       {9600, 'E', 7, 1},
       {{1.000, "ABCDE"}, {1.005, "FGHIJKLMNOPQ"}},
       {{1.000, "ABCDEFGHIJKLMNOPQ"}}},
      {"a read of 3 bytes 5 ms after the last: 2 ms silent between, the next burst",
       {9600, 'E', 7, 1},
       {{1.000, "ABCDE"}, {1.005, "FGH"}},
       {{1.000, "ABCDE"}, {1.005, "FGH"}}},
      {"a read that finds nothing soon after leaves the burst open",
       {9600, 'E', 7, 1},
       {{1.0, "A"}, {1.001, ""}, {1.002, "B"}},
       {{1.0, "AB"}}},
      {"a read that finds nothing two character times on ends the burst",
       {9600, 'E', 7, 1},
       {{1.0, "A"}, {1.0021, ""}, {1.0022, "B"}},
       {{1.0, "A"}, {1.0022, "B"}}},
  };
  for (const Case& c : cases) {
    ReceiveBursts bursts;
    bursts.SetLine(c.line);
    std::vector<Burst> got;
    for (const Read& read : c.reads) {
      for (Burst& b : bursts.Add(read.time, read.bytes)) got.push_back(std::move(b));
    }
    if (auto last = bursts.Flush()) got.push_back(*last);
    // The first Flush must have emptied the state: a second one finds nothing, even when the first
    // had nothing to give.
    EXPECT_EQ(bursts.Flush(), std::nullopt) << c.name;
    ASSERT_EQ(got.size(), c.bursts.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, c.bursts[i].bytes) << c.name << ", line " << i;
      EXPECT_DOUBLE_EQ(got[i].time, c.bursts[i].time) << c.name << ", line " << i;
    }
  }
}

// The wait wakes at OverAt: a read that finds nothing then ends the burst,
// at any speed, so that it is written without waiting for another event.
TEST(ReceiveBursts, AnEmptyReadAtOverAtEndsTheBurst) {
  const LineSettings lines[] = {{300, 'E', 7, 1}, {9600, 'E', 7, 1}, {115200, 'N', 8, 2}};
  for (const LineSettings& line : lines) {
    SCOPED_TRACE(line.baud);
    ReceiveBursts bursts;
    bursts.SetLine(line);
    // With no burst open there is nothing to wake for.
    EXPECT_EQ(bursts.OverAt(), kForever);
    EXPECT_TRUE(bursts.Add(1.0, "AB").empty());
    const double over = bursts.OverAt();
    // Bits on the wire per character: a start bit, the data bits, a parity bit unless parity is
    // 'N', and the stop bits. That makes 10 for 7E1 and 11 for 8N2.
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    // At 300 baud 7E1 this is 20/300 s, about 67 ms after the read; at 115200 8N2 it is 22/115200
    // s, about 0.19 ms.
    EXPECT_DOUBLE_EQ(over, 1.0 + 2.0 * bits / line.baud);
    // The largest double below the limit still leaves the burst open, while the limit itself ends
    // it. If Add and OverAt rounded differently, a caller waking exactly at OverAt would find the
    // burst unfinished.
    EXPECT_TRUE(bursts.Add(std::nextafter(over, 0.0), "").empty());
    EXPECT_EQ(bursts.Add(over, ""), (std::vector<Burst>{{1.0, "AB"}}));
    EXPECT_EQ(bursts.OverAt(), kForever);
  }
}

}  // namespace
}  // namespace sd
