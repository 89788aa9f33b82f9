// MenuList: a framed menu's title (slot 0) and up to ten items, each exactly
// 18 characters with the text placed by blanks.
#pragma once

#include <array>
#include <initializer_list>
#include <string>

namespace sd {

struct MenuList {
  std::array<std::string, 11> slot;

  MenuList() = default;
  MenuList(std::string title, std::initializer_list<std::string> items) {
    slot[0] = std::move(title);
    int i = 1;
    for (const std::string& item : items) slot[i++] = item;
  }
};

}  // namespace sd
