// RecordQueue: the records the broker has not yet acknowledged, oldest
// first, with at most `limit` of them: a new record past the limit pushes
// the oldest out. A record leaves only when the broker acknowledges it;
// when the connection is lost, every record sent on it and not acknowledged
// is sent again, first and in order, on the next one.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace sd::mqtt {

class RecordQueue {
 public:
  explicit RecordQueue(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}

  // Adds a record at the end; true when the oldest had to go to make room.
  bool Push(std::string record);
  // The oldest record not yet sent on this connection; nullptr when none.
  const std::string* NextToSend() const;
  // That record went out with the message id `mid`.
  void MarkSent(int mid);
  // The broker acknowledged `mid`: true when it was one of these records.
  bool Acknowledge(int mid);
  // The connection is gone: whatever was sent on it goes out again.
  void Resend();

  std::size_t size() const { return entries_.size() - acknowledged_; }
  std::size_t inFlight() const { return sent_ - acknowledged_; }
  std::size_t limit() const { return limit_; }
  // Records pushed out by newer ones since the queue was made.
  std::size_t dropped() const { return dropped_; }

 private:
  struct Entry {
    std::string record;
    int mid = 0;  // 0 until sent on this connection
    bool acknowledged = false;
  };
  void PopAcknowledged();

  std::size_t limit_;
  std::deque<Entry> entries_;
  std::size_t sent_ = 0;          // entries_[0, sent_) went out on this connection
  std::size_t acknowledged_ = 0;  // acknowledged ones held behind an older one, all sent
  std::size_t dropped_ = 0;
};

}  // namespace sd::mqtt
