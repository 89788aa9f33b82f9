// ReadStatusBytes: asks the 3160 for its two status bytes ("UI") and has
// DescribeStatus show them as three sentences in a frame on rows 20 to 24.
//
// The bytes and their sentences are decoded in protocol/status_bytes.h. A
// response too short to hold both is not described: rows 20 to 24 are
// cleared (so no description of an earlier response stays beside it) and
// kInvalidStatusMessage stands centred on row 20, where the frame would
// start; the caller goes on as after any response.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "program/program_state.h"

namespace sd {

inline constexpr std::string_view kInvalidStatusMessage = "Invalid Status Response";

// The five lines of the description frame, each 69 characters, for the
// response `line`; nullopt when it has fewer than six characters. Pure: any
// bytes at all are accepted.
std::optional<std::array<std::string, 5>> BuildStatusDescription(std::string_view line);

// Writes the description of `line` on rows 20 to 24 (the text window must
// hold them), or the invalid-response message.
void DescribeStatus(Program& program, std::string_view line);

// Sets the text window to rows 16 to 24 (not cleared), sends "UI", waits and
// describes the response; a time-out leaves its message on row 16.
void ReadStatusBytes(Program& program);
// The same, where `lateLetters` are those of the action's other request (see
// AwaitHostResponse).
void ReadStatusBytes(Program& program, std::string_view lateLetters);

}  // namespace sd
