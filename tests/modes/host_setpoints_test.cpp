// Read Setpoints and Send Setpoints: the four setpoints read in turn, and one
// at a time shown, downloaded and read back.
#include <gtest/gtest.h>

#include <array>

#include "tests/modes/host_test_support.h"

namespace sd::hosttest {
namespace {

using keys::kDown;
using keys::kEnter;
using keys::kEsc;

// Indexed from 0, so setpoint 1 is "L". The letter follows U in a read request and D in a
// download, and it opens the answer to a read.
const std::array<std::string, 4> kLetters = {"L", "M", "N", "O"};
// All four differ, so a value shown for the wrong setpoint fails the test.
const std::array<std::string, 4> kValues = {"0001500", "0002500", "0003500", "0004500"};

// Takes the index from 0, not the setpoint number: n = 1 gives the answer "M0002500" for setpoint
// 2.
std::string SetpointAnswer(size_t n) {
  return Answer(kLetters[n] + kValues[n]);
}

struct ReadAllCase {
  const char* name;
  std::array<bool, 4> answered;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const ReadAllCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadSetpoints : public HostBench, public ::testing::WithParamInterface<ReadAllCase> {};

TEST_P(ReadSetpoints, SixByteRequestsEachAfterThePreviousAnswer) {
  const ReadAllCase& c = GetParam();
  // A setpoint that is not answered gets no script at all, so its request runs into the time-out.
  // The extra CR makes these requests six bytes long; the ones sent from the setpoint menu have
  // five.
  for (size_t n = 0; n < 4; ++n)
    if (c.answered[n]) peer.OnRequest(Request("U" + kLetters[n]) + "\r", SetpointAnswer(n), 0.01);
  const double chosen = StartAction(5);
  b.RunProgram();

  std::vector<std::string> requests;
  std::vector<double> times;
  double t = chosen;
  for (size_t n = 0; n < 4; ++n) {
    requests.push_back(Request("U" + kLetters[n]) + "\r");
    times.push_back(t);
    // The next request goes out as soon as the answer is complete, or a full second after an
    // unanswered one, with no further pause. After the loop t is the time at which the fourth wait
    // ends, which is also when the run must end.
    t = c.answered[n] ? ReplyDone(t, 0.01, SetpointAnswer(n)) : t + 1.0;
  }
  ExpectRequests(0, requests, times);
  EXPECT_NEAR(b.now(), t, kTimeTolerance);

  // One silent setpoint is enough to lose the whole table: in ThirdSilent the fourth is still
  // requested and answered, yet only the time-out message remains.
  if (c.answered == std::array<bool, 4>{true, true, true, true}) {
    ExpectRow(16, 29, Top(23));
    ExpectRow(17, 29, Body(" Reading All Setpoints "));
    ExpectRow(18, 29, Line('\xC7', '\xC4', 23, '\xB6'));
    // Setpoint n stands on row 18 + n, rows 19 to 22, while its value is at index n - 1.
    for (int n = 1; n <= 4; ++n)
      ExpectRow(18 + n, 29,
                Body(" Setpoint #" + std::to_string(n) + " = " +
                     kValues[static_cast<size_t>(n - 1)] + " "));
    ExpectRow(23, 29, Bottom(23));
    ExpectBlankRows(24, 24);
  } else {
    ExpectRow(16, 27, kTimeOut);
    ExpectBlankRows(17, 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadSetpoints,
                         ::testing::Values(ReadAllCase{"AllFour", {true, true, true, true}},
                                           ReadAllCase{"ThirdSilent", {true, true, false, true}},
                                           ReadAllCase{"FirstSilent", {false, true, true, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The setpoint menu (rows 12 to 19, columns 41 to 62) highlights `item`.
void ExpectSetpointHighlight(const Screen& s, int item) {
  EXPECT_EQ(s.Text(13, 41, 22), "\xBA  SELECT SETPOINT   \xBA");
  // Checks all four items, on rows 15 to 18, so that exactly one is highlighted.
  for (int i = 1; i <= 4; ++i) {
    const char want = i == item ? 'r' : 'n';
    EXPECT_EQ(s.Colours(14 + i, 43, 18), std::string(18, want)) << "item " << i;
  }
  EXPECT_EQ(s.Text(19, 41, 22), Bottom(20));
}

class SendSetpoints : public HostBench {
 protected:
  // The base set-up has to run first, because StartAction works on the bench. Host item 6 opens
  // the setpoint menu, and the 0.1 s keeps the first key clear of that choice.
  void SetUp() override {
    HostBench::SetUp();
    menu = StartAction(6) + 0.1;
  }
  double menu = 0;  // the setpoint menu takes keys from here
};

TEST_F(SendSetpoints, ExplanationCurrentValueAndEntryBoxWhileTyping) {
  const double chosen = Choose(menu, 1, 2);
  peer.At(chosen + 0.01, SetpointAnswer(1));
  b.Key(chosen + 0.5, "9");
  // Stops 0.01 s after the digit is typed, while the entry is still open, so the screen is seen
  // before anything is sent or cleared.
  b.StopAt(chosen + 0.51);
  b.RunProgram();
  ExpectRequests(0, {Request("UM")}, {chosen});
  // The explanation starts on row 14, so the top two rows of the menu stay visible above it.
  EXPECT_EQ(b.screen().Text(12, 41, 22), Top(20));
  EXPECT_EQ(b.screen().Text(13, 41, 22), "\xBA  SELECT SETPOINT   \xBA");
  ExpectRow(14, 3, Top(75));
  ExpectRow(15, 3,
            Body(" Host port ignores decimal point.  Add extra spaces after value entered to "));
  ExpectRow(16, 3,
            Body(" allow for decimal point location. Example: For a 100 lb by 0.02 increment "));
  ExpectRow(17, 3,
            Body(" size a setpoint value of 25 lb must be downloaded to the 3160 as 2500     "));
  ExpectRow(18, 3,
            Body(" Setpoints that do not match the increment size will be ignored.           "));
  ExpectRow(19, 3, Bottom(75));
  ExpectRow(20, 9, "Setpoint # 2 current value = 0002500: Enter new setpoint value.");
  ExpectRow(21, 36, Top(8));
  // The box is 8 wide: one blank, then room for the seven digits of a setpoint.
  ExpectRow(22, 36, Body(" 9" + Blank(6)));  // echoed from column 38
  ExpectRow(23, 36, Bottom(8));
}

struct DownloadCase {
  const char* name;
  int setpoint;
  std::vector<std::string> keys;
  std::string digits;
};
// The case as test output names it: short and the same on every run.
void PrintTo(const DownloadCase& c, std::ostream* os) {
  *os << c.name;
}

class SetpointDownload : public SendSetpoints,
                         public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(SetpointDownload, DownloadThenFiveByteReadBackAfterThePause) {
  const DownloadCase& c = GetParam();
  const size_t n = static_cast<size_t>(c.setpoint - 1);
  const std::string letter = kLetters[n];
  const double chosen = Choose(menu, 1, c.setpoint);
  // Answers are scheduled by time rather than by request, because the same read request goes out
  // twice and must bring the old value first and the downloaded one later.
  peer.At(chosen + 0.01, SetpointAnswer(n));
  const double typing = chosen + 0.5;
  b.Keys(typing, c.keys);
  // Keys are 0.05 s apart and the last one ends the entry: "2", "5", Enter sends 0.1 s after
  // typing starts, seven digits 0.3 s after.
  const double sent = typing + 0.05 * static_cast<double>(c.keys.size() - 1);
  // The read-back goes out 0.2 s after the download, so this answer comes 0.05 s into its wait.
  // The download itself gets no answer.
  peer.At(sent + 0.25, Answer(letter + c.digits));
  b.RunProgram();

  ExpectRequests(0,
                 {Request("U" + letter), Request("D" + letter + c.digits), Request("U" + letter)},
                 {chosen, sent, sent + 0.2});
  const std::string number = " " + std::to_string(c.setpoint);
  ExpectRow(20, 13, Top(55));
  ExpectRow(21, 13,
            Body(" " + c.digits + " setpoint weight sent to 3160 for setpoint #" + number + " "));
  ExpectRow(22, 13,
            Body("    Verified Setpoint #" + number + " = " + c.digits + " read from 3160     "));
  ExpectRow(23, 13, Bottom(55));
  ExpectBlankRows(24, 24);
  // The menu comes back over rows 12 to 19 on the same setpoint; left of it nothing.
  ExpectSetpointHighlight(b.screen(), c.setpoint);
  // The explanation covered columns 3 to 79 of these rows, so what the menu does not draw over, on
  // either side of columns 41 to 62, must have been cleared.
  for (int r = 14; r <= 19; ++r) {
    EXPECT_EQ(b.screen().Text(r, 1, 40), Blank(40)) << "row " << r;
    EXPECT_EQ(b.screen().Text(r, 63), Blank(18)) << "row " << r;
  }
}

// A short entry is filled with zeros on the left to seven digits: "25" goes out as 0000025.
INSTANTIATE_TEST_SUITE_P(
    Keys, SetpointDownload,
    ::testing::Values(DownloadCase{"TwoDigitsAndEnter", 1, {"2", "5", kEnter}, "0000025"},
                      // The seventh digit ends the entry without Enter.
                      DownloadCase{
                          "SevenDigits", 4, {"1", "2", "3", "4", "5", "6", "7"}, "1234567"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendSetpoints, EscInTheEntrySendsNothingAndTheMenuComesBack) {
  const double chosen = Choose(menu, 1, 3);
  peer.At(chosen + 0.01, SetpointAnswer(2));
  b.Key(chosen + 0.5, kEsc);
  b.RunProgram();
  // The read of the current value is the only request; a download would show up here as a second
  // one.
  ExpectRequests(0, {Request("UN")}, {chosen});
  ExpectSetpointHighlight(b.screen(), 3);
  for (int r = 14; r <= 19; ++r) EXPECT_EQ(b.screen().Text(r, 1, 40), Blank(40)) << "row " << r;
  ExpectBlankRows(20, 24);
}

TEST_F(SendSetpoints, EscInTheMenuClearsItsRowsAndTheHostMenuComesBack) {
  b.Key(menu, kEsc);
  b.RunProgram();
  EXPECT_TRUE(b.sent().empty());
  ExpectHostHighlight(6);
  EXPECT_EQ(b.screen().Text(12, 44), Blank(37));
  // The host menu's bottom border shares columns 41 to 43 with the setpoint menu and must be whole
  // again after Esc.
  EXPECT_EQ(b.screen().Text(13, 22, 22), Bottom(20));
  EXPECT_EQ(b.screen().Text(13, 44), Blank(37));
  ExpectBlankRows(14, 24);
}

TEST_F(SendSetpoints, SilentCurrentValueLeavesTheTimeOutBesideTheMenu) {
  const double chosen = Choose(menu, 1, 1);
  b.RunProgram();
  ExpectRequests(0, {Request("UL")}, {chosen});
  EXPECT_NEAR(b.now(), chosen + 1.0, kTimeTolerance);
  // The message starts at column 27, and the menu is drawn over it from column 41, so only its
  // first 14 characters are left.
  EXPECT_EQ(b.screen().Text(14, 1, 40), Blank(26) + "Time Out Waiti");
  EXPECT_EQ(b.screen().Text(14, 41, 22), Line('\xC7', '\xC4', 20, '\xB6'));
  ExpectSetpointHighlight(b.screen(), 1);
}

TEST_F(SendSetpoints, MenuReopensOnTheSetpointLastChosen) {
  const double chosen = Choose(menu, 1, 3);  // times out after a second
  // The keys start 0.1 s after the time-out, when the menu is waiting again. Down moves to
  // setpoint 4 without choosing it, so the reopened menu must stand on 3.
  b.Keys(chosen + 1.1, {kDown, kEsc, kEnter});
  b.RunProgram();
  ExpectSetpointHighlight(b.screen(), 3);
}

// The answer for setpoint 1 comes after its time-out, while the menu waits:
// it is dropped, so setpoint 2 shows its own value.
TEST_F(SendSetpoints, LateAnswerIsNotShownForTheNextSetpoint) {
  // The wait ends after 1.0 s and this answer starts at 1.1 s, before the next choice begins at
  // 1.5 s. Were it kept, setpoint 2 would be shown with 0001500.
  peer.OnRequest(Request("UL"), SetpointAnswer(0), 1.1);
  peer.OnRequest(Request("UM"), SetpointAnswer(1), 0.01);
  const double first = Choose(menu, 1, 1);
  const double second = Choose(first + 1.5, 1, 2);
  // By now the answer for setpoint 2 is in and the entry is open, so its prompt line can be read.
  b.StopAt(second + 0.3);
  b.RunProgram();
  ExpectRequests(0, {Request("UL"), Request("UM")}, {first, second});
  ExpectRow(20, 9, "Setpoint # 2 current value = 0002500: Enter new setpoint value.");
}

}  // namespace
}  // namespace sd::hosttest
