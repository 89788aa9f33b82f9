// An instrument's printout after a print request, decoded from its bytes
// with no screen and no channel: STX, then lines ended by CR LF (a line
// ended by CR alone is taken too; the LF that follows a line's CR belongs to
// that line end). Each line is put together as any instrument line is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/instrument_line.h"

namespace sd {

inline constexpr char kPrintoutStart = '\x02';  // STX
inline constexpr char kPrintoutLf = '\n';

class PrintoutReader {
 public:
  enum class State {
    kAwaitingStart,  // no byte yet
    kNoStart,        // the first byte was not STX: no printout
    kInLine,         // after STX, within a line or between lines
  };

  // Takes the next received byte. After a first byte other than STX every
  // byte is ignored.
  void Take(char byte);
  void Take(std::string_view bytes) {
    for (char byte : bytes) Take(byte);
  }

  State state() const { return state_; }
  // The lines completed so far, in order; taken by the caller.
  std::vector<std::string> TakeLines() { return std::move(lines_); }
  // What has come of the line after the last complete one.
  const std::string& Partial() const { return line_.text(); }

 private:
  State state_ = State::kAwaitingStart;
  LineAssembler line_;
  bool lfDue_ = false;  // the last byte was the CR that ended a line
  std::vector<std::string> lines_;
};

}  // namespace sd
