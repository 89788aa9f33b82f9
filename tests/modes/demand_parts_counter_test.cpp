// The parts-counter demand mode on the bench: the bytes of every item and when
// they go out, the three boxed entries with their padding and point rules,
// the host print grid and its endings, and the remembered highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keys.h"
#include "modes/setup/setup_mode.h"
#include "shell/shell.h"
#include "tests/bench/bench.h"
#include "tests/bench/flood.h"

namespace sd {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

constexpr double kItems = 0.4;  // the first key in the mode's menu
// The step between the keys of one Keys call. LastKeyTime and kHostPrint compute send times from
// it, so it has to match the bench's own spacing.
constexpr double kSpacing = 0.05;

void EnterPartsCounterDemand(Bench& b) {
  b.Keys(0.1, {keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
}

// An n of 0 gives an empty list; a negative n would turn into a huge size in the cast.
std::vector<std::string> Repeat(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<size_t>(n), key);
}

// The first list is taken by value and extended, so calls can be nested and the caller's list
// stays as it was.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The time of the last of `keys` typed from kItems.
double LastKeyTime(const std::vector<std::string>& keys) {
  // Needs at least one key, since size() - 1 is unsigned and would wrap on an empty list. Seven
  // Downs and an Enter are eight keys: 0.4 + 7 * 0.05 = 0.75 s.
  return kItems + kSpacing * static_cast<double>(keys.size() - 1);
}

// Builds a full 80-column row, so a comparison with it also fails on stray characters left or
// right of the text. Text running past column 80 would be cut.
std::string Row(int blanks, const std::string& text) {
  std::string row = std::string(static_cast<size_t>(blanks), ' ') + text;
  row.resize(80, ' ');
  return row;
}

// A data row of the capture window: 19 blanks, the frame, 40 characters.
std::string Framed(std::string content) {
  // Pads or cuts to the 40 inner cells; with 19 blanks and two frame characters the result is 61
  // long, which is why it is compared with Text(row, 1, 61).
  content.resize(40, ' ');
  return std::string(19, ' ') + "\xBA" + content + "\xBA";
}

// The colours of 22 cells across a menu row: the frame and one cell beside it stay 'n' at both
// ends, and the 18 cells of the item's text between them are 'r'.
std::string Highlighted() {
  return "nn" + std::string(18, 'r') + "nn";
}

// The line-end setting must not reach these commands: both settings have to give the same bytes.
// Comparing the number of writes as well as the bytes shows that the letter and its CR leave
// together.
TEST(PartsCounterDemand, EveryCommandIsOneWriteEndedByCrAloneWhateverTheLineEnd) {
  struct Case {
    const char* name;
    // Keys pressed before Enter. The menu has eight items, so seven Downs reach the last one, and
    // a single Up from the first wraps to it.
    std::vector<std::string> moves;
    std::string bytes;
  };
  const Case cases[] = {
      {"clear to home", {}, "C\r"},
      {"autotare", {keys::kDown}, "T\r"},
      {"request print", Repeat(keys::kDown, 5), "P\r"},
      {"host print", Repeat(keys::kDown, 6), "P\r"},
      {"zero scale", Repeat(keys::kDown, 7), "Z\r"},
      {"zero scale by wrapping up", {keys::kUp}, "Z\r"},
  };
  for (const Case& c : cases) {
    for (int lineEnd : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) + (lineEnd == 1 ? ", CR LF" : ", CR"));
      Bench b;
      EnterPartsCounterDemand(b);
      const std::vector<std::string> keys = Join(c.moves, {keys::kEnter});
      b.Keys(kItems, keys);
      b.Run([&](Program& p) {
        // Set inside Run, before MainLoop starts, so the setting already holds when the first key
        // is handled.
        p.state.settings.LineEndMode = lineEnd;
        MainLoop(p);
      });
      // ASSERT rather than EXPECT, because the lines below index the first write and must not run
      // when there is none.
      ASSERT_EQ(b.sent().size(), 1u);
      EXPECT_EQ(b.sent()[0].bytes, c.bytes);
      // The write carries the time of the Enter itself, so nothing may wait between the key and
      // the send.
      EXPECT_DOUBLE_EQ(b.sent()[0].time, LastKeyTime(keys));
    }
  }
}

// Where one boxed entry sits on the screen. Columns count from 1, so the left frame is at
// boxBlanks + 1 and the first cell, entryColumn, at boxBlanks + 2: 36 blanks give column 38.
struct EntryItem {
  int downs;  // from Clear To Home
  std::string prompt;
  int promptBlanks;
  // Inner cells only, without the frame. It equals the longest text the entry takes: five digits
  // and a point for the tare, six and a point for the piece weight, four digits for the sample
  // size.
  int boxWidth;
  int boxBlanks;
  int entryColumn;
};
const EntryItem kTare{2, "Enter Manual Tare Weight", 28, 6, 36, 38};
const EntryItem kApw{3, "Enter Average Piece Weight", 27, 7, 36, 38};
const EntryItem kSample{4, "Manual Sample Size", 31, 4, 37, 39};

// One horizontal edge of the box, width + 2 characters long because the corners come on top of the
// inner cells.
std::string Box(char left, char fill, char right, int width) {
  return left + std::string(static_cast<size_t>(width), fill) + right;
}

// Checks rows 17 to 20 as whole rows. The expected text is cut to the box width before the
// comparison, so pass only text that fits, or the excess goes unchecked.
void ExpectPromptAndBox(const Screen& s, const EntryItem& item, const std::string& shown) {
  EXPECT_EQ(s.Text(17), Row(item.promptBlanks, item.prompt));
  EXPECT_EQ(s.Text(18), Row(item.boxBlanks, Box('\xC9', '\xCD', '\xBB', item.boxWidth)));
  std::string inside = shown;
  inside.resize(static_cast<size_t>(item.boxWidth), ' ');
  EXPECT_EQ(s.Text(19), Row(item.boxBlanks, "\xBA" + inside + "\xBA"));
  EXPECT_EQ(s.Text(20), Row(item.boxBlanks, Box('\xC8', '\xCD', '\xBC', item.boxWidth)));
}

// Stops after the Enter that opens the field, before anything is typed, so the box must be empty,
// the cursor shown and nothing sent yet.
TEST(PartsCounterDemand, EntryFieldsWaitInTheirBoxWithTheCursorOnTheFirstCell) {
  for (const EntryItem* item : {&kTare, &kApw, &kSample}) {
    SCOPED_TRACE(item->prompt);
    Bench b;
    EnterPartsCounterDemand(b);
    b.Keys(kItems, Join(Repeat(keys::kDown, item->downs), {keys::kEnter}));
    b.RunProgram();
    const Screen& s = b.screen();
    // Together with the check on rows 21 to 24 this shows that opening an entry draws only its
    // four rows.
    for (int row = 14; row <= 16; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
    ExpectPromptAndBox(s, *item, "");
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
    EXPECT_TRUE(s.Cursor().visible);
    EXPECT_EQ(s.CursorRow(), 19);
    EXPECT_EQ(s.CursorColumn(), item->entryColumn);
    EXPECT_TRUE(b.sent().empty());
  }
}

// An entry is sent either by Enter or by the key that fills it, so several cases have no Enter.
// The tare is padded with zeros to five characters, or six with a point: "1.5" becomes "0001.5"
// and an empty entry "00000". The sample size is padded to four, and the piece weight goes out as
// typed.
TEST(PartsCounterDemand, EntriesSendTheLetterTheTextAndCrAfterTheirConfirmation) {
  const std::string enter = keys::kEnter, esc = keys::kEsc, bs = keys::kBackspace;
  struct Case {
    const char* name;
    const EntryItem& item;
    std::vector<std::string> typed;
    // The text as typed. The zeros are added only to what is sent and confirmed, so the box still
    // shows "1.5" after "T0001.5" has gone out.
    std::string shown;  // in the box afterwards
    std::string sent;   // "" when nothing goes out
    std::string confirmation;
    // The table's values centre the text in 80 columns, with halves going to the even number: 39
    // characters leave 20.5 and take 20 blanks, 49 leave 15.5 and take 16.
    int confirmationBlanks;
  };
  // The point decides when the tare is full. "12345" is complete at its fifth digit, while
  // "1234.5" needs six keys. Erasing the point brings the limit of five digits back, so "1", ".",
  // Backspace, "2" to "5" sends at the "5".
  const Case cases[] = {
      {"tare with a point, zeros to six",
       kTare,
       {"1", ".", "5", enter},
       "1.5",
       "T0001.5\r",
       "0001.5 tare weight sent to Parts Counter",
       20},
      {"tare left empty",
       kTare,
       {enter},
       "",
       "T00000\r",
       "00000 tare weight sent to Parts Counter",
       20},
      {"tare full at five digits",
       kTare,
       {"1", "2", "3", "4", "5"},
       "12345",
       "T12345\r",
       "12345 tare weight sent to Parts Counter",
       20},
      {"tare full at six with a point",
       kTare,
       {"1", "2", "3", "4", ".", "5"},
       "1234.5",
       "T1234.5\r",
       "1234.5 tare weight sent to Parts Counter",
       20},
      {"tare takes one point only",
       kTare,
       {"1", ".", ".", "2", "5", enter},
       "1.25",
       "T001.25\r",
       "001.25 tare weight sent to Parts Counter",
       20},
      {"tare narrows again after the point is erased",
       kTare,
       {"1", ".", bs, "2", "3", "4", "5"},
       "12345",
       "T12345\r",
       "12345 tare weight sent to Parts Counter",
       20},
      {"tare ignores letters, blanks and arrows",
       kTare,
       {"a", "1", " ", keys::kRight, "2", enter},
       "12",
       "T00012\r",
       "00012 tare weight sent to Parts Counter",
       20},
      {"apw with a point, no zeros",
       kApw,
       {"2", ".", "5", enter},
       "2.5",
       "A2.5\r",
       "2.5 average piece weight sent to Parts Counter",
       17},
      {"apw full at six digits",
       kApw,
       {"1", "2", "3", "4", "5", "6"},
       "123456",
       "A123456\r",
       "123456 average piece weight sent to Parts Counter",
       16},
      {"sample size with zeros to four",
       kSample,
       {"7", enter},
       "7",
       "S0007\r",
       "0007 sample size sent to Parts Counter",
       21},
      {"sample size ignores the point and is full at four",
       kSample,
       {"1", ".", "2", "3", "4"},
       "1234",
       "S1234\r",
       "1234 sample size sent to Parts Counter",
       21},
      {"sample size left empty",
       kSample,
       {enter},
       "",
       "S0000\r",
       "0000 sample size sent to Parts Counter",
       21},
  };
  for (const Case& c : cases) {
    for (int lineEnd : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) + (lineEnd == 1 ? ", CR LF" : ", CR"));
      Bench b;
      EnterPartsCounterDemand(b);
      // Downs to the item, Enter to open its field, then the entry's own keys, all in one list so
      // that LastKeyTime gives the time of the final one.
      const std::vector<std::string> keys =
          Join(Join(Repeat(keys::kDown, c.item.downs), {enter}), c.typed);
      b.Keys(kItems, keys);
      b.Run([&](Program& p) {
        p.state.settings.LineEndMode = lineEnd;
        MainLoop(p);
      });
      ASSERT_EQ(b.sent().size(), 1u);
      EXPECT_EQ(b.sent()[0].bytes, c.sent);
      // For entries that fill up, the last key is a digit, so this also shows that they go out at
      // once without an Enter.
      EXPECT_DOUBLE_EQ(b.sent()[0].time, LastKeyTime(keys));
      const Screen& s = b.screen();
      ExpectPromptAndBox(s, c.item, c.shown);
      EXPECT_EQ(s.Text(21), Row(c.confirmationBlanks, c.confirmation));
      // The cursor is visible only while a field waits for input; it must be hidden again once the
      // entry is over.
      EXPECT_FALSE(s.Cursor().visible);
      // The menu is back on the entry's item.
      EXPECT_EQ(s.Colours(5 + c.item.downs, 18, 22), Highlighted());
    }
  }
}

// Two ways to send nothing that leave different screens: Enter on an empty piece weight keeps the
// prompt and its empty box, while Esc blanks rows 17 to 20 even when something was typed.
TEST(PartsCounterDemand, EntriesThatSendNothing) {
  const std::string enter = keys::kEnter, esc = keys::kEsc;
  struct Case {
    const char* name;
    const EntryItem& item;
    std::vector<std::string> typed;
    bool promptStays;
  };
  const Case cases[] = {
      {"Enter on an empty apw", kApw, {enter}, true},
      {"Esc in the tare", kTare, {"1", esc}, false},
      {"Esc in the apw", kApw, {"2", ".", esc}, false},
      {"Esc in the sample size", kSample, {esc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    EnterPartsCounterDemand(b);
    b.Keys(kItems, Join(Join(Repeat(keys::kDown, c.item.downs), {enter}), c.typed));
    b.RunProgram();
    EXPECT_TRUE(b.sent().empty());
    const Screen& s = b.screen();
    if (c.promptStays) {
      ExpectPromptAndBox(s, c.item, "");
    } else {
      for (int row = 17; row <= 20; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
    }
    // No confirmation may appear in either case.
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
    EXPECT_FALSE(s.Cursor().visible);
    // The first item is on row 5, so the row is 5 plus the Downs: the tare, two Downs away, is on
    // row 7.
    EXPECT_EQ(s.Colours(5 + c.item.downs, 18, 22), Highlighted());
  }
}

// ---- Host print ---------------------------------------------------------------

constexpr double kHostPrint = kItems + 6 * kSpacing;  // six Downs, then Enter
// From the request to the start of the reply. The first byte arrives one character time after
// that, as the sums in the tests below assume.
constexpr double kReplyDelay = 0.05;

void ChooseHostPrint(Bench& b) {
  EnterPartsCounterDemand(b);
  b.Keys(kItems, Join(Repeat(keys::kDown, 6), {keys::kEnter}));
}

// The grid's rows 17 to 23 hold `bytes`, 40 a row, inside intact borders.
void ExpectGrid(const Screen& s, const std::string& bytes) {
  // Seven rows of 40 make 280 cells. Rows beyond the end of the expected bytes must be blank, and
  // expected bytes past 280 would not be compared at all. The size test also keeps substr from
  // throwing when a row starts past the end of the string.
  for (int r = 0; r < 7; ++r) {
    const size_t from = static_cast<size_t>(r) * 40;
    EXPECT_EQ(s.Text(17 + r, 1, 61), Framed(from < bytes.size() ? bytes.substr(from, 40) : ""))
        << "row " << 17 + r;
  }
  // The title row and the bottom border lie just outside the part that scrolls, so they must
  // survive any amount of data.
  EXPECT_EQ(s.Text(15, 1, 61), Framed("            POLLING FOR DATA"));
  EXPECT_EQ(s.Text(24, 1, 61), std::string(19, ' ') + "\xC8" + std::string(40, '\xCD') + "\xBC");
}

// Printable characters from '!' to 'z', repeating every 90. As 90 is not a multiple of 40, the
// seven rows of a grid start at offsets 0, 40, 80, 30, 70, 20 and 60, so a row in the wrong place
// shows up.
std::string Counting(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>('!' + i % 90));
  return bytes;
}

TEST(PartsCounterDemand, HostPrintPutsEveryByteInACellAndScrollsAfterTheGridIsFull) {
  // The literal is split after \x02 because a hex escape would take the digits that follow as part
  // of itself. With the 32 control codes and the tail the reply is 47 bytes, so it also crosses
  // from row 17 into row 18.
  std::string controls =
      "\x02"
      "3197\r\n";
  for (int b = 0; b < 32; ++b) controls.push_back(static_cast<char>(b));
  controls += "\x7f\xff END\r\n";
  const std::string full = Counting(280);
  struct Case {
    const char* name;
    std::string reply;
    std::string grid;  // rows 17 to 23, 40 bytes a row
  };
  // The scroll comes with byte 280, not with the one after it: 279 bytes stay where they are, 280
  // lose their first 40 and leave row 23 blank, and 281 put one byte at its start.
  const Case cases[] = {
      {"control bytes one cell each, no new row at CR or LF", controls, controls},
      {"279 bytes fill all but the last cell", Counting(279), Counting(279)},
      {"280 bytes: the grid scrolls after the last", full, full.substr(40)},
      {"281 bytes: the last starts row 23 again", Counting(281), Counting(281).substr(40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P\r", c.reply, kReplyDelay);
    ChooseHostPrint(b);
    b.RunProgram();
    ExpectGrid(b.screen(), c.grid);
    for (int row = 17; row <= 23; ++row) {
      // No received byte, control codes included, may change a colour anywhere in the row.
      EXPECT_EQ(b.screen().Colours(row), std::string(80, 'n')) << row;
    }
    EXPECT_EQ(b.SentBytes(), "P\r");
  }
}

TEST(PartsCounterDemand, HostPrintWithoutAReplyShowsNoScaleCommAfterOneSecond) {
  struct Case {
    double stop;
    std::string row17;
  };
  // The stops lie a millisecond either side of the full second, so the message can come neither
  // early nor late. No peer is attached, so nothing answers.
  const Case cases[] = {
      {kHostPrint + 0.999, ""},
      {kHostPrint + 1.001, "             NO SCALE COMM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    Bench b;
    ChooseHostPrint(b);
    b.StopAt(c.stop);
    b.RunProgram();
    EXPECT_EQ(b.screen().Text(17, 1, 61), Framed(c.row17));
    EXPECT_EQ(b.screen().Text(18, 1, 61), Framed(""));
  }
}

// An Esc pressed before any byte has come is not read by the monitor. It stays queued, the wait
// runs to its end, and only then does the menu act on it.
TEST(PartsCounterDemand, EscDoesNotShortenTheWaitForTheFirstByte) {
  Bench b;
  ChooseHostPrint(b);
  b.Key(kHostPrint + 0.5, keys::kEsc);
  b.RunProgram();
  // The monitor ran its full second; then the menu took the Esc and the mode ended.
  EXPECT_GT(b.opens().back().time, kHostPrint + 1.0);
  // The last open marks the moment the host print gave control back, which is how the tests here
  // time its end.
  EXPECT_NEAR(b.opens().back().time, kHostPrint + 1.0, 1e-9);
  EXPECT_EQ(b.screen().Colours(8, 30, 22), Highlighted());  // " Part Count Demand"
  EXPECT_EQ(b.screen().Text(17), std::string(80, ' '));
}

// The copy ends after a silence of ten character times, but never less than 20 ms. At 9600 baud
// ten characters take 10.4 ms, so 20 ms applies and 15 ms is no pause; at 1200 they take 83.3 ms,
// so nine character times (75 ms) pass and eleven (91.7 ms) end it.
TEST(PartsCounterDemand, HostPrintEndsAtAPauseInTheReplyNotBetweenItsBytes) {
  struct Case {
    const char* name;
    int baud;
    double gap;  // from the arrival of "E" to that of "F"
    bool whole;
  };
  const Case cases[] = {
      {"9600: five character times", 9600, 5 * 10.0 / 9600, true},
      {"9600: 15 ms, inside the shortest pause", 9600, 0.015, true},
      {"9600: 50 ms", 9600, 0.05, false},
      {"1200: nine character times", 1200, 9 * 10.0 / 1200, true},
      {"1200: eleven character times", 1200, 11 * 10.0 / 1200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double charTime = 10.0 / c.baud;
    const double quiet = std::max(10 * charTime, 0.02);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    peer.OnRequest("P\r", "ABCDE", kReplyDelay);
    // "E" arrives five character times after the delay. This reply starts at four plus the gap and
    // its first byte takes one more, so "F" arrives exactly the gap after "E".
    peer.OnRequest("P\r", "FGHIJ", kReplyDelay + 4 * charTime + c.gap);
    ChooseHostPrint(b);
    b.Run([&](Program& p) {
      // The rate has to be set before BuildOpenSpec runs, and both before MainLoop opens anything.
      p.state.settings.baudRate = std::to_string(c.baud);
      BuildOpenSpec(p.state);
      MainLoop(p);
    });
    ExpectGrid(b.screen(), c.whole ? "ABCDEFGHIJ" : "ABCDE");
    // Arrival of "E", or of "J" when the reply is taken whole. For nine character times at 1200
    // baud: 0.7 + 0.05 + 0.0417 + 0.075 + 0.0333 = 0.9 s, and the end follows 0.0833 s later.
    const double lastByte =
        kHostPrint + kReplyDelay + 5 * charTime + (c.whole ? c.gap + 4 * charTime : 0);
    EXPECT_NEAR(b.opens().back().time, lastByte + quiet, 1e-9);
  }
}

// By the time of the Esc about 430 bytes have come, so the grid has already scrolled. Here the
// monitor itself takes the key: the copy stops at once and the mode's menu stays up instead of
// closing.
TEST(PartsCounterDemand, EscEndsAHostPrintThatNeverPauses) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  peer.OnRequest("P\r", Counting(3000), kReplyDelay);  // over 3 s at 9600 baud
  ChooseHostPrint(b);
  b.Key(kHostPrint + 0.5, keys::kEsc);
  b.StopAt(10.0);
  b.RunProgram();
  EXPECT_NEAR(b.opens().back().time, kHostPrint + 0.5, 1e-9);
  EXPECT_EQ(b.SentBytes(), "P\r");
  EXPECT_EQ(b.screen().Colours(11, 18, 22), Highlighted());  // still in the mode's menu
  EXPECT_EQ(b.screen().Text(14, 20, 1), "\xC9");
}

// Unlike an Esc during the copy, a key typed before the first byte belongs to the menu and must
// not cut a reply that fits the grid.
TEST(PartsCounterDemand, KeysTypedBeforeTheReplyWaitForTheMenuAndCutNothing) {
  struct Case {
    const char* name;
    std::string key;    // typed while the monitor waits for the first byte
    int highlightRow;   // at the end: row 12 the mode's Zero Scale, or row 8
    int highlightLeft;  // at column 30 the main menu's " Part Count Demand"
  };
  const Case cases[] = {
      {"Esc leaves the mode after the whole reply", keys::kEsc, 8, 30},
      {"Down moves the menu after the whole reply", keys::kDown, 12, 18},
  };
  const std::string reply = "\x02QTY 12\r\nAPW 2.5\r\n";
  const double replyAt = kHostPrint + 0.5;
  // Ten bits a character at 9600 baud: 18 bytes take 18.75 ms. Stopping 5 ms later is still inside
  // the 20 ms pause, so the grid is seen before the menu gets the key.
  const double replyDone = replyAt + static_cast<double>(reply.size()) * 10.0 / 9600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two runs are needed, because the Esc that leaves the mode also clears the grid that the
    // first run checks.
    for (const bool toTheEnd : {false, true}) {
      Bench b;
      ScriptedPeer peer;
      b.Attach(&peer);
      peer.OnRequest("P\r", reply, 0.5);
      ChooseHostPrint(b);
      b.Key(kHostPrint + 0.2, c.key);
      // Just after the last byte the whole reply is in the grid.
      if (!toTheEnd) b.StopAt(replyDone + 0.005);
      b.RunProgram();
      if (toTheEnd) {
        EXPECT_EQ(b.screen().Colours(c.highlightRow, c.highlightLeft, 22), Highlighted());
      } else {
        ExpectGrid(b.screen(), reply);
      }
    }
  }
}

// An Esc typed while the reply is awaited is the menu's, however long the
// reply: a reply that fits the grid is copied whole; a longer one, or a
// stream that never pauses, ends as soon as the grid has scrolled.
TEST(PartsCounterDemand, AnEscTypedBeforeTheReplyEndsItOnceScrolledAndReachesTheMenu) {
  constexpr double kCharTime = 10.0 / 9600;
  const int lengths[] = {17, 279, 400, 3000};  // the last still flows at the end
  for (const int length : lengths) {
    SCOPED_TRACE(length);
    Bench b;
    ScriptedPeer peer;
    b.Attach(&peer);
    const std::string reply = Counting(length);
    peer.OnRequest("P\r", reply, 0.5);
    ChooseHostPrint(b);
    b.Key(kHostPrint + 0.2, keys::kEsc);
    b.StopAt(kHostPrint + 2.0);
    // Byte 280 makes the grid scroll, so with an Esc waiting no more than 280 bytes are copied,
    // however long the reply.
    const int copied = std::min(length, 280);
    const double copiedAt = kHostPrint + 0.5 + copied * kCharTime;
    b.RunProgram();
    if (length < 280) {
      EXPECT_GT(b.opens().back().time, copiedAt);  // then the reply's pause
    } else {
      // Scrolling ends the copy without waiting for a pause; one character time of slack is
      // allowed.
      EXPECT_NEAR(b.opens().back().time, copiedAt, kCharTime);
    }
    // The menu took the Esc and the mode ended: the main menu is back.
    EXPECT_EQ(b.screen().Colours(8, 30, 22), Highlighted());  // " Part Count Demand"
  }
}

// A stream of 0xFF that never pauses, faster than the grid can take it: an
// Esc typed once the grid has scrolled still ends the copy at once.
TEST(PartsCounterDemand, EscEndsAHostPrintFloodedFasterThanItCanCopy) {
  Bench b;
  bench::Flood flood(kHostPrint + kReplyDelay, '\xFF');
  b.Attach(&flood);
  ChooseHostPrint(b);
  const double escAt = kHostPrint + 0.505;
  b.Key(escAt, keys::kEsc);
  b.StopAt(kHostPrint + 3.0);
  b.RunProgram();
  EXPECT_FALSE(flood.starved);
  // With a single open, the last one could not be the reopening that follows the host print.
  ASSERT_GE(b.opens().size(), 2u);
  EXPECT_NEAR(b.opens().back().time, escAt, bench::Flood::kTick);
  EXPECT_EQ(b.screen().Colours(11, 18, 22), Highlighted());  // still in the mode's menu
  // Row 23 is left out because the Esc can stop the copy while that row is only partly filled.
  for (int row = 17; row <= 22; ++row) {
    EXPECT_EQ(b.screen().Text(row, 21, 40), std::string(40, '\xFF')) << row;
  }
}

// ---- Print capture, remembered highlight, leaving --------------------------------

TEST(PartsCounterDemand, RequestPrintShowsThePrintoutSentAfterAFreshOpen) {
  Bench b;
  ScriptedPeer peer;
  b.Attach(&peer);
  // Falls between entering the mode at 0.25 s and the first menu key at 0.4. Were it kept, "OLD"
  // would take row 17 and push the printout down.
  peer.At(0.3, "\x02OLD\r\n");  // queued while the menu waits, dropped by the open
  peer.OnRequest("P\r", "\x02QTY 12\r\nAPW 2.5\r\n", kReplyDelay);
  EnterPartsCounterDemand(b);
  b.Keys(kItems, Join(Repeat(keys::kDown, 5), {keys::kEnter}));
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(17, 1, 61), Framed("QTY 12"));
  EXPECT_EQ(b.screen().Text(18, 1, 61), Framed("APW 2.5"));
  EXPECT_EQ(b.screen().Text(19, 1, 61), Framed(""));
  EXPECT_EQ(b.SentBytes(), "P\r");
}

// The mode is left with Esc and entered again by Enter alone, since the main menu still highlights
// it. Only acting on an item is remembered: after a send from item 2, three Downs to item 5 and an
// Esc, item 2 is highlighted again.
TEST(PartsCounterDemand, TheMenuRemembersTheItemLastActedOn) {
  const std::string down = keys::kDown, enter = keys::kEnter, esc = keys::kEsc;
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int highlightedItem;
  };
  const Case cases[] = {
      {"first entry", {}, 1},
      {"zero scale, Esc, entered again", Join(Join(Repeat(down, 7), {enter, esc}), {enter}), 8},
      {"moved away then Esc: the item last sent",
       Join(Join({down, enter}, Repeat(down, 3)), {esc, enter}), 2},
      {"an entry left with Esc counts as acted on", {down, down, enter, esc, esc, enter}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    EnterPartsCounterDemand(b);
    b.Keys(kItems, c.keys);
    b.RunProgram();
    const Screen& s = b.screen();
    EXPECT_EQ(s.Text(2, 18, 22), "\xC9" + std::string(20, '\xCD') + "\xBB");
    EXPECT_EQ(s.Text(3, 18, 22), "\xBA  PART COUNT DEMAND \xBA");
    EXPECT_EQ(s.Text(13, 18, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
    // All eight items are checked, so a second highlight left behind would fail too.
    for (int item = 1; item <= 8; ++item) {
      EXPECT_EQ(s.Colours(4 + item, 18, 22),
                item == c.highlightedItem ? Highlighted() : std::string(22, 'n'))
          << "item " << item;
    }
  }
}

TEST(PartsCounterDemand, WorkRowsStayWhileTheMenuIsUsedAndLeavingClearsRowsTwoToTwentyFour) {
  Bench b;
  EnterPartsCounterDemand(b);
  // A tare entry, then Clear To Home: the confirmation stays.
  b.Keys(kItems, {keys::kDown, keys::kDown, keys::kEnter, "2", "5", keys::kEnter, keys::kUp,
                  keys::kUp, keys::kEnter});
  // The last of the nine keys falls at 0.8 s, so both sends are over by then.
  b.StopAt(1.5);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(21), Row(20, "00025 tare weight sent to Parts Counter"));
  EXPECT_EQ(b.SentBytes(), "T00025\rC\r");

  Bench left;
  EnterPartsCounterDemand(left);
  left.Keys(kItems, {keys::kDown, keys::kDown, keys::kEnter, "2", "5", keys::kEnter, keys::kEsc});
  left.RunProgram();
  const Screen& s = left.screen();
  for (int row = 12; row <= 24; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
  // The main menu's box begins at column 30 and the mode's at column 18, so the mode's left edge
  // would remain in these columns if it were not cleared.
  for (int row = 2; row <= 11; ++row) EXPECT_EQ(s.Text(row, 1, 29), std::string(29, ' ')) << row;
  EXPECT_EQ(s.Colours(8, 30, 22), Highlighted());  // " Part Count Demand"
  EXPECT_EQ(s.Text(8, 32, 18), " Part Count Demand");
  // Rows 1 and 25 lie outside the cleared range, so the title and the status line must still be
  // there.
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  EXPECT_EQ(s.Text(25, 15, 55), "COM1:9600,E,7,1,CS,DS,CD   Host Port Address:2 <CR>    ");
}

}  // namespace
}  // namespace sd
