// Text helpers shared by the host demo's actions: the borders of their frames
// and lines written centred.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/box_drawing.h"
#include "console/screen.h"

namespace sd::host {

// The frames' rows are the console's.
using sd::BottomBorder;
using sd::Framed;
using sd::Separator;
using sd::TopBorder;

// Writes `text` centred on the 80 columns, from column 1 of the cursor's row.
void WriteCentred(Screen& screen, std::string_view text);
void WriteCentredLine(Screen& screen, std::string_view text);

}  // namespace sd::host
