// Weight texts the instruments put on the line: display counts with the
// decimal point where the scale has it, zero-filled fields for frames, and
// the lines of a printout.
#pragma once

#include <string>
#include <string_view>

namespace sd::sim {

// -1234 with 2 decimals -> "-12.34"; 5 with 2 -> "0.05"; 1234 with 0 -> "1234".
std::string DecimalText(long counts, int decimals);
// `text` with blanks in front to `width` characters (longer texts unchanged).
std::string RightAligned(std::string_view text, size_t width);
// The magnitude of `counts` as `width` digits with leading zeros, no sign and
// no point; held at all nines when it does not fit.
std::string ZeroFilled(long counts, size_t width);
// The decimal-point code of a frame's status byte A for a number of decimals:
// 0 for none, else decimals + 2 (3 = one decimal ... 7 = five).
int DecimalCode(int decimals);
// The number of decimals a decimal-point code stands for (codes 0 to 2: none).
int DecimalsOf(int code);
// One printout line: the label padded to 6, the value right-aligned in 9, a
// blank and the units, then CR LF. "GROSS " "    12.34" " lb" "\r\n".
std::string PrintoutLine(std::string_view label, std::string_view value, std::string_view units);

}  // namespace sd::sim
