// CentreText: a line centred on the 80-column screen, whatever the text window.
#pragma once

#include <string>
#include <string_view>

namespace sd {

// Blanks followed by `text`: (80 - length) / 2 of them, an exact half rounded
// to the even neighbour. Texts of 80 characters or more come back unchanged.
std::string CentreText(std::string_view text);

}  // namespace sd
