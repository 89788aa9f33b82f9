// The program-wide state: settings, menu lists, remembered selections and
// the host exchange's values. Start-up builds it from the defaults; a restart
// throws it away and builds a new one, so nothing survives by accident.
// Program bundles it with the console and the channel: the context every mode
// takes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/menu_list.h"
#include "port/port_settings.h"
#include "port/scale_port.h"

namespace sd {

// Which instrument a mode demonstrates; the simulator connects it on entry.
enum class Demo { kTerminal, kContinuous, kIndicator, kPartsCounter, kHost, kNone };

class InstrumentSwitch {
 public:
  virtual ~InstrumentSwitch() = default;
  virtual void Connect(Demo demo) = 0;
};

struct ProgramState {
  // `start` are the settings the run starts with (the defaults unless the
  // command line changed them); the setup menus first highlight the items
  // that match them.
  explicit ProgramState(const PortSettings& start = PortSettings());

  // Fixed texts.
  std::string STX{'\x02'};
  std::string CR{'\r'};
  std::string NumericKeys{
      "\x08"
      "0123456789\r\x1b"};
  std::array<std::string, 4> HelpLines;
  std::array<std::string, 4> WeightLabels;
  std::string TitleLine = " BALVOR SCALE COMMUNICATION DEMO PROGRAM ";

  PortSettings settings;
  std::string OpenSpec;
  std::string StatusLine;
  std::string remoteChecksum = "OFF";

  MenuList MainMenu, ExitMenu, IndicatorMenu, PartsMenu, HostMenu, ControlMenu, SetpointMenu,
      SetupMenu, BaudMenu, DataBitsMenu, ParityMenu, StopBitsMenu, ComPortMenu, AddressMenu,
      ChecksumMenu;

  std::int16_t mainSelection = 1, lastMainSelection = 0, exitSelection = 1;
  std::int16_t indicatorSelection = 1, lastIndicatorSelection = 0;
  std::int16_t partsSelection = 1, lastPartsSelection = 0;
  std::int16_t hostSelection = 1, lastHostSelection = 0;
  std::int16_t controlSelection = 1, lastControlSelection = 0;
  std::int16_t setpointSelection = 1, lastSetpointSelection = 0;
  std::int16_t setupSelection = 2, lastSetupSelection = 0;
  std::int16_t comPortSelection = 1, lastComPortSelection = 0;
  std::int16_t baudSelection = 5, lastBaudSelection = 0;
  std::int16_t paritySelection = 1, lastParitySelection = 0;
  std::int16_t dataBitsSelection = 1, lastDataBitsSelection = 0;
  std::int16_t stopBitsSelection = 1, lastStopBitsSelection = 0;
  std::int16_t addressSelection = 1, lastAddressSelection = 0;
  std::int16_t checksumSelection = 1;

  // Host exchange.
  std::string ResponseLine;
  int responseReceived = 0;
  double waitStart = 0;
};

// One setup sub-menu: its list, its remembered selections, the setting it
// stores and the value of each of its items, in order. The setup mode stores
// the value chosen; the program state first highlights the item whose value
// it starts with.
struct SettingMenu {
  MenuList ProgramState::*menu;
  std::int16_t ProgramState::*selection;
  std::int16_t ProgramState::*lastSelection;
  std::string PortSettings::*setting;
  std::span<const std::string_view> values;
};
extern const SettingMenu kComPortSetting, kBaudSetting, kParitySetting, kDataBitsSetting,
    kStopBitsSetting, kAddressSetting;

struct Program {
  Console& console;
  ScalePort& port;
  ProgramState& state;
  InstrumentSwitch* instruments = nullptr;  // set while instruments are simulated

  Screen& screen() { return console.screen(); }
};

}  // namespace sd
