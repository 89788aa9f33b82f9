// The parts the two downloads (chain tare and setpoint) share: the framed
// explanation of how a value is typed without its decimal point, and the
// small entry box the digits are typed into.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace sd::host {

// Lines 1 and 2 of both explanation boxes; every explanation line is 75 characters.
inline constexpr std::string_view kExplanationLine1 =
    " Host port ignores decimal point.  Add extra spaces after value entered to ";
inline constexpr std::string_view kExplanationLine2 =
    " allow for decimal point location. Example: For a 100 lb by 0.02 increment ";

// Writes the 77-column explanation frame from the cursor's row on (six rows).
void WriteExplanationBox(Screen& screen, const std::array<std::string_view, 4>& lines);

// Writes the entry box (three rows) for a field of `fieldWidth` digits; its
// inside is one column wider than the field.
void WriteEntryBox(Screen& screen, int fieldWidth);

}  // namespace sd::host
