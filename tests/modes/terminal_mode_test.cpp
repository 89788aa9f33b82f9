/*
 * Drives the terminal mode through a scripted bench and checks what it leaves on the screen, on
 * the port and in the bytes sent. Keys, peer bytes, failures and stop times are all queued before
 * the run starts; the screen and the records of opens and sends are then read back. Most tests go
 * through RunProgram and enter from the main menu, while those that need a setting or the moment
 * of return call TerminalMode directly inside Run. The border and grid strings with GridRow form
 * the expected picture, so whole 80-column rows are compared and a stray character anywhere in
 * them shows up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/centre_text.h"
#include "console/keys.h"
#include "modes/modes.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

// 1 + 57 + 1 + 20 + 1 = 80 characters, which puts the divider at column 59. The three strings must
// keep the same widths or the divider and the right border no longer line up.
const std::string kTopBorder =
    "\xC9" + std::string(57, '\xCD') + "\xD1" + std::string(20, '\xCD') + "\xBB";
const std::string kEmptyGridRow =
    "\xBA" + std::string(57, ' ') + "\xB3" + std::string(20, ' ') + "\xBA";
const std::string kBottomBorder =
    "\xC8" + std::string(57, '\xCD') + "\xCF" + std::string(20, '\xCD') + "\xBC";

// A grid row as it shows `bytes` (at most 18): value k in columns 4 + 3k and
// 5 + 3k, its character in column 61 + k.
std::string GridRow(const std::string& bytes) {
  // Indexes below are zero-based while screen columns start at 1, hence 3 + 3k for column 4 + 3k.
  // A 19th byte would put its second digit at index 58, over the divider.
  std::string row = kEmptyGridRow;
  for (size_t k = 0; k < bytes.size(); ++k) {
    // Where char is signed, a byte such as 0x80 would otherwise reach "%02X" as a negative int and
    // print as FFFFFF80, cut to "FF".
    const auto b = static_cast<unsigned char>(bytes[k]);
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    row[3 + 3 * k] = hex[0];
    row[4 + 3 * k] = hex[1];
    row[60 + k] = b >= 32 && b <= 126 ? static_cast<char>(b) : ' ';
  }
  return row;
}

// Enter on the main menu's first item opens the terminal mode at 0.1 s.
constexpr double kEntry = 0.1;

TEST(TerminalMode, ScreenOnEntry) {
  Bench b;
  b.Keys(kEntry, {keys::kEnter});
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(s.Text(2), std::string(80, ' '));
  const std::vector<std::string> help = {
      "TERMINAL EMULATOR MODE", "Press [Esc] key to return to MAIN MENU",
      "All other keystrokes are transmitted out the serial port.",
      "Press both the [Ctrl] key and alpha key for control character output."};
  for (size_t i = 0; i < help.size(); ++i) {
    const std::string line = CentreText(help[i]);
    EXPECT_EQ(s.Text(3 + static_cast<int>(i)), line + std::string(80 - line.size(), ' ')) << i;
  }
  EXPECT_EQ(s.Text(7), std::string(80, ' '));
  EXPECT_EQ(s.Text(8), std::string(22, ' ') + "ASCII HEX VALUE" + std::string(25, ' ') +
                           "ACSII CHARACTER" + std::string(3, ' '));
  EXPECT_EQ(s.Colours(8), std::string(22, 'n') + std::string(15, 'r') + std::string(25, 'n') +
                              std::string(15, 'r') + std::string(3, 'n'));
  EXPECT_EQ(s.Text(9), kTopBorder);
  for (int r = 10; r <= 22; ++r) EXPECT_EQ(s.Text(r), kEmptyGridRow) << r;
  EXPECT_EQ(s.Text(23), kBottomBorder);
  EXPECT_EQ(s.Text(24), std::string(80, ' '));
  EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
  EXPECT_EQ(s.Colours(9, 1, 80), std::string(80, 'n'));
  // An ASSERT, because the lines after it index opens()[0], which must exist.
  ASSERT_EQ(b.opens().size(), 1u);
  EXPECT_DOUBLE_EQ(b.opens()[0].time, kEntry);
  EXPECT_EQ(b.opens()[0].line, (LineSettings{9600, 'E', 7, 1}));
  // Waiting with nothing to do sleeps: a loop that spun would show the screen
  // on every pass.
  EXPECT_LT(b.shows(), 20);
}

TEST(TerminalMode, EighteenValuesARowThenTheNextRow) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  b.Keys(kEntry, {keys::kEnter});
  const std::string bytes = "ABCDEFGHIJKLMNOPQRS";  // 19 bytes
  peer.At(0.2, bytes);
  b.RunProgram();
  const Screen& s = b.screen();
  // Value k starts at column 4 + 3k: the 18th byte has k = 17, so its digits start at 4 + 51 = 55
  // and its character is at 61 + 17 = 78. The 19th starts over at column 4, one row down.
  EXPECT_EQ(s.Text(10, 4, 2), "41");
  EXPECT_EQ(s.Text(10, 61, 1), "A");
  EXPECT_EQ(s.Text(10, 55, 2), "52");  // the 18th, "R"
  EXPECT_EQ(s.Text(10, 78, 1), "R");
  EXPECT_EQ(s.Text(11, 4, 2), "53");  // the 19th, "S"
  EXPECT_EQ(s.Text(11, 61, 1), "S");
  EXPECT_EQ(s.Text(10), GridRow(bytes.substr(0, 18)));
  EXPECT_EQ(s.Text(11), GridRow("S"));
  EXPECT_EQ(s.Text(12), kEmptyGridRow);
}

TEST(TerminalMode, HexValueAndShownCharacterOfEachByte) {
  struct Case {
    unsigned char byte;
    const char* hex;
    char shown;
  };
  // Both edges of the printable range, 1F/20 and 7E/7F, and line controls such as 0A and 0D, which
  // must take a cell like other bytes instead of moving the cursor. The 14 cases fit in one row of
  // 18, so the checks need only row 10.
  const Case cases[] = {
      {0x00, "00", ' '}, {0x01, "01", ' '}, {0x0A, "0A", ' '}, {0x0D, "0D", ' '}, {0x1B, "1B", ' '},
      {0x1F, "1F", ' '}, {0x20, "20", ' '}, {0x21, "21", '!'}, {0x41, "41", 'A'}, {0x7E, "7E", '~'},
      {0x7F, "7F", ' '}, {0x80, "80", ' '}, {0xB3, "B3", ' '}, {0xFF, "FF", ' '},
  };
  // Built byte by byte because the first value is 0, which would end a C string.
  std::string stream;
  for (const Case& c : cases) stream.push_back(static_cast<char>(c.byte));
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  b.Keys(kEntry, {keys::kEnter});
  peer.At(0.2, stream);
  b.RunProgram();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const int column = 4 + 3 * static_cast<int>(k);
    EXPECT_EQ(b.screen().Text(10, column, 2), cases[k].hex) << k;
    EXPECT_EQ(b.screen().At(10, 61 + static_cast<int>(k)).ch,
              static_cast<unsigned char>(cases[k].shown))
        << k;
  }
}

// Rows of 18 bytes, each row a letter of its own: row j holds 'a' + j.
std::string Rows(int count) {
  std::string bytes;
  for (int j = 0; j < count; ++j) bytes += std::string(18, static_cast<char>('a' + j));
  return bytes;
}

// A row scrolls out when a byte needs a new row, not when the last row fills up: 13 full rows
// scroll nothing, and one byte more scrolls one. With a letter for each row, a scroll that is one
// row off shows the wrong letter.
TEST(TerminalMode, FullFrameScrollsInsideTheBorders) {
  struct Case {
    int extra;     // bytes after 13 full rows
    int scrolled;  // rows scrolled out
  };
  const Case cases[] = {{0, 0}, {1, 1}, {18, 1}, {19, 2}, {18 * 3 + 5, 4}};
  for (const Case& c : cases) {
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    b.Keys(kEntry, {keys::kEnter});
    // Rounds up to whole rows, then cuts to the exact length: 59 extra bytes need (59 + 17) / 18 =
    // 4 more rows, so 17 * 18 = 306 bytes are made and 293 are kept.
    const std::string all = Rows(13 + (c.extra + 17) / 18);
    const std::string sent = all.substr(0, 13 * 18 + static_cast<size_t>(c.extra));
    peer.At(0.2, sent);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(9), kTopBorder) << c.extra;
    EXPECT_EQ(s.Text(23), kBottomBorder) << c.extra;
    EXPECT_EQ(s.Text(8, 23, 15), "ASCII HEX VALUE") << c.extra;
    for (int r = 10; r <= 22; ++r) {
      // Row r shows the bytes that started `scrolled` rows further on. With 59 extra bytes, row 22
      // starts at (12 + 4) * 18 = 288, leaving 5 bytes and a blank remainder.
      const size_t first = static_cast<size_t>(r - 10 + c.scrolled) * 18;
      const std::string shown = first < sent.size() ? sent.substr(first, 18) : "";
      EXPECT_EQ(s.Text(r), GridRow(shown)) << c.extra << " row " << r;
    }
    EXPECT_EQ(s.Text(24), std::string(80, ' ')) << c.extra;
    EXPECT_EQ(s.Text(25, 15, 4), "COM1") << c.extra;
  }
}

struct KeyCase {
  // -1 makes Enter send CR alone, 1 makes it send CR LF; Ctrl+J stays a single LF even with 1.
  int lineEndMode;
  std::string key;
  // Empty when the key must send nothing. Up and F1 send a zero byte first, so their strings are
  // built with an explicit length.
  std::string sent;
};

TEST(TerminalMode, KeysGoOutAsTyped) {
  const KeyCase cases[] = {
      {-1, keys::kEnter, "\r"},
      {1, keys::kEnter, "\r\n"},
      {1, keys::Ctrl('M'), "\r\n"},
      {-1, keys::Ctrl('A'), "\x01"},
      {1, keys::Ctrl('J'), "\n"},
      {-1, keys::kUp, std::string("\0\x48", 2)},
      {1, keys::F(1), std::string("\0;", 2)},
      {1, "x", "x"},
      {-1, keys::kEsc, ""},
  };
  for (const KeyCase& c : cases) {
    Bench b;
    b.Key(0.3, c.key);
    // Only the Esc case leaves the mode by itself; the others need this stop to end the run.
    b.StopAt(1.0);
    b.Run([&](Program& p) {
      p.state.settings.LineEndMode = c.lineEndMode;
      TerminalMode(p);
    });
    EXPECT_EQ(b.SentBytes(), c.sent) << c.lineEndMode;
    for (const bench::Sent& sent : b.sent()) EXPECT_DOUBLE_EQ(sent.time, 0.3);
  }
}

TEST(TerminalMode, EnterAfterTheLineEndIsToggledInTheSetupMode) {
  Bench b;
  // Setup mode; from its " Toggle CR, CR/LF " item back to the main menu, then
  // up to the terminal mode, and Enter there.
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter,
               keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter, keys::kEsc,
               keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kEnter, keys::kEnter});
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR><LF>");
  EXPECT_EQ(b.screen().Text(3, 30, 22), "TERMINAL EMULATOR MODE");
  // Only the final Enter reaches the port; the earlier keys are used up by the menus.
  EXPECT_EQ(b.SentBytes(), "\r\n");
}

TEST(TerminalMode, EscLeavesAtOnceWhileBytesKeepArriving) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.At(0.1, std::string(2000, 'U'));  // about 2 s of bytes
  b.Key(1.0, keys::kEsc);
  // These starting values fail the checks below, so the test cannot pass if the mode never
  // returns.
  double leftAt = -1;
  bool openAfter = true;
  int closesAfter = -1;
  b.Run([&](Program& p) {
    TerminalMode(p);
    // Taken inside the program function, right after the mode returns, so the clock and the port
    // are seen as the mode left them and not as they stand after the whole run.
    leftAt = b.now();
    openAfter = p.port.IsOpen();
    closesAfter = b.closes();
  });
  EXPECT_DOUBLE_EQ(leftAt, 1.0);
  EXPECT_FALSE(openAfter);
  EXPECT_EQ(closesAfter, 1);
  EXPECT_TRUE(b.sent().empty());
  const Screen& s = b.screen();
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(s.Text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(s.Colours(12), std::string(80, 'n'));
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(s.Text(25, 15, 4), "COM1");
  // The window and colours belong to the screen that the caller goes on using, so the mode has to
  // hand them back as rows 2 to 24 and 7 on 0.
  EXPECT_EQ(s.WindowTop(), 2);
  EXPECT_EQ(s.WindowBottom(), 24);
  EXPECT_EQ(s.Foreground(), 7);
  EXPECT_EQ(s.Background(), 0);
}

TEST(TerminalMode, SecondEntryStartsTheGridAgain) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  b.Keys(kEntry, {keys::kEnter});
  // Two full rows before Esc: if the write position survived into the second entry, "C" would land
  // on row 12 instead of row 10.
  peer.At(0.2, Rows(2));
  b.Keys(0.5, {keys::kEsc, keys::kEnter});
  peer.At(0.7, "C");
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(10), GridRow("C"));
  for (int r = 11; r <= 22; ++r) EXPECT_EQ(s.Text(r), kEmptyGridRow) << r;
  EXPECT_EQ(b.opens().size(), 2u);
}

TEST(TerminalMode, LineErrorEndsInTheErrorTrap) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  b.Keys(kEntry, {keys::kEnter});
  peer.At(0.2, "AB");
  b.FailAt(0.5, 57);
  b.StopAt(1.0);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(13, 1, 42), "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR");
  // Row 10 held "AB" before the failure, so a blank row shows that the grid was cleared as well as
  // the message written.
  EXPECT_EQ(b.screen().Text(10), std::string(80, ' '));
}

}  // namespace
}  // namespace sd
