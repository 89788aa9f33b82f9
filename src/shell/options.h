// The command line, parsed into a value that main() passes on.
#pragma once

#include <string>
#include <vector>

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
};

// Returns false with a one-line `error` for an unknown option or a missing value.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The text of --help.
std::string UsageText();

}  // namespace sd
