#include <gtest/gtest.h>

#include "console/keys.h"
#include "port/device_fault.h"
#include "tests/bench/bench.h"
#include "tests/shell/menu_test_util.h"

namespace sd {
namespace {

using bench::Bench;

TEST(StartUp, TitleAndStatusRowsInReverseOverTheirOwnCharacters) {
  Bench b;
  EXPECT_FALSE(b.RunProgram().has_value());
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(s.Colours(1), std::string(20, 'n') + std::string(41, 'r') + std::string(19, 'n'));
  EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
  EXPECT_EQ(s.Colours(25), std::string(14, 'n') + std::string(55, 'r') + std::string(11, 'n'));
  EXPECT_EQ(s.Text(3, 30, 22), "\xBA     MAIN MENU      \xBA");
  EXPECT_EQ(s.Colours(5, 30, 22), "nn" + std::string(18, 'r') + "nn");  // Terminal Mode
  EXPECT_FALSE(s.Cursor().visible);
}

TEST(StartUp, YesInTheExitMenuClearsTheWholeScreenAndEndsWithStatusZero) {
  Bench b;
  b.Keys(0.1, {keys::kEsc, keys::kDown, keys::kEnter});
  EXPECT_EQ(b.RunProgram(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen().Text(r), std::string(80, ' ')) << r;
}

PortSettings FromTheCommandLine() {  // --line 19200,N,8,1 --address 5 --crlf
  PortSettings s;
  s.baudRate = "19200";
  s.parity = "N";
  s.dataBits = "8";
  s.hostAddress = "5";
  s.SetLineEndMode(+1);
  return s;
}

// The setup mode changes the speed for the run; the restart after a line
// error goes back to the settings the run started with, not to the defaults.
TEST(StartUp, StartsAndRestartsFromTheSettingsTheCommandLineGave) {
  using namespace keys;
  // Setup mode, Baud Rate, three up from 9600 to 1200, back out, Terminal
  // Mode; the line fails at 1.5 s; after the restart (3.5 s) Terminal Mode again.
  auto run = [](Bench& b, double stopAt) {
    b.StartWith(FromTheCommandLine());
    b.Keys(0.1, {kDown, kDown, kDown, kDown, kDown, kEnter, kEnter, kUp, kUp, kUp, kEnter, kEsc,
                 kUp, kUp, kUp, kUp, kUp, kEnter});
    b.FailAt(1.5, kDeviceIoError);
    b.Key(4.0, kEnter);
    b.StopAt(stopAt);
    EXPECT_FALSE(b.RunProgram().has_value());
  };
  Bench restarted;
  run(restarted, 3.9);
  EXPECT_EQ(restarted.traps(), std::vector<int>{kDeviceIoError});
  const Screen& s = restarted.screen();
  EXPECT_EQ(s.Text(25, 15, 56), "COM1:19200,N,8,1,CS,DS,CD   Host Port Address:5 <CR><LF>");
  EXPECT_EQ(s.Colours(25), std::string(14, 'n') + std::string(56, 'r') + std::string(10, 'n'));

  Bench reopened;
  run(reopened, 4.2);
  ASSERT_EQ(reopened.opens().size(), 2u);
  EXPECT_EQ(reopened.opens()[0].line, (LineSettings{1200, 'N', 8, 1}));
  EXPECT_EQ(reopened.opens()[1].line, (LineSettings{19200, 'N', 8, 1}));
  EXPECT_GE(reopened.opens()[1].time, 4.0);
}

// The setup sub-menus first highlight the items that match the start settings.
TEST(StartUp, SetupMenusFirstHighlightTheStartSettings) {
  using namespace keys;
  struct Case {
    std::vector<std::string> keys;  // from the setup menu into one sub-menu
    int itemCount;
    int highlighted;
  };
  PortSettings start;  // --line 2400,O,7,2 --address 6
  start.baudRate = "2400";
  start.parity = "O";
  start.stopBits = "2";
  start.hostAddress = "6";
  const Case cases[] = {
      {{kEnter}, 5, 3},                       // Baud Rate: 2400
      {{kDown, kEnter}, 3, 2},                // Parity Bit: Odd
      {{kDown, kDown, kDown, kEnter}, 2, 2},  // Stop Bits: Two
      {{kUp, kUp, kEnter}, 8, 5},             // Host Port Address: 6
  };
  for (const Case& c : cases) {
    Bench b;
    b.StartWith(start);
    std::vector<std::string> typed = {kDown, kDown, kDown, kDown, kDown, kEnter};
    typed.insert(typed.end(), c.keys.begin(), c.keys.end());
    b.Keys(0.1, typed);
    EXPECT_FALSE(b.RunProgram().has_value());
    EXPECT_EQ(testing_util::HighlightedItem(b.screen(), 13, 41, c.itemCount), c.highlighted)
        << c.itemCount;
  }
}

}  // namespace
}  // namespace sd
