// The read command's command line: `scaledemo read PORT|--simulate [...]`,
// parsed with getopt_long into a value that the command takes. Parsing never
// exits and never prints: a refusal comes back as one line (exit status 2).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "port/port_settings.h"
#include "read/text_sinks.h"

namespace sd::read {

enum class InstrumentKind { kContinuous, kIndicator, kPartsCounter, kHost };

// "continuous", "indicator", "parts-counter", "host": the names the
// simulator gives the same instruments.
std::string_view InstrumentName(InstrumentKind kind);

struct ReadOptions {
  std::string port;  // anything --com1 takes; empty with --simulate
  bool simulate = false;
  InstrumentKind instrument = InstrumentKind::kContinuous;
  PortSettings settings;  // line, host address, line end
  Format format = Format::kJson;
  long long count = 0;           // records to read; 0: no limit
  double seconds = -1;           // how long to read; below 0: no limit
  double timeout = 3.0;          // no reading for this long ends the command
  double interval = 1.0;         // between host polls and between print requests
  bool stable = false;           // readings in motion are left out
  std::string logPath;           // empty: no traffic log
  std::string mqttUrl;           // empty: records go to standard output
  std::string mqttId;            // the client id; empty: one made from the host and the port
  std::string mqttUser;          // empty: none
  std::string mqttPasswordFile;  // empty: the password from the environment, if any
  std::string mqttCa;            // mqtts: the authorities trusted; empty: the system's
  long long mqttQueue = 10000;   // records kept while the broker cannot take them
  bool help = false;
  bool operator==(const ReadOptions&) const = default;

  // Ends by itself: a count, a time, or the one print request of a printout.
  bool EndsByItself() const;
};

// `args` are the arguments after "read".
bool ParseReadOptions(const std::vector<std::string>& args, ReadOptions& options,
                      std::string& error);

// The text of `scaledemo read --help`.
std::string ReadUsageText();

}  // namespace sd::read
