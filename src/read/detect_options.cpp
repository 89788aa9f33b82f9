/*
 * Turns the arguments of the detect command into a DetectCommand, or into a one-line error. The
 * option table maps each name to a small function that checks one value and stores it; operands
 * are gathered aside and become the port. Rules that involve more than one argument are checked
 * only after the whole table has run, so they do not depend on the order of the options.
 */
#include "read/detect_options.h"

#include <algorithm>
#include <cstdlib>

#include "cli/option_table.h"

namespace sd::read {

namespace {

using cli::Shown;

constexpr double kFewestSeconds = 1;
constexpr double kMostSeconds = 3600;

// Only digits and at most one point pass, so "2.5" is taken while "1e3", "-5" and "inf", which
// strtod would read, are not.
bool ApplySeconds(DetectCommand& c, const std::string& value, std::string& error) {
  const bool plain = !value.empty() && value.size() <= 12 &&
                     std::count(value.begin(), value.end(), '.') <= 1 && value != "." &&
                     std::all_of(value.begin(), value.end(),
                                 [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; });
  // The -1 lies below the smallest value allowed, so malformed text and a number out of range end
  // in the same message.
  const double seconds = plain ? std::strtod(value.c_str(), nullptr) : -1;
  if (seconds < kFewestSeconds || seconds > kMostSeconds) {
    error = "--seconds " + Shown(value) + ": from 1 to 3600";
    return false;
  }
  c.search.seconds = seconds;
  return true;
}

bool ApplyProbe(DetectCommand& c, const std::string& value, std::string& error) {
  if (value != "host") {
    error = "--probe " + Shown(value) + ": the instrument asked is host (the 3160)";
    return false;
  }
  c.search.probeHost = true;
  return true;
}

bool ApplyAddress(DetectCommand& c, const std::string& value, std::string& error) {
  if (value.size() != 1 || value[0] < '2' || value[0] > '9') {
    error = "--address " + Shown(value) + ": from 2 to 9";
    return false;
  }
  c.search.address = value[0] - '0';
  // Kept apart from the address itself, because a given 2 could not be told from the default 2.
  c.addressGiven = true;
  return true;
}

bool ApplyFormat(DetectCommand& c, const std::string& value, std::string& error) {
  if (value != "json" && value != "text") {
    error = "--format " + Shown(value) + ": text (default) or json";
    return false;
  }
  c.json = value == "json";
  return true;
}

constexpr cli::Option<DetectCommand> kOptions[] = {
    {"seconds", 0, true, ApplySeconds},
    {"probe", 0, true, ApplyProbe},
    {"address", 0, true, ApplyAddress},
    {"format", 0, true, ApplyFormat},
    {"help", 'h', false,
     [](DetectCommand& c, const std::string&, std::string&) { return c.help = true; }},
};

}  // namespace

bool ParseDetectOptions(const std::vector<std::string>& args, DetectCommand& command,
                        std::string& error) {
  std::vector<std::string> operands;
  if (!cli::ParseOptionTable(kOptions, args, command, "try --help", error, &operands)) {
    return false;
  }
  for (const std::string& operand : operands) {
    // An empty operand is refused too, since an empty port means that none has been given yet.
    if (!command.port.empty() || operand.empty()) {
      error = "unexpected argument: " + Shown(operand) + " (one PORT only; try --help)";
      return false;
    }
    command.port = operand;
  }
  // Comes before the check for a port, so that --help alone is accepted.
  if (command.help) return true;
  if (command.port.empty()) {
    error = "give the PORT to listen on (try --help)";
    return false;
  }
  // An address without the probe would have no effect, so it is refused rather than ignored.
  if (command.addressGiven && !command.search.probeHost) {
    error = "--address goes with --probe host";
    return false;
  }
  return true;
}

std::string DetectUsageText() {
  return "Usage: scaledemo detect PORT [OPTION]...\n"
         "Find the speed, parity and data bits an instrument sends at, by listening to it\n"
         "(continuous output, or a printout: press the instrument's Print key while it\n"
         "listens). The port is opened once and set anew for each candidate.\n"
         "\n"
         "  PORT                a device such as /dev/ttyUSB0 or rfc2217://HOST:PORT\n"
         "  --seconds S         give up after S seconds (default 10, 1 to 3600)\n"
         "  --probe host        ask a 3160 host port for its status at each candidate\n"
         "  --address N         the host port's address with --probe host, 2 to 9 (default 2)\n"
         "  --format FORMAT     text (default) or json\n"
         "  -h, --help          show this help and exit\n"
         "\n"
         "The settings found are the last line of standard output, as --line takes them:\n"
         "  scaledemo --line \"$(scaledemo detect /dev/ttyUSB0)\"\n"
         "Exit status: 0 found, 1 nothing received or no clear candidate, 2 a bad command\n"
         "line, 3 the port could not be opened or failed.\n";
}

}  // namespace sd::read
