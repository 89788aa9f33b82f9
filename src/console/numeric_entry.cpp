/*
 * Reads keys in a loop that keeps the text, its length and the screen in step from the cursor's
 * starting cell. The caller's fieldWidth is the loop limit and changes with the point.
 */
#include "console/numeric_entry.h"

#include <algorithm>

#include "console/keys.h"

namespace sd {

void NumericEntry(Console& console, std::string_view acceptedKeys, std::string_view pointKey,
                  int& fieldWidth, int padWithZeros, std::string& entryText) {
  Screen& screen = console.screen();
  const int row = screen.CursorRow();
  const int column = screen.CursorColumn();
  std::string allowed = std::string(acceptedKeys) + std::string(pointKey);
  screen.ShowCursor(1, 11);
  const int width = fieldWidth;
  entryText.clear();
  int count = 0;

  while (count != fieldWidth) {
    const std::string key = console.WaitKey();
    // Esc, Enter and Backspace pass this filter too, so they work only when acceptedKeys holds
    // them; extended keys are two characters long and are dropped.
    if (key.size() != 1 || allowed.find(key[0]) == std::string::npos) continue;
    if (key == keys::kEsc) {
      entryText.clear();
      screen.ClearWindow();
      break;
    }
    if (!pointKey.empty() && key == pointKey) {
      fieldWidth = width + 1;
      allowed.erase(allowed.find(key[0]), 1);
    } else if (key == keys::kEnter) {
      if (padWithZeros == 1) {
        // Width 3 with 1.5 typed: fieldWidth is now 4, so one zero gives 01.5.
        const int zeros = std::max(0, fieldWidth - static_cast<int>(entryText.size()));
        entryText.insert(0, static_cast<size_t>(zeros), '0');
      }
      break;
    } else if (key == keys::kBackspace) {
      // Must run before resize drops the character: deleting the point allows it again and takes
      // back the extra cell.
      if (!entryText.empty() && !pointKey.empty() && entryText.back() == pointKey[0]) {
        allowed += pointKey;
        fieldWidth = width;
      }
      count = std::max(0, count - 1);
      entryText.resize(static_cast<size_t>(count));
      screen.Move(row, column + count);
      screen.Write("  ");
      screen.Move(row, column + count);
      continue;
    }
    entryText += key;
    screen.Move(row, column + count);
    screen.Write(key);
    ++count;
  }
  screen.HideCursor();
}

}  // namespace sd
