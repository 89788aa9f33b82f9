// UucpLock: the lock file by which serial programs that do not use flock
// (terminal programs run as root among them) see that a port is held:
// LCK..NAME in the lock directory, NAME being the device's resolved path
// below /dev with each "/" made "_", holding the holder's PID as ten
// characters and a newline. A lock whose PID is gone (or has ended and waits
// to be reaped, a zombie) is stale and removed; the lock is removed again when
// this holder lets it go. A lock that is there but cannot be read (a symbolic
// link, a file this user may not read) names no holder that could be proven
// gone, so the port counts as held.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace sd::platform {

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3; a path
// outside /dev keeps all of itself ("/tmp/x" -> "LCK..tmp_x").
std::string UucpLockName(std::string_view resolvedPath);
// The PID a lock file holds: ASCII digits after optional blanks (anything may
// follow them), or the four bytes of an old binary lock. nullopt when the
// contents name no process.
std::optional<pid_t> UucpLockPid(std::string_view contents);
// The contents this program writes: "%10d\n".
std::string UucpLockContents(pid_t pid);
// The state letter of a process (R, S, D, Z, X, ...) as /proc/PID/stat gives
// it after the command name in parentheses, which may itself hold blanks and
// parentheses; nullopt when the text has none.
std::optional<char> ProcessState(std::string_view stat);

class UucpLock {
 public:
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  const std::string& path() const { return path_; }

  struct Attempt {
    std::unique_ptr<UucpLock> lock;  // set when the lock was taken
    pid_t holder = 0;                // > 0: a live process holds the port
    std::string held;                // not empty: held by a lock that names no holder
    std::string lockPath;            // the lock file looked at
    std::string note;                // why no lock was taken although the port is free
  };
  // Takes the lock for `devicePath` in `lockDir`. A device that does not
  // resolve gets neither a lock nor a holder: its open fails on its own.
  static Attempt Take(System& sys, const std::string& lockDir, const std::string& devicePath);

 private:
  UucpLock(System& sys, std::string path) : sys_(sys), path_(std::move(path)) {}
  System& sys_;
  std::string path_;
};

}  // namespace sd::platform
