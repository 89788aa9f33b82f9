// Send Tare Weight: current tare, the typed chain tare, its download and the read-back.
#include <gtest/gtest.h>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

using keys::kEnter;
using keys::kEsc;

const std::string kCurrent = Answer("D   10.00");
const std::string kReadBack = Answer("D   35.00");

class SendTare : public HostBench {
 protected:
  // Chooses the action; the current tare comes 0.01 s after its request.
  void SetUp() override {
    HostBench::SetUp();
    chosen = StartAction(2);
    peer.At(chosen + 0.01, kCurrent);
    typing = chosen + 0.5;
  }
  double chosen = 0;
  double typing = 0;
};

TEST_F(SendTare, ExplanationCurrentTareAndEntryBoxWhileTyping) {
  b.Key(typing, "2");
  b.StopAt(typing + 0.01);
  b.RunProgram();
  ExpectRow(14, 3, Top(75));
  ExpectRow(15, 3,
            Body(" Host port ignores decimal point.  Add extra spaces after value "
                 "entered to "));
  ExpectRow(16, 3,
            Body(" allow for decimal point location. Example: For a 100 lb by 0.02 "
                 "increment "));
  ExpectRow(17, 3,
            Body(" size, a chain tare weight of 25 lb must be downloaded to the 3160 "
                 "as 2500 "));
  ExpectRow(18, 3,
            Body(" Tare weights that do not match the increment size will be "
                 "ignored.        "));
  ExpectRow(19, 3, Bottom(75));
  ExpectRow(20, 5, "Current tare =    10.00.  Enter chain tare to be added to current Tare.");
  ExpectRow(21, 35, Top(9));
  ExpectRow(22, 35, Body("  2" + Blank(6)));  // echoed from column 38
  ExpectRow(23, 35, Bottom(9));
  EXPECT_EQ(b.screen().Cursor().visible, true);
  EXPECT_EQ(b.screen().CursorRow(), 22);
  EXPECT_EQ(b.screen().CursorColumn(), 39);
  ExpectRequests(0, {Request("UD")}, {chosen});
}

struct EntryCase {
  const char* name;
  std::vector<std::string> keys;
  std::string digits;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class TareEntry : public SendTare, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(TareEntry, DownloadThenReadBackAfterThePause) {
  const EntryCase& c = GetParam();
  b.Keys(typing, c.keys);
  const double sent = typing + 0.05 * static_cast<double>(c.keys.size() - 1);
  peer.At(sent + 0.25, kReadBack);
  b.RunProgram();
  ExpectRequests(0, {Request("UD"), Request("DD" + c.digits), Request("UD")},
                 {chosen, sent, sent + 0.2});
  ExpectBlankRows(14, 19);
  ExpectRow(20, 13, Top(55));
  ExpectRow(21, 13, Body(Blank(8) + c.digits + " chain tare weight sent to 3160" + Blank(8)));
  ExpectRow(22, 13, Body("   Verified tare weight of    35.00 read from 3160     "));
  ExpectRow(23, 13, Bottom(55));
  ExpectBlankRows(24, 24);
  ExpectHostHighlight(2);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TareEntry,
    ::testing::Values(EntryCase{"TwoDigitsAndEnter", {"2", "5", kEnter}, "00000025"},
                      EntryCase{"EnterAlone", {kEnter}, "00000000"},
                      // The eighth digit ends the entry without Enter.
                      EntryCase{
                          "EightDigits", {"1", "2", "3", "4", "5", "6", "7", "8"}, "12345678"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendTare, EscInTheEntrySendsNothingAndClearsTheWorkRows) {
  b.Key(typing, kEsc);
  b.RunProgram();
  ExpectRequests(0, {Request("UD")}, {chosen});
  ExpectBlankRows(14, 24);
  ExpectHostHighlight(2);
}

TEST_F(SendTare, SilentReadBackLeavesTheTimeOutOnRow20) {
  b.Keys(typing, {"2", "5", kEnter});
  const double sent = typing + 0.1;
  b.RunProgram();
  ExpectRequests(0, {Request("UD"), Request("DD00000025"), Request("UD")},
                 {chosen, sent, sent + 0.2});
  EXPECT_NEAR(b.now(), sent + 1.2, kTimeTolerance);
  ExpectBlankRows(14, 19);
  ExpectRow(20, 27, kTimeOut);
  ExpectBlankRows(21, 24);
}

// An answer the 3160 gives to the download itself is gone before the
// read-back request, so it is never shown as the verified tare.
TEST_F(SendTare, AnswerToTheDownloadIsNotTakenForTheReadBack) {
  peer.OnRequest(Request("DD00000025"), Answer("ACK"), 0.05);
  // Only a tare request right after the download is answered with the new tare.
  peer.OnRequest("00000025\r" + Request("UD"), kReadBack, 0.05);
  b.Keys(typing, {"2", "5", kEnter});
  const double sent = typing + 0.1;
  b.RunProgram();
  ExpectRequests(0, {Request("UD"), Request("DD00000025"), Request("UD")},
                 {chosen, sent, sent + 0.2});
  ExpectRow(22, 13, Body("   Verified tare weight of    35.00 read from 3160     "));
}

}  // namespace
}  // namespace sd::hosttest
