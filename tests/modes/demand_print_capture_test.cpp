// The print capture on the bench, entered through the indicator's Request
// Print: where each printout line lands in the window, the four endings and
// when they come, and the bounded reads that keep a broken printout from
// holding the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "modes/setup/setup_mode.h"
#include "port/scale_port.h"
#include "shell/shell.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

constexpr double kPrint = 0.35;            // Enter on "  Request Print   "
constexpr double kCharTime = 10.0 / 9600;  // 7E1 at 9600 baud
constexpr double kReplyDelay = 0.05;

// When byte `index` of a reply sent on the request has arrived.
double Arrival(int index) {
  return kPrint + kReplyDelay + (index + 1) * kCharTime;
}

void RequestPrint(Bench& b) {
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kEnter, keys::kDown, keys::kDown, keys::kEnter});
}

// A data row as the window shows it: 19 blanks, the frame, 40 characters.
std::string Framed(std::string content) {
  content.resize(40, ' ');
  return std::string(19, ' ') + "\xBA" + content + "\xBA";
}

std::string Lines(int from, int to) {
  std::string out = "\x02";
  for (int i = from; i <= to; ++i) out += "LINE " + std::to_string(i) + "\r\n";
  return out;
}

const std::string kNoScaleComm = "             NO SCALE COMM";
const std::string kReadAborted = "              READ ABORTED";
const std::string kNoStx = "    No Start of Text (STX) Character";

void ExpectWindow(const Screen& s, const std::vector<std::string>& rows) {
  EXPECT_EQ(s.Text(14, 1, 61), std::string(19, ' ') + "\xC9" + std::string(40, '\xCD') + "\xBB");
  EXPECT_EQ(s.Text(15, 1, 61), Framed("            POLLING FOR DATA"));
  EXPECT_EQ(s.Text(16, 1, 61), std::string(19, ' ') + "\xC7" + std::string(40, '\xC4') + "\xB6");
  EXPECT_EQ(s.Text(24, 1, 61), std::string(19, ' ') + "\xC8" + std::string(40, '\xCD') + "\xBC");
  for (int i = 0; i < 7; ++i) {
    const std::string content = i < static_cast<int>(rows.size()) ? rows[i] : "";
    EXPECT_EQ(s.Text(17 + i, 1, 61), Framed(content)) << "row " << 17 + i;
    EXPECT_EQ(s.Colours(17 + i), std::string(80, 'n')) << "row " << 17 + i;
  }
}

// The capture is over when the menu loop opens the channel again.
double CaptureEnd(const Bench& b) {
  return b.opens().back().time;
}

TEST(PrintCapture, LinesLandRowByRowAndEachEndingComesOnTime) {
  const std::string longLine = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi";  // 45
  const std::string exact = "0123456789012345678901234567890123456789";          // 40
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> rows;  // 17 to 23
    // The end counts from this byte's arrival (the LF after the last line's
    // CR, when one comes); -1: the request.
    int endByte;
    double endDelay;
  };
  const std::string three = Lines(1, 3);
  // A line that never ends: the line read gives up at its longest line.
  std::string endless;
  for (int i = 0; i < 1100; ++i) endless.push_back(static_cast<char>('A' + i % 26));
  const int longest = static_cast<int>(ScalePort::kMaxLineLength);
  const std::string endlessShown = endless.substr(static_cast<size_t>(longest - 40), 40);
  const std::string ten = Lines(1, 10);
  const Case cases[] = {
      {"three lines, then a silent end",
       three,
       {"LINE 1", "LINE 2", "LINE 3"},
       static_cast<int>(three.size()) - 1,
       1.0},
      {"ten lines scroll up to lines 4 to 10",
       ten,
       {"LINE 4", "LINE 5", "LINE 6", "LINE 7", "LINE 8", "LINE 9", "LINE 10"},
       static_cast<int>(ten.size()) - 1,
       1.0},
      {"a long line shows its last 40, one of 40 as it is",
       "\x02" + longLine + "\r\n" + exact + "\r\n",
       {longLine.substr(5), exact},
       89,
       1.0},
      {"an empty line takes a row",
       "\x02"
       "A\r\n\r\nB\r\n",
       {"A", "", "B"},
       8,
       1.0},
      {"an STX in a later line is a character",
       "\x02"
       "A\r\n\x02"
       "B\r\n",
       {"A",
        "\x02"
        "B"},
       7,
       1.0},
      {"control bytes take a cell each",
       "\x02"
       "A\x01"
       "B\tC\x1b\x7f\r\n",
       {"A\x01"
        "B\tC\x1b\x7f"},
       9,
       1.0},
      {"lines ended by CR alone lose nothing",
       "\x02"
       "ABC\rDEF\rGHI\r",
       {"ABC", "DEF", "GHI"},
       12,
       1.0},
      {"CR alone between CR LF lines",
       "\x02"
       "AB\r\nCD\rEF\r\n",
       {"AB", "CD", "EF"},
       11,
       1.0},
      {"a printout that stops mid-line shows what came",
       "\x02"
       "LINE 1\r\nPART",
       {"LINE 1", "PART"},
       12,
       1.0},
      {"STX and nothing more", "\x02", {}, 0, 1.0},
      {"a line without a CR is cut at the longest line",
       "\x02" + endless,
       {endlessShown},
       longest,
       0.0},
      {"no STX first", "LINE 1\r\n", {kNoStx}, 0, 0.0},
      {"no reply", "", {kNoScaleComm}, -1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    if (!c.reply.empty()) peer.OnRequest("P", c.reply, kReplyDelay);
    RequestPrint(b);
    b.RunProgram();
    ExpectWindow(b.screen(), c.rows);
    const double from = c.endByte < 0 ? kPrint : Arrival(c.endByte);
    EXPECT_NEAR(CaptureEnd(b), from + c.endDelay, 1e-9);
    EXPECT_FALSE(b.screen().Cursor().visible);
  }
}

TEST(PrintCapture, NoScaleCommShowsALittleMoreThanOneSecondAfterTheWindow) {
  struct Case {
    double stop;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {kPrint + 0.5, {}},
      {kPrint + 0.999, {}},
      {kPrint + 1.001, {kNoScaleComm}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    Bench b;
    RequestPrint(b);
    b.StopAt(c.stop);
    b.RunProgram();
    ExpectWindow(b.screen(), c.rows);
  }
}

TEST(PrintCapture, EscBetweenLinesAbortsAsTheNextLine) {
  struct Case {
    const char* name;
    std::string reply;
    double escAt;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"before any data", Lines(1, 3), kPrint + 0.02, {kReadAborted}},
      {"after two lines", Lines(1, 2), kPrint + 0.3, {"LINE 1", "LINE 2", kReadAborted}},
      {"after eight lines the window scrolls first",
       Lines(1, 8),
       kPrint + 0.3,
       {"LINE 3", "LINE 4", "LINE 5", "LINE 6", "LINE 7", "LINE 8", kReadAborted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P", c.reply, kReplyDelay);
    RequestPrint(b);
    b.Key(c.escAt, keys::kEsc);
    b.RunProgram();
    ExpectWindow(b.screen(), c.rows);
    EXPECT_NEAR(CaptureEnd(b), c.escAt, 1e-9);
  }
}

TEST(PrintCapture, EscWhileALineIsReadIsNoticedAfterIt) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.OnRequest("P", "\x02HALF", kReplyDelay);
  peer.OnRequest("P", "DONE\r\n", 0.5);
  RequestPrint(b);
  b.Key(kPrint + 0.3, keys::kEsc);
  b.RunProgram();
  ExpectWindow(b.screen(), {"HALFDONE", kReadAborted});
  EXPECT_NEAR(CaptureEnd(b), kPrint + 0.5 + 5 * kCharTime, 1e-9);  // at the CR
}

// At 300 baud a line that never ends (no CR at all, or LF CR line ends,
// whose CR never ends a line) is read for 2.0 s, so an Esc typed meanwhile
// aborts the capture within 3 s, where the 1,024-byte bound alone takes 34 s.
TEST(PrintCapture, EscEndsASlowLineThatNeverEndsWithinThreeSeconds) {
  constexpr double kSlowChar = 10.0 / 300;
  std::string noLineEnd, lfCr;
  for (int i = 0; i < 200; ++i) noLineEnd.push_back(static_cast<char>('A' + i % 26));
  while (lfCr.size() < 200) lfCr += "LINE " + std::to_string(lfCr.size() / 9) + "\n\r";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"no line end", noLineEnd}, {"LF CR line ends", lfCr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P", "\x02", kReplyDelay);
    // Half a character after the STX, so that no byte arrives at the bound itself.
    peer.OnRequest("P", c.text, kReplyDelay + 1.5 * kSlowChar);
    RequestPrint(b);
    const double escAt = kPrint + 0.5;
    b.Key(escAt, keys::kEsc);
    b.Run([](Program& p) {
      p.state.settings.baudRate = "300";
      BuildOpenSpec(p.state);
      MainLoop(p);
    });
    const double lineStart = kPrint + kReplyDelay + kSlowChar;  // the STX has come
    const std::string read = c.text.substr(0, 59);              // by the bound
    ExpectWindow(b.screen(), {read.substr(read.size() - 40), kReadAborted});
    EXPECT_NEAR(CaptureEnd(b), lineStart + 2.0, 1e-9);
    EXPECT_LT(CaptureEnd(b), escAt + 3.0);
  }
}

TEST(PrintCapture, TheByteAfterACrIsTakenAsItsLfOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    std::string first;
    std::string later;  // half a second later
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"an LF that comes late still ends the line",
       "\x02"
       "ABC\r",
       "\nDEF\r\n",
       {"ABC", "DEF"}},
      {"a line after a pause keeps its first byte",
       "\x02"
       "ABC\r",
       "DEF\r\n",
       {"ABC", "DEF"}},
      {"a second LF is a character of the next line",
       "\x02"
       "ABC\r\n",
       "\nDEF\r\n",
       {"ABC", "\nDEF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P", c.first, kReplyDelay);
    peer.OnRequest("P", c.later, 0.5);
    RequestPrint(b);
    b.RunProgram();
    ExpectWindow(b.screen(), c.rows);
  }
}

TEST(PrintCapture, OtherKeysAreThrownAwayAndTheMenuKeepsItsItem) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.OnRequest("P", Lines(1, 3), kReplyDelay);
  RequestPrint(b);
  b.Keys(kPrint + 0.2, {"x", keys::kDown, keys::kEnter, "7"});
  b.RunProgram();
  ExpectWindow(b.screen(), {"LINE 1", "LINE 2", "LINE 3"});
  EXPECT_EQ(b.SentBytes(), "P");
  EXPECT_EQ(b.screen().Colours(8, 18, 22), "nn" + std::string(18, 'r') + "nn");  // Request Print
}

// A last line without its line end ends the capture a second after its last
// byte; the keys typed meanwhile are handled as between lines: Esc aborts,
// any other key is thrown away, and none reaches the menu.
TEST(PrintCapture, KeysTypedWhileTheLastLineHasNoLineEndAreTheCapturesOwn) {
  struct Case {
    const char* name;
    std::string key;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"Esc aborts", keys::kEsc, {"HELLO", kReadAborted}},
      {"Enter is thrown away", keys::kEnter, {"HELLO"}},
      {"Down is thrown away", keys::kDown, {"HELLO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P", "\x02HELLO", kReplyDelay);
    RequestPrint(b);
    b.Key(Arrival(5) + 0.4, c.key);
    b.RunProgram();
    ExpectWindow(b.screen(), c.rows);
    EXPECT_NEAR(CaptureEnd(b), Arrival(5) + 1.0, 1e-9);
    EXPECT_EQ(b.SentBytes(), "P");  // no second request, no new capture
    EXPECT_EQ(b.screen().Colours(8, 18, 22), "nn" + std::string(18, 'r') + "nn");  // Request Print
  }
}

TEST(PrintCapture, ALineErrorWhileReadingGoesToTheErrorTrap) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // from 0.1 s; the request goes out on the last
  };
  const std::string down = keys::kDown, enter = keys::kEnter;
  const Case cases[] = {
      {"indicator print capture", {down, down, enter, down, down, enter}},
      {"parts counter print capture",
       {down, down, down, enter, down, down, down, down, down, enter}},
      {"parts counter host print",
       {down, down, down, enter, down, down, down, down, down, down, enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    const double request = 0.1 + 0.05 * static_cast<double>(c.keys.size() - 1);
    peer.OnRequest("P", "\x02LINE 1\r\nLINE 2", kReplyDelay);
    peer.OnRequest("P\r", "\x02LINE 1\r\nLINE 2", kReplyDelay);
    b.Keys(0.1, c.keys);
    b.FailAt(request + 0.06, 57);
    b.StopAt(request + 1.0);  // inside the trap's pause
    b.RunProgram();
    EXPECT_EQ(b.screen().Text(13, 1, 42), "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR");
    EXPECT_EQ(b.screen().Text(17), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace sd
