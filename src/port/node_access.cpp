/*
 * Picks the advice for a refused device node from its mode bits, trying everyone, then the group,
 * then the owner, and falling back to root.
 */
#include "port/node_access.h"

#include <algorithm>

namespace sd {

namespace {

// A group name as Debian's adduser takes it, safe to paste into a shell.
bool PlainName(const std::string& name) {
  return !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

}  // namespace

std::string AccessAdvice(const NodeAccess& access) {
  if (access.othersMay) return {};
  // Joining root's own group is never advised; such a node falls through to its owner or to root.
  if (access.groupMay && !access.rootGroup && !access.group.empty()) {
    if (!PlainName(access.group)) return "only the members of its group may open it";
    return "add your user to the " + access.group + " group (sudo adduser $USER " + access.group +
           ") and log in again";
  }
  if (access.ownerMay && !access.owner.empty()) return "only " + access.owner + " may open it";
  return "only root may open it";
}

}  // namespace sd
