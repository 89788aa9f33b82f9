// The simulated line with the instrument's own settings fixed, on a real
// pseudo-terminal opened by the program's own opener: the program reads
// what a UART at the settings it set would, both ways.
#include <gtest/gtest.h>

#include <termios.h>

#include <memory>
#include <string>

#include "platform/pty.h"
#include "platform/serial_opener.h"
#include "sim/echo_instrument.h"
#include "sim/instrument_factory.h"
#include "sim/line_server.h"
#include "sim/uart_model.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

using sim::UartSettings;
using testing::DeviceReadFor;

constexpr const char* kMissing = "/dev/scaledemo-no-such-port";

// What the program's own open on a pseudo-terminal lets the far end read back.
TEST(UartLine, TheProgramsSettingsAsThePseudoTerminalCarriesThem) {
  struct Case {
    LineSettings set;
    UartSettings read;
  };
  const Case cases[] = {
      {{9600, 'E', 7, 1}, {9600, 'E', 7, 1}},
      {{300, 'O', 7, 2}, {300, 'O', 7, 2}},
      {{115200, 'N', 8, 1}, {115200, 'N', 8, 1}},
      {{4800, 'N', 7, 2}, {4800, 'N', 7, 2}},  // carried by ISTRIP
  };
  Pty pty;
  testing::Fd kept(::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY));
  DeviceOpener opener(pty.slavePath(), kMissing);
  for (const Case& c : cases) {
    auto device = opener.Open(1, c.set);
    termios settings{};
    ASSERT_EQ(tcgetattr(kept.fd, &settings), 0);
    EXPECT_EQ(sim::ProgramLineOf(settings), c.read) << c.set.baud << c.set.parity;
    device->Close();
  }
}

// Sends `bytes` from the program at `program` to an echo at 7E1, 9600, and
// returns what comes back within a generous bound.
std::string EchoedAt(const LineSettings& program, const std::string& bytes, std::size_t want) {
  sim::SimulatedLine line;
  line.FixInstrumentLine({9600, 'E', 7, 1});
  line.SetInstrument(std::make_unique<sim::EchoInstrument>());
  DeviceOpener opener(line.SlavePath(), kMissing);
  auto device = opener.Open(1, program);
  device->Write(bytes);
  std::string got;
  DeviceReadFor(*device, got, want, want == 0 ? 0.3 : 3.0);
  device->Close();
  return got;
}

TEST(UartLine, WhatTheProgramSendsAtOtherSettingsReachesTheInstrumentAsItsUartReadsIt) {
  struct Case {
    const char* what;
    LineSettings program;
    std::string sent;
    std::string back;
  };
  const Case cases[] = {
      {"same settings", {9600, 'E', 7, 1}, "AC\r", "AC\r"},
      // 'A' (two ones) has the even parity bit 0 in bit 7 and passes; 'C'
      // (three ones) fails and the echo sends back 0x00, which reads 0x00.
      {"8N1 to 7E1", {9600, 'N', 8, 1}, "AC", std::string("A\0", 2)},
      // Odd parity read as even: every character fails, twice.
      {"7O1 to 7E1", {9600, 'O', 7, 1}, "AC", std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EchoedAt(c.program, c.sent, c.back.size()), c.back) << c.what;
  }
}

TEST(UartLine, TheInstrumentAnswersOnlyWhatItCouldRead) {
  struct Case {
    LineSettings program;
    bool answered;
  };
  // The second stop bit is idle line to the instrument's UART.
  const Case cases[] = {
      {{9600, 'E', 7, 1}, true},   {{9600, 'E', 7, 2}, true},  {{4800, 'E', 7, 1}, false},
      {{19200, 'E', 7, 1}, false}, {{9600, 'O', 7, 1}, false},
  };
  for (const Case& c : cases) {
    sim::SimulatedLine line;
    line.FixInstrumentLine({9600, 'E', 7, 1});
    line.SetInstrument(sim::MakeInstrument("host", {}));
    DeviceOpener opener(line.SlavePath(), kMissing);
    auto device = opener.Open(1, c.program);
    device->Write(
        "\x02"
        "2UC\r");
    std::string got;
    DeviceReadFor(*device, got, 13, c.answered ? 3.0 : 0.4);
    device->Close();
    if (c.answered) {
      EXPECT_EQ(got.substr(0, 4), "2 UC") << c.program.baud << c.program.stopBits;
    } else {
      EXPECT_EQ(got, "") << c.program.baud << c.program.parity;
    }
  }
}

}  // namespace
}  // namespace sd::platform
