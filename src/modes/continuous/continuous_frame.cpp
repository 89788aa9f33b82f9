/*
 * Decodes one line of the continuous format into text ready for display. Three status bytes give
 * the decimal point code and the flags, and the weight and tare fields of six characters each
 * follow them.
 */
#include "modes/continuous/continuous_frame.h"

#include <algorithm>
#include <array>

namespace sd {

namespace {

constexpr std::size_t kStatusBytes = 3;
constexpr std::size_t kFieldLength = 6;
constexpr std::size_t kWeightStart = 3;  // after the status bytes
constexpr std::size_t kTareStart = kWeightStart + kFieldLength;
constexpr std::size_t kMarkerSpacing = 8;
constexpr char kMarker = '^';

bool Bit(char byte, int bit) {
  return (static_cast<unsigned char>(byte) >> bit & 1U) != 0;
}

// A line that ends early gives a short or empty field; without the test, substr would throw for a
// start past the end.
std::string_view Field(std::string_view line, std::size_t start) {
  return start < line.size() ? line.substr(start, kFieldLength) : std::string_view{};
}

}  // namespace

std::string InsertDecimalPoint(std::string_view field, int code) {
  std::string result(field);
  if (code > 1) {
    const auto size = static_cast<int>(field.size());
    // The code sets how many characters follow the point: with code 4, "012345" splits into 4 and
    // 2 and gives "0123.45". The clamps keep both counts within a shorter field.
    const auto left = static_cast<std::size_t>(std::clamp(8 - code, 0, size));
    const auto right = static_cast<std::size_t>(std::clamp(code - 2, 0, size));
    result =
        std::string(field.substr(0, left)) + "." + std::string(field.substr(field.size() - right));
  }
  // A point with nothing after it (code 2) is no point at all.
  if (!result.empty() && result.back() == '.') return std::string(field);
  return result;
}

std::optional<ContinuousFrame> DecodeContinuousFrame(std::string_view line) {
  if (line.size() < kStatusBytes) return std::nullopt;
  const char a = line[0];
  const char b = line[1];
  const char c = line[2];

  const bool net = Bit(b, 0);
  const bool negative = Bit(b, 1);
  const bool over = Bit(b, 2);
  const bool motion = Bit(b, 3);
  const bool kg = Bit(b, 4);
  const bool print = Bit(c, 3);
  // LB, KG, GROSS, NET, OVER, MOTION, PRINT.
  const std::array<bool, 7> markers = {!kg, kg, !net, net, over, motion, print};

  ContinuousFrame frame;
  // Seven markers 8 columns apart need 6 * 8 + 1 = 49 columns. A second status byte of 0x13 (net,
  // negative, kg) marks offsets 8 and 24.
  frame.markerRow.assign((markers.size() - 1) * kMarkerSpacing + 1, ' ');
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (markers[i]) frame.markerRow[i * kMarkerSpacing] = kMarker;
  }
  const int code = static_cast<unsigned char>(a) & 7;
  // A positive weight gets a space in place of the sign, so the digits keep their column.
  frame.weightText = (negative ? "-" : " ") + InsertDecimalPoint(Field(line, kWeightStart), code);
  frame.tareText = InsertDecimalPoint(Field(line, kTareStart), code);
  return frame;
}

}  // namespace sd
