// WaitWatch: something besides the channel that the program's one wait must
// drive, such as a network client's socket: the wait polls its descriptor
// for the events it asks for, wakes by its time, and lets it do its work from
// inside the wait, so that nothing needs a thread of its own and no wait
// ends early for it.
#pragma once

#include "console/io.h"

namespace sd {

class WaitWatch {
 public:
  virtual ~WaitWatch() = default;
  // The descriptor to poll, -1 while there is none.
  virtual int PollFd() const { return -1; }
  // The poll events wanted on it (POLLIN, and POLLOUT while output waits).
  virtual short PollEvents() const { return 0; }
  // When it must be served even if nothing happens on its descriptor (a keep-
  // alive, a reconnection); kForever when never.
  virtual double WakeBy() const { return kForever; }
  // Called from the wait when its descriptor reported `revents` (0 when it is
  // only its time). Never blocks; when called for its time it moves WakeBy
  // past `now`, or the wait would call it again at once.
  virtual void Service(short revents, double now) {
    (void)revents;
    (void)now;
  }
  // Asked after each Service: true when what it did may be what the command
  // waits for (the broker's acknowledgement of the last record), so that the
  // wait returns for the command to look. False keeps the wait going.
  virtual bool EndsWait() const { return false; }
  // True while it cannot take more of what the line brings (a broker slower
  // than the line): the wait leaves the line unread meanwhile, so that the
  // line's own flow control holds the bytes back (a pseudo-terminal's or a
  // TCP peer's writer waits) instead of the records piling up.
  virtual bool HoldsLine() const { return false; }
};

}  // namespace sd
