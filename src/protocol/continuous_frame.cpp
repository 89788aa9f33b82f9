#include "protocol/continuous_frame.h"

namespace sd {

namespace {

constexpr std::size_t kStatusBytes = 3;
constexpr std::size_t kFieldLength = 6;
constexpr std::size_t kWeightStart = 3;  // after the status bytes
constexpr std::size_t kTareStart = kWeightStart + kFieldLength;

bool Bit(char byte, int bit) {
  return (static_cast<unsigned char>(byte) >> bit & 1U) != 0;
}

std::string_view Field(std::string_view line, std::size_t start) {
  return start < line.size() ? line.substr(start, kFieldLength) : std::string_view{};
}

}  // namespace

void AppendWithDecimalPoint(std::string& out, std::string_view field, int code) {
  // Codes 3 to 7 put code - 2 digits after the point, counted from the right
  // of the field: on a full six-character field that is after its first
  // 8 - code characters. A field cut short keeps the digits it has; when it
  // has no digit left before the point it is shown as received, never with
  // digits repeated.
  const int decimals = code - 2;
  // A field that ends in a point already would end in a second one: it is
  // shown as received.
  if (decimals < 1 || static_cast<int>(field.size()) <= decimals || field.back() == '.') {
    out += field;
    return;
  }
  const std::size_t split = field.size() - static_cast<std::size_t>(decimals);
  out.append(field, 0, split);
  out += '.';
  out.append(field, split);
}

std::string InsertDecimalPoint(std::string_view field, int code) {
  std::string text;
  AppendWithDecimalPoint(text, field, code);
  return text;
}

bool HoldsContinuousFrame(std::string_view line) {
  return line.size() >= kStatusBytes;
}

std::optional<ContinuousFrame> DecodeContinuousFrame(std::string_view line) {
  if (!HoldsContinuousFrame(line)) return std::nullopt;
  const char a = line[0];
  const char b = line[1];
  const char c = line[2];

  ContinuousFrame frame;
  frame.net = Bit(b, 0);
  frame.negative = Bit(b, 1);
  frame.over = Bit(b, 2);
  frame.motion = Bit(b, 3);
  frame.kg = Bit(b, 4);
  frame.print = Bit(c, 3);
  frame.decimalCode = static_cast<unsigned char>(a) & 7;
  frame.weightField = Field(line, kWeightStart);
  frame.tareField = Field(line, kTareStart);
  // The sign's cell first, then the field appended to it: prepending a
  // literal to a temporary string is what GCC 12's optimiser misreads as
  // an overlapping copy (-Wrestrict).
  frame.weightText.assign(1, frame.negative ? '-' : ' ');
  AppendWithDecimalPoint(frame.weightText, frame.weightField, frame.decimalCode);
  AppendWithDecimalPoint(frame.tareText, frame.tareField, frame.decimalCode);
  return frame;
}

}  // namespace sd
