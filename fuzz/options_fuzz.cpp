// Any command line (the input split into arguments at each newline): the
// parser either refuses it with one line, or what it gives, printed back as
// options, parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (;;) {
    const size_t end = text.find('\n');
    // An argument cannot hold a NUL byte: the C library would end it there.
    std::string arg(text.substr(0, end));
    arg = arg.substr(0, arg.find('\0'));
    args.push_back(arg);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  sd::Options first;
  std::string error;
  if (!sd::ParseOptions(args, first, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  sd::Options again;
  if (!sd::ParseOptions(sd::OptionArguments(first), again, error) || !(again == first)) {
    std::abort();
  }
  return 0;
}
