#include "read/detect_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "port/line_text.h"

namespace sd::read {

namespace {

constexpr double kFewestSeconds = 1;
constexpr double kMostSeconds = 3600;

using Apply = bool (*)(DetectCommand& command, const std::string& value, std::string& error);

struct OptionEntry {
  const char* name;
  int shortName;  // 0: long form only
  bool takesValue;
  Apply apply;
};

bool ApplySeconds(DetectCommand& c, const std::string& value, std::string& error) {
  const bool plain = !value.empty() && value.size() <= 12 &&
                     std::count(value.begin(), value.end(), '.') <= 1 && value != "." &&
                     std::all_of(value.begin(), value.end(),
                                 [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; });
  const double seconds = plain ? std::strtod(value.c_str(), nullptr) : -1;
  if (seconds < kFewestSeconds || seconds > kMostSeconds) {
    error = "--seconds " + ShownArgument(value) + ": from 1 to 3600";
    return false;
  }
  c.search.seconds = seconds;
  return true;
}

bool ApplyProbe(DetectCommand& c, const std::string& value, std::string& error) {
  if (value != "host") {
    error = "--probe " + ShownArgument(value) + ": the instrument asked is host (the 3160)";
    return false;
  }
  c.search.probeHost = true;
  return true;
}

bool ApplyAddress(DetectCommand& c, const std::string& value, std::string& error) {
  if (value.size() != 1 || value[0] < '2' || value[0] > '9') {
    error = "--address " + ShownArgument(value) + ": from 2 to 9";
    return false;
  }
  c.search.address = value[0] - '0';
  return true;
}

bool ApplyFormat(DetectCommand& c, const std::string& value, std::string& error) {
  if (value != "json" && value != "text") {
    error = "--format " + ShownArgument(value) + ": text (default) or json";
    return false;
  }
  c.json = value == "json";
  return true;
}

constexpr OptionEntry kOptions[] = {
    {"seconds", 0, true, ApplySeconds},
    {"probe", 0, true, ApplyProbe},
    {"address", 0, true, ApplyAddress},
    {"format", 0, true, ApplyFormat},
    {"help", 'h', false,
     [](DetectCommand& c, const std::string&, std::string&) { return c.help = true; }},
};
constexpr int kLongOnly = 256;  // getopt's value of kOptions[i] without a short name: 256 + i
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

const OptionEntry* EntryFor(int value) {
  for (int i = 0; i < kOptionCount; ++i) {
    if ((kOptions[i].shortName != 0 && value == kOptions[i].shortName) || value == kLongOnly + i) {
      return &kOptions[i];
    }
  }
  return nullptr;
}

std::string Refusal(int result, int optionCode, const std::string& arg) {
  const OptionEntry* entry = optionCode != 0 ? EntryFor(optionCode) : nullptr;
  if (entry != nullptr) {
    return std::string("--") + entry->name + (result == ':' ? " needs a value" : " takes no value");
  }
  return "unknown option: " + ShownArgument(arg) + " (try scaledemo detect --help)";
}

}  // namespace

bool ParseDetectOptions(const std::vector<std::string>& args, DetectCommand& command,
                        std::string& error) {
  std::vector<std::string> text;
  text.emplace_back("scaledemo detect");
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::array<option, std::size(kOptions) + 1> longOptions{};
  std::string shortOptions = ":";
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionEntry& entry = kOptions[i];
    longOptions[static_cast<size_t>(i)] = {
        entry.name, entry.takesValue ? required_argument : no_argument, nullptr,
        entry.shortName != 0 ? entry.shortName : kLongOnly + i};
    if (entry.shortName != 0) shortOptions += static_cast<char>(entry.shortName);
  }
  const int argc = static_cast<int>(text.size());
  optind = 0;
  opterr = 0;
  bool addressGiven = false;
  for (;;) {
    const int result =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (result == -1) break;
    const OptionEntry* entry = (result == '?' || result == ':') ? nullptr : EntryFor(result);
    if (entry == nullptr) {
      error =
          Refusal(result, optopt, argv[static_cast<size_t>(std::clamp(optind - 1, 1, argc - 1))]);
      return false;
    }
    if (!entry->apply(command, optarg != nullptr ? optarg : "", error)) return false;
    addressGiven = addressGiven || entry->apply == ApplyAddress;
  }
  for (int i = optind; i < argc; ++i) {
    const std::string arg = argv[static_cast<size_t>(i)];
    if (!command.port.empty() || arg.empty()) {
      error = "unexpected argument: " + ShownArgument(arg) +
              " (one PORT only; try scaledemo detect --help)";
      return false;
    }
    command.port = arg;
  }
  if (command.help) return true;
  if (command.port.empty()) {
    error = "give the PORT to listen on (try scaledemo detect --help)";
    return false;
  }
  if (addressGiven && !command.search.probeHost) {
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
