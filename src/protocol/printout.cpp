/*
 * Runs each byte through a three-state machine and leaves joining a line's text to LineAssembler.
 */
#include "protocol/printout.h"

namespace sd {

void PrintoutReader::Take(char byte) {
  switch (state_) {
    case State::kAwaitingStart:
      state_ = byte == kPrintoutStart ? State::kInLine : State::kNoStart;
      return;
    case State::kNoStart:
      return;
    case State::kInLine:
      break;
  }
  // Spent on one byte, so a second LF becomes text.
  if (lfDue_) {
    lfDue_ = false;
    if (byte == kPrintoutLf) return;
  }
  if (line_.Take(byte)) {
    lines_.push_back(line_.Release());
    lfDue_ = true;
  }
}

}  // namespace sd
