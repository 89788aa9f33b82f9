#include "shell/options.h"

namespace sd {

namespace {

struct PathOption {
  const char* name;
  std::string Options::*field;
  bool Options::*given;
};

constexpr PathOption kPathOptions[] = {
    {"--com1", &Options::com1, nullptr},
    {"--com2", &Options::com2, &Options::com2Given},
    {"--log", &Options::logPath, nullptr},
};

struct FlagOption {
  const char* name;
  bool Options::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--simulate", &Options::simulate},
    {"--help", &Options::help},
    {"--version", &Options::version},
    {"--list-ports", &Options::listPorts},
};

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool known = false;
    for (const FlagOption& flag : kFlagOptions) {
      if (arg == flag.name) {
        options.*flag.field = true;
        known = true;
      }
    }
    for (const PathOption& path : kPathOptions) {
      const std::string name = path.name;
      if (arg == name) {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          error = "option " + name + " needs a value";
          return false;
        }
        options.*path.field = args[++i];
        if (path.given != nullptr) options.*path.given = true;
        known = true;
      } else if (arg.rfind(name + "=", 0) == 0) {
        options.*path.field = arg.substr(name.size() + 1);
        if ((options.*path.field).empty()) {
          error = "option " + name + " needs a value";
          return false;
        }
        if (path.given != nullptr) options.*path.given = true;
        known = true;
      }
    }
    if (!known) {
      error = "unknown option: " + arg + " (try --help)";
      return false;
    }
  }
  return true;
}

std::string UsageText() {
  return "Usage: scaledemo [OPTION]...\n"
         "Talk to weighing instruments over a serial port, in a terminal of 80x25 or more.\n"
         "\n"
         "  --com1 PATH     device behind COM1 (default /dev/ttyS0)\n"
         "  --com2 PATH     device behind COM2 (default /dev/ttyS1; none with --simulate)\n"
         "  --simulate      serve COM1 from simulated instruments, no hardware needed\n"
         "  --log FILE      append a traffic log (every byte, open, close and fault) to FILE\n"
         "  --list-ports    list the serial devices of this machine and exit\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Without options the program starts on COM1 at 9600 baud, even parity, 7 data bits,\n"
         "1 stop bit; the setup mode changes these for the run.\n";
}

}  // namespace sd
