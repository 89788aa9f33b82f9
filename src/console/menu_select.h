// MenuSelect: the one menu control. Draws a framed, titled list at
// (topRow, leftColumn), moves a reverse highlight with Up and Down (wrapping),
// and returns on Enter (selection holds the item) or Esc (selection is 0).
// The frame stays on the screen.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/menu_list.h"

namespace sd {

void MenuSelect(Console& console, const MenuList& menu, int itemCount, std::int16_t& selection,
                int topRow, int leftColumn);

}  // namespace sd
