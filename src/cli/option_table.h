// The command line of both programs, read with getopt_long from a table of
// options: one row per option with what it does with its value. Parsing
// never exits and never prints: a refusal comes back as one line, worded the
// same way in both programs.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sd::cli {

// An argument as a refusal quotes it: control characters shown as "?", so
// the refusal stays one line and sends the terminal nothing but text.
std::string Shown(std::string_view text);

// One row of a program's option table; `Options` is the value it fills.
template <typename Options>
struct Option {
  const char* name;
  int shortName;  // 0: long form only
  bool takesValue;
  // What the option does with its value ("" for a flag); false with a
  // one-line `error` when the value is refused.
  bool (*apply)(Options& options, const std::string& value, std::string& error);
};

// The table without its actions, as the parser reads it.
struct OptionName {
  const char* name;
  int shortName;
  bool takesValue;
};

// Reads `args` (the arguments after the program's name) against `table`,
// handing each option found, by its row, to `apply`. False with a one-line
// `error` for an unknown or ambiguous option, a missing value or one given to
// a flag, a value `apply` refuses, or an argument that is no option (its
// refusal ends with `argumentHint`, such as "try --help"). With `operands`, a
// command that takes arguments besides its options (a port) gets them there,
// in order, wherever they stand among the options.
bool ParseTable(
    std::span<const OptionName> table, const std::vector<std::string>& args,
    const std::function<bool(std::size_t row, const std::string& value, std::string& error)>& apply,
    std::string_view argumentHint, std::string& error,
    std::vector<std::string>* operands = nullptr);

template <typename Options, std::size_t N>
bool ParseOptionTable(const Option<Options> (&table)[N], const std::vector<std::string>& args,
                      Options& options, std::string_view argumentHint, std::string& error,
                      std::vector<std::string>* operands = nullptr) {
  std::vector<OptionName> names;
  names.reserve(N);
  for (const Option<Options>& row : table)
    names.push_back({row.name, row.shortName, row.takesValue});
  return ParseTable(
      names, args,
      [&](std::size_t row, const std::string& value, std::string& refusal) {
        return table[row].apply(options, value, refusal);
      },
      argumentHint, error, operands);
}

}  // namespace sd::cli
