// Any keys into a numeric entry of any width, with or without a point and
// zero padding: the entry ends; its text is "" (Esc) or digits with at most
// one point, no longer than the field, padded to the field exactly when
// padding was asked and Enter ended it; the field is one wider on return only
// when the text holds a point (or Esc came while one was typed); the screen shows the typed text
// (the padding zeros aside) at the field, blanks after it, and no cell outside the field's row and
// columns changes (after Esc, only the text window, cleared); the cursor is hidden again.
//
// The first byte chooses the width (1 to 8), the point and the padding; each
// further byte a key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/numeric_entry.h"
#include "tests/bench/bench.h"

namespace {

constexpr int kRow = 19;
constexpr int kColumn = 38;

std::string Key(std::uint8_t b) {
  static const std::vector<std::string> kKeys = {
      "0",
      "1",
      "2",
      "3",
      "4",
      "5",
      "6",
      "7",
      "8",
      "9",
      ".",
      ".",
      sd::keys::kBackspace,
      sd::keys::kBackspace,
      sd::keys::kEnter,
      sd::keys::kEsc,
      "a",
      " ",
      "-",
      sd::keys::kUp,
      sd::keys::F(1),
      sd::keys::Extended(141),
      std::string(1, '\0'),
  };
  return kKeys[b % kKeys.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 200) return 0;
  const int width = 1 + data[0] % 8;
  const std::string pointKey = (data[0] & 8) != 0 ? "." : "";
  const int pad = (data[0] & 16) != 0 ? 1 : 0;
  std::vector<std::string> keys;
  for (std::size_t i = 1; i < size; ++i) keys.push_back(Key(data[i]));
  keys.push_back(sd::keys::kEnter);  // so that every entry ends

  sd::bench::Bench b;
  b.Keys(0.1, keys, 0.01);
  sd::Screen before;
  std::string text = "untouched";
  int fieldWidth = width;
  bool ended = false;
  b.Run([&](sd::Program& p) {
    sd::Screen& s = p.screen();
    s.Move(16, 1);
    s.Write("outside");
    s.SetWindow(17, 24);
    s.Write("prompt");
    s.Move(kRow, kColumn);
    before = s;
    sd::NumericEntry(p.console, p.state.NumericKeys, pointKey, fieldWidth, pad, text);
    ended = true;
  });
  if (!ended) std::abort();
  const sd::Screen& s = b.screen();
  if (s.Cursor().visible) std::abort();

  if (text.empty()) {
    // Esc leaves the field as wide as it was then: one wider after a point.
    if (fieldWidth != width && !(fieldWidth == width + 1 && !pointKey.empty())) std::abort();
    // Esc, or Enter on an empty field without padding.
    const bool cleared = s.Text(17) == std::string(80, ' ');
    for (int row = 1; row <= 24; ++row) {
      if (row < 17 || !cleared) {
        if (row == kRow && !cleared) continue;
        if (s.Text(row) != before.Text(row)) std::abort();
      } else if (s.Text(row) != std::string(80, ' ')) {
        std::abort();
      }
    }
    return 0;
  }

  std::size_t points = 0;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c < '0' || c > '9') {
      std::abort();
    }
  }
  if (points > (pointKey.empty() ? 0u : 1u)) std::abort();
  if (fieldWidth != width + static_cast<int>(points)) std::abort();
  if (static_cast<int>(text.size()) > fieldWidth) std::abort();
  // Shown: the text up to the first blank of the field.
  const std::string field = s.Text(kRow, kColumn, fieldWidth + 2);
  const std::string shown = field.substr(0, field.find(' '));
  if (field.find_first_not_of(' ', shown.size()) != std::string::npos) std::abort();
  if (shown.size() > text.size() || text.compare(text.size() - shown.size(), shown.size(), shown))
    std::abort();
  const std::string zeros = text.substr(0, text.size() - shown.size());
  if (zeros.find_first_not_of('0') != std::string::npos) std::abort();
  if (!zeros.empty() && pad != 1) std::abort();
  if (pad == 1 && static_cast<int>(text.size()) != fieldWidth) std::abort();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inField = row == kRow && column >= kColumn && column < kColumn + fieldWidth + 2;
      if (!inField && !(s.At(row, column) == before.At(row, column))) std::abort();
    }
  }
  return 0;
}
