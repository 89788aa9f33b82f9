/*
 * Sends the status request, waits for its answer and turns that into a five-line frame, or into a
 * message when it cannot be decoded. The exchange leaves its result in the program state, so the
 * description is drawn only when responseReceived is 1; otherwise the message written by the wait
 * stays on the screen.
 */
#include "modes/host/read_status_bytes.h"

#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"
#include "protocol/host_message.h"
#include "protocol/status_bytes.h"

namespace sd {

namespace {

constexpr int kFrameInner = 67;
constexpr int kFrameRow = 20;
// The blanks before each sentence inside the frame; blanks fill the rest.
constexpr std::array<std::size_t, 3> kSentenceIndent = {3, 1, 3};

}  // namespace

std::optional<std::array<std::string, 5>> BuildStatusDescription(std::string_view line) {
  const std::optional<StatusBytes> status = DecodeStatusBytes(line);
  if (!status) return std::nullopt;
  const std::array<std::string, 3> sentences = StatusSentences(*status);
  std::array<std::string, 5> frame;
  frame.front() = host::TopBorder(kFrameInner);
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    std::string inside = std::string(kSentenceIndent[i], ' ') + sentences[i];
    // Brings the row to exactly 67 characters so that the right border lines up; a longer text
    // would be cut here.
    inside.resize(kFrameInner, ' ');
    frame[i + 1] = host::Framed(inside);
  }
  frame.back() = host::BottomBorder(kFrameInner);
  return frame;
}

void DescribeStatus(Program& program, std::string_view line) {
  Screen& screen = program.screen();
  const std::optional<std::array<std::string, 5>> frame = BuildStatusDescription(line);
  if (!frame) {
    const int top = screen.WindowTop();
    const int bottom = screen.WindowBottom();
    // ClearWindow works on the current window, so its top is moved down to row 20 first: the rows
    // above keep their content, and the former bounds are put back afterwards.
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
  SendHostRequest(program, kReadStatus);
  AwaitHostResponse(program, lateLetters);
  if (program.state.responseReceived == 1) DescribeStatus(program, program.state.ResponseLine);
}

}  // namespace sd
