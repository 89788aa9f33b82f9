/*
 * Sends command lines to a parts counter and compares the printout that a later "P" CR brings. The
 * printout is the window on the counter's state: gross, tare, net, APW and the count worked out
 * from them. Commands act when their CR arrives, and their effects stay until a later command
 * changes them, so a case can chain several before printing. The last tests look at timing: the
 * delay after the CR, the spacing of the characters and the queueing of two printouts.
 */
#include "sim/parts_counter.h"

#include <gtest/gtest.h>

#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;
using test::kChar9600;

// The load goes on at 0 and the commands come at 5.0, so the weight is settled when a sample or a
// tare is taken from it.
PartsCounter Still(double loadLb, double zeroOffsetLb = 0) {
  PartsCounterOptions o;
  o.scale.cycle = false;
  o.scale.zeroOffsetLb = zeroOffsetLb;
  PartsCounter pc(o);
  pc.scale().PutLoad(0, loadLb);
  return pc;
}

// The commands string may hold several lines, each with its own ending; the printout is given
// without its leading STX, which the test adds.
struct Case {
  const char* name;
  double loadLb, zeroOffsetLb;
  const char* commands;  // sent at 5.0, before "P" CR at 6.0
  const char* printout;  // after the STX
};

// The count is net over APW to a whole number: 10 / 0.25 = 40, 10 / 0.3 = 33.3 prints 33, and it
// stays 0 while the APW is 0. A sample works the other way: S0040 on 10.00 lb gives 10 / 40 =
// 0.2500. A typed tare goes to the nearest 0.02, so 1.234 becomes 1.24. The malformed case sets an
// APW of 0.25 first, so that a bad line wrongly obeyed would show in the APW, the tare or the
// count.
const Case kCases[] = {
    {"nothing sent", 10, 0, "",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"apw", 10, 0, "A0.25\r",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.2500 lb\r\nCOUNT        40 pcs\r\n"},
    {"apw whole and rounded count", 10, 0, "A0.3\r",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.3000 lb\r\nCOUNT        33 pcs\r\n"},
    {"sample size sets the apw", 10, 0, "S0040\r",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.2500 lb\r\nCOUNT        40 pcs\r\n"},
    {"sample with nothing on the scale ignored", 0, 0, "S0010\r",
     "GROSS      0.00 lb\r\nTARE       0.00 lb\r\nNET        0.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"tare value zero filled", 10, 0, "T00002\r",
     "GROSS     10.00 lb\r\nTARE       2.00 lb\r\nNET        8.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"tare value with a point", 10, 0, "T0001.5\r",
     "GROSS     10.00 lb\r\nTARE       1.50 lb\r\nNET        8.50 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"tare rounded to the count by", 10, 0, "T1.234\r",
     "GROSS     10.00 lb\r\nTARE       1.24 lb\r\nNET        8.76 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"autotare", 10, 0, "T\r",
     "GROSS     10.00 lb\r\nTARE      10.00 lb\r\nNET        0.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"count of the net", 10, 0, "T00002\rA0.25\r",
     "GROSS     10.00 lb\r\nTARE       2.00 lb\r\nNET        8.00 lb\r\n"
     "APW      0.2500 lb\r\nCOUNT        32 pcs\r\n"},
    {"clear to home", 10, 0, "A0.25\rT00002\rC\r",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"cr lf endings", 10, 0, "T00002\r\nA0.25\r\n",
     "GROSS     10.00 lb\r\nTARE       2.00 lb\r\nNET        8.00 lb\r\n"
     "APW      0.2500 lb\r\nCOUNT        32 pcs\r\n"},
    {"zero", 0, 0.06, "Z\r",
     "GROSS      0.00 lb\r\nTARE       0.00 lb\r\nNET        0.00 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"residual without zero", 0, 0.06, "",
     "GROSS      0.06 lb\r\nTARE       0.00 lb\r\nNET        0.06 lb\r\n"
     "APW      0.0000 lb\r\nCOUNT         0 pcs\r\n"},
    {"malformed and unknown ignored", 10, 0,
     "A0.25\rA\rA2..5\rA0\rA-1\rQ\rS0000\rS2.5\rC5\rT12a\rZ1\r"
     "A123456789012345678901\rt\r",
     "GROSS     10.00 lb\r\nTARE       0.00 lb\r\nNET       10.00 lb\r\n"
     "APW      0.2500 lb\r\nCOUNT        40 pcs\r\n"},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class PartsCounterCase : public testing::TestWithParam<Case> {};

TEST_P(PartsCounterCase, PrintoutAfterTheCommands) {
  const Case& c = GetParam();
  PartsCounter pc = Still(c.loadLb, c.zeroOffsetLb);
  pc.Receive(5.0, c.commands);
  EXPECT_EQ(pc.NextTransmit(5.0), kNever);  // commands other than print are not answered
  pc.Receive(6.0, "P\r");
  EXPECT_EQ(Bytes(Drive(pc, 6.0, 10)), std::string("\x02") + c.printout);
}

INSTANTIATE_TEST_SUITE_P(Commands, PartsCounterCase, testing::ValuesIn(kCases), test::CaseName());

// The delay runs from the CR and not from the P half a second earlier: the first character ends
// one character time after 6.53. A printout is 102 bytes, the STX, four lines of 20 and the COUNT
// line of 21.
TEST(PartsCounter, PrintoutFollowsTheCrAfterThirtyMillisecondsPaced) {
  PartsCounter pc = Still(10);
  pc.Receive(6.0, "P");
  EXPECT_EQ(pc.NextTransmit(6.0), kNever);  // nothing until the CR
  pc.Receive(6.5, "\r");
  const auto out = Drive(pc, 6.5, 10);
  ASSERT_EQ(out.size(), 102u);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i].at, 6.53 + static_cast<double>(i + 1) * kChar9600, 1e-9) << i;
  }
  EXPECT_EQ(pc.NextTransmit(10), kNever);
}

// Both requests arrive in one piece at 6.0. The second printout's STX is the 103rd character after
// 6.03, so it follows the first without a gap or another 30 ms.
TEST(PartsCounter, SecondPrintQueuesBehindTheFirst) {
  PartsCounter pc = Still(10);
  pc.Receive(6.0, "P\rP\r");
  const auto out = Drive(pc, 6.0, 10);
  ASSERT_EQ(out.size(), 204u);
  EXPECT_EQ(out[102].byte, '\x02');
  EXPECT_NEAR(out[102].at, 6.03 + 103 * kChar9600, 1e-9);
}

}  // namespace
}  // namespace sd::sim
