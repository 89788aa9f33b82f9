// The indicator demand mode on the bench: the byte each item puts on the line
// and when, the fresh open before a print request, the remembered highlight
// and what the mode leaves on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "shell/shell.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

constexpr double kInMode = 0.2;  // Down, Down, Enter in the main menu from 0.1 s

void EnterIndicatorDemand(Bench& b) {
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kEnter});
}

std::vector<std::string> Repeat(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<size_t>(n), key);
}

// The reverse colours of a highlighted item between the frame's blanks.
std::string Highlighted() {
  return "nn" + std::string(18, 'r') + "nn";
}
std::string Plain() {
  return std::string(22, 'n');
}

TEST(IndicatorDemand, EachItemPutsOneByteOnTheLineWhateverTheLineEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> moves;  // from the first item
    std::string bytes;
  };
  const Case cases[] = {
      {"clear tare", {}, "C"},
      {"autotare", {keys::kDown}, "T"},
      {"request print", {keys::kDown, keys::kDown}, "P"},
      {"zero scale", Repeat(keys::kDown, 3), "Z"},
      {"zero scale by wrapping up", {keys::kUp}, "Z"},
      {"clear tare by wrapping down", Repeat(keys::kDown, 4), "C"},
  };
  for (const Case& c : cases) {
    for (int lineEnd : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) + (lineEnd == 1 ? ", CR LF" : ", CR"));
      Bench b;
      EnterIndicatorDemand(b);
      std::vector<std::string> keys = c.moves;
      keys.push_back(keys::kEnter);
      b.Keys(0.3, keys);
      const double chosen = 0.3 + 0.05 * static_cast<double>(c.moves.size());
      b.Run([&](Program& p) {
        p.state.settings.LineEndMode = lineEnd;
        MainLoop(p);
      });
      ASSERT_EQ(b.sent().size(), 1u);
      EXPECT_EQ(b.sent()[0].bytes, c.bytes);
      EXPECT_DOUBLE_EQ(b.sent()[0].time, chosen);
    }
  }
}

TEST(IndicatorDemand, RequestPrintReopensSoEarlierBytesNeverReachTheCapture) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.At(0.25, "\x02OLD LINE\r\n");  // arrives while the menu waits
  peer.OnRequest("P", "\x02NEW LINE\r\n", 0.05);
  EnterIndicatorDemand(b);
  b.Keys(0.5, {keys::kDown, keys::kDown, keys::kEnter});  // Request Print at 0.6
  b.RunProgram();
  EXPECT_EQ(peer.received, "P");
  EXPECT_EQ(b.screen().Text(17, 20, 42), "\xBANEW LINE" + std::string(32, ' ') + "\xBA");
  EXPECT_EQ(b.screen().Text(18, 21, 40), std::string(40, ' '));
  // Opened on entry, then again right before the request went out.
  std::vector<double> opens;
  for (const auto& o : b.opens()) opens.push_back(o.time);
  ASSERT_GE(opens.size(), 3u);
  EXPECT_DOUBLE_EQ(opens[0], kInMode);
  EXPECT_DOUBLE_EQ(opens[1], 0.6);
}

TEST(IndicatorDemand, MenuFrameAndTheRememberedHighlight) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the mode is entered at 0.2 s
    int highlightedItem;            // of the indicator menu at the end
  };
  const std::string down = keys::kDown, enter = keys::kEnter, esc = keys::kEsc;
  // Back in the main menu its item is highlighted: Enter goes in again.
  const std::vector<std::string> reenter = {enter};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"first entry", {}, 1},
      {"the menu comes back on the item sent", {down, down, down, enter}, 4},
      {"zero scale, Esc, entered again", join({down, down, down, enter, esc}, reenter), 4},
      {"moved away then Esc: the item last sent", join({down, enter, down, down, esc}, reenter), 2},
      {"Esc at once on a later visit keeps it",
       join(join(join({down, enter, esc}, reenter), {esc}), reenter), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    EnterIndicatorDemand(b);
    b.Keys(0.3, c.keys);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(3, 18, 22), "\xC9" + std::string(20, '\xCD') + "\xBB");
    EXPECT_EQ(s.Text(4, 18, 22), "\xBA  INDICATOR DEMAND  \xBA");
    EXPECT_EQ(s.Text(10, 18, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
    // The main menu frame shows where this one does not cover it.
    EXPECT_EQ(s.Text(2, 30, 22), "\xC9" + std::string(20, '\xCD') + "\xBB");
    EXPECT_EQ(s.Text(11, 30, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
    for (int item = 1; item <= 4; ++item) {
      EXPECT_EQ(s.Colours(5 + item, 18, 22), item == c.highlightedItem ? Highlighted() : Plain())
          << "item " << item;
    }
  }
}

TEST(IndicatorDemand, LeavingClearsRowsThreeToTwentyFourAndTheMainMenuShowsItsItem) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.OnRequest("P", "\x02LINE\r\n", 0.05);
  EnterIndicatorDemand(b);
  // A print, then Zero Scale with the capture window still shown.
  b.Keys(0.3, {keys::kDown, keys::kDown, keys::kEnter});
  b.Keys(2.0, {keys::kDown, keys::kEnter});
  b.StopAt(2.5);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(14, 20, 42), "\xC9" + std::string(40, '\xCD') + "\xBB");
  EXPECT_EQ(b.screen().Text(17, 21, 4), "LINE");
  EXPECT_EQ(b.screen().Colours(9, 18, 22), Highlighted());  // Zero Scale
  EXPECT_EQ(b.SentBytes(), "PZ");

  Bench again;
  ScriptedPeer printer;
  printer.OnRequest("P", "\x02LINE\r\n", 0.05);
  again.Attach(&printer);
  EnterIndicatorDemand(again);
  again.Keys(0.3, {keys::kDown, keys::kDown, keys::kEnter});
  again.Key(2.0, keys::kEsc);
  again.RunProgram();
  const Screen& s = again.screen();
  for (int row = 12; row <= 24; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
  for (int row = 3; row <= 10; ++row) {
    EXPECT_EQ(s.Text(row, 1, 29), std::string(29, ' ')) << row;
  }
  EXPECT_EQ(s.Colours(7, 30, 22), Highlighted());  // " Indicator Demand "
  EXPECT_EQ(s.Text(7, 32, 18), " Indicator Demand ");
  EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
}

TEST(IndicatorDemand, ASettingChangedInTheSetupModeIsUsedAtTheNextEntry) {
  Bench b;
  // Setup mode, Baud Rate, up from 9600 to 1200, Enter; Esc; up to the mode.
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter,
               keys::kEnter, keys::kUp, keys::kUp, keys::kUp, keys::kEnter, keys::kEsc, keys::kUp,
               keys::kUp, keys::kUp, keys::kEnter, keys::kEnter});
  b.RunProgram();
  ASSERT_FALSE(b.opens().empty());
  EXPECT_EQ(b.opens().front().line.baud, 1200);
  EXPECT_EQ(b.opens().back().line.baud, 1200);
  EXPECT_EQ(b.SentBytes(), "C");
}

}  // namespace
}  // namespace sd
