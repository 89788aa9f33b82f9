/*
 * Builds a ReadOptions from the words after `read`, or gives up with one line of text in `error`.
 * Each row of kOptions names a function that checks its value alone and stores it, or fills
 * `error` and returns false. ParseReadOptions then takes the remaining operand as the port, and
 * Consistent judges the combinations last, so the order in which options were typed does not
 * matter to it. A refusal undoes nothing: the options may be half filled by then, and only the
 * error is of use to the caller.
 */
#include "read/read_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "cli/option_table.h"
#include "port/line_text.h"

namespace sd::read {

namespace {

using cli::Shown;

// Ties a kind to its spelling once, for both directions: ApplyInstrument looks up by name,
// InstrumentName by kind.
struct KindName {
  InstrumentKind kind;
  std::string_view name;
};
// A new kind needs a row here and a larger array size. Without the row, ApplyInstrument refuses
// its name and InstrumentName gives an empty one. The refusal in ApplyInstrument and the help text
// list the names by hand and must follow.
constexpr std::array<KindName, 4> kKinds = {{
    {InstrumentKind::kContinuous, "continuous"},
    {InstrumentKind::kIndicator, "indicator"},
    {InstrumentKind::kPartsCounter, "parts-counter"},
    {InstrumentKind::kHost, "host"},
}};

// The longest time an option takes: about eleven days, far beyond any run
// that is not meant to go on for ever (which needs no option).
constexpr double kLongestSeconds = 1e6;

// A decimal number of seconds: digits with at most one point, nothing else.
bool Seconds(const char* name, const std::string& value, double& seconds, bool zeroAllowed,
             std::string& error) {
  // strtod alone would also take signs, exponents, hexadecimal, "inf" and trailing letters, so the
  // text is checked first. "2.5", ".5" and "5." pass; "1e3", "-1" and a lone "." do not.
  const bool plain = !value.empty() && value.size() <= 16 &&
                     std::count(value.begin(), value.end(), '.') <= 1 &&
                     std::all_of(value.begin(), value.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                     value != ".";
  const double parsed = plain ? std::strtod(value.c_str(), nullptr) : -1;
  // The limit itself is allowed: 1000000 passes and 1000001 is refused. `seconds` is written only
  // after this test, so a refused value leaves the default in place.
  if (!plain || parsed > kLongestSeconds || (!zeroAllowed && parsed <= 0)) {
    error = std::string("--") + name + " " + Shown(value) + ": give a number of seconds" +
            (zeroAllowed ? "" : " above 0") + ", for example 2.5";
    return false;
  }
  seconds = parsed;
  return true;
}

bool ApplyCount(ReadOptions& o, const std::string& value, std::string& error) {
  // Twelve digits at most keep the value well inside a long long, so stoll below cannot throw.
  // Barring a leading zero refuses "007" and also "0", which in ReadOptions means no limit and is
  // had by leaving the option out.
  const bool digits =
      !value.empty() && value.size() <= 12 && value[0] != '0' &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    error = "--count " + Shown(value) + ": give a number of records, 1 or more";
    return false;
  }
  o.count = std::stoll(value);
  return true;
}

bool ApplyInstrument(ReadOptions& o, const std::string& value, std::string& error) {
  // The name must match a row exactly: no abbreviations and no capitals.
  for (const KindName& kind : kKinds) {
    if (value == kind.name) {
      o.instrument = kind.kind;
      return true;
    }
  }
  error = "--instrument " + Shown(value) +
          ": the instrument is continuous, indicator, parts-counter or host";
  return false;
}

bool ApplyFormat(ReadOptions& o, const std::string& value, std::string& error) {
  if (value == "json" || value == "csv") {
    o.format = value == "json" ? Format::kJson : Format::kCsv;
    return true;
  }
  error = "--format " + Shown(value) + ": the format is json or csv";
  return false;
}

// The most records kept for a broker: at a few hundred bytes each, well
// within a small machine's memory.
constexpr long long kLongestQueue = 1000000;

bool ApplyQueue(ReadOptions& o, const std::string& value, std::string& error) {
  // Seven digits still let 9999999 through, so the range is tested as well. The digit test stands
  // first in that condition, which keeps stoll from ever seeing an empty text or a letter.
  const bool digits =
      !value.empty() && value.size() <= 7 && value[0] != '0' &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoll(value) > kLongestQueue) {
    error = "--mqtt-queue " + Shown(value) + ": give a number of records, 1 to " +
            std::to_string(kLongestQueue);
    return false;
  }
  o.mqttQueue = std::stoll(value);
  return true;
}

// An empty text in ReadOptions means "not given", so an empty value has to be refused here.
// Otherwise `--mqtt ""` would pass Consistent as if no broker had been named, and the records
// would go to standard output.
bool NotEmpty(const char* name, const std::string& value, std::string& error) {
  if (!value.empty()) return true;
  error = std::string("--") + name + " needs a value";
  return false;
}

// A refused --line or --address, quoted as the screen program quotes it.
bool Quoted(const char* name, const std::string& value, bool ok, std::string& error) {
  // The parser's call is an argument of this function, so it has run, and has put its reason into
  // `error`, before this line sets the option and its value in front of that reason.
  if (!ok) error = std::string("--") + name + " " + Shown(value) + ": " + error;
  return ok;
}

// A row holds the long name, the one-letter form or 0, whether a value follows, and the function
// that applies it. The functions for --simulate, --stable and --help return their own assignment,
// which is true, and so set the field and report success in one step.
constexpr cli::Option<ReadOptions> kOptions[] = {
    {"simulate", 0, false,
     [](ReadOptions& o, const std::string&, std::string&) { return o.simulate = true; }},
    {"instrument", 0, true, ApplyInstrument},
    {"line", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Quoted("line", v, ParseLineText(v, o.settings, e), e);
     }},
    {"address", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Quoted("address", v, ParseAddressText(v, o.settings, e), e);
     }},
    {"crlf", 0, false,
     [](ReadOptions& o, const std::string&, std::string&) {
       o.settings.SetLineEndMode(+1);
       return true;
     }},
    {"format", 0, true, ApplyFormat},
    {"count", 0, true, ApplyCount},
    {"seconds", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Seconds("seconds", v, o.seconds, false, e);
     }},
    {"timeout", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Seconds("timeout", v, o.timeout, false, e);
     }},
    {"interval", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       // Zero is accepted for the interval, while --seconds and --timeout must be above it.
       return Seconds("interval", v, o.interval, true, e);
     }},
    {"stable", 0, false,
     [](ReadOptions& o, const std::string&, std::string&) { return o.stable = true; }},
    {"log", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.logPath = v;
       return NotEmpty("log", v, e);
     }},
    // The MQTT publisher takes the records instead of standard output.
    {"mqtt", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttUrl = v;
       return NotEmpty("mqtt", v, e);
     }},
    {"mqtt-id", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttId = v;
       return NotEmpty("mqtt-id", v, e);
     }},
    {"mqtt-user", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttUser = v;
       return NotEmpty("mqtt-user", v, e);
     }},
    {"mqtt-password-file", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttPasswordFile = v;
       return NotEmpty("mqtt-password-file", v, e);
     }},
    // Named only to be refused: a password on the command line shows in
    // the process list and the shell's history. Its value is never repeated.
    {"mqtt-password", 0, true,
     [](ReadOptions&, const std::string&, std::string& e) {
       e = "--mqtt-password: a password is never taken from the command line; give "
           "--mqtt-password-file FILE or set SCALEDEMO_MQTT_PASSWORD";
       return false;
     }},
    {"mqtt-ca", 0, true,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttCa = v;
       return NotEmpty("mqtt-ca", v, e);
     }},
    {"mqtt-queue", 0, true, ApplyQueue},
    {"help", 'h', false,
     [](ReadOptions& o, const std::string&, std::string&) { return o.help = true; }},
};

// What the options say together, once each is known to be good alone.
bool Consistent(const ReadOptions& o, std::string& error) {
  // `read --help` names no PORT, so help is settled before the port test below could refuse it.
  if (o.help) return true;
  // Holds when both or neither were given: with --simulate and a port it compares true with true,
  // with neither false with false. The message then tells the two cases apart by `simulate`.
  if (o.simulate == !o.port.empty()) {
    error = o.simulate ? "give a PORT or --simulate, not both"
                       : "give the PORT to read, or --simulate (try --help)";
    return false;
  }
  // PrintoutRecord yields only the lines of text, with no motion flag that --stable could go by.
  const bool printout =
      o.instrument == InstrumentKind::kIndicator || o.instrument == InstrumentKind::kPartsCounter;
  if (o.stable && printout) {
    error = "--stable: a printout tells no motion; it goes with continuous and host";
    return false;
  }
  const bool broker = !o.mqttUrl.empty();
  struct BrokerOption {
    const char* name;
    bool given;
  };
  // Whether an option was given is read from its value, since ReadOptions keeps no other trace of
  // it. The queue length is compared with a fresh ReadOptions, so a new default in the header
  // needs no change here; a typed value equal to the default counts as not given.
  const BrokerOption brokerOptions[] = {
      {"--mqtt-id", !o.mqttId.empty()},
      {"--mqtt-user", !o.mqttUser.empty()},
      {"--mqtt-password-file", !o.mqttPasswordFile.empty()},
      {"--mqtt-ca", !o.mqttCa.empty()},
      {"--mqtt-queue", o.mqttQueue != ReadOptions().mqttQueue},
  };
  // Only the first misplaced option, in the array's order, is named.
  for (const BrokerOption& option : brokerOptions) {
    if (option.given && !broker) {
      error = std::string(option.name) + " goes with --mqtt URL";
      return false;
    }
  }
  // After the loop above, a password file here implies that --mqtt was given too, so only the user
  // can still be lacking.
  if (!o.mqttPasswordFile.empty() && o.mqttUser.empty()) {
    error = "--mqtt-password-file goes with --mqtt-user";
    return false;
  }
  // JSON is the default format, so this refuses only a csv that was asked for.
  if (broker && o.format == Format::kCsv) {
    error = "--format csv: the broker is sent each record as a JSON object";
    return false;
  }
  return true;
}

}  // namespace

// The view points into the constant table and stays valid for the whole run. A value without a row
// gives an empty view.
std::string_view InstrumentName(InstrumentKind kind) {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) return entry.name;
  }
  return {};
}

// The two limits are tested differently because their "no limit" values differ: 0 for the count,
// below 0 for the seconds. The timeout is left out, as it ends a run only when readings stop
// coming.
bool ReadOptions::EndsByItself() const {
  return count > 0 || seconds >= 0 || instrument == InstrumentKind::kIndicator ||
         instrument == InstrumentKind::kPartsCounter;
}

// `options` should come in with its defaults: a port already set would make the first operand look
// like a second one.
bool ParseReadOptions(const std::vector<std::string>& args, ReadOptions& options,
                      std::string& error) {
  std::vector<std::string> operands;
  if (!cli::ParseOptionTable(kOptions, args, options, "try --help", error, &operands)) {
    return false;
  }
  for (const std::string& operand : operands) {
    // The port field doubles as the mark that an operand was seen. For the operands "a" and "b",
    // "a" fills it and "b" is refused. This is why an empty operand is refused below instead of
    // stored: it would leave no mark.
    if (!options.port.empty()) {
      error = "unexpected argument: " + Shown(operand) + " (one PORT only; try --help)";
      return false;
    }
    if (operand.empty()) {
      error = "the PORT is empty";
      return false;
    }
    options.port = operand;
  }
  // Has to come after the operands are taken, since it needs to know whether a port was named.
  return Consistent(options, error);
}

// Written by hand, apart from the table: a new row in kOptions needs its line here, and the
// defaults quoted must be kept equal to those of ReadOptions.
std::string ReadUsageText() {
  return "Usage: scaledemo read PORT|--simulate [OPTION]...\n"
         "Read an instrument and write its readings for other programs: JSON Lines or CSV\n"
         "on standard output, one record a reading. No terminal is needed.\n"
         "\n"
         "  PORT                a device such as /dev/ttyUSB0, tcp://HOST:PORT or\n"
         "                      rfc2217://HOST:PORT\n"
         "  --simulate          read a simulated instrument of the kind --instrument names\n"
         "  --instrument KIND   continuous (default), indicator, parts-counter or host\n"
         "  --line SETTINGS     SPEED,PARITY,BITS,STOP (default 9600,E,7,1)\n"
         "  --address N         the host port address, 2 to 9 (default 2)\n"
         "  --crlf              accepted as by the screen program; read types no line ends\n"
         "  --format FORMAT     json (default: one object a line) or csv (a header row)\n"
         "  --count N           end after N records\n"
         "  --seconds S         end after S seconds\n"
         "  --timeout S         end when no reading comes for S seconds (default 3.0)\n"
         "  --interval S        seconds between host polls and print requests (default 1.0)\n"
         "  --stable            leave out readings in motion (continuous and host)\n"
         "  --log FILE          append a traffic log (every byte, open, close and fault)\n"
         "  --mqtt URL          publish the records to mqtt://HOST[:PORT]/TOPIC (mqtts://\n"
         "                      for TLS) instead, at QoS 1, with TOPIC/status online\n"
         "  --mqtt-id ID        the client id (default: scaledemo-HOST-PORT)\n"
         "  --mqtt-user NAME    the user name given to the broker\n"
         "  --mqtt-password-file FILE  the password, on the first line of FILE (else\n"
         "                      from SCALEDEMO_MQTT_PASSWORD; never on the command line)\n"
         "  --mqtt-ca FILE      the certificate authorities to trust for mqtts://\n"
         "  --mqtt-queue N      records kept while the broker is away (default 10000)\n"
         "  -h, --help          show this help and exit\n"
         "\n"
         "Without --count or --seconds, continuous and host read until SIGINT or SIGTERM;\n"
         "indicator and parts-counter make one print request. Exit status: 0 what was\n"
         "asked was read (and, with --mqtt, acknowledged by the broker), 1 no reading\n"
         "came in time or the broker did not acknowledge every record within --timeout,\n"
         "2 a bad command line, 3 the port could not be opened or failed, or the broker\n"
         "refused the user.\n";
}

}  // namespace sd::read
