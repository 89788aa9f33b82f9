// ParityMarkDecoder: undoes the marking a serial line applies when parity
// checking marks its errors. A literal 0xFF arrives doubled, a character with
// a parity or framing error as 0xFF 0x00 and the character, a break as
// 0xFF 0x00 0x00. The decoder keeps its place across reads, so a mark split
// between two reads is still seen whole.
#pragma once

#include <string>
#include <string_view>

namespace sd {

enum class LineMark { kNone, kCharacterError, kBreak };

class ParityMarkDecoder {
 public:
  // Appends the received characters of `raw` to `out` up to the first mark
  // and returns that mark; the bytes after a mark are not decoded (the line
  // is at fault from there on). kNone when `raw` held no mark.
  LineMark Decode(std::string_view raw, std::string& out);
  void Reset() { state_ = State::kData; }

 private:
  enum class State { kData, kAfterEscape, kAfterEscapeZero };
  State state_ = State::kData;
};

}  // namespace sd
