/*
 * Runs the program from first screen to exit. RunProgram builds a fresh state, calls StartUp and
 * then MainLoop, which leaves only by an exception: ProgramEnd returns 0, while a fault goes
 * through ErrorTrap and starts the next round. The port and the console outlive the rounds; the
 * settings begin again from start.
 */
#include "shell/shell.h"

#include <array>
#include <exception>

#include "console/menu_select.h"
#include "modes/modes.h"
#include "modes/setup/setup_mode.h"
#include "port/device_fault.h"
#include "shell/error_trap.h"

namespace sd {

namespace {

// Thrown when the user confirms the end of the program.
struct ProgramEnd {};

struct ModeEntry {
  void (*run)(Program&);
  Demo demo;
};

// In the order of the main menu: choice 3 runs kModes[2], IndicatorDemand. Moving a row means
// moving its menu entry too.
constexpr std::array<ModeEntry, 6> kModes = {{
    {TerminalMode, Demo::kTerminal},
    {RemoteDisplay, Demo::kContinuous},
    {IndicatorDemand, Demo::kIndicator},
    {PartsCounterDemand, Demo::kPartsCounter},
    {HostDemo, Demo::kHost},
    {SetupMode, Demo::kNone},
}};

void ExitConfirmation(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  screen.SetWindow(8, 24);
  // Starts on choice 1, so that leaving takes a deliberate move to 2.
  s.exitSelection = 1;
  MenuSelect(program.console, s.ExitMenu, 2, s.exitSelection, 8, 41);
  if (s.exitSelection == 2) {
    screen.ResetWindow();
    screen.ClearScreen();
    program.port.Close();
    throw ProgramEnd{};
  }
  screen.ClearWindow();
}

}  // namespace

void StartUp(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  screen.ResetWindow();
  screen.HideCursor();
  screen.SetColours(kNormalColours);
  screen.ClearScreen();
  screen.SetColours(kReverseColours);
  screen.Move(1, 21);
  screen.WriteLine(s.TitleLine);
  // The state was built with its open string and status line.
  DrawStatusLine(screen, s.StatusLine);
  screen.SetWindow(2, 24);
}

void MainLoop(Program& program) {
  ProgramState& s = program.state;
  for (;;) {
    RecallSelection(s.mainSelection, s.lastMainSelection);
    MenuSelect(program.console, s.MainMenu, 6, s.mainSelection, 2, 30);
    // Any selection outside 1 to 6 asks whether to end the program.
    if (s.mainSelection >= 1 && s.mainSelection <= 6) {
      const ModeEntry& mode = kModes[static_cast<size_t>(s.mainSelection - 1)];
      if (program.instruments != nullptr && mode.demo != Demo::kNone) {
        program.instruments->Connect(mode.demo);
      }
      try {
        mode.run(program);
      } catch (const OpenAbandoned&) {
        // Esc while the channel was still connecting: back here, as on Esc in the mode.
      }
    } else {
      ExitConfirmation(program);
    }
    program.screen().SetWindow(2, 24);
  }
}

int RunProgram(Console& console, SerialOpener& opener, InstrumentSwitch* instruments,
               TrafficLog* log, const PortSettings& start,
               const std::function<void(const DeviceFault&)>& trapped) {
  ScalePort port(opener, console);
  port.SetLog(log);
  console.SetReceiver(&port);
  // Declared after port, so it is destroyed first: the console lets go of the receiver before the
  // port is gone, on a return and on an exception alike.
  struct Detach {
    Console& console;
    ~Detach() { console.SetReceiver(nullptr); }
  } detach{console};

  for (;;) {
    ProgramState state(start);
    Program program{console, port, state, instruments};
    DeviceFault failure(0, "");
    try {
      StartUp(program);
      MainLoop(program);
    } catch (const ProgramEnd&) {
      return 0;
    } catch (const DeviceFault& fault) {
      failure = fault;
    } catch (const std::exception& e) {
      failure = DeviceFault(0, e.what());  // any other failure: the trap shows no message
    } catch (...) {
      // What is neither a fault nor a standard exception is not trapped: the channel is closed and
      // the caller gets it.
      port.Close();
      throw;
    }
    if (trapped) trapped(failure);
    ErrorTrap(program, failure.code());
  }
}

}  // namespace sd
