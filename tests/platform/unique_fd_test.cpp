// The owners of descriptors: each descriptor is closed once, by its one owner.
#include "platform/unique_fd.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/net_device.h"
#include "platform/serial_device.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/traffic_log_file.h"

namespace sd::platform {
namespace {

// A copy would close its descriptor a second time, perhaps one reused meanwhile.
template <typename T>
constexpr bool kNotCopyable = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>;
static_assert(kNotCopyable<UniqueFd>);
static_assert(kNotCopyable<TermiosDevice>);
static_assert(kNotCopyable<NetDevice>);
static_assert(kNotCopyable<TrafficLogFile>);
static_assert(kNotCopyable<Terminal>);
static_assert(kNotCopyable<SignalChannel>);

// Records every close.
struct Closes : System {
  int Close(int fd) override {
    closed.push_back(fd);
    return System::Close(fd);
  }
  std::vector<int> closed;
};

TEST(UniqueFd, EachDescriptorIsClosedOnceByItsLastOwner) {
  Closes sys;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    UniqueFd first(sys, pipeEnds[0]);
    UniqueFd second = std::move(first);
    EXPECT_FALSE(first.valid());
    UniqueFd third;
    third = std::move(second);
    EXPECT_EQ(third.get(), pipeEnds[0]);
    EXPECT_TRUE(sys.closed.empty());
    UniqueFd kept(sys, pipeEnds[1]);
    EXPECT_EQ(kept.Release(), pipeEnds[1]);  // given up: not closed
  }
  EXPECT_EQ(sys.closed, std::vector<int>{pipeEnds[0]});
  EXPECT_EQ(::close(pipeEnds[1]), 0) << "the released end was closed";
}

}  // namespace
}  // namespace sd::platform
