#include "platform/net_opener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "platform/net_device.h"
#include "port/device_fault.h"
#include "port/net_url.h"

namespace sd::platform {

namespace {

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    std::string shown = "[";
    shown += text;
    shown += "] port ";
    shown += std::to_string(ntohs(v6->sin6_port));
    return shown;
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  return std::string(text) + " port " + std::to_string(ntohs(v4->sin_port));
}

}  // namespace

NetOpener::NetOpener(SerialOpener& local, std::string com1, std::string com2, TrafficLog* log,
                     NetSystem& sys)
    : local_(local), paths_{std::move(com1), std::move(com2)}, log_(log), sys_(sys) {}

std::unique_ptr<SerialDevice> NetOpener::Open(int comPort, const LineSettings& settings) {
  if ((comPort != 1 && comPort != 2) || !IsNetUrl(paths_[comPort - 1])) {
    return local_.Open(comPort, settings);
  }
  const std::string& path = paths_[comPort - 1];
  const std::string name = "COM" + std::to_string(comPort) + " (" + path + ")";
  std::string error;
  const std::optional<NetUrl> url = ParseNetUrl(path, error);
  if (!url) throw DeviceFault(kDeviceUnavailable, name + ": " + error);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int result = sys_.Resolve(url->host.c_str(), url->port.c_str(), hints, &found);
  if (result != 0) {
    const std::string reason = result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result);
    throw DeviceFault(kDeviceUnavailable,
                      name + ": cannot find " + url->host + " (" + reason + ")");
  }
  std::vector<NetAddress> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
        a->ai_addrlen > sizeof(sockaddr_storage)) {
      continue;
    }
    NetAddress address;
    std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    address.family = a->ai_family;
    address.text = AddressText(a->ai_addr);
    addresses.push_back(std::move(address));
  }
  sys_.FreeResolved(found);
  if (addresses.empty()) {
    throw DeviceFault(kDeviceUnavailable, name + ": " + url->host + " has no IP address");
  }
  return std::make_unique<NetDevice>(sys_, name, url->transport, std::move(addresses), settings,
                                     log_);
}

}  // namespace sd::platform
