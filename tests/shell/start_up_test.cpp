#include <gtest/gtest.h>

#include "console/keys.h"
#include "tests/bench/bench.h"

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

}  // namespace
}  // namespace sd
