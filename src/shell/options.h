// The command line, parsed with getopt_long into a value that main() passes
// on. Parsing never exits and never prints: a refusal comes back as one line.
#pragma once

#include <string>
#include <vector>

#include "port/port_settings.h"

namespace sd {

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  bool com2Given = false;  // --com2 on the command line
  bool simulate = false;
  bool help = false;
  bool version = false;
  bool listPorts = false;
  std::string logPath;  // empty: no traffic log
  // The settings the run starts with, and every restart after an error goes
  // back to: the defaults unless --line, --address or --crlf change them.
  PortSettings start;
  bool operator==(const Options&) const = default;
};

// `args` are the arguments after the program's name. Returns false with a
// one-line `error` for an unknown or ambiguous option, a missing or bad value,
// or an argument that is no option (the program takes none).
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The options that give `options` again when parsed (the defaults left out).
std::vector<std::string> OptionArguments(const Options& options);

// The text of --help.
std::string UsageText();

}  // namespace sd
