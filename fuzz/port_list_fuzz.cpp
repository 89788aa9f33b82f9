// What sysfs and a by-id link may say, as any bytes: the console's active
// list, a UART type, an attribute shown to the user and a link's target.
// Each result is safe (names fit a path, text is printable ASCII of bounded
// length, targets are normal absolute paths) and parsing again what came out
// gives it back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codecs/sysfs_text.h"

namespace {

void Check(bool property) {
  if (!property) std::abort();
}

bool NormalPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() > 1 && path.back() == '/') return false;
  if (path.find("//") != std::string::npos) return false;
  const std::string dotted = path + "/";
  return dotted.find("/./") == std::string::npos && dotted.find("/../") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> names = sd::ConsoleNames(text);
  std::string joined;
  for (const std::string& name : names) {
    Check(!name.empty() && name != "." && name != "..");
    for (char c : name) {
      Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.');
    }
    joined += name + " ";
  }
  Check(sd::ConsoleNames(joined) == names);

  if (const auto type = sd::UartType(text)) {
    Check(*type >= 0);
    Check(sd::UartType(std::to_string(*type)) == type);
  }

  const std::size_t most = size % 80;
  const std::string shown = sd::SysfsText(text, most);
  Check(shown.size() <= most);
  for (char c : shown) Check(c >= 32 && c <= 126);
  Check(sd::SysfsText(shown, most) == shown);

  const std::string target = sd::LinkTarget("/dev/serial/by-id", text);
  Check(NormalPath(target));
  Check(sd::LinkTarget("/", target) == target);
  Check(sd::LinkTarget("/dev/serial/by-id", target) == target);
  return 0;
}
