/*
 * Checks the advice given to a user who may not open a device node, worked out from its owner, its
 * group and its permission flags alone. AccessAdvice is called on made-up NodeAccess values, so no
 * real node or user account is needed.
 */
#include "port/node_access.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

TEST(AccessAdvice, JoiningTheGroupOnlyWhereItsMembersMayOpenTheNodeElseWhoMay) {
  struct Case {
    const char* name;
    NodeAccess access;
    const char* advice;
  };
  // The first three flags say whether the owner, the group and everyone else may open the node;
  // the last is set in the rows whose group is root. That flag matters: root:root with group
  // access still yields "only root may open it", not advice to join root's group. The name "a;b"
  // is kept out of the text because the advice holds a shell command.
  const Case cases[] = {
      {"a USB adapter: crw-rw---- root dialout",
       {"root", "dialout", true, true, false, false},
       "add your user to the dialout group (sudo adduser $USER dialout) and log in again"},
      {"another group that may: crw-rw---- root uucp",
       {"root", "uucp", true, true, false, false},
       "add your user to the uucp group (sudo adduser $USER uucp) and log in again"},
      {"the console's UART: crw------- root root",
       {"root", "root", true, false, false, true},
       "only root may open it"},
      {"the group may only write: crw--w---- ann tty",
       {"ann", "tty", true, false, false, false},
       "only ann may open it"},
      {"root's group may: crw-rw---- root root",
       {"root", "root", true, true, false, true},
       "only root may open it"},
      {"nobody by the mode: c---------",
       {"ann", "tty", false, false, false, false},
       "only root may open it"},
      {"a group name no command should carry",
       {"root", "a;b", true, true, false, false},
       "only the members of its group may open it"},
      {"anyone may: something else refused it", {"root", "root", true, true, true, true}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessAdvice(c.access), c.advice) << c.name;
}

}  // namespace
}  // namespace sd
