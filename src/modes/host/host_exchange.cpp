#include "modes/host/host_exchange.h"

#include "modes/host/host_text.h"
#include "protocol/instrument_line.h"

namespace sd {

std::string HostRequest(const ProgramState& state, std::string_view body) {
  return sd::HostRequest(state.settings.hostAddress, body);
}

void DropWaitingBytes(ScalePort& port) {
  port.DropWaiting();
}

void SendHostRequest(Program& program, std::string_view body) {
  DropWaitingBytes(program.port);
  program.port.Write(HostRequest(program.state, body));
}

void AwaitHostResponse(Program& program, std::string_view lateLetters) {
  ProgramState& s = program.state;
  Console& console = program.console;
  s.waitStart = console.Now();
  const double deadline = s.waitStart + kSilenceTimeout;
  // The waiting byte is tested before the clock, so a byte that arrives at
  // the last moment is still taken.
  for (;;) {
    if (program.port.Count() > 0) {
      // No 3160 response is longer than about 20 characters: a line that runs
      // on without its CR, stops for a second, or is still not over a second
      // after its first byte is no response, so that no stream holds the
      // action longer than silence would.
      LineRead line = program.port.ReadLine(kHostResponseLimit, console.Now() + kSilenceTimeout);
      if (!line.complete) break;  // the line stopped before its CR: no response
      const bool late = !lateLetters.empty() && ResponseEchoes(line.text, lateLetters);
      if (!late) {
        s.ResponseLine = std::move(line.text);
        s.responseReceived = 1;
        return;
      }
      // A late answer to the other request: the wait goes on, to its end
      // at most, however many such lines come.
      if (console.Now() >= deadline) break;
      continue;
    }
    if (console.Now() >= deadline) break;
    console.Wait(deadline);
  }
  s.responseReceived = 0;
  Screen& screen = program.screen();
  screen.ClearWindow();
  host::WriteCentredLine(screen, kHostTimeOutMessage);
}

void PassLateAnswer(Program& program) {
  program.console.Pause(kHostPauseTime);
  DropWaitingBytes(program.port);
}

void HostPause(Program& program) {
  Console& console = program.console;
  const double end = program.state.waitStart + kHostPauseTime;
  while (console.Now() < end) console.Wait(end);
}

}  // namespace sd
