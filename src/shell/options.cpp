/*
 * Turns the command line into an Options value and back. ParseOptions gives the table kOptions to
 * cli::ParseOptionTable; a row's handler writes its setting into Options, or returns false with
 * the reason in error. OptionArguments goes the other way, comparing with a default Options. The
 * table, OptionArguments and UsageText are written separately, so a new option needs an entry in
 * all three.
 */
#include "shell/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "cli/option_table.h"
#include "port/line_text.h"

namespace sd {

namespace {

using cli::Shown;

// The com1, com2 and log handlers store the value before they call this, so after a refusal the
// options can already hold the empty text; a caller should use them only when parsing succeeded.
bool NotEmpty(const char* name, const std::string& value, std::string& error) {
  if (!value.empty()) return true;
  error = std::string("--") + name + " needs a value";
  return false;
}

// SPEED,PARITY,BITS,STOP as the serial line takes them, e.g. 19200,N,8,1.
bool ApplyLine(Options& o, const std::string& value, std::string& error) {
  // The parser leaves its bare reason in error. The right side of the next assignment is built in
  // full before error is overwritten, so the reason ends up behind the option's name and the value
  // as typed.
  if (ParseLineText(value, o.start, error)) return true;
  error = "--line " + Shown(value) + ": " + error;
  return false;
}

bool ApplyAddress(Options& o, const std::string& value, std::string& error) {
  if (ParseAddressText(value, o.start, error)) return true;
  error = "--address " + Shown(value) + ": " + error;
  return false;
}

// A row holds the long name, the short letter (0 for none), whether a value follows, and the
// handler. The flag handlers return the assignment itself, which is true, so one expression both
// sets the flag and reports success.
constexpr cli::Option<Options> kOptions[] = {
    {"com1", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.com1 = v;
       return NotEmpty("com1", v, e);
     }},
    {"com2", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.com2 = v;
       // Kept apart from the path, because --com2 /dev/ttyS1 names the default and could not be
       // told from no option at all by the path alone.
       o.com2Given = true;
       return NotEmpty("com2", v, e);
     }},
    {"simulate", 0, false,
     [](Options& o, const std::string&, std::string&) { return o.simulate = true; }},
    {"log", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.logPath = v;
       return NotEmpty("log", v, e);
     }},
    {"list-ports", 0, false,
     [](Options& o, const std::string&, std::string&) { return o.listPorts = true; }},
    {"line", 0, true, ApplyLine},
    {"address", 0, true, ApplyAddress},
    {"crlf", 0, false,
     [](Options& o, const std::string&, std::string&) {
       o.start.SetLineEndMode(+1);
       return true;
     }},
    {"help", 'h', false,
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 'V', false,
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  return cli::ParseOptionTable(kOptions, args, options, "scaledemo takes options only; try --help",
                               error);
}

// Parsing the result must give an equal Options, and equality covers com2Given too. That is why
// --com2 is written whenever it was given, even with the default path, while --com1 is written
// only when the path differs.
std::vector<std::string> OptionArguments(const Options& o) {
  const Options defaults;
  const PortSettings& s = o.start;
  std::vector<std::string> args;
  if (o.com1 != defaults.com1) args.insert(args.end(), {"--com1", o.com1});
  if (o.com2Given) args.insert(args.end(), {"--com2", o.com2});
  if (o.simulate) args.emplace_back("--simulate");
  if (!o.logPath.empty()) args.insert(args.end(), {"--log", o.logPath});
  if (o.listPorts) args.emplace_back("--list-ports");
  const PortSettings& d = defaults.start;
  if (s.baudRate != d.baudRate || s.parity != d.parity || s.dataBits != d.dataBits ||
      s.stopBits != d.stopBits) {
    args.insert(args.end(),
                {"--line", s.baudRate + "," + s.parity + "," + s.dataBits + "," + s.stopBits});
  }
  if (s.hostAddress != d.hostAddress) args.insert(args.end(), {"--address", s.hostAddress});
  // Only +1 has an option, the mode the --crlf handler sets; any other mode adds no argument.
  if (s.LineEndMode == +1) args.emplace_back("--crlf");
  if (o.help) args.emplace_back("--help");
  if (o.version) args.emplace_back("--version");
  return args;
}

std::string UsageText() {
  // The defaults named here are typed by hand, not taken from Options or PortSettings, so a
  // changed default must be changed here as well.
  return "Usage: scaledemo [OPTION]...\n"
         "  or:  scaledemo read PORT|--simulate [OPTION]...  (readings for other programs)\n"
         "Talk to weighing instruments over a serial port, in a terminal of 80x25 or more.\n"
         "\n"
         "  --com1 PORT        device behind COM1 (default /dev/ttyS0): a path such as\n"
         "                     /dev/ttyUSB0, tcp://HOST:PORT or rfc2217://HOST:PORT\n"
         "  --com2 PORT        device behind COM2 (default /dev/ttyS1; none with --simulate)\n"
         "  --line SETTINGS    start with SPEED,PARITY,BITS,STOP (default 9600,E,7,1);\n"
         "                     speeds 300 to 115200, parity N, E or O, 7 or 8 bits, 1 or 2 stop\n"
         "  --address N        start with host port address N, 2 to 9 (default 2)\n"
         "  --crlf             start with CR LF sent for Enter (default CR alone)\n"
         "  --simulate         serve COM1 from simulated instruments, no hardware needed\n"
         "  --log FILE         append a traffic log (every byte, open, close and fault) to FILE\n"
         "  --list-ports       list the serial devices of this machine and exit\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "The setup mode changes the settings for the run; a restart after an error goes\n"
         "back to the ones the run started with. To leave the program, press Esc in the\n"
         "main menu, then choose \"Yes\". Exit status: 0 when ended from the menu, 1 on a\n"
         "failure, 2 for a bad command line, 128+N when ended by signal N.\n"
         "\n"
         "More in the manual page: man scaledemo\n";
}

}  // namespace sd
