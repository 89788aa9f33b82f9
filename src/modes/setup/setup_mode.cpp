#include "modes/setup/setup_mode.h"

#include "console/menu_select.h"
#include "port/status_line.h"

namespace sd {

void BuildOpenSpec(ProgramState& state) {
  state.OpenSpec = BuildOpenSpec(state.settings);
}

void DrawStatusLine(Screen& screen, const std::string& statusLine) {
  screen.SetColours(0, 7);
  screen.Move(25, 15);
  screen.Write(statusLine);
  screen.SetColours(7, 0);
}

void ShowStatusLine(Program& program) {
  ProgramState& state = program.state;
  Screen& screen = program.screen();
  screen.SetWindow(24, 25);
  screen.ClearWindow();
  state.StatusLine = BuildStatusLine(state.OpenSpec, state.settings);
  DrawStatusLine(screen, state.StatusLine);
}

void ChooseSetting(Program& program, const MenuList& menu, int itemCount, std::int16_t& selection,
                   std::int16_t& lastSelection, const std::vector<std::string>& values,
                   std::string& field) {
  if (selection == 0) selection = lastSelection;
  lastSelection = selection;
  MenuSelect(program.console, menu, itemCount, selection, 13, 41);
  if (selection == 0) {
    program.screen().ClearWindow();
    return;
  }
  field = values.at(static_cast<size_t>(selection - 1));
}

void SetupMode(Program& program) {
  ProgramState& s = program.state;
  PortSettings& settings = s.settings;
  Screen& screen = program.screen();
  for (;;) {
    screen.SetWindow(13, 24);
    screen.ClearWindow();
    screen.SetWindow(8, 24);
    if (s.setupSelection == 0) s.setupSelection = s.lastSetupSelection;
    s.lastSetupSelection = s.setupSelection;
    MenuSelect(program.console, s.SetupMenu, 7, s.setupSelection, 8, 25);
    screen.SetWindow(13, 24);
    switch (s.setupSelection) {
      case 0:
        screen.SetWindow(8, 24);
        screen.ClearWindow();
        return;
      case 1:
        ChooseSetting(program, s.ComPortMenu, 2, s.comPortSelection, s.lastComPortSelection,
                      {"COM1:", "COM2:"}, settings.comPort);
        break;
      case 2:
        ChooseSetting(program, s.BaudMenu, 5, s.baudSelection, s.lastBaudSelection,
                      {"300", "1200", "2400", "4800", "9600"}, settings.baudRate);
        break;
      case 3:
        ChooseSetting(program, s.ParityMenu, 3, s.paritySelection, s.lastParitySelection,
                      {"E", "O", "N"}, settings.parity);
        break;
      case 4:
        ChooseSetting(program, s.DataBitsMenu, 2, s.dataBitsSelection, s.lastDataBitsSelection,
                      {"7", "8"}, settings.dataBits);
        break;
      case 5:
        ChooseSetting(program, s.StopBitsMenu, 2, s.stopBitsSelection, s.lastStopBitsSelection,
                      {"1", "2"}, settings.stopBits);
        break;
      case 6:
        settings.SetLineEndMode(-settings.LineEndMode);
        break;
      case 7:
        ChooseSetting(program, s.AddressMenu, 8, s.addressSelection, s.lastAddressSelection,
                      {"2", "3", "4", "5", "6", "7", "8", "9"}, settings.hostAddress);
        break;
      default:
        break;
    }
    screen.SetWindow(13, 24);
    screen.ClearWindow();
    BuildOpenSpec(s);
    ShowStatusLine(program);
  }
}

}  // namespace sd
