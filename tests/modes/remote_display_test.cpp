#include "modes/continuous/remote_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/centre_text.h"
#include "console/keys.h"
#include "protocol/continuous_frame.h"
#include "tests/bench/bench.h"
#include "tests/bench/flood.h"

namespace sd {
namespace {

using bench::Bench;
using bench::BurstPeer;
using bench::ScriptedPeer;
using namespace std::string_literals;

// Down and Enter on the main menu open the remote display at 0.15 s.
constexpr double kEntry = 0.15;
// One character at 9600 baud, 7E1: ten bit times.
constexpr double kCharTime = 10.0 / 9600;
constexpr double kFrameTime = 17 * kCharTime;

const std::string kNoScale = "       NO SCALE COMMUNICATION           ";

std::string Frame(const std::string& status, const std::string& weight = "001234",
                  const std::string& tare = "000050") {
  return "\x02" + status + weight + tare + "\r";
}

// The example frame: code 4, net, lb.
const std::string kExample = Frame("4! ");

void EnterRemoteDisplay(Bench& b) {
  b.Keys(0.1, {keys::kDown, keys::kEnter});
}

// Row 12 from column 27: the weight row as a frame shows it.
std::string WeightRow(const Screen& s) {
  return s.Text(12, 27, 30);
}

std::string MarkerRow(std::initializer_list<int> columns) {
  std::string row(49, ' ');
  for (int c : columns) row[static_cast<size_t>(c - 15)] = '^';
  return row;
}

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

TEST(RemoteDisplay, ScreenOnEntry) {
  Bench b;
  EnterRemoteDisplay(b);
  b.StopAt(1.0);
  b.RunProgram();
  const Screen& s = b.screen();
  const std::string side = "\xBA" + std::string(55, ' ') + "\xBA";
  const std::string rule = "\xC7" + std::string(55, '\xC4') + "\xB6";
  const std::string pad11(11, ' '), pad12(12, ' ');
  const std::vector<std::string> rows = {
      /* 2 */ std::string(80, ' '),
      /* 3 */ std::string(80, ' '),
      /* 4 */ Padded(CentreText("BALVOR SCALE CONTINUOUS FORMAT DEMO"), 80),
      /* 5 */ Padded(CentreText("Press [Esc] key to return to MAIN MENU"), 80),
      /* 6 */ Padded(CentreText("All other keystrokes are transmitted out the serial port."), 80),
      /* 7 */
      Padded(CentreText("Press both the [Ctrl] key and alpha key for control character output."),
             80),
      /* 8 */ std::string(80, ' '),
      /* 9 */ pad11 + "\xC9" + std::string(55, '\xCD') + "\xBB" + pad12,
      /* 10 */ pad11 + "\xBA         DISPLAYED WEIGHT         TARE WEIGHT          \xBA" + pad12,
      /* 11 */ pad11 + "\xBA         " + std::string(16, '\xC4') + std::string(9, ' ') +
          std::string(11, '\xC4') + std::string(10, ' ') + "\xBA" + pad12,
      /* 12 */ pad11 + side + pad12,
      /* 13 */ pad11 + rule + pad12,
      /* 14 */ pad11 + side + pad12,
      /* 15 */ pad11 + rule + pad12,
      /* 16 */ pad11 + "\xBA  LB      KG    GROSS    NET     OVER   MOTION  PRINT  \xBA" + pad12,
      /* 17 */ pad11 + side + pad12,
      /* 18 */ pad11 + "\xC8" + std::string(55, '\xCD') + "\xBC" + pad12,
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(s.Text(2 + static_cast<int>(i)), rows[i]) << "row " << 2 + i;
    EXPECT_EQ(s.Colours(2 + static_cast<int>(i)), std::string(80, 'n')) << "row " << 2 + i;
  }
  for (int r = 19; r <= 24; ++r) EXPECT_EQ(s.Text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
  // The labels and markers share one grid of 8 columns.
  for (int c : {15, 23, 31, 39, 47, 55, 63}) {
    EXPECT_NE(s.At(16, c).ch, ' ') << c;
  }
  ASSERT_EQ(b.opens().size(), 1u);
  EXPECT_DOUBLE_EQ(b.opens()[0].time, kEntry);
  EXPECT_FALSE(s.Cursor().visible);
}

TEST(RemoteDisplay, FrameShownOnTheWeightAndMarkerRows) {
  struct Case {
    std::string frame;
    std::string weightRow;  // 30 characters from row 12, column 27
    std::string markers;    // 49 characters from row 17, column 15
  };
  const std::string gap(15, ' ');
  const Case cases[] = {
      {kExample, " 0012.34" + gap + "0000.50", MarkerRow({15, 39})},
      {Frame("42 "), "-0012.34" + gap + "0000.50", MarkerRow({23, 31})},
      {Frame("4!("), " 0012.34" + gap + "0000.50", MarkerRow({15, 39, 63})},
      {Frame("0, ", "123456", "000100"), Padded(" 123456" + gap + "000100", 30),
       MarkerRow({15, 31, 47, 55})},
      // The fields are shown as received, a minus among them too.
      {Frame("7< ", "-00020", "000000"), " -.00020" + gap + "0.00000", MarkerRow({23, 31, 47, 55})},
      {Frame("3#(", "001234", "000050") + "\n", "-00123.4" + gap + "00005.0",
       MarkerRow({15, 39, 63})},
      // A field that ends in a point already is shown as received.
      {Frame("3! ", "12345.", "00012."), Padded(" 12345." + gap + "00012.", 30),
       MarkerRow({15, 39})},
      {Frame("4! ", "01234.", "000050"), Padded(" 01234." + gap + "0000.50", 30),
       MarkerRow({15, 39})},
      {Frame("7! ", "12345.", "000050"), Padded(" 12345." + gap + "0.00050", 30),
       MarkerRow({15, 39})},
  };
  for (const Case& c : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    EnterRemoteDisplay(b);
    peer.At(0.3, c.frame);
    b.StopAt(0.9);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(WeightRow(s), c.weightRow) << c.frame;
    EXPECT_EQ(s.Text(12, 12, 15), "\xBA" + std::string(14, ' ')) << c.frame;
    EXPECT_EQ(s.Text(12, 57, 12), std::string(11, ' ') + "\xBA") << c.frame;
    EXPECT_EQ(s.Text(17, 15, 49), c.markers) << c.frame;
    EXPECT_EQ(s.Text(17, 12, 3), "\xBA  ") << c.frame;
    EXPECT_EQ(s.Text(14, 12, 57), "\xBA" + std::string(55, ' ') + "\xBA") << c.frame;
    EXPECT_EQ(b.opens().size(), 1u) << c.frame;
    EXPECT_FALSE(s.Cursor().visible);
  }
}

TEST(RemoteDisplay, EachFrameOverwritesTheLast) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  peer.At(0.3, Frame("4!(", "001234", "000050"));
  peer.At(0.4, Frame("02 ", "000077", "000001"));
  b.StopAt(0.9);
  b.RunProgram();
  // The print marker lasts exactly one frame; the narrower second frame
  // leaves nothing of the first one's tare behind.
  EXPECT_EQ(b.screen().Text(17, 15, 49), MarkerRow({23, 31}));
  EXPECT_EQ(WeightRow(b.screen()), Padded("-000077" + std::string(15, ' ') + "000001", 30));
}

// Row 12 shows exactly the latest frame, whatever a wider frame or the
// time-out message left there before it.
TEST(RemoteDisplay, WeightRowShowsNothingButTheLatestFrame) {
  struct Case {
    const char* name;
    std::string first;  // at 0.3 s
    double secondAt;    // 2.0: after the time-out message
    std::string second;
    std::string row;  // row 12, columns 22 to 61
  };
  const std::string gap(15, ' ');
  const std::string before(5, ' ');
  const Case cases[] = {
      {"code 3, then code 2", Frame("3! ", "000454", "000123"), 0.4,
       Frame("2! ", "000100", "000027"), Padded(before + " 000100" + gap + "000027", 40)},
      {"code 4, then a status-only line", Frame("4! "), 0.4, "\x02" + std::string("4! \r"),
       Padded(before + " ", 40)},
      {"time-out, then a status-only line", Frame("4! "), 2.0, "\x02" + std::string("4! \r"),
       Padded(before + " ", 40)},
      {"time-out, then a frame cut after the weight", Frame("4! "), 2.0,
       "\x02" + std::string("4! 001234\r"), Padded(before + " 0012.34" + gap, 40)},
      {"as wide as the one before", Frame("4! "), 0.4, Frame("4! ", "000777", "000001"),
       Padded(before + " 0007.77" + gap + "0000.01", 40)},
  };
  for (const Case& c : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    EnterRemoteDisplay(b);
    peer.At(0.3, c.first);
    peer.At(c.secondAt, c.second);
    b.StopAt(c.secondAt + 0.2);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(12, 22, 40), c.row) << c.name;
    // The rest of the panel row stays as drawn.
    EXPECT_EQ(s.Text(12, 12, 10), "\xBA" + std::string(9, ' ')) << c.name;
    EXPECT_EQ(s.Text(12, 62, 7), std::string(6, ' ') + "\xBA") << c.name;
  }
}

TEST(RemoteDisplay, BytesOutsideAFrameAreSkipped) {
  const std::string cases[] = {
      "",
      "junk",
      "0050\r\n",
      "8) 999999999999\r",  // a frame without its STX
      std::string("\0\x7F\xFF\r\n\n", 6),
  };
  for (const std::string& noise : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    EnterRemoteDisplay(b);
    peer.At(0.3, noise + kExample + noise);
    b.StopAt(0.9);
    b.RunProgram();
    EXPECT_EQ(WeightRow(b.screen()), " 0012.34" + std::string(15, ' ') + "0000.50") << noise;
    EXPECT_EQ(b.screen().Text(17, 15, 49), MarkerRow({15, 39})) << noise;
    EXPECT_EQ(b.opens().size(), 1u) << noise;
  }
}

TEST(RemoteDisplay, NoFrameForMoreThanASecondShowsTheMessageAndReopens) {
  // Whatever comes that is not a frame, the limit runs from the start of the wait.
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> script;
  };
  std::vector<std::pair<double, std::string>> trickle, shortFrames;
  for (int i = 0; i < 40; ++i) {
    trickle.push_back({0.2 + 0.05 * i, "x"});
    shortFrames.push_back({0.2 + 0.05 * i,
                           "\x02"
                           "4\r"});
  }
  const Case cases[] = {{"nothing", {}}, {"not STX", trickle}, {"short frames", shortFrames}};
  for (const Case& c : cases) {
    for (const double stop : {1.14, 1.16, 2.14, 2.16}) {
      Bench b;
      ScriptedPeer peer;
      b.Attach(&peer);
      for (const auto& [at, bytes] : c.script) peer.At(at, bytes);
      EnterRemoteDisplay(b);
      b.StopAt(stop);
      b.RunProgram();
      const Screen& s = b.screen();
      const size_t reopens = stop > 2.15 ? 2 : stop > 1.15 ? 1 : 0;
      ASSERT_EQ(b.opens().size(), 1 + reopens) << c.name << " " << stop;
      for (size_t i = 1; i <= reopens; ++i) {
        EXPECT_NEAR(b.opens()[i].time, kEntry + static_cast<double>(i), 1e-9) << c.name;
        EXPECT_EQ(b.opens()[i].line, (LineSettings{9600, 'E', 7, 1})) << c.name;
      }
      EXPECT_EQ(s.Text(12, 22, 40), reopens > 0 ? kNoScale : std::string(40, ' '))
          << c.name << " " << stop;
      EXPECT_EQ(s.Text(12, 12, 10), "\xBA" + std::string(9, ' ')) << c.name;
      EXPECT_EQ(s.Text(12, 62, 7), std::string(6, ' ') + "\xBA") << c.name;
      EXPECT_EQ(s.Text(4, 23, 35), "BALVOR SCALE CONTINUOUS FORMAT DEMO") << c.name;
    }
  }
}

TEST(RemoteDisplay, MessageKeepsTheMarkersAndTheNextFrameCoversIt) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  peer.At(0.3, Frame("4!(", "001234", "000050"));
  peer.At(2.0, Frame("4*("));
  b.StopAt(1.9);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(12, 22, 40), kNoScale);
  EXPECT_EQ(b.screen().Text(17, 15, 49), MarkerRow({15, 39, 63}));
  EXPECT_NEAR(b.opens().at(1).time, 0.3 + kFrameTime + 1.0, 1e-9);

  Bench b2;
  ScriptedPeer peer2;
  b2.Attach(&peer2);
  EnterRemoteDisplay(b2);
  peer2.At(0.3, Frame("4!(", "001234", "000050"));
  peer2.At(2.0, Frame("4* "));
  b2.StopAt(2.5);
  b2.RunProgram();
  EXPECT_EQ(b2.screen().Text(12, 22, 40),
            "     " + std::string("-0012.34") + std::string(15, ' ') + "0000.50" + "     ");
  EXPECT_EQ(b2.screen().Text(17, 15, 49), MarkerRow({15, 31, 55}));
}

TEST(RemoteDisplay, ShortFrameIsDroppedWithoutARestart) {
  const std::string cases[] = {"\x02\r",
                               "\x02"
                               "4\r",
                               "\x02"
                               "4!\r",
                               "\x02\0\0\r"};
  for (const std::string& shortFrame : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    EnterRemoteDisplay(b);
    peer.At(0.3, kExample);
    peer.At(0.5, shortFrame);
    b.StopAt(0.9);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
    EXPECT_EQ(s.Text(4, 23, 35), "BALVOR SCALE CONTINUOUS FORMAT DEMO");
    EXPECT_EQ(s.Text(25, 15, 4), "COM1");
    EXPECT_EQ(WeightRow(s), " 0012.34" + std::string(15, ' ') + "0000.50");
    EXPECT_EQ(s.Text(17, 15, 49), MarkerRow({15, 39}));
    EXPECT_EQ(b.opens().size(), 1u);
  }
}

TEST(RemoteDisplay, ShortFrameDoesNotRestartTheOneSecondLimit) {
  // The wait after the frame at 0.3 starts as that frame ends; the short
  // frame at 0.5 does not restart it.
  const double limit = 0.3 + kFrameTime + 1.0;
  for (const double stop : {limit - 0.01, limit + 0.01}) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    EnterRemoteDisplay(b);
    peer.At(0.3, kExample);
    peer.At(0.5,
            "\x02"
            "4\r");
    b.StopAt(stop);
    b.RunProgram();
    EXPECT_EQ(b.screen().Text(12, 22, 40) == kNoScale, stop > limit) << stop;
    EXPECT_EQ(b.opens().size(), stop > limit ? 2u : 1u) << stop;
  }
}

TEST(RemoteDisplay, FrameCutInTheMiddleEndsInTheTimeOut) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  peer.At(0.3, kExample);
  peer.At(0.5,
          "\x02"
          "4!(0099");  // the instrument stops here
  const double lastByte = 0.5 + 8 * kCharTime;
  b.StopAt(lastByte + 1.05);
  b.RunProgram();
  const Screen& s = b.screen();
  // The line read gives up 1.0 s after the last byte; the wait has run out by
  // then, so the message follows at once. Nothing of the cut frame is shown.
  ASSERT_EQ(b.opens().size(), 2u);
  EXPECT_NEAR(b.opens()[1].time, lastByte + 1.0, 1e-9);
  EXPECT_EQ(s.Text(12, 22, 40), kNoScale);
  EXPECT_EQ(s.Text(17, 15, 49), MarkerRow({15, 39}));
}

TEST(RemoteDisplay, EscLeavesWithinAboutTwoSeconds) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> script;
    double escAt;
    double leftAt;
  };
  const Case cases[] = {
      // Nothing connected: the key is looked at as each wait of 1 s runs out.
      {"silent", {}, 0.5, 1.0},
      // Frames flowing: the key is looked at after the next frame.
      {"frames", {{0.3, kExample}, {0.6, kExample}}, 0.4, 0.6 + kFrameTime},
      // The instrument stops in the middle of a frame.
      {"cut",
       {{0.3, kExample},
        {0.5,
         "\x02"
         "4!"}},
       0.55,
       0.5 + 3 * kCharTime + 1.0},
  };
  for (const Case& c : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    for (const auto& [at, bytes] : c.script) peer.At(at, bytes);
    b.Key(c.escAt, keys::kEsc);
    double leftAt = -1;
    bool open = true;
    b.Run([&](Program& p) {
      RemoteDisplay(p);
      leftAt = b.now();
      open = p.port.IsOpen();
    });
    EXPECT_NEAR(leftAt, c.leftAt, 1e-9) << c.name;
    EXPECT_LT(leftAt - c.escAt, 2.0) << c.name;
    EXPECT_FALSE(open) << c.name;
    EXPECT_TRUE(b.sent().empty()) << c.name;
    for (int r = 2; r <= 24; ++r) EXPECT_EQ(b.screen().Text(r), std::string(80, ' ')) << r;
    EXPECT_EQ(b.screen().Text(25, 15, 4), "COM1");
  }
}

TEST(RemoteDisplay, KeysGoOutAsTypedAndEnterGainsAnLfAfterTheTimeOut) {
  struct Case {
    int lineEndMode;
    std::string key;
    std::string beforeTimeOut;
    std::string afterTimeOut;
  };
  const Case cases[] = {
      {-1, keys::kEnter, "\r", "\r\n"},
      {1, keys::kEnter, "\r\n", "\r\n\n"},
      {1, keys::Ctrl('M'), "\r\n", "\r\n\n"},
      {-1, keys::Ctrl('A'), "\x01", "\x01"},
      {1, keys::kUp, std::string("\0\x48", 2), std::string("\0\x48", 2)},
      {-1, "T", "T", "T"},
  };
  for (const Case& c : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    for (int i = 0; i < 3; ++i) peer.At(0.3 + 0.1 * i, kExample);
    const double lastFrameEnd = 0.5 + kFrameTime;
    // Typed while the frames flow: sent after the next frame.
    b.Key(0.35, c.key);
    // Typed after the time-out: sent when the next wait of 1 s runs out.
    b.Key(2.0, c.key);
    b.StopAt(3.0);
    b.Run([&](Program& p) {
      p.state.settings.LineEndMode = c.lineEndMode;
      RemoteDisplay(p);
    });
    ASSERT_GE(b.sent().size(), 2u) << c.lineEndMode;
    std::string before, after;
    for (const bench::Sent& sent : b.sent()) {
      if (sent.time < 1.0) {
        EXPECT_NEAR(sent.time, 0.4 + kFrameTime, 1e-9);
        before += sent.bytes;
      } else {
        EXPECT_NEAR(sent.time, lastFrameEnd + 2.0, 1e-9);
        after += sent.bytes;
      }
    }
    EXPECT_EQ(before, c.beforeTimeOut) << c.lineEndMode;
    EXPECT_EQ(after, c.afterTimeOut) << c.lineEndMode;
    EXPECT_EQ(peer.received, c.beforeTimeOut + c.afterTimeOut);
  }
}

TEST(RemoteDisplay, NextEntryOpensWithoutTheLfAgain) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  // Time-outs at 1.15 and 2.15; the Esc typed between them is looked at
  // after the second; back in at 2.3.
  b.Key(1.5, keys::kEsc);
  b.Keys(2.3, {keys::kEnter});
  peer.At(2.5, kExample);
  b.Key(2.51, keys::kEnter);
  b.StopAt(3.0);
  b.RunProgram();
  ASSERT_EQ(b.sent().size(), 1u);
  EXPECT_EQ(b.sent()[0].bytes, "\r");
  EXPECT_NEAR(b.sent()[0].time, 2.5 + kFrameTime, 1e-9);
  ASSERT_EQ(b.opens().size(), 4u);
  EXPECT_NEAR(b.opens()[2].time, 2.15, 1e-9);
  EXPECT_NEAR(b.opens()[3].time, 2.3, 1e-9);
}

TEST(RemoteDisplay, ForeseenChecksumRowInsteadOfTheBlanks) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.At(0.3, kExample);
  b.StopAt(0.9);
  b.Run([&](Program& p) {
    p.state.remoteChecksum = "ON ";
    RemoteDisplay(p);
  });
  EXPECT_EQ(b.screen().Text(14, 20, 36), "CHECKSUM    CALCULATED CHECKSUM =0  ");
}

TEST(RemoteDisplay, LineErrorEndsInTheErrorTrap) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  peer.At(0.3, kExample);
  b.FailAt(0.5, 57);
  b.StopAt(1.0);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(13, 1, 42), "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR");
  EXPECT_EQ(b.screen().Text(12), std::string(80, ' '));
}

// Records the weight and marker rows each time the display is brought up to
// date and they differ from the last record.
class RecordingBench : public Bench {
 public:
  struct Change {
    double time;
    std::string weightRow;
    std::string markers;
  };
  void Show(const Screen& screen) override {
    Bench::Show(screen);
    Change change{now(), screen.Text(12, 27, 30), screen.Text(17, 15, 49)};
    if (changes.empty() || changes.back().weightRow != change.weightRow ||
        changes.back().markers != change.markers) {
      changes.push_back(change);
    }
  }
  std::vector<Change> changes;
};

// The remote display given `burst` at 0.3 s, every byte at once, and `later`
// (if any) at 0.5 s, run to 0.9 s.
void RunBurst(RecordingBench& bench, const std::string& burst, const std::string& later) {
  BurstPeer peer;
  bench.Attach(&peer);
  EnterRemoteDisplay(bench);
  peer.At(0.3, burst);
  if (!later.empty()) peer.At(0.5, later);
  bench.StopAt(0.9);
  bench.RunProgram();
  bench.Attach(nullptr);  // the peer goes with this call
}

TEST(RemoteDisplay, TenSecondsOfFramesFollowedFrameByFrame) {
  // Ten frames a second for ten seconds, each one different: weight and tare
  // counting, the decimal point and every status bit cycling.
  constexpr int kFrames = 100;
  constexpr double kFirst = 0.3, kPeriod = 0.1;
  RecordingBench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  std::vector<std::string> lines;
  for (int k = 0; k < kFrames; ++k) {
    std::string line;
    line.push_back(static_cast<char>(0x30 + k % 8));
    line.push_back(static_cast<char>(0x20 + k % 32));
    line.push_back(static_cast<char>(k % 3 == 0 ? 0x28 : 0x20));
    char fields[13];
    std::snprintf(fields, sizeof fields, "%06d%06d", 100 * k + 7, 99999 - k);
    line += fields;
    lines.push_back(line);
    peer.At(kFirst + kPeriod * k, "\x02" + line + "\r");
  }
  b.StopAt(kFirst + kPeriod * kFrames);
  b.RunProgram();

  // What each frame decodes to is checked case by case above; here every
  // frame must reach the screen, in order, as its CR arrives.
  ASSERT_GE(b.changes.size(), 1u);
  EXPECT_EQ(b.changes[0].weightRow, std::string(30, ' '));
  ASSERT_EQ(b.changes.size(), 1u + kFrames);
  for (int k = 0; k < kFrames; ++k) {
    const RecordingBench::Change& change = b.changes[static_cast<size_t>(k) + 1];
    const ContinuousFrame frame = *DecodeContinuousFrame(lines[static_cast<size_t>(k)]);
    // Each frame shows on its own: nothing of a wider one before it stays.
    const std::string weightRow = frame.weightText + std::string(15, ' ') + frame.tareText;
    EXPECT_EQ(change.weightRow, Padded(weightRow, 30)) << k;
    EXPECT_EQ(change.markers, PanelMarkers(frame)) << k;
    EXPECT_NEAR(change.time, kFirst + kPeriod * k + kFrameTime, 1e-9) << k;
  }
  EXPECT_EQ(b.opens().size(), 1u);
  // About one wake a byte; a loop that spun would wake far more often.
  EXPECT_LT(b.shows(), 2 * 17 * kFrames);
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

// At 300 baud a run of bytes without a CR after an STX is no frame once it is
// far longer than any frame: Esc is acted on within a few seconds, not after
// the whole run.
TEST(RemoteDisplay, ALongRunWithoutCrAtALowBaudRateDoesNotHoldEsc) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  // Setup mode: 300 baud; back to the main menu and into the remote display.
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter,
               keys::kEnter, keys::kDown, keys::kEnter, keys::kEsc, keys::kUp, keys::kUp, keys::kUp,
               keys::kUp, keys::kEnter});
  peer.SetLine(300, 10);                         // scheduled at the line's pace
  peer.At(1.0, "\x02" + std::string(600, 'A'));  // 20 s of bytes at 300 baud
  b.Key(2.0, keys::kEsc);
  b.StopAt(6.0);
  b.RunProgram();
  ASSERT_EQ(b.opens().back().line.baud, 300);
  // Back in the main menu with the remote display highlighted.
  EXPECT_EQ(b.screen().Colours(6, 32, 18), std::string(18, 'r'));
  EXPECT_EQ(b.screen().Text(16), std::string(80, ' '));  // the labels row is gone
  EXPECT_TRUE(b.traps().empty());
}

// A stream of 0xFF that never stops and never pauses, faster than the
// display can take it: the frame limit still runs out, the channel is opened
// anew, and the Esc typed meanwhile leaves the mode as it would with nothing
// connected.
TEST(RemoteDisplay, AStreamThatNeverPausesStillLetsEscLeave) {
  Bench b;
  bench::Flood flood(0.3, '\xFF');
  b.Attach(&flood);
  b.Key(1.5, keys::kEsc);
  double leftAt = -1;
  b.Run([&](Program& p) {
    RemoteDisplay(p);
    leftAt = b.now();
  });
  EXPECT_FALSE(flood.starved);
  EXPECT_GE(leftAt, 1.5);
  EXPECT_LE(leftAt, 1.5 + 1.0 + bench::Flood::kTick);
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(b.screen().Text(r), std::string(80, ' ')) << r;
}

// Frames that arrive together (a pseudo-terminal delivers a large write at
// once) are read in one go: the screen shown is the last whole frame's, as
// reading them one by one leaves it, and one that is not whole yet is shown
// as soon as the rest of it arrives.
TEST(RemoteDisplay, FramesArrivingTogetherShowTheLastWholeOne) {
  struct Case {
    const char* name;
    std::string burst;    // at 0.3 s
    std::string later;    // at 0.5 s
    std::string atBurst;  // row 12 from column 27 once the burst is read
    std::string atEnd;
    std::string markersAtEnd;
  };
  std::string many;
  for (int k = 0; k < 200; ++k) many += Frame("4! ", "00" + std::to_string(1100 + k), "000050");
  const std::string gap(15, ' ');
  const Case cases[] = {
      {"two hundred frames", many, "", " 0012.99" + gap + "0000.50", " 0012.99" + gap + "0000.50",
       MarkerRow({15, 39})},
      {"noise after the last frame", many + "\x02" + std::string("4\r") + "junk", "",
       " 0012.99" + gap + "0000.50", " 0012.99" + gap + "0000.50", MarkerRow({15, 39})},
      {"the last frame not whole yet", many + "\x02" + std::string("4*(0077"), "77000001\r",
       " 0012.99" + gap + "0000.50", "-0077.77" + gap + "0000.01", MarkerRow({15, 31, 55, 63})},
  };
  for (const Case& c : cases) {
    RecordingBench b;
    RunBurst(b, c.burst, c.later);
    ASSERT_GE(b.changes.size(), 2u) << c.name;
    EXPECT_EQ(b.changes[1].weightRow, c.atBurst) << c.name;
    EXPECT_NEAR(b.changes[1].time, 0.3, 0.02) << c.name;
    EXPECT_EQ(b.changes.back().weightRow, c.atEnd) << c.name;
    EXPECT_EQ(b.changes.back().markers, c.markersAtEnd) << c.name;
    EXPECT_EQ(b.changes.size(), c.later.empty() ? 2u : 3u) << c.name;
    EXPECT_EQ(b.opens().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

// An indicator whose continuous output never pauses, at 9600 baud: the line
// is taken once a redraw interval, not once a byte, and every frame shown is
// the latest whole one, on screen within one redraw interval of its CR.
TEST(RemoteDisplay, AStreamThatNeverPausesIsTakenOnceARedraw) {
  constexpr int kFrames = 120;
  constexpr double kStart = 0.3;
  RecordingBench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  EnterRemoteDisplay(b);
  std::string stream;
  std::vector<std::string> rows;
  std::vector<double> crAt;
  for (int k = 0; k < kFrames; ++k) {
    char weight[7];
    std::snprintf(weight, sizeof weight, "%06d", 1000 + k);
    const std::string frame = Frame("4! ", weight, "000050");
    stream += frame;
    crAt.push_back(kStart + static_cast<double>(stream.size()) * kCharTime);
    const ContinuousFrame decoded = *DecodeContinuousFrame(frame.substr(1, frame.size() - 2));
    rows.push_back(Padded(decoded.weightText + std::string(15, ' ') + decoded.tareText, 30));
  }
  peer.At(kStart, stream);
  const double end = crAt.back();
  b.StopAt(end + 0.1);
  b.RunProgram();

  ASSERT_GE(b.changes.size(), 2u);
  EXPECT_EQ(b.changes.back().weightRow, rows.back());
  std::size_t next = 0;  // frames before this one were shown or passed over
  for (std::size_t i = 1; i < b.changes.size(); ++i) {
    const RecordingBench::Change& change = b.changes[i];
    std::size_t k = next;
    while (k < rows.size() && rows[k] != change.weightRow) ++k;
    ASSERT_LT(k, rows.size()) << "change " << i << " shows no frame sent after the last";
    EXPECT_GE(change.time, crAt[k] - 1e-9) << k;
    EXPECT_LE(change.time, crAt[k] + Console::kRefreshInterval + 1e-9) << k;
    // The latest whole frame: the next one's CR had not come yet.
    if (k + 1 < rows.size()) {
      EXPECT_LT(change.time, crAt[k + 1]) << k;
    }
    next = k + 1;
  }
  // A wake or two a redraw interval (a wake a byte is over 2,000).
  const double seconds = end - kStart;
  EXPECT_LT(b.waits(), static_cast<int>(3 * seconds / Console::kRefreshInterval));
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

// The weight row a frame's text shows.
std::string RowOf(const std::string& text) {
  const ContinuousFrame decoded = *DecodeContinuousFrame(text);
  return Padded(decoded.weightText + std::string(15, ' ') + decoded.tareText, 30);
}

std::string TextOf(const std::string& frame) {
  return frame.substr(1, frame.size() - 2);
}

// A burst read in one go shows the frame that reading its frames one at a
// time leaves on screen, by the rules of a frame read: NULs dropped, a CR
// right after an LF no end (the next frame's bytes become text), a line that
// runs past the bound dropped with any frame that starts inside it, a line too
// short skipped, a frame not yet whole left for the bytes to come; and no more
// than a pass's bytes looked at before the screen is shown.
TEST(RemoteDisplay, ABurstShowsTheFrameOneAtATimeLeaves) {
  const std::string a = Frame("4! ", "001111"), b = Frame("4! ", "002222");
  std::string many;
  std::vector<std::string> manyRows;
  for (int k = 0; k < 400; ++k) {
    many += Frame("4! ", "00" + std::to_string(1000 + k));
    manyRows.push_back(RowOf(TextOf(Frame("4! ", "00" + std::to_string(1000 + k)))));
  }
  // 17 bytes a frame: the first frame read, then later ones until 4096 bytes
  // are taken.
  const std::size_t inFirstPass = 1 + (4096 + 16) / 17;
  struct Case {
    const char* name;
    std::string burst;  // at 0.3 s
    std::string later;  // at 0.5 s
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"a NUL in the last frame",
       a + "\x02"
           "4! 00\0"
           "3333000050\r"s,
       "",
       {RowOf("4! 003333000050")}},
      {"an LF before the CR: the next frame is its text",
       a +
           "\x02"
           "4! 004444000050\n\r" +
           b,
       "",
       {RowOf("4! 004444000050")}},
      {"a frame starting inside a line too long",
       a + "\x02" + std::string(55, 'x') + b,
       b,
       {RowOf(TextOf(a)), RowOf(TextOf(b))}},
      {"a line too short after the frames",
       a + b +
           "\x02"
           "4!\r",
       "",
       {RowOf(TextOf(b))}},
      {"an STX inside a frame's text",
       a +
           "\x02"
           "4! 005555000050" +
           b,
       "",
       {RowOf("4! 005555000050")}},
      {"the last frame not whole yet, a NUL in it",
       a + b +
           "\x02"
           "4! 00\0"
           "77"s,
       "77000001\r",
       {RowOf(TextOf(b)), RowOf("4! 007777000001")}},
      {"more frames than a pass looks at", many, "", {manyRows[inFirstPass - 1], manyRows.back()}},
  };
  for (const Case& c : cases) {
    RecordingBench bench;
    RunBurst(bench, c.burst, c.later);
    std::vector<std::string> shown;
    for (std::size_t i = 1; i < bench.changes.size(); ++i) {
      shown.push_back(bench.changes[i].weightRow);
    }
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(bench.opens().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace sd
