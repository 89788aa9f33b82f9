// The opener's refusals and its UUCP lock file, against real pseudo-terminals
// and a lock directory of the test's own.
#include "platform/serial_opener.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/pty.h"
#include "platform/uucp_lock.h"
#include "port/device_fault.h"
#include "port/scale_port.h"
#include "port/traffic_log.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

namespace fs = std::filesystem;
using testing::Fd;

constexpr const char* kMissing = "/dev/scaledemo-no-such-port";
const LineSettings k7E1{9600, 'E', 7, 1};

template <typename Body>
DeviceFault FaultOf(Body body) {
  try {
    body();
  } catch (const DeviceFault& fault) {
    return fault;
  }
  return DeviceFault(0, "");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A lock directory of the test's own, readable and writable by anyone (the
// tests that act as another user need it so).
struct LockDir {
  std::string path;
  LockDir() {
    char pattern[] = "/tmp/scaledemo-lock-XXXXXX";
    path = mkdtemp(pattern);
    chmod(path.c_str(), 0777);
  }
  ~LockDir() { fs::remove_all(path); }
  std::string LockFor(const std::string& device) const {
    return path + "/" + UucpLockName(fs::canonical(device).string());
  }
};

// A PID that no process has: a child that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(UucpLockName, IsTheResolvedPathBelowDevWithSlashesMadeUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/ttyUSB0", "LCK..ttyUSB0"},
      {"/dev/pts/3", "LCK..pts_3"},
      {"/dev/serial/by-id/x", "LCK..serial_by-id_x"},
      {"/tmp/port", "LCK..tmp_port"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(UucpLockName(path), name) << path;
}

TEST(UucpLockPid, ReadsTheTenCharacterFormTheBinaryFormAndNothingElse) {
  const std::pair<std::string, std::optional<pid_t>> cases[] = {
      {"      1234\n", 1234},
      {"1234 minicom root\n", 1234},
      {"\t42", 42},
      {std::string("\x02\x01\x00\x00", 4), 258},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"         0\n", std::nullopt},
      {"garbage", std::nullopt},
      {"99999999999\n", std::nullopt},
  };
  for (const auto& [contents, pid] : cases) EXPECT_EQ(UucpLockPid(contents), pid) << contents;
  EXPECT_EQ(UucpLockContents(1234), "      1234\n");
  EXPECT_EQ(UucpLockPid(UucpLockContents(4194304)), 4194304);
}

TEST(ProcessState, IsTheLetterAfterTheLastParenthesisOfTheCommandName) {
  const std::pair<std::string, std::optional<char>> cases[] = {
      {"1234 (scalesim) S 1 1234 1234 34816", 'S'},
      {"77 (defunct) Z 1 77", 'Z'},
      {"9 (a) b (c)) R 0 9", 'R'},  // a name with blanks and parentheses
      {"5 (x) ", std::nullopt},
      {"5 (x)Z", std::nullopt},
      {"5 x Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stat, state] : cases) EXPECT_EQ(ProcessState(stat), state) << stat;
}

TEST(UucpLock, IsTakenForTheResolvedDeviceWhileOpenAndFreedOnCloseAndOnDestruction) {
  Pty pty;
  LockDir locks;
  // A by-id style link and the device it stands for share one lock.
  const std::string link = locks.path + "/by-id-adapter";
  fs::create_symlink(pty.slavePath(), link);
  DeviceOpener opener(link, kMissing, RealSystem(), locks.path);
  const std::string lock = locks.LockFor(pty.slavePath());
  {
    auto device = opener.Open(1, k7E1);
    EXPECT_EQ(ReadFile(lock), UucpLockContents(getpid()));
    device->Close();
    EXPECT_FALSE(fs::exists(lock));
    device = opener.Open(1, k7E1);
    EXPECT_TRUE(fs::exists(lock));
  }  // destroyed without a close
  EXPECT_FALSE(fs::exists(lock));
  // Nothing else is left in the lock directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(locks.path), fs::directory_iterator()), 1);
}

TEST(UucpLock, ALiveHolderRefusesThePortWithItsPidAndAStaleLockIsReplaced) {
  Pty pty;
  LockDir locks;
  DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
  const std::string lock = locks.LockFor(pty.slavePath());

  const pid_t holder = fork();  // another program holding the port
  if (holder == 0) {
    pause();
    _exit(0);
  }
  std::ofstream(lock) << UucpLockContents(holder);
  const DeviceFault busy = FaultOf([&] { opener.Open(1, k7E1); });
  EXPECT_EQ(busy.code(), kDeviceUnavailable);
  EXPECT_NE(busy.reason().find("in use by another program"), std::string::npos) << busy.reason();
  EXPECT_NE(busy.reason().find("PID " + std::to_string(holder)), std::string::npos)
      << busy.reason();
  EXPECT_EQ(ReadFile(lock), UucpLockContents(holder)) << "a live lock is left alone";

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // Its process gone, the lock is stale.
  auto device = opener.Open(1, k7E1);
  EXPECT_EQ(ReadFile(lock), UucpLockContents(getpid()));
  device->Close();

  for (const std::string& stale : {UucpLockContents(GonePid()), std::string("junk\n")}) {
    std::ofstream(lock) << stale;
    device = opener.Open(1, k7E1);
    EXPECT_EQ(ReadFile(lock), UucpLockContents(getpid())) << stale;
    device->Close();
  }
}

// A holder that was killed and not yet reaped is a zombie: kill(pid, 0)
// still finds it, but it holds nothing, so its lock is stale.
TEST(UucpLock, AZombiesLockIsStale) {
  Pty pty;
  LockDir locks;
  DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
  const std::string lock = locks.LockFor(pty.slavePath());
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  // Ended but not reaped: waitid with WNOWAIT waits for the end and leaves the zombie.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(kill(zombie, 0), 0);
  std::ofstream(lock) << UucpLockContents(zombie);
  const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1)->Close(); });
  EXPECT_EQ(fault.code(), 0) << fault.reason();
  waitpid(zombie, nullptr, 0);
}

// Where the lock directory is not writable for this user, the port still
// opens (flock and the exclusive mode still keep other programs out), the
// traffic log's note says that no lock file was taken, and a live lock
// found there is still honoured.
TEST(UucpLock, AnUnwritableLockDirectoryOpensWithoutALockButHonoursALiveOne) {
  Pty pty;
  LockDir locks;
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0666), 0);
  const std::string lock = locks.LockFor(pty.slavePath());
  ASSERT_EQ(chmod(locks.path.c_str(), 0555), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Root writes everywhere: act as a user who is not root.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    if (access(locks.path.c_str(), W_OK) == 0) _exit(102);
    DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
    int result = 0;
    try {
      auto device = opener.Open(1, k7E1);
      if (device->OpenNote().find("no lock file") == std::string::npos) result = 103;
      if (fs::exists(lock)) result = 104;
      device->Close();
    } catch (const DeviceFault&) {
      result = 105;
    }
    _exit(result);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(locks.path.c_str(), 0777);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // A live lock (this test's own process) in the directory still refuses.
  chmod(locks.path.c_str(), 0777);
  std::ofstream(lock) << UucpLockContents(getpid());
  chmod(locks.path.c_str(), 0555);
  const pid_t second = fork();
  if (second == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
    const DeviceFault busy = FaultOf([&] { opener.Open(1, k7E1); });
    _exit(busy.reason().find("PID " + std::to_string(getppid())) != std::string::npos ? 0 : 106);
  }
  waitpid(second, &status, 0);
  chmod(locks.path.c_str(), 0777);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A holder that takes no lock file (or one in another lock directory) is
// still found: by its exclusive mode, which turns away anyone but root with
// EBUSY, or by its flock, which root meets. Both read as a port in use.
TEST(DeviceOpener, AHolderWithoutALockFileIsStillToldAsInUse) {
  Pty pty;
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0666), 0);
  LockDir first, second;
  DeviceOpener holder(pty.slavePath(), kMissing, RealSystem(), first.path);
  auto held = holder.Open(1, k7E1);
  DeviceOpener other(pty.slavePath(), kMissing, RealSystem(), second.path);
  const DeviceFault busy = FaultOf([&] { other.Open(1, k7E1); });
  EXPECT_EQ(busy.code(), kDeviceUnavailable);
  EXPECT_NE(busy.reason().find("in use by another program"), std::string::npos) << busy.reason();

  // The same as a user who is not root, whom the exclusive mode stops first.
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), second.path);
    const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1); });
    const bool said =
        fault.reason() ==
        "COM1 (" + pty.slavePath() + "): in use by another program (Device or resource busy)";
    _exit(said && fault.systemError() == EBUSY ? 0 : 101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  held->Close();
}

TEST(DeviceOpener, TheProgramsOwnTerminalAndAPseudoTerminalMasterAreRefused) {
  LockDir locks;
  for (const char* path : {"/dev/tty", "/dev/ptmx"}) {
    DeviceOpener opener(path, kMissing, RealSystem(), locks.path);
    const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1); });
    EXPECT_EQ(fault.code(), kDeviceUnavailable) << path;
    EXPECT_NE(fault.reason().find(std::string("COM1 (") + path + "): "), std::string::npos)
        << fault.reason();
    EXPECT_NE(fault.reason().find("not a serial port"), std::string::npos) << fault.reason();
  }
  // A master reached through another name is told by what it answers.
  Pty master;
  const std::string viaFd = "/proc/self/fd/" + std::to_string(master.master());
  DeviceOpener byFd(viaFd, kMissing, RealSystem(), locks.path);
  EXPECT_EQ(FaultOf([&] { byFd.Open(1, k7E1); }).code(), kDeviceUnavailable);

  // The terminal on the program's standard input, by its own name.
  Pty own;
  const pid_t child = fork();
  if (child == 0) {
    const int slave = ::open(own.slavePath().c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, 0) < 0) _exit(100);
    DeviceOpener opener(own.slavePath(), kMissing, RealSystem(), locks.path);
    const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1); });
    _exit(fault.reason().find("the program's own terminal") != std::string::npos ? 0 : 101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The same device is a port like any other for a program not on it.
  DeviceOpener opener(own.slavePath(), kMissing, RealSystem(), locks.path);
  EXPECT_EQ(FaultOf([&] { opener.Open(1, k7E1)->Close(); }).code(), 0);
}

// Refused, the fault names the device, carries the system's error and says
// what would help: the node's group where its members may open it, else who
// may. Root changes the node's owner and group; a user can only take its
// own node's rights away.
TEST(DeviceOpener, APermissionRefusalNamesTheDeviceAndWhatWouldHelp) {
  struct Case {
    const char* name;
    mode_t mode;
    const char* group;  // given to the node when the test runs as root
    std::string advice;
  };
  const bool root = geteuid() == 0;
  const group* dialout = getgrnam("dialout");
  std::vector<Case> cases = {{"nobody by the mode", 0, nullptr, "only root may open it"}};
  if (root) {
    cases.push_back({"root alone", 0600, "root", "only root may open it"});
    if (dialout != nullptr) {
      cases.push_back({"the dialout group", 0660, "dialout",
                       "add your user to the dialout group (sudo adduser $USER dialout) and log "
                       "in again"});
    }
  }
  for (const Case& c : cases) {
    Pty pty;
    LockDir locks;
    if (c.group != nullptr) {
      const group* g = getgrnam(c.group);
      ASSERT_NE(g, nullptr) << c.group;
      ASSERT_EQ(chown(pty.slavePath().c_str(), 0, g->gr_gid), 0);
    }
    ASSERT_EQ(chmod(pty.slavePath().c_str(), c.mode), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(100);
      }
      DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
      const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1); });
      if (fault.device() != "COM1 (" + pty.slavePath() + ")") _exit(101);
      if (fault.systemError() != EACCES) _exit(102);
      _exit(fault.advice() == c.advice ? 0 : 103);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
  }
}

// Keeps the faults and notes the channel reports.
class FaultLog : public TrafficLog {
 public:
  void Opened(double, std::string_view) override {}
  void Closed(double) override {}
  void Sent(double, std::string_view) override {}
  void Received(double, std::string_view) override {}
  void Fault(double, int code, std::string_view reason) override {
    faults.push_back(std::to_string(code) + " " + std::string(reason));
  }
  void Note(double, std::string_view text) override { notes.emplace_back(text); }
  std::vector<std::string> faults;
  std::vector<std::string> notes;
};

// The FAULT line of a hang-up gives the device and the system's reason, as
// the open faults do, not a fixed text.
TEST(ScalePortOnAPseudoTerminal, AHangUpIsLoggedWithTheDeviceAndTheSystemsReason) {
  Pty pty;
  LockDir locks;
  DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
  testing::PollIo io;
  Console console(io);
  FaultLog log;
  ScalePort port(opener, console);
  port.SetLog(&log);
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  pty.CloseMaster();
  DeviceFault fault(0, "");
  try {
    for (int i = 0; i < 100 && fault.code() == 0; ++i) {
      port.Count();
      console.Wait(console.Now() + 0.01);
    }
  } catch (const DeviceFault& raised) {
    fault = raised;
  }
  console.SetReceiver(nullptr);
  EXPECT_EQ(fault.code(), kDeviceIoError);
  const std::string device = "COM1 (" + pty.slavePath() + "): ";
  ASSERT_EQ(log.faults.size(), 1u);
  EXPECT_TRUE(log.faults[0] == "57 " + device + "hang-up" ||
              log.faults[0] == "57 " + device + "read failed (Input/output error)")
      << log.faults[0];
  EXPECT_EQ(fault.reason(), log.faults[0].substr(3));
}

// A lock path that is a symbolic link, to anything or to nothing, is a lock
// that other programs honour and this one cannot read: the port is refused
// as in use, the log says why, and the link is left as it was.
TEST(ScalePortOnAPseudoTerminal, ALockThatIsASymbolicLinkRefusesThePortAndTheLogSaysWhy) {
  Pty pty;
  LockDir locks;
  const std::string lock = locks.LockFor(pty.slavePath());
  const std::string gone = locks.path + "/gone-lock";
  const std::string live = locks.path + "/live-lock";
  std::ofstream(live) << UucpLockContents(getpid());
  for (const std::string& target : {gone, live, std::string("/dev/null")}) {
    fs::remove(lock);
    fs::create_symlink(target, lock);
    testing::PollIo io;
    Console console(io);
    FaultLog log;
    DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
    ScalePort port(opener, console);
    port.SetLog(&log);
    const DeviceFault fault = FaultOf([&] { port.Open("COM1:9600,E,7,1,CS,DS,CD"); });
    const std::string reason = "COM1 (" + pty.slavePath() + "): in use by another program (lock " +
                               lock + " is a symbolic link)";
    EXPECT_EQ(fault.reason(), reason) << target;
    EXPECT_EQ(fault.systemError(), EBUSY) << target;
    EXPECT_EQ(log.faults, std::vector<std::string>{"68 " + reason}) << target;
    EXPECT_EQ(fs::read_symlink(lock), target);
  }
  // A lock file this user may not read is as much a lock.
  fs::remove(lock);
  std::ofstream(lock) << UucpLockContents(getpid());
  ASSERT_EQ(chmod(lock.c_str(), 0), 0);
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0666), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), locks.path);
    const DeviceFault fault = FaultOf([&] { opener.Open(1, k7E1); });
    _exit(fault.reason() == "COM1 (" + pty.slavePath() + "): in use by another program (lock " +
                                lock + " cannot be read (Permission denied))"
              ? 0
              : 101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The active system console is refused however it is named, with the reason
// in the log; a console elsewhere leaves the port alone. sysfs is a tree of
// the test's own naming the test's pseudo-terminal.
TEST(ScalePortOnAPseudoTerminal, TheSystemConsoleIsRefusedAndTheLogSaysSo) {
  Pty pty;
  LockDir locks;
  struct stat node {};
  ASSERT_EQ(stat(pty.slavePath().c_str(), &node), 0);
  const std::string number =
      std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev)) + "\n";
  const std::string alias = locks.path + "/serial0";
  fs::create_symlink(pty.slavePath(), alias);
  struct Case {
    const char* name;
    std::string path;
    const char* active;
    bool refused;
  };
  const Case cases[] = {
      {"named after the VT", pty.slavePath(), "tty0 ttyFAKE\n", true},
      {"the only console", pty.slavePath(), "ttyFAKE\n", true},
      {"through a link", alias, "tty0 ttyFAKE\n", true},
      {"the console is another tty", pty.slavePath(), "tty0 ttyOTHER\n", false},
      {"no console", pty.slavePath(), "", false},
  };
  for (const Case& c : cases) {
    LockDir sysfs;
    fs::create_directories(sysfs.path + "/class/tty/console");
    fs::create_directories(sysfs.path + "/class/tty/ttyFAKE");
    fs::create_directories(sysfs.path + "/class/tty/ttyOTHER");
    std::ofstream(sysfs.path + "/class/tty/console/active") << c.active;
    std::ofstream(sysfs.path + "/class/tty/ttyFAKE/dev") << number;
    std::ofstream(sysfs.path + "/class/tty/ttyOTHER/dev") << "4:64\n";
    testing::PollIo io;
    Console console(io);
    FaultLog log;
    DeviceOpener opener(c.path, kMissing, RealSystem(), locks.path, sysfs.path);
    ScalePort port(opener, console);
    port.SetLog(&log);
    const DeviceFault fault = FaultOf([&] {
      port.Open("COM1:9600,E,7,1,CS,DS,CD");
      port.Close();
    });
    if (!c.refused) {
      EXPECT_EQ(fault.code(), 0) << c.name << ": " << fault.reason();
      continue;
    }
    const std::string reason = "COM1 (" + c.path + "): the system console, not for an instrument";
    EXPECT_EQ(fault.code(), kDeviceUnavailable) << c.name;
    EXPECT_EQ(fault.reason(), reason) << c.name;
    EXPECT_EQ(log.faults, std::vector<std::string>{"68 " + reason}) << c.name;
    EXPECT_FALSE(fs::exists(locks.LockFor(pty.slavePath()))) << c.name;
  }
}

// The traffic log hears that no lock file was taken, with the reason.
TEST(ScalePortOnAPseudoTerminal, AnOpenWithoutALockFileIsNotedInTheLog) {
  Pty pty;
  testing::PollIo io;
  Console console(io);
  FaultLog log;
  DeviceOpener opener(pty.slavePath(), kMissing, RealSystem(), "/scaledemo-no-such-lock-dir");
  ScalePort port(opener, console);
  port.SetLog(&log);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  port.Close();
  ASSERT_EQ(log.notes.size(), 1u);
  EXPECT_EQ(log.notes[0], "COM1 (" + pty.slavePath() +
                              "): no lock file: cannot create one in "
                              "/scaledemo-no-such-lock-dir (No such file or directory)");
}

}  // namespace
}  // namespace sd::platform
