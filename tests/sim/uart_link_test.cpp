// An instrument at its own line settings and a program at its own: what
// each reads of the other, in virtual time.
#include "sim/uart_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/continuous_indicator.h"
#include "sim/host_port.h"

namespace sd::sim {
namespace {

// Everything the program's receiver gets from `link` by `until`, waking
// when the link says as a line server would.
std::string Heard(UartLink& link, double from, double until) {
  // Steps from one wake-up time to the next and takes the bytes due at each. The cap on the rounds
  // ends the test even if the link kept naming a time that does not advance, and the last Transmit
  // collects what is due by the end.
  std::string got;
  double t = from;
  for (int i = 0; i < 1000000; ++i) {
    const double next = link.NextTransmit(t);
    if (next > until) break;
    got += link.Transmit(next);
    t = next;
  }
  return got + link.Transmit(until);
}

// An empty platform: every frame the same.
std::unique_ptr<Instrument> StillIndicator() {
  // The zero residual keeps its default, which is why the frames below carry 000006 on an empty
  // platform.
  ContinuousOptions o;
  o.scale.cycle = false;
  return std::make_unique<ContinuousIndicator>(o);
}

// Gives what an 8-bit receiver without parity sees of 7-bit text sent with parity. For even
// parity, '4' (0x34, three ones) becomes 0xB4 and '0' (0x30, two ones) stays. The text must come
// in with bit 7 clear, as that bit would be counted too.
std::string SetBit7ForEvenParity(std::string text, bool odd) {
  for (char& c : text) {
    const bool ones = (__builtin_popcount(static_cast<unsigned char>(c)) & 1) != 0;
    if (ones != odd) c = static_cast<char>(c | 0x80);
  }
  return text;
}

TEST(UartLink, FramesReachAProgramAtTheInstrumentsSettingsUnchangedAndOnTime) {
  const UartSettings own{9600, 'E', 7, 1};
  UartLink link(StillIndicator(), own, own);
  double firstAt = -1;
  std::string got;
  // Ends after one frame of 17 bytes, or at 0.3 s if the link never delivers that many.
  for (double t = 0; t < 0.3 && got.size() < 17;) {
    const double next = link.NextTransmit(t);
    const std::string bytes = link.Transmit(next);
    if (!bytes.empty() && firstAt < 0) firstAt = next;
    got += bytes;
    t = next;
  }
  EXPECT_EQ(got,
            "\x02"
            "4  000006000000\r");
  // The frame's first byte is read between its stop bit's middle and its end.
  EXPECT_GE(firstAt, 9.5 / 9600 - 1e-9);
  // A 7E1 character is 10 bits long: start, seven data, parity, stop. The middle of the stop bit
  // falls at 9.5 bit times, 0.990 ms, and its end at 1.042 ms.
  EXPECT_LE(firstAt, 10.0 / 9600 + 1e-9);
}

TEST(UartLink, AProgramAtOtherSettingsReadsWhatItsUartWould) {
  const UartSettings own{9600, 'E', 7, 1};
  // The STX stands in a literal of its own because a hex escape takes as many hex digits as
  // follow, and would swallow the 4.
  const std::string frame =
      "\x02"
      "4  000006000000\r";
  struct Case {
    const char* what;
    UartSettings program;
    std::string frames;  // what one frame reads as; empty: not the frame
  };
  // At 8N1 the parity bit lands where the receiver expects bit 7. At 7O1 the parity is wrong for
  // each character, and one in error reads as a NUL. At the wrong speed the exact bytes are not
  // predicted, only that some arrive and the true frame is not among them.
  const Case cases[] = {
      {"8N1 sees the even parity in bit 7", {9600, 'N', 8, 1}, SetBit7ForEvenParity(frame, false)},
      {"7O1 reads every character as an error", {9600, 'O', 7, 1}, std::string(17, '\0')},
      {"4800 garbles", {4800, 'E', 7, 1}, ""},
  };
  for (const Case& c : cases) {
    UartLink link(StillIndicator(), own, c.program);
    const std::string got = Heard(link, 0, 0.55);
    if (!c.frames.empty()) {
      ASSERT_GE(got.size(), 5 * c.frames.size()) << c.what;
      EXPECT_EQ(got.substr(0, c.frames.size()), c.frames) << c.what;
    } else {
      EXPECT_FALSE(got.empty()) << c.what;
      EXPECT_EQ(got.find(frame), std::string::npos) << c.what;
    }
  }
}

TEST(UartLink, TheInstrumentAnswersOnlyWhatItCouldRead) {
  const UartSettings own{2400, 'O', 7, 1};
  const std::string request =
      "\x02"
      "2UC\r";
  struct Case {
    const char* what;
    UartSettings program;
    bool answered;
  };
  // A second stop bit is no obstacle: to a receiver that needs one, the other looks like idle line
  // before the next start bit.
  const Case cases[] = {
      {"same settings", own, true},
      {"even parity", {2400, 'E', 7, 1}, false},
      {"9600", {9600, 'O', 7, 1}, false},
      {"two stop bits", {2400, 'O', 7, 2}, true},
  };
  for (const Case& c : cases) {
    HostPortOptions o;
    o.scale.cycle = false;
    auto port = std::make_unique<HostPort>(o);
    UartLink link(std::move(port), own, c.program);
    link.Receive(1.0, request);
    const std::string got = Heard(link, 1.0, 2.0);
    if (c.answered) {
      // The answer crosses the link as well, so the expected text is put through ReadAs to get
      // what the program's settings make of it.
      EXPECT_EQ(got, ReadAs(own, c.program, "2 UC    0.06\r")) << c.what;
    } else {
      EXPECT_EQ(got, "") << c.what;
    }
  }
}

TEST(UartLink, ProgramSettingChangedMidStreamReadsTheNewWayFromThen) {
  const UartSettings own{9600, 'E', 7, 1};
  UartLink link(StillIndicator(), own, {9600, 'O', 7, 1});
  // Before the change each character fails the odd parity check, so nothing but NULs may have come
  // through.
  EXPECT_EQ(Heard(link, 0, 0.25).find_first_not_of('\0'), std::string::npos);
  // Made at 0.25, in the quiet between two frames, so the new settings start on a whole frame; the
  // next 0.3 s holds exactly three.
  link.SetProgramLine(own, 0.25);
  const std::string got = Heard(link, 0.25, 0.55);
  EXPECT_EQ(got,
            "\x02"
            "4  000006000000\r"
            "\x02"
            "4  000006000000\r"
            "\x02"
            "4  000006000000\r");
}

}  // namespace
}  // namespace sd::sim
