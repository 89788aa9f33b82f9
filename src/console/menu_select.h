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

// The item a menu that comes back opens on: the one chosen last time, or,
// after an Esc left `selection` at 0, the one chosen before that. Remembers it
// in `lastSelection`.
inline void RecallSelection(std::int16_t& selection, std::int16_t& lastSelection) {
  if (selection == 0) selection = lastSelection;
  lastSelection = selection;
}

}  // namespace sd
