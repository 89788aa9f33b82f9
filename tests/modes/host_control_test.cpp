// Send Control Bytes: one "DK" command per choice in the control menu.
#include <gtest/gtest.h>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

using keys::kDown;
using keys::kEnter;
using keys::kEsc;

// The control menu (rows 13 to 23, columns 41 to 62) highlights `item`.
void ExpectControlHighlight(const Screen& s, int item) {
  EXPECT_EQ(s.Text(14, 41, 22), "\xBA   CONTROL BYTES    \xBA");
  // All seven items are checked, not just the chosen one, so a highlight left behind on another
  // row fails too. Item 4, for example, stands on row 19.
  for (int i = 1; i <= 7; ++i) {
    const char want = i == item ? 'r' : 'n';
    EXPECT_EQ(s.Colours(15 + i, 43, 18), std::string(18, want)) << "item " << i;
  }
}

struct ControlCase {
  int item;
  const char* text;
  std::string bytes;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << "item " << c.item;
}

class ControlBytes : public HostBench, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlBytes, SevenBytesPerChoiceAndTheMenuComesBack) {
  const ControlCase& c = GetParam();
  const double menu = StartAction(3);
  // The choice walks from item 1 to the case's item, and the time it returns is the one at which
  // the request must go out.
  const double sent = Choose(menu + 0.1, 1, c.item);
  b.RunProgram();
  // Seven bytes are the four command characters, such as DKP~, plus the STX, address digit and CR
  // that Request puts round them.
  ExpectRequests(0, {c.bytes}, {sent});
  EXPECT_EQ(b.screen().Text(15 + c.item, 43, 18), c.text);
  ExpectControlHighlight(b.screen(), c.item);
}

INSTANTIATE_TEST_SUITE_P(Items, ControlBytes,
                         ::testing::Values(ControlCase{1, "  Autotare Scale  ", Request("DKP~")},
                                           ControlCase{2, "    Clear Tare    ", Request("DKH~")},
                                           ControlCase{3, "Clear Accumulators", Request("DK@\x7F")},
                                           ControlCase{4, "  Request Print   ", Request("DKA~")},
                                           ControlCase{5, "   Switch to kg   ", Request("DKD~")},
                                           ControlCase{6, "   Switch to lb   ", Request("DKB~")},
                                           ControlCase{7, "    Zero Scale    ", Request("DK`~")}),
                         [](const auto& info) { return "Item" + std::to_string(info.param.item); });

TEST_F(HostBench, SameCommandTwiceGoesOutTwice) {
  const double menu = StartAction(3);
  const double first = Choose(menu + 0.1, 1, 7);
  // Enter alone, with no arrow key before it: the menu still stands on item 7 after the first
  // command, so the same bytes go out again half a second later.
  b.Key(first + 0.5, kEnter);
  b.RunProgram();
  ExpectRequests(0, {Request("DK`~"), Request("DK`~")}, {first, first + 0.5});
}

TEST_F(HostBench, EscInTheControlMenuClearsItsRowsAndTheHostMenuComesBack) {
  const double menu = StartAction(3);
  const double sent = Choose(menu + 0.1, 1, 4);
  b.Key(sent + 0.1, kEsc);
  b.RunProgram();
  ExpectRequests(0, {Request("DKA~")}, {sent});
  ExpectHostHighlight(3);
  // The host menu's bottom border spans columns 22 to 43 and the control menu starts at column 41,
  // so three of its columns were covered and must be restored.
  EXPECT_EQ(b.screen().Text(13, 22, 22), Bottom(20));  // drawn in full again
  EXPECT_EQ(b.screen().Text(13, 44), Blank(37));
  ExpectBlankRows(14, 24);
}

TEST_F(HostBench, ControlMenuReopensOnTheLastCommandSentNotTheOneMovedTo) {
  const double menu = StartAction(3);
  const double sent = Choose(menu + 0.1, 1, 4);
  // Item 4 is sent, two Downs move to item 6, Esc leaves, and Enter reopens the menu from host
  // item 3. The highlight must then be on 4, not 6.
  b.Keys(sent + 0.1, {kDown, kDown, kEsc, kEnter});
  b.RunProgram();
  ExpectControlHighlight(b.screen(), 4);
}

}  // namespace
}  // namespace sd::hosttest
