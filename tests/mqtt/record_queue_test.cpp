// The queue of records the broker has not acknowledged: what goes out, in
// which order, what stays for the next connection and what a full queue
// pushes out.
#include "mqtt/record_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace sd::mqtt {
namespace {

// Sends every record not yet sent, numbering them from `firstMid`; returns
// them in the order they went out.
std::vector<std::string> SendAll(RecordQueue& queue, int firstMid) {
  std::vector<std::string> sent;
  while (const std::string* record = queue.NextToSend()) {
    sent.push_back(*record);
    queue.MarkSent(firstMid++);
  }
  return sent;
}

TEST(RecordQueue, ARecordLeavesOnlyWhenAcknowledgedAndTheRestGoOutAgainInOrder) {
  RecordQueue queue(10);
  for (const char* record : {"r0", "r1", "r2", "r3"}) queue.Push(record);
  EXPECT_EQ(SendAll(queue, 1), (std::vector<std::string>{"r0", "r1", "r2", "r3"}));
  EXPECT_EQ(queue.inFlight(), 4u);
  // Acknowledgements out of order: r2 is delivered but held behind r1.
  EXPECT_TRUE(queue.Acknowledge(1));
  EXPECT_TRUE(queue.Acknowledge(3));
  EXPECT_FALSE(queue.Acknowledge(3));
  EXPECT_FALSE(queue.Acknowledge(99));
  EXPECT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.inFlight(), 2u);
  queue.Push("r4");
  // The connection is lost: r1 and r3 go out again before r4, r2 never again.
  queue.Resend();
  EXPECT_EQ(queue.inFlight(), 0u);
  EXPECT_EQ(SendAll(queue, 1), (std::vector<std::string>{"r1", "r3", "r4"}));
  for (int mid : {1, 2, 3}) EXPECT_TRUE(queue.Acknowledge(mid));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.NextToSend(), nullptr);
}

TEST(RecordQueue, AFullQueueDropsTheOldestSentOrNot) {
  struct Case {
    const char* name;
    int sentBefore;    // of the three first records, sent before the overflow
    int acknowledged;  // mid acknowledged before the overflow, 0 for none
    std::vector<std::string> more;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"none sent", 0, 0, {"r3"}, {"r1", "r2", "r3"}},
      {"all in flight", 3, 0, {"r3"}, {"r1", "r2", "r3"}},
      {"one in flight", 1, 0, {"r3"}, {"r1", "r2", "r3"}},
      // r1 acknowledged behind r0 leaves room for one; dropping r0 takes it along.
      {"held behind the oldest", 3, 2, {"r3", "r4"}, {"r2", "r3", "r4"}},
  };
  for (const Case& c : cases) {
    RecordQueue queue(3);
    for (const char* record : {"r0", "r1", "r2"}) queue.Push(record);
    for (int i = 0; i < c.sentBefore; ++i) queue.MarkSent(i + 1);
    if (c.acknowledged) queue.Acknowledge(c.acknowledged);
    std::size_t drops = 0;
    for (const std::string& record : c.more) drops += queue.Push(record);
    EXPECT_EQ(drops, 1u) << c.name;
    EXPECT_EQ(queue.dropped(), 1u) << c.name;
    EXPECT_EQ(queue.size(), c.left.size()) << c.name;
    // A late acknowledgement of the dropped record touches nothing.
    EXPECT_FALSE(queue.Acknowledge(1)) << c.name;
    queue.Resend();
    EXPECT_EQ(SendAll(queue, 10), c.left) << c.name;
  }
}

TEST(RecordQueue, BelowTheLimitNothingIsDropped) {
  RecordQueue queue(2);
  EXPECT_FALSE(queue.Push("a"));
  EXPECT_FALSE(queue.Push("b"));
  queue.MarkSent(1);
  queue.Acknowledge(1);
  EXPECT_FALSE(queue.Push("c"));
  EXPECT_EQ(queue.dropped(), 0u);
  EXPECT_EQ(SendAll(queue, 2), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace sd::mqtt
