/*
 * Parses short attribute texts and resolves link targets purely as strings, without touching the
 * file system. The functions are independent of each other and share only the character tests.
 * Those reading numbers limit the digits and require the whole text to be used up, while the
 * others drop, replace or cut what does not fit.
 */
#include "platform/codecs/sysfs_text.h"

#include <cctype>

namespace sd {

namespace {

// '/' is not in the set, so an accepted name stays a single path component.
bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> ConsoleNames(std::string_view active) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < active.size()) {
    while (i < active.size() && Blank(active[i])) ++i;
    const std::size_t start = i;
    // In the loop below NameCharacter must stand left of `good`: its argument advances `i`, and a
    // short circuit after a bad character would never end.
    bool good = true;
    while (i < active.size() && !Blank(active[i])) good = NameCharacter(active[i++]) && good;
    const std::string_view name = active.substr(start, i - start);
    if (!name.empty() && good && name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::optional<int> UartType(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  long value = 0;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Six digits at most, leading zeros included, so the value stays within 999999 and fits an
    // int.
    if (++digits > 6) return std::nullopt;
    value = value * 10 + (text[i++] - '0');
  }
  while (i < text.size() && Blank(text[i])) ++i;
  if (digits == 0 || i != text.size()) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::pair<unsigned, unsigned>> DeviceNumber(std::string_view text) {
  std::size_t i = 0;
  // Reads digits from the shared position `i` and leaves it on the first character that is not
  // one.
  const auto number = [&text, &i]() -> std::optional<unsigned> {
    unsigned long value = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++digits > 7) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
    }
    if (digits == 0) return std::nullopt;
    return static_cast<unsigned>(value);
  };
  const std::optional<unsigned> major = number();
  // The bounds test must precede text[i++], which also steps over the colon. Blanks are accepted
  // only at the end: "4:64\n" gives 4 and 64, "4: 64" gives nullopt.
  if (!major || i >= text.size() || text[i++] != ':') return std::nullopt;
  const std::optional<unsigned> minor = number();
  while (i < text.size() && Blank(text[i])) ++i;
  if (!minor || i != text.size()) return std::nullopt;
  return std::make_pair(*major, *minor);
}

std::string SysfsText(std::string_view text, std::size_t most) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
  std::string shown;
  for (char c : line) {
    if (shown.size() >= most) break;
    const auto u = static_cast<unsigned char>(c);
    shown.push_back(u >= 32 && u <= 126 ? c : '?');
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

std::string LinkTarget(std::string_view linkDir, std::string_view target) {
  std::string joined;
  if (target.empty() || target.front() != '/') {
    joined = std::string(linkDir) + "/";
  }
  joined += target;
  std::vector<std::string_view> parts;
  // The parts are views into `joined`, which must not change while they are in use.
  const std::string_view all = joined;
  std::size_t i = 0;
  while (i <= all.size()) {
    const std::size_t slash = all.find('/', i);
    const std::size_t stop = slash == std::string_view::npos ? all.size() : slash;
    const std::string_view part = all.substr(i, stop - i);
    if (part == "..") {
      // A ".." at the root stays there. From "/sys/class/tty", "../../devices/x" gives
      // "/sys/devices/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = stop + 1;
  }
  std::string path;
  for (std::string_view part : parts) {
    path += "/";
    path += part;
  }
  return path.empty() ? "/" : path;
}

}  // namespace sd
