/*
 * Runs the setup menu: each choice changes one field of the settings, after which the open string
 * and the status line are rebuilt from them. The sub-menus share one routine, driven by a
 * descriptor that names the menu, the selection fields and the setting to store. The drawing steps
 * move the text window, so the loop sets it again before each use.
 */
#include "modes/setup/setup_mode.h"

#include "console/menu_select.h"
#include "port/status_line.h"

namespace sd {

void BuildOpenSpec(ProgramState& state) {
  state.OpenSpec = BuildOpenSpec(state.settings);
}

void DrawStatusLine(Screen& screen, const std::string& statusLine) {
  screen.SetColours(kReverseColours);
  screen.Move(25, 15);
  screen.Write(statusLine);
  // Puts the normal colours back so that later text is not written in reverse.
  screen.SetColours(kNormalColours);
}

void ShowStatusLine(Program& program) {
  ProgramState& state = program.state;
  Screen& screen = program.screen();
  // The window stays on rows 24 and 25 afterwards; a caller that draws elsewhere has to set its
  // own.
  screen.SetWindow(24, 25);
  screen.ClearWindow();
  state.StatusLine = BuildStatusLine(state.OpenSpec, state.settings);
  DrawStatusLine(screen, state.StatusLine);
}

void ChooseSetting(Program& program, const SettingMenu& setting) {
  ProgramState& s = program.state;
  std::int16_t& selection = s.*setting.selection;
  RecallSelection(selection, s.*setting.lastSelection);
  MenuSelect(program.console, s.*setting.menu, static_cast<int>(setting.values.size()), selection,
             13, 41);
  // Leaving on zero keeps the setting as it was and protects the index below, where choice 1 takes
  // values[0].
  if (selection == 0) {
    program.screen().ClearWindow();
    return;
  }
  s.settings.*setting.setting = std::string(setting.values[static_cast<size_t>(selection - 1)]);
}

void SetupMode(Program& program) {
  ProgramState& s = program.state;
  PortSettings& settings = s.settings;
  Screen& screen = program.screen();
  for (;;) {
    screen.SetWindow(13, 24);
    // Clears what a sub-menu may have left on rows 13 to 24 before the window grows to take in the
    // main menu from row 8.
    screen.ClearWindow();
    screen.SetWindow(8, 24);
    RecallSelection(s.setupSelection, s.lastSetupSelection);
    MenuSelect(program.console, s.SetupMenu, 7, s.setupSelection, 8, 25);
    screen.SetWindow(13, 24);
    switch (s.setupSelection) {
      case 0:
        screen.SetWindow(8, 24);
        screen.ClearWindow();
        return;
      case 1:
        ChooseSetting(program, kComPortSetting);
        break;
      case 2:
        ChooseSetting(program, kBaudSetting);
        break;
      case 3:
        ChooseSetting(program, kParitySetting);
        break;
      case 4:
        ChooseSetting(program, kDataBitsSetting);
        break;
      case 5:
        ChooseSetting(program, kStopBitsSetting);
        break;
      case 6:
        // Negation switches between two opposite values, so this item needs no sub-menu and
        // choosing it twice restores the mode.
        settings.SetLineEndMode(-settings.LineEndMode);
        break;
      case 7:
        ChooseSetting(program, kAddressSetting);
        break;
      default:
        break;
    }
    screen.SetWindow(13, 24);
    screen.ClearWindow();
    // The open string comes first because the status line is built from it. Both are redone even
    // when a sub-menu was left without a choice.
    BuildOpenSpec(s);
    ShowStatusLine(program);
  }
}

}  // namespace sd
