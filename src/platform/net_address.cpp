/*
 * Turns raw socket addresses into NetAddress entries that hold their own copy of the bytes and a
 * printable text, and words a failed lookup. AddNetAddress checks family and length before
 * AddressText casts by family, so the cast matches what was stored.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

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

void AddNetAddress(std::vector<NetAddress>& list, int family, const sockaddr* address,
                   socklen_t length) {
  // The lower bound keeps AddressText from reading fields a short address never supplied; the
  // upper one keeps the memcpy inside sockaddr_storage.
  const socklen_t least = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if ((family != AF_INET && family != AF_INET6) || length < least ||
      length > sizeof(sockaddr_storage) || address->sa_family != family) {
    return;
  }
  NetAddress entry;
  std::memcpy(&entry.address, address, length);
  entry.length = length;
  entry.family = family;
  entry.text = AddressText(reinterpret_cast<const sockaddr*>(&entry.address));
  list.push_back(std::move(entry));
}

std::string LookupFailure(int result, int error) {
  // Only EAI_SYSTEM leaves its cause in errno; for other results `error` is ignored.
  return result == EAI_SYSTEM ? std::strerror(error) : gai_strerror(result);
}

}  // namespace sd::platform
