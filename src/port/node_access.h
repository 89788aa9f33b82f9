// Who may open a device node, as its owner, group and mode bits say, and
// what to tell a user who was refused it: to join the node's group where its
// members may read and write it, otherwise who may open it.
#pragma once

#include <string>

namespace sd {

struct NodeAccess {
  std::string owner;       // the owner's name ("root")
  std::string group;       // the group's name ("dialout")
  bool ownerMay = false;   // the owner may read and write it
  bool groupMay = false;   // the group's members may read and write it
  bool othersMay = false;  // everyone may read and write it
  bool rootGroup = false;  // the group is root's own (gid 0), which no user joins
};

// "add your user to the dialout group (sudo adduser $USER dialout) and log in
// again", "only root may open it"; empty where the mode bits leave nothing to
// say (anyone may read and write it, and something else refused it). A group
// whose name could not stand in a command as it is gets no command.
std::string AccessAdvice(const NodeAccess& access);

}  // namespace sd
