// NumericEntry: a short unsigned number typed in place from the cursor on.
// Only the accepted keys (and one point, when pointKey is ".") count; a typed
// point widens the field by one; the entry ends on Enter, on Esc (entryText
// "" and the text window cleared), or by itself once the field is full.
// With padWithZeros 1, Enter pads the text with zeros that are not shown.
// The cursor is a tall block only while the entry runs.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace sd {

void NumericEntry(Console& console, std::string_view acceptedKeys, std::string_view pointKey,
                  int& fieldWidth, int padWithZeros, std::string& entryText);

}  // namespace sd
