#include "console/menu_select.h"

#include <string>

#include "console/keys.h"

namespace sd {

namespace {

constexpr char kDoubleVertical = '\xBA';

std::string Border(char left, char fill, char right) {
  return std::string(1, left) + std::string(20, fill) + std::string(1, right);
}

void DrawItems(Screen& screen, const MenuList& menu, int itemCount, int selection, int topRow,
               int leftColumn) {
  screen.Move(topRow + 2, leftColumn);
  screen.WriteLine(Border('\xC7', '\xC4', '\xB6'));
  for (int i = 1; i <= itemCount; ++i) {
    screen.Move(topRow + 2 + i, leftColumn);
    screen.Write(std::string{kDoubleVertical, ' '});
    if (i == selection) screen.SetColours(0, 7);
    screen.Write(menu.slot[static_cast<size_t>(i)]);
    screen.SetColours(7, 0);
    screen.Write(std::string{' ', kDoubleVertical});
    screen.LineEnd();
  }
  screen.Move(topRow + itemCount + 3, leftColumn);
  screen.Write(Border('\xC8', '\xCD', '\xBC'));
}

}  // namespace

void MenuSelect(Console& console, const MenuList& menu, int itemCount, std::int16_t& selection,
                int topRow, int leftColumn) {
  Screen& screen = console.screen();
  screen.Move(topRow, leftColumn);
  screen.WriteLine(Border('\xC9', '\xCD', '\xBB'));
  screen.Move(topRow + 1, leftColumn);
  screen.Write(std::string{kDoubleVertical, ' '});
  screen.SetColours(0, 7);
  screen.Write(menu.slot[0]);
  screen.SetColours(7, 0);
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
