// The wait's descriptor set against real pipes: what a wait reports is what
// poll(2) would report for the same descriptors, however they were closed,
// opened again under the same numbers, or changed between waits.
#include "platform/poll_set.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace sd::platform {
namespace {

// A pipe whose ends close through the seam, as the program's owners do.
struct Pipe {
  explicit Pipe(System& sys) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read = UniqueFd(sys, fds[0]);
    write = UniqueFd(sys, fds[1]);
  }
  UniqueFd read;
  UniqueFd write;
};

TEST(PollSet, ReportsWhatPollReportsAsTheSlotsChange) {
  System& sys = RealSystem();
  PollSet set(sys);
  Pipe a(sys), b(sys);
  set.Watch(0, a.read.get(), POLLIN);
  set.Watch(1, b.read.get(), POLLIN);
  EXPECT_EQ(set.Wait(0), 0) << "nothing written yet";

  ASSERT_EQ(::write(a.write.get(), "x", 1), 1);
  EXPECT_EQ(set.Wait(1000000), 1);
  EXPECT_EQ(set.Events(0), POLLIN);
  EXPECT_EQ(set.Events(1), 0);

  // Not asked for bytes any more: the byte waiting wakes nothing.
  set.Watch(0, a.read.get(), 0);
  EXPECT_EQ(set.Wait(0), 0);
  // No descriptor in the slot: nothing of it is reported.
  set.Watch(0, -1, POLLIN);
  EXPECT_EQ(set.Wait(0), 0);
  set.Watch(0, a.read.get(), POLLIN);
  EXPECT_EQ(set.Wait(0), 1);
  EXPECT_EQ(set.Events(0), POLLIN);

  // The writer gone: a hang-up, whatever was asked.
  b.write.Reset();
  set.Watch(1, b.read.get(), 0);
  EXPECT_EQ(set.Wait(0), 2);
  EXPECT_EQ(set.Events(1) & POLLHUP, POLLHUP);
}

TEST(PollSet, ADescriptorOpenedAgainUnderTheSameNumberIsStillWatched) {
  System& sys = RealSystem();
  PollSet set(sys);
  Pipe first(sys);
  const int number = first.read.get();
  set.Watch(0, number, POLLIN);
  EXPECT_EQ(set.Wait(0), 0);

  // Closed through the seam, and the next pipe takes the same number: the
  // kernel has dropped the old file from the set, the slot is the same.
  first.read.Reset();
  first.write.Reset();
  Pipe second(sys);
  ASSERT_EQ(second.read.get(), number) << "the test needs the number used again";
  ASSERT_EQ(::write(second.write.get(), "y", 1), 1);
  set.Watch(0, second.read.get(), POLLIN);
  EXPECT_EQ(set.Wait(1000000), 1);
  EXPECT_EQ(set.Events(0), POLLIN);
}

TEST(PollSet, AForeignDescriptorClosedOutsideTheSeamIsStillWatched) {
  System& sys = RealSystem();
  PollSet set(sys);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  set.Watch(2, fds[0], POLLIN, true);
  EXPECT_EQ(set.Wait(0), 0);
  // A library closes its socket itself and opens the next one.
  ::close(fds[0]);
  ::close(fds[1]);
  int again[2];
  ASSERT_EQ(::pipe(again), 0);
  ASSERT_EQ(again[0], fds[0]) << "the test needs the number used again";
  ASSERT_EQ(::write(again[1], "z", 1), 1);
  set.Watch(2, again[0], POLLIN, true);
  EXPECT_EQ(set.Wait(1000000), 1);
  EXPECT_EQ(set.Events(2), POLLIN);
  ::close(again[0]);
  ::close(again[1]);
}

TEST(PollSet, ADescriptorThatIsNotOpenIsInvalidAtOnce) {
  System& sys = RealSystem();
  PollSet set(sys);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  set.Watch(1, fds[0], POLLIN);
  EXPECT_EQ(set.Wait(-1), 1) << "a wait with no limit ends at once";
  EXPECT_EQ(set.Events(1), POLLNVAL);
}

}  // namespace
}  // namespace sd::platform
