// NumericEntry on the bench: the text it returns for each run of keys, the
// field width it leaves, what it echoes where, and the cursor it shows.
#include "console/numeric_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;

constexpr int kRow = 19;
constexpr int kColumn = 38;

// The starting values show what did not happen: `text` keeps "untouched" if no result was written,
// and `returned` stays false if the run ended while the entry still waited for a key.
struct Entry {
  std::string text = "untouched";
  int fieldWidth = 0;
  bool returned = false;
  std::string nextKey;  // the first key left for whoever reads next
};

// Runs one entry at (19, 38) in the window 17..24, with a prompt drawn on row
// 17 and a marker on row 16 outside the window.
Entry RunEntry(Bench& b, std::string_view pointKey, int width, int pad,
               const std::vector<std::string>& keys) {
  b.Keys(0.1, keys);
  Entry entry;
  b.Run([&](Program& p) {
    Screen& s = p.screen();
    s.Move(16, 1);
    s.Write("outside");
    // The marker is written before the window is set, so it can lie outside it. Setting the window
    // puts the cursor at its first cell, which is why "prompt" appears at (17, 1) without a Move.
    s.SetWindow(17, 24);
    s.Write("prompt");
    s.Move(kRow, kColumn);
    entry.fieldWidth = width;
    NumericEntry(p.console, p.state.NumericKeys, pointKey, entry.fieldWidth, pad, entry.text);
    // Set before WaitKey, because with no keys left the run ends inside that wait; `nextKey` then
    // stays empty.
    entry.returned = true;
    entry.nextKey = p.console.WaitKey();
  });
  return entry;
}

// An entry ends on Enter, or by itself when the text reaches the field width. An accepted point
// adds one to that width, and with `pad` set to 1 the text is filled with leading zeros up to it.
TEST(NumericEntry, KeysGiveTheTextTheWidthAndTheEcho) {
  const std::string enter = keys::kEnter, bs = keys::kBackspace;
  struct Case {
    const char* name;
    std::string pointKey;
    int width;
    int pad;
    std::vector<std::string> keys;
    std::string text;
    int widthAfter;
    // May be longer than the final width, to check the cell beyond it: "12345 " for width 5 shows
    // that the sixth cell, opened by the erased point, is blank again.
    std::string shown;    // from the field's first cell
    std::string nextKey;  // left unread
  };
  // Worked through for "the point counts in the zeros": width 5 grows to 6 on the point and "1.5"
  // has 3 characters, so 3 zeros go in front and the text is "0001.5", while the screen shows
  // "1.5" and blanks.
  const Case cases[] = {
      {"zeros are added but not shown", "", 4, 1, {"7", enter}, "0007", 4, "7   ", ""},
      {"a full field ends without Enter",
       "",
       4,
       1,
       {"1", "2", "3", "4", "9"},
       "1234",
       4,
       "1234",
       "9"},
      {"a point widens the field, no zeros",
       ".",
       6,
       0,
       {"2", ".", "5", enter},
       "2.5",
       7,
       "2.5    ",
       ""},
      {"the point counts in the zeros",
       ".",
       5,
       1,
       {"1", ".", "5", enter},
       "0001.5",
       6,
       "1.5   ",
       ""},
      {"a point keeps the digits at the width",
       ".",
       5,
       1,
       {"1", "2", "3", "4", ".", "5", "6"},
       "1234.5",
       6,
       "1234.5",
       "6"},
      {"a second point is ignored", ".", 5, 0, {"1", ".", ".", "2", enter}, "1.2", 6, "1.2   ", ""},
      {"erasing the point narrows the field again",
       ".",
       5,
       0,
       {"1", ".", bs, "2", "3", "4", "5", "6"},
       "12345",
       5,
       "12345 ",
       "6"},
      {"and a point can be typed again",
       ".",
       5,
       0,
       {"1", ".", bs, "2", ".", "3", enter},
       "12.3",
       6,
       "12.3  ",
       ""},
      {"a point first", ".", 6, 0, {".", "5", enter}, ".5", 7, ".5     ", ""},
      {"no point without a point key", "", 4, 1, {"1", ".", "2", enter}, "0012", 4, "12  ", ""},
      {"Enter on an empty field without zeros", ".", 6, 0, {enter}, "", 6, "       ", ""},
      {"Enter on an empty field with zeros", "", 8, 1, {enter}, "00000000", 8, "        ", ""},
      {"backspace erases the last digit",
       "",
       7,
       0,
       {"1", "2", bs, "3", enter},
       "13",
       7,
       "13     ",
       ""},
      {"backspace on an empty field", "", 4, 1, {bs, bs, "5", enter}, "0005", 4, "5   ", ""},
      {"letters, blanks, arrows and function keys do nothing",
       "",
       7,
       1,
       {"a", "Z", " ", "-", "+", keys::kLeft, keys::kUp, keys::F(1),
        keys::Extended(keys::kScanDelete), keys::Ctrl('c'), "4", enter},
       "0000004",
       7,
       "4      ",
       ""},
      {"a one-cell field ends on its digit", "", 1, 1, {"3", enter}, "3", 1, "3", enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const Entry e = RunEntry(b, c.pointKey, c.width, c.pad, c.keys);
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.fieldWidth, c.widthAfter);
    EXPECT_EQ(b.screen().Text(kRow, kColumn, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(e.nextKey, c.nextKey);
    EXPECT_EQ(b.screen().Text(17, 1, 6), "prompt");
    EXPECT_FALSE(b.screen().Cursor().visible);
  }
}

// Padding is on here, so Enter on an empty field of width 5 would give "00000"; the empty text
// therefore tells Esc apart from Enter.
TEST(NumericEntry, EscGivesNothingAndClearsTheTextWindowOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"at once", {keys::kEsc}},
      {"after digits and a point", {"1", "2", ".", keys::kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const Entry e = RunEntry(b, ".", 5, 1, c.keys);
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, "");
    // The whole window goes blank, the prompt on row 17 included, while row 16 above it and the
    // status on row 25 stay.
    for (int row = 17; row <= 24; ++row) {
      EXPECT_EQ(b.screen().Text(row), std::string(80, ' ')) << row;
    }
    EXPECT_EQ(b.screen().Text(16, 1, 7), "outside");
    EXPECT_EQ(b.screen().Text(25, 15, 4), "COM1");
    EXPECT_FALSE(b.screen().Cursor().visible);
  }
}

// No case presses Enter or fills the 5 cells, so the run stops with the entry still open and the
// cursor as the user would see it.
TEST(NumericEntry, TheCursorIsATallBlockAtTheNextCellWhileTheEntryRuns) {
  struct Case {
    std::vector<std::string> keys;
    int column;
  };
  const Case cases[] = {
      {{}, kColumn},
      {{"1", "2"}, kColumn + 2},
      {{"1", "2", keys::kBackspace}, kColumn + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    Bench b;
    const Entry e = RunEntry(b, "", 5, 1, c.keys);
    EXPECT_FALSE(e.returned);  // still waiting for a key
    const CursorState& cursor = b.screen().Cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.startLine, 1);
    EXPECT_EQ(cursor.endLine, 11);
    EXPECT_EQ(cursor.row, kRow);
    // One cell further right for each digit kept: 38 + 2 = 40 after "12", back to 39 after a
    // backspace.
    EXPECT_EQ(cursor.column, c.column);
  }
}

}  // namespace
}  // namespace sd
