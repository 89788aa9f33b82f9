#include "cli/option_table.h"

#include <getopt.h>

#include <algorithm>

namespace sd::cli {

namespace {

constexpr int kLongOnly = 256;  // getopt's value of row i with no short name: 256 + i

// The row getopt_long's `value` stands for; table.size() for none.
std::size_t RowFor(std::span<const OptionName> table, int value) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionName& row = table[i];
    if ((row.shortName != 0 && value == row.shortName) ||
        value == kLongOnly + static_cast<int>(i)) {
      return i;
    }
  }
  return table.size();
}

// The one line for an option getopt_long refused: unknown, ambiguous (two or
// more options start with it), missing its value or given one it does not take.
std::string Refusal(std::span<const OptionName> table, int result, int optionValue,
                    std::string_view arg) {
  const std::size_t row = optionValue != 0 ? RowFor(table, optionValue) : table.size();
  if (row < table.size()) {
    // Only a long form given a value, such as --help=x, is refused with a known option.
    return std::string("--") + table[row].name +
           (result == ':' ? " needs a value" : " takes no value");
  }
  if (optionValue != 0)
    return "unknown option: -" + Shown(std::string(1, static_cast<char>(optionValue))) +
           " (try --help)";
  // What follows '=' is never repeated: it may be a password typed where no
  // option takes one.
  arg = arg.substr(0, arg.find('='));
  const std::string_view name = arg.substr(2);
  std::string matches;
  for (const OptionName& candidate : table) {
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

std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

bool ParseTable(
    std::span<const OptionName> table, const std::vector<std::string>& args,
    const std::function<bool(std::size_t row, const std::string& value, std::string& error)>& apply,
    std::string_view argumentHint, std::string& error, std::vector<std::string>* operands) {
  std::vector<std::string> text;
  text.reserve(args.size() + 1);
  text.emplace_back("program");
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<option> longOptions;
  // Report a missing value as ':'; without operands, stop at the first
  // argument that is no option, else take the operands from among the options.
  std::string shortOptions = operands != nullptr ? ":" : "+:";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionName& row = table[i];
    longOptions.push_back({row.name, row.takesValue ? required_argument : no_argument, nullptr,
                           row.shortName != 0 ? row.shortName : kLongOnly + static_cast<int>(i)});
    if (row.shortName != 0) {
      shortOptions += static_cast<char>(row.shortName);
      if (row.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const int argc = static_cast<int>(text.size());
  optind = 0;  // a fresh scan (getopt's own state is the C library's)
  opterr = 0;  // the refusal is ours to word
  for (;;) {
    const int result =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (result == -1) break;
    const std::size_t row = (result == '?' || result == ':') ? table.size() : RowFor(table, result);
    if (row == table.size()) {
      const int at = std::clamp(optind - 1, 1, argc - 1);  // getopt has stepped past it
      error = Refusal(table, result, optopt, argv[static_cast<std::size_t>(at)]);
      return false;
    }
    if (!apply(row, optarg != nullptr ? optarg : "", error)) return false;
  }
  // getopt_long has put the operands after the options, in argv.
  if (operands != nullptr) {
    operands->assign(argv.begin() + optind, argv.begin() + argc);
    return true;
  }
  if (optind < argc) {
    error = "unexpected argument: " + Shown(argv[static_cast<std::size_t>(optind)]) + " (" +
            std::string(argumentHint) + ")";
    return false;
  }
  return true;
}

}  // namespace sd::cli
