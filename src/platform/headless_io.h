// HeadlessIo: the machine beneath a command that has no screen (`scaledemo
// read`): the monotonic clock and the one wait, in an epoll set on the serial
// device, the ending signals and whatever else the command watches (a
// network client's socket), with no keyboard and no terminal at all. Every
// signal whose default would end the process (SIGINT, SIGTERM, SIGHUP, ...)
// ends the wait with Terminated, so it is seen between records, never in
// the middle of one; SIGPIPE is ignored, so a reader that has gone shows as
// EPIPE on the write.
#pragma once

#include <memory>

#include "console/io.h"
#include "console/wait_watch.h"
#include "platform/poll_set.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace sd::platform {

class HeadlessIo : public Io {
 public:
  // Throws std::system_error when the signals cannot be taken.
  explicit HeadlessIo(System& sys = RealSystem());

  double Now() override;
  std::string ReadKey() override { return {}; }
  // Ends at the deadline, on any event of `serialFd`, or with Terminated.
  // The watched client is served inside it, whenever its descriptor is ready
  // or its time comes, without ending the wait.
  void Wait(double deadline, int serialFd) override;
  void Show(const Screen&) override {}

  // `watch` (not owned; nullptr: none) joins every wait from now on.
  void Watch(WaitWatch* watch) { watch_ = watch; }

 private:
  System& sys_;
  std::unique_ptr<SignalChannel> signals_;
  PollSet polls_;
  WaitWatch* watch_ = nullptr;
};

}  // namespace sd::platform
