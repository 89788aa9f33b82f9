// The wait of a command without a screen: it ends for the line, the deadline
// and the ending signals, and serves a watched client from inside itself;
// records to a pipe whose reader has gone fail with EPIPE, not a signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fd_output.h"
#include "platform/headless_io.h"

namespace sd::platform {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

// A client with a descriptor to read and a time of its own.
class Client : public WaitWatch {
 public:
  explicit Client(int fd) : fd_(fd) {}
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  double WakeBy() const override { return wakeBy; }
  void Service(short revents, double now) override {
    served.push_back(revents);
    if ((revents & POLLIN) != 0) {
      char buffer[64];
      while (::read(fd_, buffer, sizeof buffer) > 0) {
      }
    }
    if (now >= wakeBy) wakeBy = kForever;
  }
  bool EndsWait() const override { return endsWait; }
  bool HoldsLine() const override { return holdsLine; }
  double wakeBy = kForever;
  bool endsWait = false;   // what it waited for has come
  bool holdsLine = false;  // it cannot take more of the line for now
  std::vector<short> served;

 private:
  int fd_;
};

TEST(HeadlessIo, ServesTheWatchedClientWithoutEndingTheWait) {
  HeadlessIo io;
  Pipe client;
  Client watch(client.fds[0]);
  io.Watch(&watch);
  ASSERT_EQ(write(client.fds[1], "x", 1), 1);
  watch.wakeBy = io.Now() + 0.01;
  const double deadline = io.Now() + 0.05;
  io.Wait(deadline, -1);
  EXPECT_GE(io.Now(), deadline);
  // Once for its bytes, once for its time, in either order.
  ASSERT_EQ(watch.served.size(), 2U);
  EXPECT_EQ((watch.served[0] | watch.served[1]) & POLLIN, POLLIN);
  EXPECT_TRUE(watch.served[0] == 0 || watch.served[1] == 0);
}

TEST(HeadlessIo, AClientWhoseWorkIsDoneEndsTheWait) {
  // For its bytes and for its time: the command looks at once.
  for (bool byBytes : {true, false}) {
    HeadlessIo io;
    Pipe client;
    Client watch(client.fds[0]);
    watch.endsWait = true;
    io.Watch(&watch);
    if (byBytes) {
      ASSERT_EQ(write(client.fds[1], "x", 1), 1);
    } else {
      watch.wakeBy = io.Now() + 0.01;
    }
    const double deadline = io.Now() + 60;
    io.Wait(deadline, -1);
    EXPECT_LT(io.Now(), deadline) << byBytes;
    EXPECT_EQ(watch.served.size(), 1U) << byBytes;
  }
}

TEST(HeadlessIo, LineBytesEndTheWaitUnlessTheClientHoldsTheLine) {
  for (bool held : {false, true}) {
    HeadlessIo io;
    Pipe line;
    Pipe client;
    Client watch(client.fds[0]);
    watch.holdsLine = held;
    io.Watch(&watch);
    ASSERT_EQ(write(line.fds[1], "\x02", 1), 1);
    const double deadline = io.Now() + (held ? 0.05 : 60);
    io.Wait(deadline, line.fds[0]);
    if (held) {
      EXPECT_GE(io.Now(), deadline);
    } else {
      EXPECT_LT(io.Now(), deadline);
    }
  }
}

TEST(HeadlessIo, EndingSignalsEndTheWait) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    HeadlessIo io;
    raise(signal);  // held for the wait: the test goes on
    try {
      io.Wait(kForever, -1);
      ADD_FAILURE() << "no Terminated for " << signal;
    } catch (const Terminated& ended) {
      EXPECT_EQ(ended.signal, signal);
    }
  }
}

TEST(FdOutput, ReaderGoneIsEpipe) {
  HeadlessIo io;  // SIGPIPE ignored while it lives
  Pipe pipe;
  FdOutput output(pipe.fds[1]);
  EXPECT_EQ(output.Write("{}\n"), 0);
  char got[4] = {};
  ASSERT_EQ(::read(pipe.fds[0], got, sizeof got), 3);
  close(pipe.fds[0]);
  pipe.fds[0] = -1;
  EXPECT_EQ(output.Write("{}\n"), EPIPE);
}

TEST(WallStampNow, IsoLocalTimeToTheMicrosecond) {
  const std::string stamp = WallStampNow();
  ASSERT_EQ(stamp.size(), 32U) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], '.');
  EXPECT_TRUE(stamp[26] == '+' || stamp[26] == '-') << stamp;
}

TEST(WallStamps, EachRecordItsOwnMicrosecondInOrder) {
  WallStamps stamps;
  std::vector<std::string> taken;
  for (int i = 0; i < 200; ++i) {
    taken.push_back(stamps.Now());
    if (i % 50 == 0) taken.push_back(WallStampNow());
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    ASSERT_EQ(taken[i].size(), 32U) << taken[i];
    EXPECT_EQ(taken[i].find_first_not_of("0123456789", 20), 26U) << taken[i];
    // The same offset throughout: the text sorts as the time.
    if (i > 0) {
      EXPECT_LE(taken[i - 1], taken[i]);
    }
  }
}

}  // namespace
}  // namespace sd::platform
