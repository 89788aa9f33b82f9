#include "platform/hosts_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace sd::platform {

namespace {

// A hosts file of an ad blocker may run to megabytes; one larger than this
// is not read, and its names are looked up as any other.
constexpr std::size_t kLongestFile = 16u << 20;

std::optional<std::string> ReadWhole(System& sys, const char* path) {
  const int fd = sys.Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ReadSome(sys, fd, buffer, sizeof buffer);
    if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kLongestFile) {
      sys.Close(fd);
      if (n == 0) return text;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The lines of `text`, each without its comment.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    lines.push_back(line.substr(0, std::min(line.find('#'), line.size())));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return words;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
}

bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The switch's "hosts:" line names the hosts file first. Without that line
// the system asks a name server first.
bool HostsFileFirst(std::string_view text) {
  for (const std::string_view line : Lines(text)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::vector<std::string_view> database = Words(line.substr(0, colon));
    if (database.size() != 1 || database[0] != "hosts") continue;
    const std::vector<std::string_view> sources = Words(line.substr(colon + 1));
    return !sources.empty() && sources[0] == "files";
  }
  return false;
}

// A line of the hosts file is an address and the names that stand for it.
bool NamedIn(std::string_view text, std::string_view host) {
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (SameName(words[i], host)) return true;
    }
  }
  return false;
}

}  // namespace

bool HostsFileLists(System& sys, std::string_view host, const char* switchPath,
                    const char* hostsPath) {
  if (host.empty()) return false;
  const std::optional<std::string> sources = ReadWhole(sys, switchPath);
  if (!sources || !HostsFileFirst(*sources)) return false;
  const std::optional<std::string> hosts = ReadWhole(sys, hostsPath);
  return hosts && NamedIn(*hosts, host);
}

}  // namespace sd::platform
