/*
 * Fills the menus and texts of a new state and makes its setup selections agree with the port
 * settings handed in. Constant descriptors tie a setup menu to its selections, its setting and the
 * stored texts of its items, so one helper serves them all. The constructor copies the settings
 * first, then fills the texts, matches the selections, and last derives the open string and status
 * line from that copy.
 */
#include "program/program_state.h"

#include <initializer_list>
#include <string_view>

#include "port/status_line.h"

namespace sd {

namespace {

MenuList AddressMenuList() {
  MenuList menu;
  menu.slot[0] = "HOST PORT ADDRESS ";
  // Address a goes to slot a - 1, as slot 0 holds the title: address 2 lands in slot 1, address 9
  // in slot 8. An item is 8 + 1 + 1 + 8 = 18 characters wide, like the title.
  for (int a = 2; a <= 9; ++a)
    menu.slot[static_cast<size_t>(a - 1)] =
        "        " + std::string(" ") + std::to_string(a) + "        ";
  return menu;
}

// The order in these arrays must match the item order of the menus filled below: position alone
// links a stored text to its item, so reordering one side would highlight the wrong value.
constexpr std::string_view kComPorts[] = {"COM1:", "COM2:"};
constexpr std::string_view kBaudRates[] = {"300", "1200", "2400", "4800", "9600"};
constexpr std::string_view kParities[] = {"E", "O", "N"};
constexpr std::string_view kDataBits[] = {"7", "8"};
constexpr std::string_view kStopBits[] = {"1", "2"};
constexpr std::string_view kAddresses[] = {"2", "3", "4", "5", "6", "7", "8", "9"};

// The item of `menu` that stores `value`; the state's own default when none
// does (a speed above the menu's 9600, say).
void HighlightValue(ProgramState& state, const SettingMenu& menu, const std::string& value) {
  for (std::size_t item = 0; item < menu.values.size(); ++item) {
    // Texts are compared exactly, so 9600 matches but 09600 would not. Selections count from 1:
    // 9600 sits at index 4 of kBaudRates and gives 5.
    if (menu.values[item] == value) {
      state.*menu.selection = static_cast<std::int16_t>(item + 1);
      return;
    }
  }
}

}  // namespace

// Pointers to members name fields without binding to a state, so these constants serve whichever
// ProgramState they are applied to.
const SettingMenu kComPortSetting = {&ProgramState::ComPortMenu, &ProgramState::comPortSelection,
                                     &ProgramState::lastComPortSelection, &PortSettings::comPort,
                                     kComPorts};
const SettingMenu kBaudSetting = {&ProgramState::BaudMenu, &ProgramState::baudSelection,
                                  &ProgramState::lastBaudSelection, &PortSettings::baudRate,
                                  kBaudRates};
const SettingMenu kParitySetting = {&ProgramState::ParityMenu, &ProgramState::paritySelection,
                                    &ProgramState::lastParitySelection, &PortSettings::parity,
                                    kParities};
const SettingMenu kDataBitsSetting = {&ProgramState::DataBitsMenu, &ProgramState::dataBitsSelection,
                                      &ProgramState::lastDataBitsSelection, &PortSettings::dataBits,
                                      kDataBits};
const SettingMenu kStopBitsSetting = {&ProgramState::StopBitsMenu, &ProgramState::stopBitsSelection,
                                      &ProgramState::lastStopBitsSelection, &PortSettings::stopBits,
                                      kStopBits};
const SettingMenu kAddressSetting = {&ProgramState::AddressMenu, &ProgramState::addressSelection,
                                     &ProgramState::lastAddressSelection,
                                     &PortSettings::hostAddress, kAddresses};

ProgramState::ProgramState(const PortSettings& start) : settings(start) {
  // Passes the copied mode through its setter before BuildStatusLine below reads LineEndLabel.
  settings.SetLineEndMode(settings.LineEndMode);
  HelpLines[1] = "Press [Esc] key to return to MAIN MENU";
  HelpLines[2] = "All other keystrokes are transmitted out the serial port.";
  HelpLines[3] = "Press both the [Ctrl] key and alpha key for control character output.";

  MainMenu = {"    MAIN MENU     ",
              {"  Terminal Mode   ", "  Remote Display  ", " Indicator Demand ",
               " Part Count Demand", "  3160 Host Demo  ", "    Setup Mode    "}};
  // No is item 1, the value exitSelection starts with.
  ExitMenu = {"  EXIT PROGRAM?   ", {"       No         ", "       Yes        "}};
  IndicatorMenu = {
      " INDICATOR DEMAND ",
      {"    Clear Tare    ", "     AutoTare     ", "  Request Print   ", "    Zero Scale    "}};
  PartsMenu = {
      " PART COUNT DEMAND",
      {"  Clear To Home   ", "     AutoTare     ", " Manual Tare Entry", " Manual APW Entry ",
       " Sample Size Entry", "  Request Print   ", " 3197 Host Print  ", "    Zero Scale    "}};
  HostMenu = {
      "  3160 HOST DEMO  ",
      {"   Read Weight    ", " Send Tare Weight ", "Send Control Bytes", "Read Status Bytes ",
       "  Read Setpoints  ", "  Send Setpoints  ", "Read Weight/Status"}};
  WeightLabels[1] = " Gross Weight";
  WeightLabels[2] = " Tare Weight ";
  WeightLabels[3] = " Net Weight  ";
  ControlMenu = {
      "  CONTROL BYTES   ",
      {"  Autotare Scale  ", "    Clear Tare    ", "Clear Accumulators", "  Request Print   ",
       "   Switch to kg   ", "   Switch to lb   ", "    Zero Scale    "}};
  SetpointMenu = {
      " SELECT SETPOINT  ",
      {"  Setpoint # 1    ", "  Setpoint # 2    ", "  Setpoint # 3    ", "  Setpoint # 4    "}};
  SetupMenu = {
      "    SETUP MENU    ",
      {"     Com Port     ", "    Baud Rate     ", "    Parity Bit    ", "    Data Bits     ",
       "    Stop Bits     ", " Toggle CR, CR/LF ", " Host Port Address"}};
  // A speed added here needs its text at the same position in kBaudRates.
  BaudMenu = {"    BAUD RATE     ",
              {"     300 Baud     ", "    1200 Baud     ", "    2400 Baud     ",
               "    4800 Baud     ", "    9600 Baud     "}};
  DataBitsMenu = {"    DATA BITS     ", {"      7 Bits      ", "      8 Bits      "}};
  ParityMenu = {"    PARITY BIT    ",
                {"       Even       ", "       Odd        ", "      None        "}};
  StopBitsMenu = {"     STOP BIT     ", {"       One        ", "       Two        "}};
  ComPortMenu = {"     COM PORT     ", {"      Com 1       ", "      Com 2       "}};
  AddressMenu = AddressMenuList();
  // Foreseen but offered by no menu: the remote checksum stays "OFF".
  ChecksumMenu = {" REMOTE CHECKSUM  ", {"       OFF        ", "       ON         "}};

  for (const SettingMenu* menu : {&kComPortSetting, &kBaudSetting, &kParitySetting,
                                  &kDataBitsSetting, &kStopBitsSetting, &kAddressSetting}) {
    // With hostAddress 5 this finds index 3 and sets addressSelection to 4; lastAddressSelection
    // stays 0.
    HighlightValue(*this, *menu, settings.*menu->setting);
  }

  // StatusLine embeds OpenSpec, so this must come first. Both hold the settings as they stand now:
  // a later change to settings does not reach them until they are built again.
  OpenSpec = BuildOpenSpec(settings);
  StatusLine = BuildStatusLine(OpenSpec, settings);
}

}  // namespace sd
