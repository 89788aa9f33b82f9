// The wire between two UARTs: characters worked out bit by bit by hand, as a
// receiver at its own settings samples what the sender put on the line.
#include "sim/uart_model.h"

#include <gtest/gtest.h>

#include <string>

namespace sd::sim {
namespace {

constexpr UartSettings k7E1{9600, 'E', 7, 1};
constexpr UartSettings k7O1{9600, 'O', 7, 1};
constexpr UartSettings k7N1{9600, 'N', 7, 1};
constexpr UartSettings k8N1{9600, 'N', 8, 1};
constexpr UartSettings k7E2{9600, 'E', 7, 2};
constexpr UartSettings k8N1At4800{4800, 'N', 8, 1};
constexpr UartSettings k8N1At300{300, 'N', 8, 1};

struct Case {
  const char* what;
  UartSettings sender;
  UartSettings receiver;
  std::string sent;
  std::string read;
  long errors;
};

// 'A' 0x41 has two ones in its seven bits, 'C' 0x43 three, CR 0x0D three:
// even parity puts 0, 1, 1 in the eighth bit, odd parity 1, 0, 0.
const Case kCases[] = {
    {"same settings 7E1", k7E1, k7E1, "AC\r\x7f", "AC\r\x7f", 0},
    {"same settings 8N1", k8N1, k8N1, std::string("\x00\xff\x80 z", 5),
     std::string("\x00\xff\x80 z", 5), 0},
    {"same settings 7O1 at 300", {300, 'O', 7, 1}, {300, 'O', 7, 1}, "02\r", "02\r", 0},
    {"7E1 read at 8N1: the parity is bit 7", k7E1, k8N1, "AC\r", "A\xC3\x8D", 0},
    {"7O1 read at 8N1: the parity is bit 7", k7O1, k8N1, "AC\r",
     "\xC1"
     "C\x0D",
     0},
    // Every character fails the check and reads as 0x00.
    {"even parity read as odd", k7E1, k7O1, "AC\r", std::string(3, '\0'), 3},
    {"odd parity read as even", k7O1, k7E1, "AC", std::string(2, '\0'), 2},
    // The receiver takes bit 7 for parity: 'A' (bit 7 clear, two ones) passes
    // even parity, 'C' fails it, 0xC3 passes with its top bit dropped.
    {"8N1 read at 7E1", k8N1, k7E1, "AC\xC3", std::string("A\0C", 3), 1},
    // The stop bit sampled where the parity bit is: a 0 there is a framing error.
    {"7E1 read at 7N1", k7E1, k7N1, "AC", std::string("\0C", 2), 1},
    // Only the first stop bit is checked: the second is idle line to it.
    {"two stop bits read at one", k7E2, k7E1, "AC\r", "AC\r", 0},
    {"one stop bit read at two", k7E1, k7E2, "AC\r", "AC\r", 0},
    // 0xF0 at 9600: bits 0 0000 1111 1. At 4800 each sample falls on a
    // sender's edge and reads the bit that begins there: sender bits 1, 3,
    // 5, ... give start 0, data 0 1 1 1 1 1 1 1 and a high stop bit.
    {"9600 read at 4800", k8N1, k8N1At4800, "\xF0", "\xFE", 0},
    // 0x0F at 4800: bits 0 1111 0000 1. At 9600 the first character samples
    // sender bits 0.25, 0.75 (data 0), 1.25 ... 4.25 (data 1), stop 4.75; the
    // edge at bit 5 starts a second one: data 0 x7, then 1 at 9.25, stop 9.75.
    {"4800 read at 9600", k8N1At4800, k8N1, "\x0F", "\xFE\x80", 0},
    // A 300-baud character is 32 bit times of a 9600 receiver: the low start
    // bit and zeros fill a whole character, a break or a framing error, one
    // per falling edge.
    {"300 read at 9600: a long low line", k8N1At300, k8N1, std::string(2, '\0'),
     std::string(2, '\0'), 2},
    {"300 read at 9600: 0x55", k8N1At300, k8N1, "\x55", std::string(5, '\0'), 5},
};

TEST(UartWire, HandWorkedCharacters) {
  for (const Case& c : kCases) {
    UartWire wire(c.sender, c.receiver);
    const double end = wire.SendAll(0.5, c.sent);
    EXPECT_EQ(wire.Receive(end + 1.0), c.read) << c.what;
    EXPECT_EQ(wire.Errors(), c.errors) << c.what;
    EXPECT_FALSE(wire.NextReceived().has_value()) << c.what;
  }
}

// Read in pieces as time passes, the line gives what it gives read at once,
// and a character is delivered only once its first stop bit is sampled.
TEST(UartWire, ReadingAsTimePassesGivesTheSameBytesNoEarlierThanTheirStopBit) {
  const std::string frame =
      "\x02"
      "04 0012340000200\r";
  for (const Case& c : kCases) {
    UartWire wire(c.sender, c.receiver);
    const double end = wire.SendAll(0.0, frame + frame);
    std::string pieces;
    for (double t = 0; t < end + 1.0; t += 0.0007) {
      const std::optional<double> next = wire.NextReceived();
      const std::string got = wire.Receive(t);
      if (!got.empty()) {
        ASSERT_TRUE(next.has_value()) << c.what;
        EXPECT_LE(*next, t) << c.what;
      }
      pieces += got;
    }
    EXPECT_EQ(pieces, ReadAs(c.sender, c.receiver, frame + frame)) << c.what;
  }
}

TEST(UartWire, FramesApartResynchroniseOnEachStartBit) {
  // 7E1 read at 8N1 at the same speed: whatever the gap, each character is
  // read whole with its parity in bit 7.
  UartWire wire(k7E1, k8N1);
  wire.SendAll(0.0, "AC");
  wire.SendAll(0.1234567, "AC");
  EXPECT_EQ(wire.Receive(1.0),
            "A\xC3"
            "A\xC3");
}

TEST(UartWire, ANewReceiverSettingLosesTheCharacterInProgress) {
  UartWire wire(k8N1, k8N1);
  wire.SendAll(0.0, "A");
  wire.SendAll(0.01, "B");
  // Set anew in the middle of 'A' (0 1000 0010 1): the edge after bit 7
  // starts a character of its own (0, then the stop bit and idle line: 0xFF),
  // then 'B' is read whole.
  wire.SetReceiver(k8N1, 5.0 / 9600);
  EXPECT_EQ(wire.Receive(1.0),
            "\xFF"
            "B");
}

}  // namespace
}  // namespace sd::sim
