// NetUrl: a COM port reached over the network, "tcp://HOST:PORT" (a raw
// stream) or "rfc2217://HOST:PORT" (telnet with the COM-PORT option). HOST
// is a name, an IPv4 address or an IPv6 address in brackets ("[::1]").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sd {

enum class NetTransport { kRaw, kRfc2217 };

struct NetUrl {
  NetTransport transport = NetTransport::kRaw;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // digits, 1 to 65535
  bool operator==(const NetUrl&) const = default;
};

// True when `path` names a network port rather than a device path.
bool IsNetUrl(std::string_view path);

// The parts of a network port's name; nothing, with `error`, for one that
// is malformed.
std::optional<NetUrl> ParseNetUrl(std::string_view path, std::string& error);

// "HOST:PORT" alone, as a server listens on it; port 0 (any free port) is
// taken when `anyPort` allows it. The transport is left raw.
std::optional<NetUrl> ParseHostPort(std::string_view text, bool anyPort, std::string& error);

// Takes the host from the front of `rest` ("[IPv6]" or a name or address),
// leaving what follows it (":PORT", or nothing); false, with `error`, for a
// host that is malformed.
bool TakeHost(std::string_view& rest, std::string_view& host, std::string& error);

}  // namespace sd
