// Code page 437: the character set of the instrument screen. Every byte,
// control bytes included, has a glyph of its own.
#pragma once

#include <cstdint>

namespace sd {

// The Unicode code point of the glyph that code page 437 shows for `byte`.
char32_t Cp437ToUnicode(std::uint8_t byte);

// A printable ASCII stand-in for terminals that cannot show Unicode: frames
// become + - = |, shades # and the rest '?' (control glyphs '.').
char Cp437ToAscii(std::uint8_t byte);

}  // namespace sd
