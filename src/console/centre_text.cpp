#include "console/centre_text.h"

namespace sd {

std::string CentreText(std::string_view text) {
  const int len = static_cast<int>(text.size());
  int twice = 80 - len;  // twice the number of blanks
  if (twice < 0) twice = 0;
  int blanks = twice / 2;
  // An odd difference is an exact half: round it to the even neighbour.
  if (twice % 2 != 0 && blanks % 2 != 0) ++blanks;
  return std::string(static_cast<size_t>(blanks), ' ') + std::string(text);
}

}  // namespace sd
