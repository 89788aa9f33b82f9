/*
 * Draws the frame top and title once, then loops: the rows from the separator down are redrawn
 * with the current highlight, and one key is awaited. The highlight lives in the caller's
 * selection itself, so its value on entry picks the starting item and each move changes it in
 * place.
 */
#include "console/menu_select.h"

#include <string>

#include "console/box_drawing.h"
#include "console/keys.h"

namespace sd {

namespace {

constexpr int kInner = 20;  // a blank, the 18 characters of an item, a blank

// itemCount may be at most 10, the last index of slot. With topRow 5 and 4 items, the separator is
// on row 7, the items on 8 to 11 and the bottom border on 12.
void DrawItems(Screen& screen, const MenuList& menu, int itemCount, int selection, int topRow,
               int leftColumn) {
  screen.Move(topRow + 2, leftColumn);
  screen.WriteLine(Separator(kInner));
  for (int i = 1; i <= itemCount; ++i) {
    screen.Move(topRow + 2 + i, leftColumn);
    screen.Write(std::string{kDoubleVertical, ' '});
    if (i == selection) screen.SetColours(kReverseColours);
    screen.Write(menu.slot[static_cast<size_t>(i)]);
    screen.SetColours(kNormalColours);
    screen.Write(std::string{' ', kDoubleVertical});
    screen.LineEnd();
  }
  screen.Move(topRow + itemCount + 3, leftColumn);
  screen.Write(BottomBorder(kInner));
}

}  // namespace

void MenuSelect(Console& console, const MenuList& menu, int itemCount, std::int16_t& selection,
                int topRow, int leftColumn) {
  Screen& screen = console.screen();
  screen.Move(topRow, leftColumn);
  screen.WriteLine(TopBorder(kInner));
  screen.Move(topRow + 1, leftColumn);
  screen.Write(std::string{kDoubleVertical, ' '});
  screen.SetColours(kReverseColours);
  screen.Write(menu.slot[0]);
  screen.SetColours(kNormalColours);
  screen.Write(std::string{' ', kDoubleVertical});
  screen.LineEnd();

  for (;;) {
    DrawItems(screen, menu, itemCount, selection, topRow, leftColumn);
    const std::string key = console.WaitKey();
    if (key == keys::kEsc) {
      selection = 0;
      return;
    }
    if (key == keys::kEnter) return;
    // From 0 (no item highlighted) Down goes to 1 and Up to the last item.
    if (key == keys::kUp) {
      --selection;
      if (selection < 1) selection = static_cast<std::int16_t>(itemCount);
    } else if (key == keys::kDown) {
      ++selection;
      if (selection > itemCount) selection = 1;
    }
  }
}

}  // namespace sd
