#include "modes/host/download_box.h"

#include "modes/host/host_text.h"

namespace sd::host {

namespace {
constexpr int kExplanationInner = 75;
}

void WriteExplanationBox(Screen& screen, const std::array<std::string_view, 4>& lines) {
  WriteCentredLine(screen, TopBorder(kExplanationInner));
  for (std::string_view line : lines) WriteCentredLine(screen, Framed(line));
  WriteCentredLine(screen, BottomBorder(kExplanationInner));
}

void WriteEntryBox(Screen& screen, int fieldWidth) {
  const int inner = fieldWidth + 1;
  WriteCentredLine(screen, TopBorder(inner));
  WriteCentredLine(screen, Framed(std::string(static_cast<std::size_t>(inner), ' ')));
  WriteCentredLine(screen, BottomBorder(inner));
}

}  // namespace sd::host
