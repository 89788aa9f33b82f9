// The terminal mode under a stream: every queued byte is shown in one pass,
// yet the screen and the bytes sent, with their times, are exactly those of
// the loop that takes one byte a pass; a trickling line wakes the program
// once a redraw, while keys still go out the moment they are typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/keys.h"
#include "modes/modes.h"
#include "modes/typed_key.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::BurstPeer;

// The terminal mode's main loop as it was built first: one key look and at
// most one byte a pass, the hexadecimal text by snprintf. The reference the
// mode is held to; it draws only the grid it writes into.
void OneBytePerPass(Program& program, const std::function<void()>& afterByte) {
  Screen& screen = program.screen();
  const std::string gridRow =
      "\xBA" + std::string(57, ' ') + "\xB3" + std::string(20, ' ') + "\xBA";
  screen.SetWindow(2, 24);
  screen.ClearWindow();
  for (int row = 10; row <= 22; ++row) {
    screen.Move(row, 1);
    screen.Write(gridRow);
  }
  screen.SetWindow(10, 22);
  int hexRow = 10;
  int hexColumn = 1;
  program.port.Close();
  program.port.Open(program.state.OpenSpec);
  afterByte();  // the empty grid, before the first byte
  for (;;) {
    const std::string key = program.console.ReadKey();
    if (!key.empty() && LeaveOrSendKey(program, key)) return;
    if (program.port.Count() == 0) {
      if (key.empty()) program.console.Wait(kForever);
      continue;
    }
    const auto byte = static_cast<unsigned char>(program.port.Read(1)[0]);
    hexColumn += 3;
    if (hexColumn == 58) {
      hexColumn = 4;
      if (++hexRow == 23) {
        hexRow = 22;
        screen.Move(22, 1);
        screen.LineEnd();
        screen.Write(gridRow);
      }
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    screen.Move(hexRow, hexColumn);
    screen.Write(hex);
    screen.Move(hexRow, hexColumn / 3 + 60);
    screen.Write(std::string(1, byte >= 32 && byte <= 126 ? static_cast<char>(byte) : ' '));
    afterByte();
  }
}

// The grid, rows 10 to 22, and the cursor: what the mode has drawn. (The
// mode alone draws the help lines and the borders around the grid.)
std::string Grid(const Screen& screen) {
  std::string grid;
  grid.reserve(13 * 80 + 8);
  for (int row = 10; row <= 22; ++row) grid += screen.Text(row);
  return grid + std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorColumn());
}

// The grid's colours: every cell 7 on 0.
std::string GridColours(const Screen& screen) {
  std::string colours;
  for (int row = 10; row <= 22; ++row) colours += screen.Colours(row);
  return colours;
}

// A bench that keeps the grid of every screen shown to the user.
class ShowingBench : public Bench {
 public:
  void Show(const Screen& screen) override {
    Bench::Show(screen);
    shown.push_back(Grid(screen));
  }
  std::vector<std::string> shown;
};

std::string Stream(std::size_t n, unsigned seed) {
  std::string bytes;
  unsigned x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(x >> 16));
  }
  return bytes;
}

struct Feed {
  const char* name;
  void (*plan)(BurstPeer&, Bench&);
};

const Feed kFeeds[] = {
    {"bursts larger than a pass, keys between",
     [](BurstPeer& peer, Bench& b) {
       peer.At(0.10, Stream(6000, 1));
       b.Keys(0.10, {"a", keys::kUp});
       peer.At(0.30, Stream(5000, 2));
       b.Key(0.30, keys::kEnter);
       peer.At(0.31, Stream(17, 3));
       b.Keys(0.305, {"\x01", "b", "c"}, 0.004);
     }},
    {"a serial line's pace, keys while it streams",
     [](BurstPeer& peer, Bench& b) {
       peer.Paced(0.05, Stream(5760, 4), 11520, 0.001);
       b.Keys(0.2, {"x", "y", keys::kEnter, std::string("\0\x3B", 2)}, 0.0137);
     }},
    {"single bytes and a burst, then Esc in the middle of a stream",
     [](BurstPeer& peer, Bench& b) {
       for (int i = 0; i < 40; ++i) peer.At(0.05 + 0.003 * i, Stream(1, 10 + i));
       peer.At(0.4, Stream(8000, 5));
       peer.Paced(0.5, Stream(3000, 6), 11520, 0.001);
       b.Key(0.6, keys::kEsc);
     }},
};

// The screen shown and the bytes sent are those of one byte a pass: every
// screen the user is shown is one the reference loop drew, in the same order,
// the last one included; every key goes out at the same time as the
// reference sends it.
TEST(TerminalStream, ScreenAndBytesSentAreThoseOfOneBytePerPass) {
  for (const Feed& feed : kFeeds) {
    SCOPED_TRACE(feed.name);
    Bench reference;
    BurstPeer referencePeer;
    reference.Attach(&referencePeer);
    feed.plan(referencePeer, reference);
    reference.StopAt(2.0);
    // The grid after each byte the reference shows, and its place in the stream.
    std::unordered_map<std::size_t, std::size_t> drawn;  // by the grid's hash
    const std::hash<std::string> hash;
    std::size_t shownBytes = 0;
    reference.Run([&](Program& program) {
      OneBytePerPass(program, [&] { drawn.emplace(hash(Grid(program.screen())), shownBytes++); });
    });

    ShowingBench b;
    BurstPeer peer;
    b.Attach(&peer);
    feed.plan(peer, b);
    b.StopAt(2.0);
    b.Run([](Program& program) { TerminalMode(program); });

    std::size_t last = 0;
    int compared = 0;
    for (const std::string& grid : b.shown) {
      const auto it = drawn.find(hash(grid));
      if (it == drawn.end()) {
        ADD_FAILURE() << "a screen the reference never drew:\n" << grid;
        continue;
      }
      EXPECT_GE(it->second, last) << "shown out of order";
      last = it->second;
      ++compared;
    }
    EXPECT_GE(compared, 3);
    EXPECT_EQ(Grid(b.screen()), Grid(reference.screen()));
    EXPECT_EQ(GridColours(b.screen()), GridColours(reference.screen()));
    ASSERT_EQ(b.sent().size(), reference.sent().size());
    for (std::size_t i = 0; i < b.sent().size(); ++i) {
      EXPECT_EQ(b.sent()[i].bytes, reference.sent()[i].bytes) << i;
      EXPECT_DOUBLE_EQ(b.sent()[i].time, reference.sent()[i].time) << i;
    }
  }
}

// A quiet line costs no wake-ups: the terminal mode sleeps until a key or a
// byte comes, before any byte and after the last.
TEST(TerminalStream, AQuietLineNeverWakesTheMode) {
  struct Case {
    const char* name;
    std::string burst;  // at 0.2 s; none: nothing ever arrives
  };
  const Case cases[] = {{"nothing arrives", ""}, {"one burst, then quiet", Stream(300, 3)}};
  for (const Case& c : cases) {
    Bench b;
    BurstPeer peer;
    if (!c.burst.empty()) peer.At(0.2, c.burst);
    b.Attach(&peer);
    b.Key(10.0, "k");
    b.StopAt(10.5);
    b.Run([](Program& program) { TerminalMode(program); });
    EXPECT_LE(b.waits(), 12) << c.name;
    ASSERT_EQ(b.sent().size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(b.sent()[0].time, 10.0) << c.name;
  }
}

TEST(TerminalStream, TricklingLineWakesOnceARedrawAndKeysGoOutAtOnce) {
  Bench b;
  BurstPeer peer;
  b.Attach(&peer);
  // Two seconds of a 115200-baud line, 11 or 12 bytes every millisecond.
  const std::string stream = Stream(2 * 11520, 7);
  peer.Paced(0.1, stream, 11520, 0.001);
  const std::vector<double> typed = {0.5031, 0.9507, 1.40001};
  for (double at : typed) b.Key(at, "k");
  // The last piece goes out at 2.194 s; one redraw interval later it is shown.
  b.StopAt(2.3);
  b.Run([](Program& program) { TerminalMode(program); });

  // About 20 wake-ups a second over the two seconds (a redraw every 1/20 s),
  // not one a millisecond.
  EXPECT_LE(b.waits(), 2 * 22 + 10);
  EXPECT_GE(b.waits(), 2 * 18);
  // Each key goes out at the instant it is typed, whatever the line holds.
  ASSERT_EQ(b.sent().size(), typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_DOUBLE_EQ(b.sent()[i].time, typed[i]) << i;
  }
  // Every byte reached the screen: the last 18 fill the grid's last row.
  const std::string tail = stream.substr(stream.size() - 18);
  std::string shown;
  for (char c : tail) {
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte >= 32 && byte <= 126 ? c : ' ');
  }
  EXPECT_EQ(b.screen().Text(22, 61, 18), shown);
  EXPECT_EQ(b.screen().Text(22, 55, 2),
            std::string(HexText(static_cast<std::uint8_t>(tail.back()))));
}

// The last bytes of a burst are on screen within a redraw interval of their
// arrival (a trickling line's, the longer one, for a few bytes) though the
// line then falls quiet: the last screen shown is the one
// the reference loop ends on, whether the burst stays inside the grid or
// scrolls it past all its rows.
TEST(TerminalStream, ABurstIsShownWholeWithinARedrawOfItsArrival) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> bursts;
  };
  const Case cases[] = {
      {"inside the grid", {{0.2, Stream(100, 1)}}},
      {"past all the grid's rows", {{0.2, Stream(6000, 2)}}},
      {"a few bytes after that", {{0.2, Stream(6000, 3)}, {0.25, Stream(17, 4)}}},
      {"a row's worth after that", {{0.2, Stream(5000, 5)}, {0.21, Stream(18, 6)}}},
  };
  for (const Case& c : cases) {
    Bench reference;
    BurstPeer referencePeer;
    for (const auto& [at, bytes] : c.bursts) referencePeer.At(at, bytes);
    reference.Attach(&referencePeer);
    reference.StopAt(1.0);
    reference.Run([](Program& program) { OneBytePerPass(program, [] {}); });

    Bench b;
    BurstPeer peer;
    for (const auto& [at, bytes] : c.bursts) peer.At(at, bytes);
    b.Attach(&peer);
    double shownAt = -1;
    std::string shown;
    b.OnShow([&](double now, const Screen& screen) {
      shownAt = now;
      shown = Grid(screen);
    });
    b.StopAt(1.0);
    b.Run([](Program& program) { TerminalMode(program); });
    EXPECT_EQ(shown, Grid(reference.screen())) << c.name;
    EXPECT_LE(shownAt, c.bursts.back().first + Console::kTrickleRefreshInterval + 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace sd
