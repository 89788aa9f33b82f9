/*
 * Sorts each open into a local path or a network URL, and finds the host's addresses as far as
 * that needs no name server. A URL goes through ParseNetUrl and one or two Resolve calls to a
 * NetDevice, given either the addresses found or an empty list, which makes it look the host up
 * itself. No network connection is begun here: the device does that when it is settled.
 */
#include "platform/net_opener.h"

#include <vector>

#include "platform/hosts_file.h"
#include "platform/net_device.h"
#include "port/device_fault.h"
#include "port/net_url.h"

namespace sd::platform {

NetOpener::NetOpener(SerialOpener& local, std::string com1, std::string com2, TrafficLog* log,
                     System& sys)
    : local_(local), paths_{std::move(com1), std::move(com2)}, log_(log), sys_(sys) {}

std::unique_ptr<SerialDevice> NetOpener::Open(int comPort, const LineSettings& settings) {
  // The number is tested first, so paths_ is indexed only with 0 or 1.
  if ((comPort != 1 && comPort != 2) || !IsNetUrl(paths_[comPort - 1])) {
    return local_.Open(comPort, settings);
  }
  const std::string& path = paths_[comPort - 1];
  const std::string name = "COM" + std::to_string(comPort) + " (" + path + ")";
  std::string error;
  const std::optional<NetUrl> url = ParseNetUrl(path, error);
  if (!url) throw DeviceFault(kDeviceUnavailable, name + ": " + error);

  // An address written out, or a name the hosts file gives, is found at
  // once, here; any other name may wait on a name server, and is looked up
  // while the channel waits for the open, with the keyboard live.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With AI_NUMERICHOST a name fails with EAI_NONAME instead of starting a lookup.
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int result = sys_.Resolve(url->host.c_str(), url->port.c_str(), hints, &found);
  if (result == EAI_NONAME) {
    if (!HostsFileLists(sys_, url->host)) {
      return std::make_unique<NetDevice>(sys_, name, url->transport, url->host, url->port,
                                         std::vector<NetAddress>{}, settings, log_);
    }
    // The hosts file lists the name, so the second try drops AI_NUMERICHOST to let it resolve.
    hints.ai_flags = AI_NUMERICSERV;
    result = sys_.Resolve(url->host.c_str(), url->port.c_str(), hints, &found);
  }
  if (result != 0) {
    const std::string reason = LookupFailure(result, errno);
    throw DeviceFault(kDeviceUnavailable,
                      name + ": cannot find " + url->host + " (" + reason + ")");
  }
  std::vector<NetAddress> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    AddNetAddress(addresses, a->ai_family, a->ai_addr, a->ai_addrlen);
  }
  sys_.FreeResolved(found);
  // An empty list must not reach NetDevice, which would take it as a request to look the host up
  // again.
  if (addresses.empty()) {
    throw DeviceFault(kDeviceUnavailable, name + ": " + url->host + " has no IP address");
  }
  return std::make_unique<NetDevice>(sys_, name, url->transport, url->host, url->port,
                                     std::move(addresses), settings, log_);
}

}  // namespace sd::platform
