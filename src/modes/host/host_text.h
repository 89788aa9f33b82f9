// Text helpers shared by the host demo's actions: the borders of their frames
// and lines written centred.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace sd::host {

// Code page 437 frame characters.
inline constexpr char kTopLeft = '\xC9';
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kBottomRight = '\xBC';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';
inline constexpr char kSeparatorLeft = '\xC7';
inline constexpr char kSeparatorRight = '\xB6';
inline constexpr char kSingleHorizontal = '\xC4';

// `left`, `fill` repeated `count` times, `right`.
inline std::string Border(char left, char fill, int count, char right) {
  std::string border(static_cast<std::size_t>(count) + 2, fill);
  border.front() = left;
  border.back() = right;
  return border;
}

inline std::string TopBorder(int inner) {
  return Border(kTopLeft, kDoubleHorizontal, inner, kTopRight);
}
inline std::string BottomBorder(int inner) {
  return Border(kBottomLeft, kDoubleHorizontal, inner, kBottomRight);
}
inline std::string Separator(int inner) {
  return Border(kSeparatorLeft, kSingleHorizontal, inner, kSeparatorRight);
}
// A frame's body line: the text between two double verticals.
inline std::string Framed(std::string_view text) {
  return kDoubleVertical + std::string(text) + kDoubleVertical;
}

// Writes `text` centred on the 80 columns, from column 1 of the cursor's row.
void WriteCentred(Screen& screen, std::string_view text);
void WriteCentredLine(Screen& screen, std::string_view text);

}  // namespace sd::host
