#include "program/program_state.h"

#include <initializer_list>

#include "port/status_line.h"

namespace sd {

namespace {

MenuList AddressMenuList() {
  MenuList menu;
  menu.slot[0] = "HOST PORT ADDRESS ";
  for (int a = 2; a <= 9; ++a)
    menu.slot[static_cast<size_t>(a - 1)] =
        "        " + std::string(" ") + std::to_string(a) + "        ";
  return menu;
}

// The item of a setup sub-menu that stores `value`; `fallback` when none does
// (a speed above the menu's 9600, say).
std::int16_t ItemFor(const std::string& value, std::initializer_list<const char*> values,
                     std::int16_t fallback) {
  std::int16_t item = 1;
  for (const char* v : values) {
    if (value == v) return item;
    ++item;
  }
  return fallback;
}

}  // namespace

ProgramState::ProgramState(const PortSettings& start) : settings(start) {
  settings.SetLineEndMode(settings.LineEndMode);
  HelpLines[1] = "Press [Esc] key to return to MAIN MENU";
  HelpLines[2] = "All other keystrokes are transmitted out the serial port.";
  HelpLines[3] = "Press both the [Ctrl] key and alpha key for control character output.";

  MainMenu = {"    MAIN MENU     ",
              {"  Terminal Mode   ", "  Remote Display  ", " Indicator Demand ",
               " Part Count Demand", "  3160 Host Demo  ", "    Setup Mode    "}};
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

  comPortSelection = ItemFor(settings.comPort, {"COM1:", "COM2:"}, comPortSelection);
  baudSelection =
      ItemFor(settings.baudRate, {"300", "1200", "2400", "4800", "9600"}, baudSelection);
  paritySelection = ItemFor(settings.parity, {"E", "O", "N"}, paritySelection);
  dataBitsSelection = ItemFor(settings.dataBits, {"7", "8"}, dataBitsSelection);
  stopBitsSelection = ItemFor(settings.stopBits, {"1", "2"}, stopBitsSelection);
  addressSelection =
      ItemFor(settings.hostAddress, {"2", "3", "4", "5", "6", "7", "8", "9"}, addressSelection);

  OpenSpec = BuildOpenSpec(settings);
  StatusLine = BuildStatusLine(OpenSpec, settings);
}

}  // namespace sd
