// Any line after STX as a continuous frame: no crash, and a decoded frame
// always has a code of 0 to 7, a sign, and fields no longer than six
// characters and a point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/continuous_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto frame = sd::DecodeContinuousFrame(line);
  if (!frame) {
    if (size >= 3) std::abort();
    return 0;
  }
  if (frame->decimalCode < 0 || frame->decimalCode > 7) std::abort();
  if (frame->weightField.size() > 6 || frame->tareField.size() > 6) std::abort();
  if (frame->weightText.empty() || frame->weightText.size() > 8) std::abort();
  if (frame->weightText[0] != ' ' && frame->weightText[0] != '-') std::abort();
  if (frame->tareText.size() > 7) std::abort();
  for (int code = 0; code < 8; ++code) {
    const std::string shown = sd::InsertDecimalPoint(line.substr(0, 6), code);
    if (shown.size() > line.substr(0, 6).size() + 1) std::abort();
  }
  return 0;
}
