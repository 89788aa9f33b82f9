/*
 * Checks the text screen on its own, without a bench or a program: scrolling, clearing, wrapping
 * at column 80, colours and the cursor. The tests set a window, move and write, then read cells
 * back as text or as a string of n (normal) and r (reversed) marks. Two rules run through them: a
 * scroll or clear touches only the window's rows, and a full row leaves the move to the next row
 * pending.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shell/menu_test_util.h"

namespace sd {
namespace {

// Each row of the screen is labelled with its number, so a scroll shows as
// labels moving up.
Screen Labelled() {
  // Only Move and Write are used, no line ends, so labelling row 25 does not scroll the rows
  // already written.
  Screen s;
  for (int r = 1; r <= 25; ++r) {
    s.Move(r, 1);
    s.Write("row" + std::to_string(r));
  }
  return s;
}

struct ScrollCase {
  const char* name;
  int top, bottom;  // text window
  int lineEndsOnBottom;
  // Expected label on the rows checked.
  std::vector<std::pair<int, std::string>> rows;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const ScrollCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScreenScroll, ALineEndOnTheWindowsLastRowScrollsTheWindowOnly) {
  const ScrollCase& c = GetParam();
  Screen s = Labelled();
  s.SetWindow(c.top, c.bottom);
  s.Move(c.bottom, 1);
  for (int i = 0; i < c.lineEndsOnBottom; ++i) s.LineEnd();
  for (const auto& [row, label] : c.rows) {
    // The blank at the end of a short label matters: "row2 " does not match "row24".
    EXPECT_EQ(s.Text(row, 1, static_cast<int>(label.size())), label) << c.name << " row " << row;
  }
  EXPECT_EQ(s.CursorRow(), c.bottom);
  EXPECT_EQ(s.CursorColumn(), 1);
}

// For the terminal grid, two line ends on row 22 move the window 10..22 up by two: row 10 shows
// row12, row 20 shows row22, row 21 is blank, and rows 9 and 23 keep their labels.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenScroll,
    ::testing::Values(
        ScrollCase{"main band",
                   2,
                   24,
                   1,
                   {{1, "row1 "}, {2, "row3 "}, {23, "row24"}, {24, "     "}, {25, "row25"}}},
        ScrollCase{"terminal grid",
                   10,
                   22,
                   2,
                   {{9, "row9 "}, {10, "row12"}, {20, "row22"}, {21, "     "}, {23, "row23"}}},
        ScrollCase{"whole screen", 1, 25, 1, {{1, "row2 "}, {24, "row25"}, {25, "     "}}}),
    [](const auto& info) { return testing_util::CaseName(info.param.name); });

TEST(Screen, ClearWindowBlanksOnlyItsRowsInTheCurrentColoursAndHomesTheCursor) {
  Screen s = Labelled();
  s.SetWindow(8, 24);
  s.SetColours(0, 7);
  s.ClearWindow();
  EXPECT_EQ(s.Text(7, 1, 4), "row7");
  EXPECT_EQ(s.Text(25, 1, 5), "row25");
  for (int r = 8; r <= 24; ++r) {
    EXPECT_EQ(s.Text(r), std::string(80, ' '));
    EXPECT_EQ(s.Colours(r), std::string(80, 'r'));
  }
  EXPECT_EQ(s.CursorRow(), 8);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(Screen, WritingColumn80DefersTheMoveUntilTheNextCharacter) {
  Screen s;
  s.SetWindow(10, 22);
  s.Move(22, 1);
  s.Write(std::string(80, 'x'));
  EXPECT_EQ(s.CursorRow(), 22);
  EXPECT_EQ(s.CursorColumn(), 81);
  EXPECT_EQ(s.Text(21), std::string(80, ' '));  // no scroll yet
  s.Write("y");                                 // the deferred move scrolls now
  EXPECT_EQ(s.Text(21), std::string(80, 'x'));
  EXPECT_EQ(s.Text(22, 1, 2), "y ");
}

// The full row leaves the cursor at column 81; the line end must use up that pending move, not add
// to it, or the cursor would be on row 7.
TEST(Screen, ALineEndAfterAFullRowMovesOneRowOnly) {
  Screen s;
  s.Move(5, 1);
  s.WriteLine(std::string(80, 'x'));
  EXPECT_EQ(s.CursorRow(), 6);
  EXPECT_EQ(s.CursorColumn(), 1);
}

struct FitCase {
  int column;
  int length;
  int row;    // where the text starts
  int start;  // column it starts in
};
// The case as test output names it: short and the same on every run.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << "column " << c.column << " length " << c.length;
}

class ScreenFit : public ::testing::TestWithParam<FitCase> {};

// A text fits if column + length - 1 is at most 80: 62 + 19 - 1 = 80 stays on row 10, while 20
// characters would reach 81 and start on row 11. From column 1 a new row gives no more room, so 85
// characters stay and wrap.
TEST_P(ScreenFit, ATextThatDoesNotFitStartsOnTheNextRowUnlessInColumnOne) {
  const FitCase& c = GetParam();
  Screen s;
  s.SetWindow(2, 24);
  s.Move(10, c.column);
  s.Write(std::string(static_cast<size_t>(c.length), 'z'));
  EXPECT_EQ(s.At(c.row, c.start).ch, 'z');
  // A blank just left of the start shows that the text begins there and not earlier; column 1 has
  // no such cell.
  if (c.start > 1) {
    EXPECT_EQ(s.At(c.row, c.start - 1).ch, ' ');
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenFit,
                         ::testing::Values(FitCase{62, 19, 10, 62},  // exactly fits
                                           FitCase{62, 20, 11, 1},   // one too many
                                           FitCase{62, 61, 11, 1},   // a framed capture row
                                           FitCase{1, 80, 10, 1},    // full row from column 1
                                           FitCase{1, 85, 10, 1}),   // wraps, no line end first
                         [](const auto& info) {
                           return "Column" + std::to_string(info.param.column) + "Length" +
                                  std::to_string(info.param.length);
                         });

TEST(Screen, TheWrapOnTheWindowsLastRowScrollsItAndTheLongRowLandsThere) {
  Screen s;
  s.SetWindow(17, 23);
  s.Move(23, 62);
  s.Write(std::string(61, 'q'));
  // Had a q gone out before the line end, the scroll would have carried it from row 23 to this
  // cell.
  EXPECT_EQ(s.Text(22, 62, 1), " ");
  EXPECT_EQ(s.Text(23, 1, 61), std::string(61, 'q'));
  EXPECT_EQ(s.CursorColumn(), 62);
}

TEST(Screen, ColoursCoverOnlyTheCharactersWritten) {
  Screen s;
  s.SetColours(0, 7);
  s.Move(1, 21);
  s.Write(std::string(41, 'T'));
  // The 41 characters cover columns 21 to 61; the 20 cells before and 19 after keep their normal
  // colours.
  EXPECT_EQ(s.Colours(1), std::string(20, 'n') + std::string(41, 'r') + std::string(19, 'n'));
}

// A new screen starts with the cursor hidden; ShowCursor sets its first and last line as well as
// making it visible.
TEST(Screen, CursorShapeAndVisibility) {
  Screen s;
  EXPECT_FALSE(s.Cursor().visible);
  s.ShowCursor(1, 11);
  EXPECT_TRUE(s.Cursor().visible);
  EXPECT_EQ(s.Cursor().startLine, 1);
  EXPECT_EQ(s.Cursor().endLine, 11);
  s.HideCursor();
  EXPECT_FALSE(s.Cursor().visible);
}

}  // namespace
}  // namespace sd
