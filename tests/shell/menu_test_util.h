// Helpers for reading menus off the bench's screen.
#pragma once

#include <string>

#include "console/screen.h"

namespace sd::testing_util {

// The item (1..n) of the menu framed at (top, left) whose 18 characters are
// in reverse colours; 0 when none is.
inline int HighlightedItem(const Screen& s, int top, int left, int itemCount) {
  int found = 0;
  for (int i = 1; i <= itemCount; ++i) {
    if (s.Colours(top + 2 + i, left + 2, 18) == std::string(18, 'r')) found = found ? -1 : i;
  }
  return found;
}

inline std::string ItemText(const Screen& s, int top, int left, int item) {
  return s.Text(top + 2 + item, left + 2, 18);
}

}  // namespace sd::testing_util
