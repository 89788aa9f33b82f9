// The parts the two downloads (chain tare and setpoint) share: the framed
// explanation of how a value is typed without its decimal point, and the
// small entry box the digits are typed into.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "program/program_state.h"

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

// The download's entry, from the cursor's row (14) on: the explanation, the
// `prompt` line, the entry box, and a value of `digits` digits typed at row
// 22, column 38 (zero-filled on Enter). With a value, rows 14 to 20 are
// cleared (the entry box stays until the result box covers it) and the text
// window is left at rows 20 to 24. "" after Esc, which has cleared rows 14 to 24.
std::string EnterDownloadValue(Program& program, const std::array<std::string_view, 4>& explanation,
                               const std::string& prompt, int digits);

// Sends `download`, then, 0.2 s later, `readBack`, and awaits its response.
void DownloadAndReadBack(Program& program, const std::string& download,
                         const std::string& readBack);

}  // namespace sd::host
