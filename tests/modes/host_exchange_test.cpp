// The host demo's menu loop and the request exchange every action shares.
#include <gtest/gtest.h>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

using keys::kDown;
using keys::kEnter;
using keys::kEsc;
using keys::kUp;

struct AddressCase {
  const char* name;
  std::vector<std::string> keys;  // from the main menu to "Read Status Bytes "
  std::string request;
  std::string statusLine;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

class HostRequestFrame : public HostBench, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(HostRequestFrame, AddressDigitAndNothingButCr) {
  const AddressCase& c = GetParam();
  b.Keys(0.1, c.keys);
  const double chosen = 0.1 + 0.05 * static_cast<double>(c.keys.size() - 1);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(25, 15, 55), c.statusLine);
  ExpectRequests(0, {c.request}, {chosen});
}

const std::vector<std::string> kToStatusFromMain = {kDown, kDown, kDown, kDown, kEnter,
                                                    kDown, kDown, kDown, kEnter};

INSTANTIATE_TEST_SUITE_P(
    Setup, HostRequestFrame,
    ::testing::Values(AddressCase{"Defaults", kToStatusFromMain, Request("UI"),
                                  "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    "},
                      // Setup mode, Host Port Address, Up to "9", out, Up to the host demo.
                      AddressCase{"Address9",
                                  {kDown, kDown, kDown,  kDown, kDown,  kEnter, kDown,
                                   kDown, kDown, kDown,  kDown, kEnter, kUp,    kEnter,
                                   kEsc,  kUp,   kEnter, kDown, kDown,  kDown,  kEnter},
                                  kStx + "9UI\r",
                                  "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:9 <CR>    "},
                      // Setup mode, Toggle CR, CR/LF, out, Up to the host demo.
                      AddressCase{"LineEndToggled",
                                  {kDown, kDown, kDown, kDown, kDown, kEnter, kDown, kDown, kDown,
                                   kDown, kEnter, kEsc, kUp, kEnter, kDown, kDown, kDown, kEnter},
                                  Request("UI"),
                                  "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR><LF>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
  const char* name;
  int item;
  std::vector<std::string> requests;
  std::vector<double> offsets;  // of the requests from the choice
  int messageRow;
  double duration;  // from the choice until the host menu waits again
};
// The case as test output names it: short and the same on every run.
void PrintTo(const SilentCase& c, std::ostream* os) {
  *os << c.name;
}

class NothingConnected : public HostBench, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NothingConnected, TimeOutMessageOnTheActionsFirstRow) {
  const SilentCase& c = GetParam();
  const double chosen = StartAction(c.item);
  b.RunProgram();
  std::vector<double> times;
  for (double offset : c.offsets) times.push_back(chosen + offset);
  ExpectRequests(0, c.requests, times);
  EXPECT_NEAR(b.now(), chosen + c.duration, kTimeTolerance);
  ExpectRow(c.messageRow, 27, kTimeOut);
  ExpectBlankRows(c.messageRow + 1, 24);
  ExpectHostHighlight(c.item);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, NothingConnected,
    ::testing::Values(SilentCase{"ReadWeight",
                                 1,
                                 {Request("UC"), Request("UD"), Request("UE")},
                                 {0.0, 1.2, 2.4},
                                 16,
                                 3.6},
                      SilentCase{"SendTareWeight", 2, {Request("UD")}, {0.0}, 14, 1.0},
                      SilentCase{"ReadStatusBytes", 4, {Request("UI")}, {0.0}, 16, 1.0},
                      SilentCase{"ReadSetpoints",
                                 5,
                                 {Request("UL") + "\r", Request("UM") + "\r", Request("UN") + "\r",
                                  Request("UO") + "\r"},
                                 {0.0, 1.0, 2.0, 3.0},
                                 16,
                                 4.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostBench, EscClearsTheHostRowsAndTheMainMenuHighlightsTheHostDemo) {
  EnterHostDemo();
  b.Key(0.4, kEsc);
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(3, 30, 22), "\xBA     MAIN MENU      \xBA");
  EXPECT_EQ(s.Text(9, 32, 18), "  3160 Host Demo  ");
  EXPECT_EQ(s.Colours(9, 32, 18), std::string(18, 'r'));
  for (int r = 3; r <= 11; ++r) {
    EXPECT_EQ(s.Text(r, 1, 29), Blank(29)) << "row " << r;  // the host menu's columns 22 to 29
    EXPECT_EQ(s.Text(r, 52), Blank(29)) << "row " << r;
  }
  ExpectBlankRows(12, 24);
  // Opened anew on the choice, Esc included.
  ASSERT_EQ(b.opens().size(), 1u);
  EXPECT_NEAR(b.opens()[0].time, 0.4, kTimeTolerance);
}

TEST_F(HostBench, MenuComesBackOnTheItemLastChosenNotTheOneMovedTo) {
  const double chosen = StartAction(5);  // Read Setpoints: 4 s with nothing connected
  const double back = chosen + 4.0;
  b.Keys(back + 0.1, {kDown, kDown, kEsc, kEnter});  // moved to item 7, Esc, then back in
  b.RunProgram();
  ExpectHostHighlight(5);
}

TEST_F(HostBench, BytesThatArriveWhileTheMenuWaitsAreNotTakenForTheResponse) {
  peer.OnRequest(Request("UI"), Answer("UI@@"), 0.01);
  const double first = StartAction(4);
  // Continuous output of another kind while the menu waits for the next choice.
  peer.At(first + 0.5, Answer("UIOO"));
  const double second = first + 1.0;
  b.Key(second, kEnter);
  b.RunProgram();
  ExpectRequests(0, {Request("UI"), Request("UI")}, {first, second});
  EXPECT_EQ(b.screen().Text(21, 7, 69),
            Body("   [NO MOTION] condition, displaying [POSITIVE], [GROSS] weight.   "));
}

}  // namespace
}  // namespace sd::hosttest
