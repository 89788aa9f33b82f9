// NetAddress: one address a host name stands for, as the system gave it,
// with the text the traffic log and the faults show for it; and the text of
// a lookup that failed.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

namespace sd::platform {

struct NetAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = 0;
  std::string text;  // "127.0.0.1 port 2000", "[::1] port 2000"
};

// Adds `address` to `list`; one that is neither IPv4 nor IPv6, or longer
// than any address, is passed over.
void AddNetAddress(std::vector<NetAddress>& list, int family, const sockaddr* address,
                   socklen_t length);

// The system's reason for a lookup that failed: getaddrinfo's result (an
// EAI_ code) with the errno it left, for EAI_SYSTEM.
std::string LookupFailure(int result, int error);

}  // namespace sd::platform
