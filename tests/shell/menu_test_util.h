// Helpers for reading menus off the bench's screen.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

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

// A case's name as a test name: each word capitalised, anything but letters
// and digits dropped ("1200 baud" becomes 1200Baud).
inline std::string CaseName(std::string_view name) {
  std::string out;
  bool wordStart = true;
  for (char c : name) {
    const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (alnum)
      out += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    wordStart = !alnum;
  }
  return out;
}

inline std::string ItemText(const Screen& s, int top, int left, int item) {
  return s.Text(top + 2 + item, left + 2, 18);
}

}  // namespace sd::testing_util
