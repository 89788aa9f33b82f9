#include "platform/codecs/parity_mark.h"

#include <algorithm>

namespace sd {

namespace {
constexpr char kEscape = '\xFF';
}  // namespace

LineMark ParityMarkDecoder::Decode(std::string_view raw, std::string& out) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (state_ == State::kData) {
      // The run up to the next mark is data as it came: taken in one piece.
      const std::size_t mark = std::min(raw.find(kEscape, i), raw.size());
      out.append(raw, i, mark - i);
      i = mark;
      if (i == raw.size()) break;
    }
    const char byte = raw[i];
    switch (state_) {
      case State::kData:
        if (byte == kEscape) {
          state_ = State::kAfterEscape;
        } else {
          out.push_back(byte);
        }
        break;
      case State::kAfterEscape:
        if (byte == kEscape) {
          out.push_back(kEscape);
          state_ = State::kData;
        } else if (byte == '\0') {
          state_ = State::kAfterEscapeZero;
        } else {
          // Never produced by the line discipline; keep both bytes rather than lose one.
          out.push_back(kEscape);
          out.push_back(byte);
          state_ = State::kData;
        }
        break;
      case State::kAfterEscapeZero:
        state_ = State::kData;
        return byte == '\0' ? LineMark::kBreak : LineMark::kCharacterError;
    }
  }
  return LineMark::kNone;
}

}  // namespace sd
