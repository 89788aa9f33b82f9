/*
 * Runs the whole program on the bench with scripted keys and reads the main and exit menus off the
 * final screen. The highlighted item is found by its reversed colours, counted from 1.
 */
#include <gtest/gtest.h>

#include "console/keys.h"
#include "tests/bench/bench.h"
#include "tests/shell/menu_test_util.h"

namespace sd {
namespace {

using bench::Bench;
using keys::kDown;
using keys::kEnter;
using keys::kEsc;
using keys::kUp;
using testing_util::HighlightedItem;

// The menu's top left corner; its items start three rows further down, so item 1 is on row 5 and
// item 6 on row 10.
constexpr int kMainTop = 2, kMainLeft = 30;

TEST(MainLoop, MenuFrameOccupiesRows2To11FromColumn30) {
  Bench b;
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(2, 30, 22), "\xC9" + std::string(20, '\xCD') + "\xBB");
  EXPECT_EQ(s.Text(4, 30, 22), "\xC7" + std::string(20, '\xC4') + "\xB6");
  EXPECT_EQ(s.Text(5, 30, 22), "\xBA   Terminal Mode    \xBA");
  EXPECT_EQ(s.Text(10, 30, 22), "\xBA     Setup Mode     \xBA");
  EXPECT_EQ(s.Text(11, 30, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
  EXPECT_EQ(s.Text(12, 30, 22), std::string(22, ' '));
  EXPECT_EQ(HighlightedItem(s, kMainTop, kMainLeft, 6), 1);
}

// Three Downs reach item 4, Esc opens the exit menu, and Enter takes its No. The highlight returns
// to item 1, not to item 4.
TEST(MainLoop, EscThenNoBringsBackTheItemHighlightedWhenTheMenuOpened) {
  Bench b;
  b.Keys(0.1, {kDown, kDown, kDown, kEsc, kEnter});
  b.RunProgram();
  EXPECT_EQ(HighlightedItem(b.screen(), kMainTop, kMainLeft, 6), 1);
  // The exit frame (rows 8 to 13 from column 41) is gone below the main menu.
  EXPECT_EQ(b.screen().Text(12, 41, 22), std::string(22, ' '));
  EXPECT_EQ(b.screen().Text(13, 41, 22), std::string(22, ' '));
}

// The second Esc leaves the exit menu as No would and the third opens it again: on No, although
// Down had moved to Yes before.
TEST(MainLoop, ExitMenuAlwaysOpensOnNoAndEscActsAsNo) {
  Bench b;
  b.Keys(0.1, {kEsc, kDown, kEsc, kEsc});
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(9, 41, 22), "\xBA   EXIT PROGRAM?    \xBA");
  EXPECT_EQ(HighlightedItem(s, 8, 41, 2), 1);
  EXPECT_EQ(s.Text(11, 43, 18), "       No         ");
}

TEST(MainLoop, LeavingAModeBringsBackItsItem) {
  Bench b;
  // Setup mode, then Esc out of it.
  b.Keys(0.1, {kDown, kDown, kDown, kDown, kDown, kEnter, kEsc});
  b.RunProgram();
  EXPECT_EQ(HighlightedItem(b.screen(), kMainTop, kMainLeft, 6), 6);
}

}  // namespace
}  // namespace sd
