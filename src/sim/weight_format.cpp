/*
 * Turns integer counts into display text, fixed-width digits and printout lines by padding and
 * inserting characters, with no floating-point step that could round.
 */
#include "sim/weight_format.h"

#include <cstdlib>

namespace sd::sim {

std::string DecimalText(long counts, int decimals) {
  std::string digits = std::to_string(std::labs(counts));
  const size_t places = static_cast<size_t>(decimals > 0 ? decimals : 0);
  if (places > 0) {
    // One digit must stay before the point: 5 with 2 decimals is filled to 005 and becomes 0.05.
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, 1, '.');
  }
  return counts < 0 ? "-" + digits : digits;
}

std::string RightAligned(std::string_view text, size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

std::string ZeroFilled(long counts, size_t width) {
  std::string digits = std::to_string(std::labs(counts));
  if (digits.size() > width) return std::string(width, '9');
  return std::string(width - digits.size(), '0') + digits;
}

int DecimalCode(int decimals) {
  return decimals <= 0 ? 0 : decimals + 2;
}

int DecimalsOf(int code) {
  return code <= 2 ? 0 : code - 2;
}

std::string PrintoutLine(std::string_view label, std::string_view value, std::string_view units) {
  std::string line(label);
  // Pads only; a label longer than 6 is kept whole and shifts the columns behind it.
  if (line.size() < 6) line.resize(6, ' ');
  line += RightAligned(value, 9);
  line += ' ';
  line += units;
  line += "\r\n";
  return line;
}

}  // namespace sd::sim
