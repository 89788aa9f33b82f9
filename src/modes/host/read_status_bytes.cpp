#include "modes/host/read_status_bytes.h"

#include <cstdint>

#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"

namespace sd {

namespace {

constexpr int kFrameInner = 67;
constexpr std::size_t kStatusA = 4;  // the 5th character, counted from 0
constexpr std::size_t kStatusB = 5;
constexpr int kFrameRow = 20;

// The two texts of a bit, of equal length, so that every line of the frame
// keeps its width whatever the bits.
struct BitText {
  std::string_view set;
  std::string_view clear;
};

std::string_view Pick(std::uint8_t byte, int bit, BitText text) {
  return (byte >> bit & 1) != 0 ? text.set : text.clear;
}

constexpr BitText kNetGross{" NET ", "GROSS"};
constexpr BitText kSign{" MINUS  ", "POSITIVE"};
constexpr BitText kRange{"OVER RANGE", " IN RANGE "};
constexpr BitText kMotion{" MOTION  ", "NO MOTION"};
constexpr BitText kUnits{"kg", "lb"};
constexpr BitText kZero{"  HAS  ", "HAS NOT"};
constexpr BitText kSetpoint{"ON ", "OFF"};

}  // namespace

std::optional<std::array<std::string, 5>> BuildStatusDescription(std::string_view line) {
  if (line.size() <= kStatusB) return std::nullopt;
  const auto a = static_cast<std::uint8_t>(line[kStatusA]);
  const auto b = static_cast<std::uint8_t>(line[kStatusB]);
  std::string motion(Pick(a, 3, kMotion)), sign(Pick(a, 1, kSign)), kind(Pick(a, 0, kNetGross));
  std::string units(Pick(a, 4, kUnits)), range(Pick(a, 2, kRange)), zero(Pick(a, 5, kZero));
  return std::array<std::string, 5>{
      host::TopBorder(kFrameInner),
      host::Framed("   [" + motion + "] condition, displaying [" + sign + "], [" + kind +
                   "] weight.   "),
      host::Framed(" [" + units + "] weight units, [" + range + "] and zero [" + zero +
                   "] been captured. "),
      host::Framed("   Setpoints  One: [" + std::string(Pick(b, 0, kSetpoint)) + "]  Two: [" +
                   std::string(Pick(b, 1, kSetpoint)) + "]  Three: [" +
                   std::string(Pick(b, 2, kSetpoint)) + "]  Four: [" +
                   std::string(Pick(b, 3, kSetpoint)) + "]    "),
      host::BottomBorder(kFrameInner),
  };
}

void DescribeStatus(Program& program, std::string_view line) {
  Screen& screen = program.screen();
  const std::optional<std::array<std::string, 5>> frame = BuildStatusDescription(line);
  if (!frame) {
    const int top = screen.WindowTop();
    const int bottom = screen.WindowBottom();
    screen.SetWindow(kFrameRow, bottom);
    screen.ClearWindow();
    host::WriteCentred(screen, kInvalidStatusMessage);
    screen.SetWindow(top, bottom);
    return;
  }
  screen.Move(kFrameRow, 1);
  for (std::size_t i = 0; i + 1 < frame->size(); ++i) host::WriteCentredLine(screen, (*frame)[i]);
  // The last line without a line end, so that the window does not scroll.
  host::WriteCentred(screen, frame->back());
}

void ReadStatusBytes(Program& program) {
  ReadStatusBytes(program, {});
}

void ReadStatusBytes(Program& program, std::string_view lateLetters) {
  program.screen().SetWindow(16, 24);
  SendHostRequest(program, "UI");
  AwaitHostResponse(program, lateLetters);
  if (program.state.responseReceived == 1) DescribeStatus(program, program.state.ResponseLine);
}

}  // namespace sd
