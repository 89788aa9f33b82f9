// The weighing indicator's continuous output frame, decoded. After STX the
// frame holds three status bytes (A: decimal-point code in bits 0 to 2;
// B: net, negative, over capacity, motion, kg in bits 0 to 4; C: print in
// bit 3), the displayed weight and the tare (six characters each, no decimal
// point), and ends with CR. The decoder looks at nothing but the line it is
// given, so it can be fed any bytes; it knows nothing of how a frame is shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sd {

inline constexpr char kFrameStart = '\x02';  // STX
inline constexpr char kFrameEnd = '\r';
// A frame is 16 bytes and its CR after the STX; longer ones carry bytes that
// are ignored. Past this many bytes without a CR the line is no frame.
inline constexpr std::size_t kMaxFrameBytes = 64;

struct ContinuousFrame {
  int decimalCode = 0;  // status byte A, bits 0 to 2
  bool net = false;     // status byte B, bit 0 (clear: gross)
  bool negative = false;
  bool over = false;  // over capacity
  bool motion = false;
  bool kg = false;          // clear: lb
  bool print = false;       // status byte C, bit 3
  std::string weightField;  // the six weight characters as received (fewer when cut short)
  std::string tareField;
  std::string weightText;  // the sign ("-" or a blank), then the weight with its point
  std::string tareText;    // the tare with its point
};

// `field` with a decimal point placed by `code` (0 to 7): for 3 to 7 the
// point goes before the last code - 2 characters, so a six-character field
// keeps every character (after its first 8 - code); for 0, 1 and 2 no point.
// A field cut short, with no character left before the point, and a field
// whose result would end in a point, are returned as they are: no character
// is ever shown twice, no point follows another.
std::string InsertDecimalPoint(std::string_view field, int code);
// The same, appended to `out`.
void AppendWithDecimalPoint(std::string& out, std::string_view field, int code);

// The line between STX and CR. Fields cut short by the end of the line are
// shorter or empty; characters after the tare are ignored. A line of fewer
// than three characters has no status bytes B and C: it is no frame.
std::optional<ContinuousFrame> DecodeContinuousFrame(std::string_view line);
// Whether DecodeContinuousFrame gives a frame for `line`, without decoding it.
bool HoldsContinuousFrame(std::string_view line);

}  // namespace sd
