/*
 * Drives the program through its setup menu with scripted keys and checks what is left on the text
 * screen. Each test builds a key list with IntoSetup, queues it on a fresh Bench, runs the program
 * and then reads the screen, so assertions see the final state, not the steps between. The table
 * of cases checks settings through the status line on row 25; the separate tests cover how menus
 * open, reopen and close. Key counts depend on menu order and on where each highlight starts, so
 * reordering a menu means recounting them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Row and column, counted from 1, of the top left corners of the setup frame and its sub-menu. The
// sub-menu starts at column 41, inside the setup frame's columns 25 to 46, so it overlaps that
// frame from row 13 down.
constexpr int kSetupTop = 8, kSetupLeft = 25, kSubTop = 13, kSubLeft = 41;

// Five Downs and Enter pick the sixth main menu item, which holds only while the main menu starts
// on its first item.
std::vector<std::string> IntoSetup(std::vector<std::string> then) {
  std::vector<std::string> keys = {kDown, kDown, kDown, kDown, kDown, kEnter};
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

std::string Row25(const Screen& s) {
  return s.Text(25);
}

// The count of trailing blanks is unsigned, so a status must not exceed 66 characters.
std::string StatusRow(const std::string& status) {
  return std::string(14, ' ') + status + std::string(80 - 14 - status.size(), ' ');
}

struct StatusCase {
  const char* name;
  std::vector<std::string> keys;  // after entering the setup mode
  // Trailing blanks count: without <LF> the text still ends in four spaces, which are coloured
  // too.
  std::string status;
  int highlighted;  // setup menu item highlighted afterwards
};
// The case as test output names it: short and the same on every run.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class SetupStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SetupStatus, Row25FollowsTheSettings) {
  const StatusCase& c = GetParam();
  Bench b;
  b.Keys(0.1, IntoSetup(c.keys));
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(Row25(s), StatusRow(c.status)) << c.name;
  EXPECT_EQ(s.Colours(25, 15, static_cast<int>(c.status.size())),
            std::string(c.status.size(), 'r'));
  // The cell just past the text must be back to normal colour. A 55-character status fills columns
  // 15 to 69, so column 70 is checked; the 300 baud one ends a column earlier.
  EXPECT_EQ(s.Colours(25, 15 + static_cast<int>(c.status.size()), 1), "n");
  EXPECT_EQ(s.Text(24), std::string(80, ' '));
  EXPECT_EQ(HighlightedItem(s, kSetupTop, kSetupLeft, 7), c.highlighted) << c.name;
  // Sub-menus are gone: rows 19 to 24 are clear below the setup frame.
  EXPECT_EQ(s.Text(19, 41, 22), std::string(22, ' '));
}

// The setup highlight starts on item 2 and wraps, so two Ups go 2, 1, 7 to reach the address. The
// baud list opens on item 5 (9600): three Ups reach 1200 and one Down wraps to 300. After a choice
// the highlight stays put, so the last case counts on from there: 3 for parity, 5 for stop bits,
// then four Ups to 1 for the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupStatus,
    ::testing::Values(StatusCase{"1200 baud",
                                 {kEnter, kUp, kUp, kUp, kEnter},
                                 "COM1:1200,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 2},
                      StatusCase{"300 baud is one shorter",
                                 {kEnter, kDown, kEnter},
                                 "COM1:300,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 2},
                      StatusCase{"toggle once",
                                 {kDown, kDown, kDown, kDown, kEnter},
                                 "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR><LF>",
                                 6},
                      StatusCase{"toggle twice",
                                 {kDown, kDown, kDown, kDown, kEnter, kEnter},
                                 "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 6},
                      StatusCase{"esc in a sub-menu changes nothing",
                                 {kEnter, kUp, kEsc},
                                 "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 2},
                      StatusCase{"address item 8 stores 9",
                                 {kUp, kUp, kEnter, kUp, kEnter},
                                 "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:9 <CR>    ",
                                 7},
                      StatusCase{"8 bits with even parity is accepted here",
                                 {kDown, kDown, kEnter, kDown, kEnter},
                                 "COM1:9600,E,8,1,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 4},
                      StatusCase{"odd parity, two stop bits, com 2",
                                 {kDown, kEnter, kDown, kEnter, kDown, kDown, kEnter, kDown, kEnter,
                                  kUp, kUp, kUp, kUp, kEnter, kDown, kEnter},
                                 "COM2:9600,O,7,2,CS,DS,CD   Host Port Address:2 <CR>    ",
                                 1}),
    [](const auto& info) { return testing_util::CaseName(info.param.name); });

TEST(SetupMode, FirstVisitHighlightsBaudRateAndThen9600) {
  Bench b;
  b.Keys(0.1, IntoSetup({kEnter}));
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(HighlightedItem(s, kSetupTop, kSetupLeft, 7), 2);
  EXPECT_EQ(s.Text(14, 43, 18), "    BAUD RATE     ");
  EXPECT_EQ(HighlightedItem(s, kSubTop, kSubLeft, 5), 5);
  // With five items the double-line bottom edge falls on row 21, eight rows below the top.
  EXPECT_EQ(s.Text(21, 41, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
  // The setup frame stays visible where the sub-menu does not cover it.
  EXPECT_EQ(s.Text(9, 25, 22), "\xBA     SETUP MENU     \xBA");
}

TEST(SetupMode, ASubMenuLeftWithEscReopensOnTheLastChosenItem) {
  Bench b;
  // Choose 2400, reopen, move to 300, Esc, reopen.
  b.Keys(0.1, IntoSetup({kEnter, kUp, kUp, kEnter, kEnter, kUp, kUp, kEsc, kEnter}));
  b.RunProgram();
  // The list opens on 5, and two Ups choose item 3 (2400). The next two Ups only move to 1, and
  // Esc drops that move, so 3 is highlighted again rather than 1.
  EXPECT_EQ(HighlightedItem(b.screen(), kSubTop, kSubLeft, 5), 3);
}

TEST(SetupMode, EscReturnsToTheMainMenuWithRows8To24Cleared) {
  Bench b;
  b.Keys(0.1, IntoSetup({kEsc}));
  b.RunProgram();
  const Screen& s = b.screen();
  // The main menu is redrawn on rows 2 to 11; the setup frame below it is gone.
  EXPECT_EQ(s.Text(12, 25, 22), std::string(22, ' '));
  // Row 18 held the bottom edge of the setup frame, so a partial clear would show here.
  EXPECT_EQ(s.Text(18, 25, 22), std::string(22, ' '));
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
}

}  // namespace
}  // namespace sd
