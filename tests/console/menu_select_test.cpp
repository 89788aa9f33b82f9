// MenuSelect on the bench: the frame it draws, where the highlight goes for
// each key, what it returns, and what it leaves on the screen.
#include "console/menu_select.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;

// Slot 0 is the title and the items start at slot 1, so a slot's index is also the selection
// number. Each text is 18 characters wide.
MenuList TwoItems() {
  return {"  EXIT PROGRAM?   ", {"       No         ", "       Yes        "}};
}

MenuList TenItems() {
  MenuList menu;
  menu.slot[0] = "    TEN ITEMS     ";
  for (int i = 1; i <= 10; ++i) {
    std::string item = "     Item " + std::to_string(i);
    // "     Item 1" has 11 characters and "     Item 10" has 12; padding to 18 keeps the reversed
    // bar and the right border in the same columns.
    item.resize(18, ' ');
    menu.slot[static_cast<size_t>(i)] = item;
  }
  return menu;
}

// The key a terminal's bytes give, through the keyboard's decoder.
std::string Decoded(std::string_view bytes) {
  // The clock moves a second past the bytes before the key is taken, so a decoder that holds back
  // an Esc to see whether more follows has had time to decide.
  KeyDecoder decoder;
  decoder.Feed(bytes, 0.0);
  decoder.Tick(1.0);
  return decoder.Next();
}

// Colours of one 22-cell menu row, n for normal and r for reversed: border and blank stay normal,
// the 18 text cells are reversed, then blank and border again.
std::string Highlighted() {
  return "nn" + std::string(18, 'r') + "nn";
}

// The screen is held by value because the bench that owns the drawn one is gone when Select
// returns.
struct Outcome {
  std::int16_t selection;
  Screen screen;
};

// Draws `menu` at (top, left) inside the window top..24 and feeds `keys`.
Outcome Select(const MenuList& menu, int itemCount, std::int16_t selection,
               const std::vector<std::string>& keys, int top = 8, int left = 41) {
  Bench b;
  b.Keys(0.1, keys);
  // No case expects -1, so a run that never reached the menu can't pass for an Esc, which gives 0.
  std::int16_t result = -1;
  b.Run([&](Program& p) {
    p.screen().SetWindow(top, 24);
    result = selection;
    MenuSelect(p.console, menu, itemCount, result, top, left);
  });
  return {result, b.screen()};
}

TEST(MenuSelect, KeysMoveTheHighlightAndEnterOrEscEnds) {
  const std::string up = keys::kUp, down = keys::kDown, enter = keys::kEnter, esc = keys::kEsc;
  struct Case {
    const char* name;
    bool ten;  // the ten-item menu, else the two-item one
    std::int16_t selection;
    std::vector<std::string> keys;
    std::int16_t result;
    // Kept apart from `result` because Esc returns 0 yet leaves the bar where it was: from 3, down
    // twice and Esc gives 0 with item 5 still reversed.
    int highlighted;  // the item shown reversed at the end
  };
  const Case cases[] = {
      {"Enter without a move returns the item passed in", false, 2, {enter}, 2, 2},
      {"up from the first of two goes to the second", false, 1, {up, enter}, 2, 2},
      {"and down from there back to the first", false, 1, {up, down, enter}, 1, 1},
      {"down on the last wraps to the first", true, 10, {down, enter}, 1, 1},
      {"up on the first wraps to the last", true, 1, {up, enter}, 10, 10},
      {"moves add up", true, 3, {down, down, down, up, enter}, 5, 5},
      {"Esc returns 0 and leaves the last highlight", true, 3, {down, down, esc}, 0, 5},
      {"Esc at once", false, 1, {esc}, 0, 1},
      {"letters, digits, Home, End, page and function keys do nothing",
       true,
       4,
       {"a", "A", "7", " ", keys::kHome, keys::kEnd, keys::kPgUp, keys::kPgDn, keys::F(1),
        keys::kLeft, keys::kRight, keys::kBackspace, enter},
       4,
       4},
      {"Ctrl or Alt with Up or Down does nothing",
       true,
       4,
       {Decoded("\x1b[1;5A"), Decoded("\x1b[1;5B"), Decoded("\x1b[1;3A"), Decoded("\x1b[1;3B"),
        Decoded("\x1bOa"), enter},
       4,
       4},
      {"Shift with Up or Down moves, as on the PC", true, 4, {Decoded("\x1b[1;2B"), enter}, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = c.ten ? 10 : 2;
    const Outcome out = Select(c.ten ? TenItems() : TwoItems(), count, c.selection, c.keys);
    EXPECT_EQ(out.selection, c.result);
    for (int i = 1; i <= count; ++i) {
      // With the frame's top on row 8, the title is on row 9, a rule on row 10 and item i on row
      // 10 + i. Checking each item also catches an old bar left reversed.
      EXPECT_EQ(out.screen.Colours(10 + i, 41, 22),
                i == c.highlighted ? Highlighted() : std::string(22, 'n'))
          << "item " << i;
    }
    EXPECT_EQ(out.screen.Colours(9, 41, 22), Highlighted());  // the title
  }
}

// Both runs start on item 6 and end with Esc, so the four ignored keys are the only difference
// between them.
TEST(MenuSelect, OtherKeysRedrawTheSameFrame) {
  const Outcome quiet = Select(TenItems(), 10, 6, {keys::kEsc});
  const Outcome busy = Select(TenItems(), 10, 6, {"x", keys::F(10), keys::kHome, "9", keys::kEsc});
  EXPECT_EQ(busy.screen.Dump(), quiet.screen.Dump());
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(busy.screen.Colours(row), quiet.screen.Colours(row)) << row;
  }
}

TEST(MenuSelect, TheMainMenuFrameFillsRowsTwoToElevenAtColumnThirty) {
  Bench b;
  b.Key(0.1, keys::kEnter);
  std::int16_t selection = 1;
  b.Run([&](Program& p) {
    // The window ends on the bottom border's row: drawing must not scroll it.
    p.screen().SetWindow(2, 11);
    // Six items need ten rows: top border on 2, title, rule, items on 5 to 10, and the bottom
    // border on 11.
    MenuSelect(p.console, p.state.MainMenu, 6, selection, 2, 30);
  });
  EXPECT_EQ(selection, 1);
  const Screen& s = b.screen();
  const std::vector<std::string> rows = {
      "\xC9" + std::string(20, '\xCD') + "\xBB",
      "\xBA     MAIN MENU      \xBA",
      "\xC7" + std::string(20, '\xC4') + "\xB6",
      "\xBA   Terminal Mode    \xBA",
      "\xBA   Remote Display   \xBA",
      "\xBA  Indicator Demand  \xBA",
      "\xBA  Part Count Demand \xBA",
      "\xBA   3160 Host Demo   \xBA",
      "\xBA     Setup Mode     \xBA",
      "\xC8" + std::string(20, '\xCD') + "\xBC",
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.Text(2 + i),
              std::string(29, ' ') + rows[static_cast<size_t>(i)] + std::string(29, ' '))
        << "row " << 2 + i;
  }
  EXPECT_EQ(s.Colours(3, 30, 22), Highlighted());
  EXPECT_EQ(s.Colours(5, 30, 22), Highlighted());
  for (int row = 6; row <= 10; ++row) EXPECT_EQ(s.Colours(row), std::string(80, 'n')) << row;
  EXPECT_EQ(s.Text(1, 21, 41), " BALVOR SCALE COMMUNICATION DEMO PROGRAM ");
  // The cursor waits just right of the bottom right corner, still hidden.
  EXPECT_EQ(s.CursorRow(), 11);
  EXPECT_EQ(s.CursorColumn(), 52);
  EXPECT_FALSE(s.Cursor().visible);
  // Drawing the bar reverses the colours; they must be back at 7 on 0, or the next text written
  // would come out reversed as well.
  EXPECT_EQ(s.Foreground(), 7);
  EXPECT_EQ(s.Background(), 0);
}

}  // namespace
}  // namespace sd
