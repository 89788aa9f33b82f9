#include "read/read_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "port/line_text.h"

namespace sd::read {

namespace {

using Apply = bool (*)(ReadOptions& options, const std::string& value, std::string& error);

struct OptionEntry {
  const char* name;
  int shortName;  // 0: long form only
  Apply apply;
  bool takesValue;
};

struct KindName {
  InstrumentKind kind;
  std::string_view name;
};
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
  const bool plain = !value.empty() && value.size() <= 16 &&
                     std::count(value.begin(), value.end(), '.') <= 1 &&
                     std::all_of(value.begin(), value.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                     value != ".";
  const double parsed = plain ? std::strtod(value.c_str(), nullptr) : -1;
  if (!plain || parsed > kLongestSeconds || (!zeroAllowed && parsed <= 0)) {
    error = std::string("--") + name + " " + ShownArgument(value) + ": give a number of seconds" +
            (zeroAllowed ? "" : " above 0") + ", for example 2.5";
    return false;
  }
  seconds = parsed;
  return true;
}

bool ApplyCount(ReadOptions& o, const std::string& value, std::string& error) {
  const bool digits =
      !value.empty() && value.size() <= 12 && value[0] != '0' &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    error = "--count " + ShownArgument(value) + ": give a number of records, 1 or more";
    return false;
  }
  o.count = std::stoll(value);
  return true;
}

bool ApplyInstrument(ReadOptions& o, const std::string& value, std::string& error) {
  for (const KindName& kind : kKinds) {
    if (value == kind.name) {
      o.instrument = kind.kind;
      return true;
    }
  }
  error = "--instrument " + ShownArgument(value) +
          ": the instrument is continuous, indicator, parts-counter or host";
  return false;
}

bool ApplyFormat(ReadOptions& o, const std::string& value, std::string& error) {
  if (value == "json" || value == "csv") {
    o.format = value == "json" ? Format::kJson : Format::kCsv;
    return true;
  }
  error = "--format " + ShownArgument(value) + ": the format is json or csv";
  return false;
}

// The most records kept for a broker: at a few hundred bytes each, well
// within a small machine's memory.
constexpr long long kLongestQueue = 1000000;

bool ApplyQueue(ReadOptions& o, const std::string& value, std::string& error) {
  const bool digits =
      !value.empty() && value.size() <= 7 && value[0] != '0' &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoll(value) > kLongestQueue) {
    error = "--mqtt-queue " + ShownArgument(value) + ": give a number of records, 1 to " +
            std::to_string(kLongestQueue);
    return false;
  }
  o.mqttQueue = std::stoll(value);
  return true;
}

bool NotEmpty(const char* name, const std::string& value, std::string& error) {
  if (!value.empty()) return true;
  error = std::string("--") + name + " needs a value";
  return false;
}

constexpr OptionEntry kOptions[] = {
    {"simulate", 0,
     [](ReadOptions& o, const std::string&, std::string&) { return o.simulate = true; }, false},
    {"instrument", 0, ApplyInstrument, true},
    {"line", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return ParseLineText(v, o.settings, e);
     },
     true},
    {"address", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return ParseAddressText(v, o.settings, e);
     },
     true},
    {"crlf", 0,
     [](ReadOptions& o, const std::string&, std::string&) {
       o.settings.LineEndMode = +1;
       o.settings.LineEndLabel = "<CR><LF>";
       return true;
     },
     false},
    {"format", 0, ApplyFormat, true},
    {"count", 0, ApplyCount, true},
    {"seconds", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Seconds("seconds", v, o.seconds, false, e);
     },
     true},
    {"timeout", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Seconds("timeout", v, o.timeout, false, e);
     },
     true},
    {"interval", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       return Seconds("interval", v, o.interval, true, e);
     },
     true},
    {"stable", 0, [](ReadOptions& o, const std::string&, std::string&) { return o.stable = true; },
     false},
    {"log", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.logPath = v;
       return NotEmpty("log", v, e);
     },
     true},
    // The MQTT publisher takes the records instead of standard output.
    {"mqtt", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttUrl = v;
       return NotEmpty("mqtt", v, e);
     },
     true},
    {"mqtt-id", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttId = v;
       return NotEmpty("mqtt-id", v, e);
     },
     true},
    {"mqtt-user", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttUser = v;
       return NotEmpty("mqtt-user", v, e);
     },
     true},
    {"mqtt-password-file", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttPasswordFile = v;
       return NotEmpty("mqtt-password-file", v, e);
     },
     true},
    // Named only to be refused: a password on the command line shows in
    // the process list and the shell's history. Its value is never repeated.
    {"mqtt-password", 0,
     [](ReadOptions&, const std::string&, std::string& e) {
       e = "--mqtt-password: a password is never taken from the command line; give "
           "--mqtt-password-file FILE or set SCALEDEMO_MQTT_PASSWORD";
       return false;
     },
     true},
    {"mqtt-ca", 0,
     [](ReadOptions& o, const std::string& v, std::string& e) {
       o.mqttCa = v;
       return NotEmpty("mqtt-ca", v, e);
     },
     true},
    {"mqtt-queue", 0, ApplyQueue, true},
    {"help", 'h', [](ReadOptions& o, const std::string&, std::string&) { return o.help = true; },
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

std::string Refusal(int result, int optionValue, std::string_view arg) {
  const OptionEntry* entry = optionValue != 0 ? EntryFor(optionValue) : nullptr;
  if (result == ':' && entry != nullptr) return std::string("--") + entry->name + " needs a value";
  if (entry != nullptr) return std::string("--") + entry->name + " takes no value";
  if (optionValue != 0) {
    return "unknown option: -" + ShownArgument(std::string(1, static_cast<char>(optionValue))) +
           " (try scaledemo read --help)";
  }
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  // What follows '=' in a mistyped password option is never repeated.
  if (name.starts_with("mqtt-pass")) arg = arg.substr(0, arg.find('='));
  std::string matches;
  for (const OptionEntry& candidate : kOptions) {
    if (std::string_view(candidate.name).starts_with(name)) {
      matches += (matches.empty() ? "--" : ", --") + std::string(candidate.name);
    }
  }
  if (matches.find(',') != std::string::npos) {
    return "ambiguous option: " + ShownArgument(arg) + " (" + matches + ")";
  }
  return "unknown option: " + ShownArgument(arg) + " (try scaledemo read --help)";
}

// What the options say together, once each is known to be good alone.
bool Consistent(const ReadOptions& o, std::string& error) {
  if (o.help) return true;
  if (o.simulate == !o.port.empty()) {
    error = o.simulate ? "give a PORT or --simulate, not both"
                       : "give the PORT to read, or --simulate (try scaledemo read --help)";
    return false;
  }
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
  const BrokerOption brokerOptions[] = {
      {"--mqtt-id", !o.mqttId.empty()},
      {"--mqtt-user", !o.mqttUser.empty()},
      {"--mqtt-password-file", !o.mqttPasswordFile.empty()},
      {"--mqtt-ca", !o.mqttCa.empty()},
      {"--mqtt-queue", o.mqttQueue != ReadOptions().mqttQueue},
  };
  for (const BrokerOption& option : brokerOptions) {
    if (option.given && !broker) {
      error = std::string(option.name) + " goes with --mqtt URL";
      return false;
    }
  }
  if (!o.mqttPasswordFile.empty() && o.mqttUser.empty()) {
    error = "--mqtt-password-file goes with --mqtt-user";
    return false;
  }
  if (broker && o.format == Format::kCsv) {
    error = "--format csv: the broker is sent each record as a JSON object";
    return false;
  }
  return true;
}

}  // namespace

std::string_view InstrumentName(InstrumentKind kind) {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) return entry.name;
  }
  return {};
}

bool ReadOptions::EndsByItself() const {
  return count > 0 || seconds >= 0 || instrument == InstrumentKind::kIndicator ||
         instrument == InstrumentKind::kPartsCounter;
}

bool ParseReadOptions(const std::vector<std::string>& args, ReadOptions& options,
                      std::string& error) {
  std::vector<std::string> text;
  text.reserve(args.size() + 1);
  text.emplace_back("scaledemo read");
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::array<option, std::size(kOptions) + 1> longOptions{};
  std::string shortOptions = ":";  // the PORT may stand anywhere; a missing value as ':'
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
  optind = 0;
  opterr = 0;
  for (;;) {
    const int result =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (result == -1) break;
    const OptionEntry* entry = (result == '?' || result == ':') ? nullptr : EntryFor(result);
    if (entry == nullptr) {
      const int at = std::clamp(optind - 1, 1, argc - 1);
      error = Refusal(result, optopt, argv[static_cast<size_t>(at)]);
      return false;
    }
    if (!entry->apply(options, optarg != nullptr ? optarg : "", error)) return false;
  }
  // getopt_long has moved the arguments that are no options to the end of argv.
  for (int i = optind; i < argc; ++i) {
    const std::string arg = argv[static_cast<size_t>(i)];
    if (!options.port.empty()) {
      error = "unexpected argument: " + ShownArgument(arg) +
              " (one PORT only; try scaledemo read --help)";
      return false;
    }
    options.port = arg;
    if (options.port.empty()) {
      error = "the PORT is empty";
      return false;
    }
  }
  return Consistent(options, error);
}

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
