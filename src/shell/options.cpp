#include "shell/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "port/line_text.h"

namespace sd {

namespace {

// What an option does with its value ("" for a flag); false with a one-line
// `error` when the value is refused.
using Apply = bool (*)(Options& options, const std::string& value, std::string& error);

struct OptionEntry {
  const char* name;
  int shortName;  // 0: long form only
  Apply apply;
  bool takesValue;
};

std::string Shown(std::string_view text) {
  return ShownArgument(text);
}

bool NotEmpty(const char* name, const std::string& value, std::string& error) {
  if (!value.empty()) return true;
  error = std::string("--") + name + " needs a value";
  return false;
}

// SPEED,PARITY,BITS,STOP as the serial line takes them, e.g. 19200,N,8,1.
bool ApplyLine(Options& o, const std::string& value, std::string& error) {
  return ParseLineText(value, o.start, error);
}

bool ApplyAddress(Options& o, const std::string& value, std::string& error) {
  return ParseAddressText(value, o.start, error);
}

constexpr OptionEntry kOptions[] = {
    {"com1", 0,
     [](Options& o, const std::string& v, std::string& e) {
       o.com1 = v;
       return NotEmpty("com1", v, e);
     },
     true},
    {"com2", 0,
     [](Options& o, const std::string& v, std::string& e) {
       o.com2 = v;
       o.com2Given = true;
       return NotEmpty("com2", v, e);
     },
     true},
    {"simulate", 0, [](Options& o, const std::string&, std::string&) { return o.simulate = true; },
     false},
    {"log", 0,
     [](Options& o, const std::string& v, std::string& e) {
       o.logPath = v;
       return NotEmpty("log", v, e);
     },
     true},
    {"list-ports", 0,
     [](Options& o, const std::string&, std::string&) { return o.listPorts = true; }, false},
    {"line", 0, ApplyLine, true},
    {"address", 0, ApplyAddress, true},
    {"crlf", 0,
     [](Options& o, const std::string&, std::string&) {
       o.start.SetLineEndMode(+1);
       return true;
     },
     false},
    {"help", 'h', [](Options& o, const std::string&, std::string&) { return o.help = true; },
     false},
    {"version", 'V', [](Options& o, const std::string&, std::string&) { return o.version = true; },
     false},
};
constexpr int kLongOnly = 256;  // getopt's value of kOptions[i] with no short name: 256 + i
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

const OptionEntry* EntryFor(int value) {
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionEntry& entry = kOptions[i];
    if ((entry.shortName != 0 && value == entry.shortName) || value == kLongOnly + i) return &entry;
  }
  return nullptr;
}

// The one line for an option getopt_long refused: unknown, ambiguous (two or
// more options start with it), missing its value or given one it does not take.
std::string Refusal(int result, int optionValue, std::string_view arg) {
  const OptionEntry* entry = optionValue != 0 ? EntryFor(optionValue) : nullptr;
  if (result == ':' && entry != nullptr) return std::string("--") + entry->name + " needs a value";
  // Only a long form given a value, such as --help=x, is refused with a known option.
  if (entry != nullptr) return std::string("--") + entry->name + " takes no value";
  if (optionValue != 0)
    return "unknown option: -" + Shown(std::string(1, static_cast<char>(optionValue))) +
           " (try --help)";
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  std::string matches;
  for (const OptionEntry& candidate : kOptions) {
    if (std::string_view(candidate.name).starts_with(name)) {
      matches += (matches.empty() ? "--" : ", --") + std::string(candidate.name);
    }
  }
  if (matches.find(',') != std::string::npos) {
    return "ambiguous option: " + Shown(arg) + " (" + matches + ")";
  }
  return "unknown option: " + Shown(arg) + " (try --help)";
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  std::vector<std::string> text;
  text.reserve(args.size() + 1);
  text.emplace_back("scaledemo");
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::array<option, std::size(kOptions) + 1> longOptions{};
  std::string shortOptions = "+:";  // stop at the first argument; report a missing value as ':'
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionEntry& entry = kOptions[i];
    longOptions[static_cast<size_t>(i)] = {
        entry.name, entry.takesValue ? required_argument : no_argument, nullptr,
        entry.shortName != 0 ? entry.shortName : kLongOnly + i};
    if (entry.shortName != 0) {
      shortOptions += static_cast<char>(entry.shortName);
      if (entry.takesValue) shortOptions += ':';
    }
  }

  const int argc = static_cast<int>(text.size());
  optind = 0;  // a fresh scan (getopt's own state is the C library's)
  opterr = 0;  // the refusal is ours to word
  for (;;) {
    const int result =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (result == -1) break;
    const OptionEntry* entry = (result == '?' || result == ':') ? nullptr : EntryFor(result);
    if (entry == nullptr) {
      const int at = std::clamp(optind - 1, 1, argc - 1);  // getopt has stepped past it
      error = Refusal(result, optopt, text[static_cast<size_t>(at)]);
      return false;
    }
    if (!entry->apply(options, optarg != nullptr ? optarg : "", error)) return false;
  }
  if (optind < argc) {
    error = "unexpected argument: " + Shown(text[static_cast<size_t>(optind)]) +
            " (scaledemo takes options only; try --help)";
    return false;
  }
  return true;
}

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
  if (s.LineEndMode == +1) args.emplace_back("--crlf");
  if (o.help) args.emplace_back("--help");
  if (o.version) args.emplace_back("--version");
  return args;
}

std::string UsageText() {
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
         "back to the ones the run started with. Exit status: 0 when ended from the menu,\n"
         "1 on a failure, 2 for a bad command line, 128+N when ended by signal N.\n";
}

}  // namespace sd
