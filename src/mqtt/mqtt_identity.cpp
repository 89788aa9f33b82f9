#include "mqtt/mqtt_identity.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sd::mqtt {

namespace {

// Letters, digits and '-' stand; anything else becomes '-', never two in a row.
void AppendPlain(std::string& id, std::string_view part) {
  for (char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      id += c;
    } else if (id.back() != '-') {
      id += '-';
    }
  }
  while (id.back() == '-') id.pop_back();
}

}  // namespace

std::string DeriveClientId(std::string_view hostName, std::string_view portName) {
  const std::size_t slash = portName.rfind('/');
  // A device path is named by its last part; a network port by all of it.
  if (slash != std::string_view::npos && portName.find("://") == std::string_view::npos) {
    portName.remove_prefix(slash + 1);
  }
  std::string id = "scaledemo-";
  AppendPlain(id, hostName.empty() ? std::string_view("host") : hostName);
  id += '-';
  AppendPlain(id, portName);
  return id;
}

std::optional<std::string> ReadPassword(const std::string& file, const char* fromEnvironment,
                                        std::string& error) {
  if (file.empty()) return std::string(fromEnvironment ? fromEnvironment : "");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the password file " + file + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

}  // namespace sd::mqtt
