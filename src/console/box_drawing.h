// The code page 437 box-drawing characters the screens are framed with, by
// name, and the rows of a frame built from them: a double-line frame with
// single-line separators, as every window of the program has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sd {

inline constexpr char kTopLeft = '\xC9';
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kBottomRight = '\xBC';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';
inline constexpr char kSeparatorLeft = '\xC7';   // double vertical, single line to the right
inline constexpr char kSeparatorRight = '\xB6';  // double vertical, single line to the left
inline constexpr char kSingleHorizontal = '\xC4';
inline constexpr char kSingleVertical = '\xB3';
inline constexpr char kTopDivider = '\xD1';     // double horizontal, single line down
inline constexpr char kBottomDivider = '\xCF';  // double horizontal, single line up

// `left`, `fill` repeated `count` times, `right`.
inline std::string BorderRow(char left, char fill, int count, char right) {
  std::string row(static_cast<std::size_t>(count) + 2, fill);
  row.front() = left;
  row.back() = right;
  return row;
}

// The rows of a frame whose inside is `inner` columns wide.
inline std::string TopBorder(int inner) {
  return BorderRow(kTopLeft, kDoubleHorizontal, inner, kTopRight);
}
inline std::string BottomBorder(int inner) {
  return BorderRow(kBottomLeft, kDoubleHorizontal, inner, kBottomRight);
}
inline std::string Separator(int inner) {
  return BorderRow(kSeparatorLeft, kSingleHorizontal, inner, kSeparatorRight);
}
inline std::string EmptyRow(int inner) {
  return BorderRow(kDoubleVertical, ' ', inner, kDoubleVertical);
}
// A frame's body row: the text between two double verticals.
inline std::string Framed(std::string_view text) {
  return kDoubleVertical + std::string(text) + kDoubleVertical;
}

}  // namespace sd
