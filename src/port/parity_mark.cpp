/*
 * Undoes the marking of received bytes: FF FF stands for one FF, FF 00 00 for a break, and FF 00
 * with another byte for a character error. The state outlives each call, so a sequence cut between
 * two reads is still decoded.
 */
#include "port/parity_mark.h"

namespace sd {

namespace {
constexpr char kEscape = '\xFF';
}  // namespace

LineMark ParityMarkDecoder::Decode(std::string_view raw, std::string& out) {
  for (char byte : raw) {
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
        // The byte that came with the error is not added to out.
        return byte == '\0' ? LineMark::kBreak : LineMark::kCharacterError;
    }
  }
  return LineMark::kNone;
}

}  // namespace sd
