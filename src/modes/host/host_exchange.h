// The 3160 host port exchange: one addressed request (STX, the host address
// digit, a body, CR; no checksum, no line feed), its one-line response read
// within a second, and the short pause the actions keep between exchanges.
// The result of an exchange lives in the program state: ResponseLine,
// responseReceived and waitStart. Channel faults pass through as DeviceFault.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "protocol/host_message.h"

namespace sd {

inline constexpr double kHostPauseTime = 0.2;
inline constexpr std::string_view kHostTimeOutMessage = "Time Out Waiting For Response";

// The request bytes for `body` at the current host address.
std::string HostRequest(const ProgramState& state, std::string_view body);

// Drops the bytes waiting in the receive queue and the device, as they stand
// now: a line that never stops sending does not hold it.
void DropWaitingBytes(ScalePort& port);

// Drops whatever is already waiting, so that a late answer to an earlier
// request is never taken for the answer to this one, then writes the request
// in one write.
void SendHostRequest(Program& program, std::string_view body);

// Sets waitStart to the clock and waits up to a second for a first byte; then
// reads the line. A complete line becomes ResponseLine (responseReceived 1).
// No byte within the second, or a line that stops before its CR, runs past 64
// bytes or lasts more than a second, is no response: responseReceived 0,
// ResponseLine unchanged, the text window cleared and the time-out message
// centred on its first row. Keys typed meanwhile stay queued.
// `lateLetters`: the command letters of another request of the action; the
// 3160 echoes its command in characters 3 and 4 of a response, so a line
// with these there is a late answer to that request: it is dropped and the
// wait goes on. Every other line is taken as it is.
void AwaitHostResponse(Program& program, std::string_view lateLetters = {});

// After a time-out where no pause of the action follows: lets an answer that
// comes just too late arrive for kHostPauseTime, then drops it, so that it is
// not read as the answer to the next request.
void PassLateAnswer(Program& program);

// Returns once kHostPauseTime has passed since waitStart (at once if it has).
void HostPause(Program& program);

}  // namespace sd
