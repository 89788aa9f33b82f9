/*
 * Sends requests to a host port in virtual time and compares the text that comes back, and in
 * places the time of each byte, with what is expected. Still() makes a port whose scale changes
 * only when a test acts on it, Request() frames a body, and Ask() delivers it and gathers one
 * second of output. Loads go on well before the first question, at 5.0 or a few seconds after a
 * change, so that the weight has settled by then. Actions reach the scale either directly through
 * port.scale() or as downloads over the line, and the replies show that both work on the same
 * state.
 */
#include "sim/host_port.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/drive.h"

namespace sd::sim {
namespace {

using test::Bytes;
using test::Drive;
using test::kChar9600;

// With the cycle off no load comes or goes by itself, and the zero offset of 0 makes an empty
// platform read 0.00 unless a test asks for a residual.
HostPortOptions Still(int address = 2, double zeroOffsetLb = 0) {
  HostPortOptions o;
  o.scale.cycle = false;
  o.scale.zeroOffsetLb = zeroOffsetLb;
  o.address = address;
  return o;
}

// Frames a body as STX, address, body, CR. Starting from a std::string makes each + a
// concatenation; two chars added together would give an int instead.
std::string Request(std::string body, char address = '2') {
  return std::string(1, '\x02') + address + body + "\r";
}

// What the port answers to `bytes` sent at `at` (everything up to 1 s later).
std::string Ask(HostPort& port, double at, const std::string& bytes) {
  port.Receive(at, bytes);
  return Bytes(Drive(port, at, at + 1));
}

struct ReplyCase {
  const char* name;
  int address;
  std::string request;
  const char* reply;  // "" for silence
};

// Each case runs with 12.34 lb on and a tare of 2.00 lb, hence the net of 10.34, which is above
// setpoint 1 (10.00) and below setpoint 2 (25.00). Weights fill 8 characters after the echoed
// letters and setpoints 7. In "\0022U" the octal escape ends after three digits, so the 2 that
// follows is the address character.
const ReplyCase kReplies[] = {
    {"gross", 2, Request("UC"), "2 UC   12.34\r"},
    {"tare", 2, Request("UD"), "2 UD    2.00\r"},
    {"net", 2, Request("UE"), "2 UE   10.34\r"},
    {"displayed", 2, Request("UB"), "2 UB   10.34\r"},
    {"status", 2, Request("UI"), "2 UIAA\r"},  // net; setpoint 1 (10 lb) on
    {"setpoint 1", 2, Request("UL"), "2 UL  10.00\r"},
    {"setpoint 4", 2, Request("UO"), "2 UO  75.00\r"},
    {"own address 9", 9, Request("UC", '9'), "9 UC   12.34\r"},
    {"other address silent", 2, Request("UC", '3'), ""},
    {"address 9 ignores 2", 9, Request("UC"), ""},
    {"empty body silent", 2, Request(""), ""},
    {"unknown body silent", 2, Request("UZ"), ""},
    {"read with data silent", 2, Request("UC1"), ""},
    {"lower case silent", 2, Request("uc"), ""},
    {"no STX silent", 2, "2UC\r", ""},
    {"noise then a request", 2, "xx\r\r" + Request("UD"), "2 UD    2.00\r"},
    {"STX restarts a request", 2, "\0022U" + Request("UE"), "2 UE   10.34\r"},
    {"extra CR after a read", 2, Request("UL") + "\r", "2 UL  10.00\r"},
    {"overlong request silent", 2, Request("UC" + std::string(40, '0')), ""},
    {"download not answered", 2, Request("DD00000100"), ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure rather
// than the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class HostReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HostReply, AnswerOnTheLine) {
  const ReplyCase& c = GetParam();
  HostPort port(Still(c.address));
  port.scale().PutLoad(0, 12.34);
  // Tares are given in hundredths, so 200 is 2.00 lb; with true, a value that is not a whole
  // division is refused, not rounded.
  port.scale().SetTare(200, true);
  EXPECT_EQ(Ask(port, 5.0, c.request), c.reply);
}

INSTANTIATE_TEST_SUITE_P(Requests, HostReply, testing::ValuesIn(kReplies), test::CaseName());

// The places the program takes its values from.
TEST(HostPort, ValuesStandWhereTheProgramTakesThem) {
  HostPort port(Still());
  port.scale().PutLoad(0, 1.0);
  // 1.00 lb gross less 3.00 lb tare gives a net below zero, which exercises the minus sign in the
  // weight field and the minus bit in the status.
  port.scale().SetTare(300, true);  // net -2.00
  std::string line = Ask(port, 5.0, Request("UE"));
  ASSERT_EQ(line.back(), '\r');
  line.pop_back();
  // Counting back from the end pins the 8 characters just before the CR, sign and padding
  // included, whatever stands in front of them.
  EXPECT_EQ(line.substr(line.size() - 8), "   -2.00");
  line = Ask(port, 6.0, Request("UI"));
  // An assertion that stops the test, because the two checks below index characters 4 and 5
  // directly.
  ASSERT_GE(line.size(), 6u);
  EXPECT_EQ(line[4], 0x40 | 1 | 2);  // character 5: net, minus
  EXPECT_EQ(line[5], 0x40);          // character 6: no setpoint reached
  line = Ask(port, 7.0, Request("UM"));
  line.pop_back();
  EXPECT_EQ(line.substr(line.size() - 7), "  25.00");
}

TEST(HostPort, ReplyThirtyMillisecondsAfterTheCrPacedAtTheLineSpeed) {
  HostPort port(Still());
  // At 10 bits a character, 4800 baud takes about 2.083 ms for each one.
  port.SetLine(4800, 10);
  port.Receive(5.0, Request("UC"));
  const auto out = Drive(port, 5.0, 6.0);
  ASSERT_EQ(out.size(), 13u);
  for (size_t i = 0; i < out.size(); ++i) {
    // A byte counts as sent when its last bit has left. The first is due at 5.03 + 0.00208 =
    // 5.03208 and the thirteenth at 5.03 + 0.02708 = 5.05708.
    EXPECT_NEAR(out[i].at, 5.03 + static_cast<double>(i + 1) * 10 / 4800, 1e-9) << i;
  }
  // With the reply gone there is no further wake-up time; a port that still named one would keep
  // its driver busy for nothing.
  EXPECT_EQ(port.NextTransmit(6.0), kNever);
}

// The eight digits after DD are hundredths and add to the tare in force: 25.00, then 2.50 more
// gives 27.50. The three bad downloads that follow must each leave that figure alone, which the
// last two reads confirm, the net being 30.00 - 27.50 = 2.50.
TEST(HostPort, ChainTareIsAddedAndOffDivisionIgnored) {
  HostPort port(Still());
  port.scale().PutLoad(0, 30);
  EXPECT_EQ(Ask(port, 5.0, Request("DD00002500")), "");
  EXPECT_EQ(Ask(port, 5.2, Request("UD")), "2 UD   25.00\r");
  Ask(port, 5.4, Request("DD00000250"));
  EXPECT_EQ(Ask(port, 5.6, Request("UD")), "2 UD   27.50\r");
  Ask(port, 5.8, Request("DD00000001"));  // not a whole 0.02
  Ask(port, 6.0, Request("DD0000100"));   // seven digits
  Ask(port, 6.2, Request("DD0000010x"));
  EXPECT_EQ(Ask(port, 6.4, Request("UD")), "2 UD   27.50\r");
  EXPECT_EQ(Ask(port, 6.6, Request("UE")), "2 UE    2.50\r");
}

// DL to DO set setpoints 1 to 4 from seven digits of hundredths, and UL to UO read them back. In
// the second status character setpoint n adds bit n-1 to 0x40, so setpoints 1 and 3 give 0x40 + 1
// + 4 = 0x45, 'E'.
TEST(HostPort, SetpointsAreKeptAndStatusBFollowsTheWeight) {
  HostPort port(Still());
  port.scale().PutLoad(0, 30);
  Ask(port, 5.0, Request("DL0002500"));
  Ask(port, 5.2, Request("DM0003500"));
  Ask(port, 5.4, Request("DN0000000"));
  Ask(port, 5.6, Request("DO0000001"));  // not a whole 0.02: kept at 75.00
  Ask(port, 5.8, Request("DO000100"));   // six digits: ignored
  // The added CR completes an empty request, which must not bring a second reply or spoil the
  // first.
  EXPECT_EQ(Ask(port, 6.0, Request("UL") + "\r"), "2 UL  25.00\r");
  EXPECT_EQ(Ask(port, 6.2, Request("UM") + "\r"), "2 UM  35.00\r");
  EXPECT_EQ(Ask(port, 6.4, Request("UN") + "\r"), "2 UN   0.00\r");
  EXPECT_EQ(Ask(port, 6.6, Request("UO") + "\r"), "2 UO  75.00\r");
  EXPECT_EQ(Ask(port, 6.8, Request("UI")), "2 UI@E\r");  // setpoints 1 and 3 on
  // The change of load sets the scale swinging, so the next question waits three seconds for it to
  // settle. At 40 lb setpoint 2, now 35.00, joins in and the status becomes 'G'.
  port.scale().PutLoad(7.0, 40);
  EXPECT_EQ(Ask(port, 10.0, Request("UI")), "2 UI@G\r");  // 1, 2 and 3
  port.scale().PutLoad(11.0, 0);
  // Setpoint 3 stays on at an empty platform because reaching the value is enough: 0.00 against
  // 0.00. The backquote is 0x40 with the zero-captured bit 0x20.
  EXPECT_EQ(Ask(port, 14.0, Request("UI")), "2 UI`D\r");  // zero captured; 3 (0.00) only
}

// The setpoint field is 7 characters, the point among them: a download that
// it could not show, in the units of the moment or after a change of units,
// is ignored and the read-back keeps the 7 characters of the value held.
struct FieldCase {
  const char* name;
  const char* units;  // the control sent first: "B~" lb, "D~" kg
  const char* download;
  const char* readBack;  // after the units are back to lb
};

const FieldCase kFieldCases[] = {
    {"largest that fits", "B~", "DL0999998", "2 UL9999.98\r"},
    {"eight characters ignored", "B~", "DL1000000", "2 UL  10.00\r"},
    {"seven digits ignored", "B~", "DL9999998", "2 UL  10.00\r"},
    {"kg that fits in lb", "D~", "DL0400000", "2 UL8818.50\r"},
    {"kg too long once in lb", "D~", "DL0500000", "2 UL  10.00\r"},
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class HostSetpointField : public testing::TestWithParam<FieldCase> {};

TEST_P(HostSetpointField, ReadBackNeverLongerThanTheField) {
  const FieldCase& c = GetParam();
  HostPort port(Still());
  // The units go first because the digits of the download are taken in the units in force when it
  // arrives.
  Ask(port, 5.0, Request(std::string("DK") + c.units));
  Ask(port, 5.2, Request(c.download));
  // Back to lb before the read, so that one expected text format serves both units and the
  // conversion itself is put to the test.
  Ask(port, 5.4, Request("DKB~"));
  EXPECT_EQ(Ask(port, 5.6, Request("UL")), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Downloads, HostSetpointField, testing::ValuesIn(kFieldCases),
                         test::CaseName());

// The three replies are those to UC, UD and UI once the control has acted; the control is the pair
// of characters that follows DK.
struct ControlCase {
  const char* name;
  std::string control;
  const char* gross;
  const char* tare;
  const char* status;
};

const ControlCase kControls[] = {
    {"autotare", "P~", "2 UC   12.34\r", "2 UD   12.34\r", "2 UIA@\r"},
    {"clear tare", "H~", "2 UC   12.34\r", "2 UD    0.00\r", "2 UI@A\r"},
    {"kg", "D~", "2 UC    5.60\r", "2 UD    0.90\r", "2 UIQA\r"},
    {"lb", "B~", "2 UC   12.34\r", "2 UD    2.00\r", "2 UIAA\r"},
    {"clear accumulators", "@\x7F", "2 UC   12.34\r", "2 UD    2.00\r", "2 UIAA\r"},
    {"print", "A~", "2 UC   12.34\r", "2 UD    2.00\r", "2 UIAA\r"},
    {"unknown pair", "A\x7F", "2 UC   12.34\r", "2 UD    2.00\r", "2 UIAA\r"},
};

void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name;
}

class HostControl : public testing::TestWithParam<ControlCase> {};

// The control itself must bring silence; its effect is read back afterwards with three ordinary
// requests.
TEST_P(HostControl, ActsOnTheScaleWithoutAnswer) {
  const ControlCase& c = GetParam();
  HostPort port(Still());
  port.scale().PutLoad(0, 12.34);
  port.scale().SetTare(200, true);
  EXPECT_EQ(Ask(port, 5.0, Request("DK" + c.control)), "");
  EXPECT_EQ(Ask(port, 5.2, Request("UC")), c.gross);
  EXPECT_EQ(Ask(port, 5.4, Request("UD")), c.tare);
  EXPECT_EQ(Ask(port, 5.6, Request("UI")), c.status);
}

INSTANTIATE_TEST_SUITE_P(Controls, HostControl, testing::ValuesIn(kControls), test::CaseName());

// The residual of 0.06 lb gives the zero control something to remove. Each print then adds the
// settled net to the accumulators, so two prints of 12.34 make a count of 2 and a sum of 2 x 1234
// = 2468 hundredths, until the clear control returns both to 0.
TEST(HostPort, ZeroControlCapturesZeroAndPrintAccumulates) {
  HostPort port(Still(2, 0.06));
  EXPECT_EQ(Ask(port, 5.0, Request("UC")), "2 UC    0.06\r");
  EXPECT_EQ(Ask(port, 5.2, Request("UI")), "2 UI@@\r");
  Ask(port, 5.4, Request("DK`~"));
  EXPECT_EQ(Ask(port, 5.6, Request("UC")), "2 UC    0.00\r");
  EXPECT_EQ(Ask(port, 5.8, Request("UI")), "2 UI`@\r");  // zero captured
  port.scale().PutLoad(6, 12.34);
  Ask(port, 9.0, Request("DKA~"));
  Ask(port, 9.2, Request("DKA~"));
  EXPECT_EQ(port.scale().accumulatedCount(), 2);
  EXPECT_EQ(port.scale().AccumulatedNet(), 2468);
  Ask(port, 9.4, Request("DK@\x7F"));
  EXPECT_EQ(port.scale().accumulatedCount(), 0);
  EXPECT_EQ(port.scale().AccumulatedNet(), 0);
}

TEST(HostPort, RequestsArrivingInPiecesAndBackToBack) {
  HostPort port(Still());
  port.scale().PutLoad(0, 12.34);
  // Cut in the middle of the body, so the port has to keep a partial request from one Receive to
  // the next.
  port.Receive(5.0, "\0022U");
  port.Receive(5.001, "C\r\0022UE\r");
  const auto out = Drive(port, 5.0, 6.0);
  EXPECT_EQ(Bytes(out), "2 UC   12.34\r2 UE   12.34\r");
  ASSERT_EQ(out.size(), 26u);
  // Both CRs arrive at 5.001, which puts the start of the first answer at 5.031. The second
  // answer's first byte is the 14th character from there: it waits for the line but adds no delay
  // of its own.
  EXPECT_NEAR(out[13].at, 5.031 + 14 * kChar9600, 1e-9);  // behind the first answer
}

}  // namespace
}  // namespace sd::sim
