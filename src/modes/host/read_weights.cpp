/*
 * Requests three weights in turn, keeps each answer as the text of one row and draws the table
 * only when all three have arrived. A failure is noted in a flag of its own, because the next wait
 * overwrites responseReceived.
 */
#include "modes/host/read_weights.h"

#include <array>
#include <string>

#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"

namespace sd {

namespace {
constexpr int kTableInner = 23;
}  // namespace

void ReadWeights(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  bool readFailed = false;
  screen.SetWindow(16, 24);
  screen.ClearWindow();
  screen.Move(16, 1);

  // Gross, tare and net. All three requests go out even after a time-out.
  std::array<std::string, 4> rows;
  for (int k = 1; k <= 3; ++k) {
    SendHostRequest(program, kReadWeights[static_cast<std::size_t>(k - 1)]);
    AwaitHostResponse(program);
    // After a time-out ResponseLine still holds an older answer, so this row may be stale;
    // readFailed keeps it off the screen.
    rows[static_cast<std::size_t>(k)] = ResponseField(s.ResponseLine, kWeightFieldLength) +
                                        s.WeightLabels[static_cast<std::size_t>(k)];
    // Restarting the clock here gives a pause of 0.2 seconds after the answer rather than after
    // the request.
    s.waitStart = program.console.Now();
    HostPause(program);
    if (s.responseReceived == 0) readFailed = true;
  }
  if (readFailed) return;

  host::WriteCentredLine(screen, host::TopBorder(kTableInner));
  for (int k = 1; k <= 3; ++k)
    host::WriteCentredLine(screen, host::Framed(" " + rows[static_cast<std::size_t>(k)] + " "));
  host::WriteCentredLine(screen, host::BottomBorder(kTableInner));
}

}  // namespace sd
