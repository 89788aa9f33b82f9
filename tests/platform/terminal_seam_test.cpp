// The system-call seam: interrupted calls retried, partial writes finished,
// a full descriptor waited for; the poll time-out that the wait computes; and
// the terminal going through the seam, so an interrupted read loses no key.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "console/keys.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace sd::platform {
namespace {

// A scripted device: each call takes the next step; a step is a count to
// accept (writes) or an errno to fail with.
struct Step {
  ssize_t result;  // >= 0: bytes accepted; < 0: fail with -result as errno
};
std::vector<Step> gSteps;
std::size_t gNext = 0;
std::string gWritten;
int gPolls = 0;
std::vector<long long> gTimeouts;
constexpr timespec kNoTime{0, 0};
int gReadInterruptions = 0;

ssize_t ScriptedWrite(int, const void* buffer, std::size_t count) {
  const Step step = gNext < gSteps.size() ? gSteps[gNext++] : Step{static_cast<ssize_t>(count)};
  if (step.result < 0) {
    errno = static_cast<int>(-step.result);
    return -1;
  }
  const std::size_t n = std::min(count, static_cast<std::size_t>(step.result));
  gWritten.append(static_cast<const char*>(buffer), n);
  return static_cast<ssize_t>(n);
}

ssize_t ScriptedRead(int, void*, std::size_t count) {
  const Step step = gNext < gSteps.size() ? gSteps[gNext++] : Step{0};
  if (step.result < 0) {
    errno = static_cast<int>(-step.result);
    return -1;
  }
  return std::min(static_cast<ssize_t>(count), step.result);  // the bytes do not matter here
}

// Records each time-out in microseconds (-1: none).
int CountingPoll(pollfd* fds, nfds_t count, const timespec* timeout) {
  ++gPolls;
  gTimeouts.push_back(timeout == nullptr ? -1
                                         : timeout->tv_sec * 1000000LL + timeout->tv_nsec / 1000);
  return ::ppoll(fds, count, timeout, nullptr);
}

// The same for the terminal's wait, which waits on its set of descriptors.
int CountingEpoll(int epollFd, epoll_event* events, int count, const timespec* timeout) {
  ++gPolls;
  gTimeouts.push_back(timeout == nullptr ? -1
                                         : timeout->tv_sec * 1000000LL + timeout->tv_nsec / 1000);
  return ::epoll_pwait2(epollFd, events, count, timeout, nullptr);
}

// The first read of each call site fails as interrupted, then the real read.
ssize_t InterruptedRead(int fd, void* buffer, std::size_t count) {
  if (gReadInterruptions > 0) {
    --gReadInterruptions;
    errno = EINTR;
    return -1;
  }
  return ::read(fd, buffer, count);
}

// The seam with scripted writes and reads and counted polls.
struct ScriptedSystem : System {
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return ScriptedWrite(fd, buffer, count);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return ScriptedRead(fd, buffer, count);
  }
  int PollPrecise(pollfd* fds, nfds_t count, const timespec* timeout) override {
    return CountingPoll(fds, count, timeout);
  }
};

void Script(std::vector<Step> steps) {
  gSteps = std::move(steps);
  gNext = 0;
  gWritten.clear();
  gPolls = 0;
  gTimeouts.clear();
}

TEST(System, WriteAllDeliversEveryByteInOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int polls;  // waits for room
  };
  const Case cases[] = {
      {"whole at once", {}, 0},
      {"interrupted first", {{-EINTR}, {-EINTR}}, 0},
      {"short writes", {{3}, {1}, {4}}, 0},
      {"full, then room", {{2}, {-EAGAIN}, {5}}, 1},
      {"interrupted between short writes", {{4}, {-EINTR}, {2}, {-EINTR}}, 0},
  };
  ScriptedSystem sys;
  const std::string bytes =
      "\x02"
      "2UI\r and more";
  for (const Case& c : cases) {
    Script(c.steps);
    int room[2];
    ASSERT_EQ(pipe(room), 0);  // a real descriptor with room, for the wait
    EXPECT_TRUE(WriteAll(sys, room[1], bytes)) << c.name;
    EXPECT_EQ(gWritten, bytes) << c.name;
    EXPECT_EQ(gPolls, c.polls) << c.name;
    close(room[0]);
    close(room[1]);
  }
}

TEST(System, WriteAllReportsAFailedDevice) {
  ScriptedSystem sys;
  Script({{2}, {-EIO}});
  errno = 0;
  EXPECT_FALSE(WriteAll(sys, -1, "abcdef"));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(gWritten, "ab");
}

TEST(System, ReadSomeRetriesInterruptionsOnly) {
  ScriptedSystem sys;
  char buffer[8];
  Script({{-EINTR}, {-EINTR}, {0}});
  EXPECT_EQ(ReadSome(sys, -1, buffer, sizeof buffer), 0);
  EXPECT_EQ(gNext, 3u);
  Script({{-EAGAIN}});
  EXPECT_EQ(ReadSome(sys, -1, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EAGAIN);
}

TEST(PollTimeout, ReachesTheDeadlineWithoutWakingEarlyOrSpinning) {
  struct Case {
    double deadline;
    double now;
    long long micros;
  };
  const Case cases[] = {
      {kForever, 5.0, -1}, {4.0, 5.0, 0},       {5.0, 5.0, 0},
      {5.0000001, 5.0, 1}, {5.0001, 5.0, 100},  {5.0015, 5.0, 1500},
      {6.0, 5.0, 1000000}, {5.025, 5.0, 25000}, {1e12, 0.0, 1000000000000000LL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PollTimeout(c.deadline, c.now), c.micros) << c.deadline << " " << c.now;
  }
}

// A kernel that lets every poll time-out expire a thousandth late (0.1 s at
// most) plus the timer slack, as Linux does, on a clock of the test's own.
double gLateNow = 0;
double LateClock() {
  return gLateNow;
}
int LateEpoll(int epollFd, epoll_event* events, int count, const timespec* timeout) {
  const int ready = ::epoll_pwait2(epollFd, events, count, &kNoTime, nullptr);  // at once
  if (ready != 0 || timeout == nullptr) return ready;
  const double asked = static_cast<double>(timeout->tv_sec) + timeout->tv_nsec * 1e-9;
  gLateNow += asked + std::min(asked / 1000, 0.1) + 50e-6;
  gTimeouts.push_back(timeout->tv_sec * 1000000LL + timeout->tv_nsec / 1000);
  return 0;
}

class SeamPty : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    char name[256];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// pthread_sigmask returns its error and leaves errno as it was: the refusal
// carries the error it returned, not a stale errno.
TEST(SignalChannel, AMaskThatCannotBeSetIsRefusedWithItsOwnError) {
  struct RefusedMask : System {
    int SignalMask(int, const sigset_t*, sigset_t*) override {
      errno = ENOENT;
      return EINVAL;
    }
  } sys;
  try {
    SignalChannel channel({SIGUSR2}, {}, sys);
    ADD_FAILURE() << "the channel was made";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EINVAL) << e.what();
  }
}

TEST_F(SeamPty, InterruptedKeyboardReadLosesNoKey) {
  struct Interrupted : System {
    ssize_t Read(int fd, void* buffer, std::size_t count) override {
      return InterruptedRead(fd, buffer, count);
    }
  } sys;
  Terminal terminal(path_, sys);
  gReadInterruptions = 3;
  ASSERT_EQ(write(master_, "\x1b[B", 3), 3);
  terminal.Wait(terminal.Now() + 5.0, -1);
  EXPECT_EQ(terminal.ReadKey(), keys::kDown);
  EXPECT_EQ(gReadInterruptions, 0);
}

TEST_F(SeamPty, WaitWakesForTheLoneEscNotTheLaterDeadline) {
  struct Counted : System {
    int EpollWait(int epollFd, epoll_event* events, int count, const timespec* timeout) override {
      return CountingEpoll(epollFd, events, count, timeout);
    }
  } sys;
  Terminal terminal(path_, sys);
  Script({});
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  terminal.Wait(terminal.Now() + 30.0, -1);
  EXPECT_EQ(terminal.ReadKey(), keys::kEsc);
  // First the long wait that the Esc ends, then a short one for its time-out.
  ASSERT_GE(gTimeouts.size(), 2u);
  EXPECT_GT(gTimeouts.front(), 25000000);
  EXPECT_GT(gTimeouts.back(), 0);
  EXPECT_LE(gTimeouts.back(), 25000);
}

TEST_F(SeamPty, ALongWaitEndsAtItsDeadlineOnAKernelThatExpiresPollsLate) {
  struct Late : System {
    int EpollWait(int epollFd, epoll_event* events, int count, const timespec* timeout) override {
      return LateEpoll(epollFd, events, count, timeout);
    }
    double Now() override { return LateClock(); }
  } sys;
  gLateNow = 100.0;
  Terminal terminal(path_, sys);
  for (const double seconds : {0.0015, 0.2, 1.0, 1.2, 3.6, 250.0}) {
    gTimeouts.clear();
    const double deadline = gLateNow + seconds;
    terminal.Wait(deadline, -1);
    EXPECT_GE(gLateNow, deadline) << seconds;
    EXPECT_LT(gLateNow - deadline, 200e-6) << seconds << " s wait ended late";
    EXPECT_LE(gTimeouts.size(), 3u) << seconds << " s wait woke too often";
  }
}

}  // namespace
}  // namespace sd::platform
