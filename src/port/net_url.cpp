/*
 * Splits a network port's name into transport, host and port. ParseNetUrl picks the transport by
 * the scheme and hands the rest to ParseHostPort, which has TakeHost cut the host off the front
 * and then reads the port from what is left. A step that refuses its input sets the error text; on
 * success that text is left alone.
 */
#include "port/net_url.h"

#include <array>

namespace sd {

namespace {

struct Scheme {
  std::string_view prefix;
  NetTransport transport;
};
// HasScheme lowers only the letters of the path, so these prefixes must be in lower case to match.
constexpr std::array<Scheme, 2> kSchemes = {{
    {"tcp://", NetTransport::kRaw},
    {"rfc2217://", NetTransport::kRfc2217},
}};

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool Ipv6Character(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// Whether `path` begins with `prefix`, letters in either case: a URL's
// scheme is case-insensitive ("TCP://" is "tcp://").
bool HasScheme(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = path[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsNetUrl(std::string_view path) {
  for (const Scheme& scheme : kSchemes) {
    if (HasScheme(path, scheme.prefix)) return true;
  }
  return false;
}

std::optional<NetUrl> ParseNetUrl(std::string_view path, std::string& error) {
  for (const Scheme& scheme : kSchemes) {
    if (HasScheme(path, scheme.prefix)) {
      std::optional<NetUrl> url = ParseHostPort(path.substr(scheme.prefix.size()), false, error);
      if (url) url->transport = scheme.transport;
      return url;
    }
  }
  error = "not a network port (tcp://HOST:PORT or rfc2217://HOST:PORT)";
  return std::nullopt;
}

// The host is a view into the caller's text and must not outlive it. An empty host passes here;
// ParseHostPort refuses it.
bool TakeHost(std::string_view& rest, std::string_view& host, std::string& error) {
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "an IPv6 address needs its closing ']'";
      return false;
    }
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    for (char c : host) {
      if (!Ipv6Character(c)) {
        error = "not an IPv6 address: [" + std::string(host) + "]";
        return false;
      }
    }
    return true;
  }
  // Two different colons mean a bare IPv6 address, where ::1:80 could not be split for certain.
  // With no colon both searches give npos, and the name alone passes.
  if (rest.find(':') != rest.rfind(':')) {
    error = "an IPv6 address goes in brackets: [ADDRESS]:PORT";
    return false;
  }
  const std::size_t colon = rest.find(':');
  host = rest.substr(0, colon);
  rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
  for (char c : host) {
    if (!NameCharacter(c)) {
      error = "not a host name or address: " + std::string(host);
      return false;
    }
  }
  return true;
}

std::optional<NetUrl> ParseHostPort(std::string_view rest, bool anyPort, std::string& error) {
  NetUrl url;
  std::string_view host;
  if (!TakeHost(rest, host, error)) return std::nullopt;
  if (host.empty()) {
    error = "the host is missing";
    return std::nullopt;
  }
  // Anything may follow a closing bracket, so [::1]80 is caught here by its missing colon.
  if (rest.empty() || rest.front() != ':' || rest.size() == 1) {
    error = "the port number is missing (HOST:PORT)";
    return std::nullopt;
  }
  rest.remove_prefix(1);
  long port = 0;
  for (char c : rest) {
    // The bound is tested before each further digit, so port stays below 655360 however long the
    // text is. 70000 gets through the loop and is refused below.
    if (c < '0' || c > '9' || port > 65535) {
      error = "not a port number: " + std::string(rest);
      return std::nullopt;
    }
    port = port * 10 + (c - '0');
  }
  if (port < (anyPort ? 0 : 1) || port > 65535) {
    error = "not a port number: " + std::string(rest);
    return std::nullopt;
  }
  url.host = host;
  // Written back from the number, so 0080 becomes 80.
  url.port = std::to_string(port);
  return url;
}

}  // namespace sd
